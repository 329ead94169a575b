// Bill-wise adjustment: which open items of a party a voucher settles, recorded as BilSl rows and
// kept in step with ADJAMT and BALAMT of the party's posting rows in both vouchers.
#pragma once

#include <string>

#include "posting/posting.h"

namespace bahi::posting {

// The party's side of a voucher of the book: "D" for B and S, "C" for P and A, "" otherwise.
std::string BOOK_DRCR(char book);

// Whether the account belongs to the cash group or one of the two bank groups (never adjusted).
bool isCashOrBank(const std::string& account);

// Builds the selection list without showing it: the party's open items of the side to match, then
// the voucher's own recorded adjustments, marked. Empty for cash and bank parties.
BillList buildBillList(const std::string& party, char book, Date date, int no, char sideToMatch);

// What Enter or Space does on an entry of the grid; returns the message to show, or "".
std::string toggleBillEntry(BillList& list, size_t index, const Decimal& amount);
Decimal selectedTotal(const BillList& list);

// Records the marked entries of the list for the voucher stored under book, date, no. Returns
// false when some row could not be locked (it is left unchanged).
bool SAVE_BILL_SEL(char book, Date date, int no, const BillList& list, const std::string& party);
// Removes every adjustment involving the voucher and gives the other vouchers their open amounts
// back. Returns false when some row could not be locked.
bool DEL_BILL_SEL(char book, Date date, int no);

}  // namespace bahi::posting
