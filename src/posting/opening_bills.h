// The bills of a party's opening balance: purchase and sales bills dated before the year, each one
// PSTrn row marked as brought forward and one posting in Ledger that stays open for bill-wise
// adjustment. They break the opening balance down and move no balance themselves (the opening
// balance is the account's own field). They are numbered as vouchers of their book and date, under
// the same number lock as the vouchers, so a bill and a voucher never share a key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"

namespace bahi::posting {

struct OpeningBill {
  std::string book;    // "S" or "P"; "" for an empty row
  Date date;
  int vno = 0;         // 0 for a bill not yet stored
  std::string series;  // the brought-forward mark
  int64_t billNo = 0;  // sales bill number (book S)
  std::string pbillNo; // party's bill number (book P)
  Decimal amount;      // bill amount
  Decimal osAmount;    // outstanding amount; its sign gives the side of the posting
  int64_t credit = 0;  // credit days
  bool empty() const { return book.empty(); }
};

// The mark of a bill brought forward from before the year (CP437 251), in BILLSERIES.
inline constexpr char kBroughtForward = static_cast<char>(0xFB);

// The account's opening bills (books P and S dated before the year).
std::vector<OpeningBill> loadOpeningBills(const std::string& code);

// Replaces the account's opening bills by `bills`: the stored ones are removed and the list is
// written anew; a new bill (vno 0) gets the next number of its book and date, which is written back
// into the list. The posting of a bill that stays keeps what was adjusted against it; a bill taken
// out takes its posting with it. Returns how many rows another user held locked and were left as
// they were; refused with "You Cannot Go Out of Voucher No. Sequence." (Code::Overflow) when a
// date has no number left, and with the failure when a row could not be written.
Result<int> saveOpeningBills(const std::string& code, std::vector<OpeningBill>& bills);

// Removes the account's opening bills and their postings; returns how many rows were left locked.
Result<int> deleteOpeningBills(const std::string& code);

// ---- opening balances made into opening bills (for a company without a previous year)

// How many bills (PSTrn) are dated before the year: the ones a transfer replaces.
Result<size_t> countPreYearBills();

struct OpeningTransfer {
  size_t removed = 0;  // rows of PSTrn, Ledger, ItmTr and BilSl taken away
  size_t bills = 0;    // opening bills written
  int leftLocked = 0;  // rows another user held and were left as they were
};

// Removes every bill, posting and movement dated before XFYFROM and every adjustment whose debit
// or credit voucher is dated before it; then gives every account of the debtors and creditors
// groups (XDEBIT, XCREDIT1, XCREDIT2) with an opening balance one opening bill dated the day before
// the year: book S for a debit balance, P for a credit balance (its absolute value), numbered as
// vouchers of that book and day. Last, the open amounts of the postings are worked out again from
// the adjustments that remain, so that a receipt of the year that settled a removed bill is open
// again by as much. Meant to run under the company lock, with the company's tables open.
Result<OpeningTransfer> transferOpeningBalances();

}  // namespace bahi::posting
