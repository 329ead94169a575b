// Purchase and sales bills: purchases (book P) and their returns (p), retail-invoice sales (S) and
// returns (s), tax-invoice sales (T) and returns (t), general purchases (G) and general sales (g).
// One browse per kind, one entry screen for all eight: the header of the kind, the item lines
// (item_grid.h), the narration and the bill-wise selection. Every save, edit and delete goes
// through the posting core; the postings of each kind are worked out by TPS::toVoucher.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"
#include "posting/item_lines.h"
#include "posting/posting.h"

namespace bahi::vouchers {

// The kinds of bill.
bool isBillBook(char book);
bool isSale(char book);        // S, s, T, t, g: own bill numbers, the party debited by S, T and g
bool ownBillNumber(char book);  // S, s, T, t, g
// The party's side: 'D' for S, T, g and p, 'C' for s, t, P and G.
char partySide(char book);
std::string billEntryTitle(char book);
std::string billBrowseTitle(char book);

// One bill on the screen: the key it was loaded under, the key it will be saved under, the header
// and its lines, adjustments and narration.
struct TPS {
  char BOOK = 'T';
  Date VDATE;
  int VNO = 0;
  Date NVDATE;
  int NVNO = 0;
  std::string CASHDEBIT = "D";
  std::string BILLSERIES = "  ";
  int64_t BILLNO = 0;
  std::string PBILLNO = std::string(10, ' ');
  Date PBILLDT;
  std::string PONO = std::string(20, ' ');
  Date PODT;
  std::string ACCODE = std::string(5, ' ');
  std::string PARTYNAME = std::string(40, ' ');
  std::string VEHICLENO = std::string(15, ' ');
  std::string TAXNO = std::string(5, ' ');
  int64_t CREDIT = 0;
  std::string TAXRETAIL = " ";
  std::string OTHERCODE = std::string(5, ' ');
  Decimal AMOUNT = Decimal::fromUnits(0, 2);
  Decimal PRTAXRATE = Decimal::fromUnits(0, 2);
  Decimal PRTAXAMT = Decimal::fromUnits(0, 2);
  std::string PRTAXACC = std::string(5, ' ');
  Decimal TAXRATE = Decimal::fromUnits(0, 2);
  Decimal TAXAMT = Decimal::fromUnits(0, 2);
  std::string TAXACC = std::string(5, ' ');
  Decimal POTAXAMT = Decimal::fromUnits(0, 2);
  std::string POTAXACC = std::string(5, ' ');
  std::string PSACC = std::string(5, ' ');
  std::string OTHERACC = std::string(5, ' ');
  Decimal OTHERAMT = Decimal::fromUnits(0, 2);
  std::string SERTAXACC = std::string(5, ' ');
  Decimal SERTAXRATE = Decimal::fromUnits(0, 2);
  Decimal SERTAXAMT = Decimal::fromUnits(0, 2);
  std::string SERCESSACC = std::string(5, ' ');
  Decimal SERCESSRAT = Decimal::fromUnits(0, 2);
  Decimal SERCESSAMT = Decimal::fromUnits(0, 2);
  Decimal LABRAMT = Decimal::fromUnits(0, 2);
  std::string LABRACC = std::string(5, ' ');
  Decimal TOTAMT = Decimal::fromUnits(0, 2);
  std::string FORMNO = std::string(10, ' ');
  posting::BillList aBILL;
  std::string cREM;
  std::vector<posting::BillLine> aITEM;

  // TOTAMT worked out from the header's amounts.
  Decimal total() const;
  // The tax account the tax class's type gives the kind: output or input VAT ("V"), or the
  // account of other-state sales or purchases ("C"); five blanks for G and g, whose tax account
  // is entered.
  std::string taxAccountByClass() const;
  // The bill as the posting core takes it: the header row, the movement rows of the lines, the
  // postings of the kind and the adjustments. Refused, naming the group, when a line's item
  // group has no sales (or purchase) account to post it to.
  Result<posting::Voucher> toVoucher() const;
  // The stored bill (header, lines in stored order, adjustments, narration).
  static Result<TPS> fromVoucher(const posting::Voucher& v);
};

// The number after the last own bill number of the book and series (1 for none); numbers run per
// book and series whatever the date.
int64_t NEXT_BILLNO(char book, const std::string& series);
// Whether another bill (not the one under `self`) of the book and series has that number.
bool billNumberTaken(char book, const std::string& series, int64_t number, const posting::VoucherKey& self);

// The browse of one kind; Esc leaves.
void PSTRNDEE(char book);
// The entry screen of the kind: asks for a date and a number until Esc.
void PSTRNENT(char book);
// Straight on one bill: New under that date (and number, 0 for the next), or View, Edit, Delete,
// Print of the stored one (0 new, 1 view, 2 edit, 3 delete, 4 print).
void PSTRNENT(char book, const Date& date, int no, int mode);
// The search box of the browse: the record number of the chosen header row, or 0.
uint32_t SEARCH_PSTRN(char book);

}  // namespace bahi::vouchers
