// The money vouchers: receipts (book A), payments (B), credit notes (C), debit notes (D) and
// journals (J). One browse per book, one entry screen for all five, and the narration box every
// voucher browse and ledger query shows. Every save, edit and delete goes through the posting
// core (posting/posting.h); these screens write no row themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "posting/posting.h"

namespace bahi::vouchers {

// What the entry screen does with a voucher.
enum class RpMode { New = 0, View = 1, Edit = 2, Delete = 3, Print = 4 };

// One line of a journal: its account, amount, side and bill-wise selection.
struct JrnlLine {
  std::string account = std::string(5, ' ');
  Decimal amount = Decimal::fromUnits(0, 2);
  char side = 'D';
  posting::BillList bills;
  bool empty() const;
};
inline constexpr size_t kJournalLines = 100;

// One money voucher on the screen: the key it was loaded under (VDATE, VNO), the key it will be
// saved under (NVDATE, NVNO) and its contents.
struct TRP {
  char BOOK = 'A';
  Date VDATE;
  int VNO = 0;
  Date NVDATE;
  int NVNO = 0;
  std::string DOCSERIES = " ";
  int64_t DOCNO = 0;
  std::string BANKCASH = std::string(5, ' ');
  std::string ACCODE = std::string(5, ' ');
  std::string DRCR = " ";
  Decimal AMOUNT = Decimal::fromUnits(0, 2);
  int64_t CHEQUENO = 0;
  std::string CHQPARTY = std::string(40, ' ');
  std::string BANKNAME = std::string(30, ' ');
  posting::BillList aBILL;
  std::string cREM;
  std::vector<JrnlLine> aJrnl = std::vector<JrnlLine>(kJournalLines);

  // The side recorded with the voucher: the bank or cash account's for receipts and payments, the
  // party's for notes.
  static char sideOf(char book);
  // The voucher as the posting core takes it: its rows, postings and adjustments.
  posting::Voucher toVoucher() const;
  // The stored voucher's contents (key, rows, journal lines, adjustments, narration).
  static Result<TRP> fromVoucher(const posting::Voucher& v);
};

// The browse of one book; Esc leaves.
void RPDEE(char book);
// The entry screen of the book: asks for a date and a number until Esc.
void RPENT(char book);
// The entry screen straight on one voucher: mode New enters a new voucher under that date (and
// number, 0 for the next), View, Edit, Delete and Print open the stored one.
void RPENT(char book, const Date& date, int no, RpMode mode);
// The search box of the browse: the record number of the chosen row of RPDee, or 0.
uint32_t SEARCH_RPDEE(char book);
// The reference ("Bill No. : ...", "Chq. No. # ...") and narration of a voucher of any book, as
// the narration box shows it.
std::string remarkText(char book, const Date& date, int no);
// Shows that text read-only in the narration box.
void SHOW_REMARK(char book, const Date& date, int no);

}  // namespace bahi::vouchers
