// Bank reconciliation: for each posting of a bank account, the date the bank cleared it (CLDATE of
// the posting row). Only that field is written, one row at a time under its lock, flushed at once;
// an edit of the voucher keeps the date (the posting core carries it to the new rows).
#pragma once

#include <string>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"
#include "posting/posting.h"

namespace bahi::vouchers {

// The command: the bank account chosen from a list, then its reconciliation browse.
void BANKRECO();
// The list of the accounts of the bank groups (the first group's, then the second's, each by
// name): the chosen account's code, or five blanks on Esc.
std::string GET_ARRBANK();
// The reconciliation browse of one bank account.
void SHOW_BANK(const std::string& account, const std::string& name, const Decimal& current, const Decimal& opening);

inline constexpr const char* kClearedTooEarly = "Clearing Date Cannot Be Before The Voucher Date";
// Stores the clearing date of posting row `recno` of Ledger (an empty date un-clears it): the row
// locked, read again, written, unlocked and flushed. A date before the voucher's is refused with
// kClearedTooEarly (Code::Invalid); a row another user holds with the lock message.
Status setClearingDate(uint32_t recno, const Date& date);

}  // namespace bahi::vouchers
