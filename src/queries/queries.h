// The on-screen queries: the ledger of one account (QLEGER, on the ledger browse SHOW_LEDGER) and
// the trial balance of all accounts (QTB), from whose rows the ledger, and from a ledger row the
// voucher behind it, open.
#pragma once

#include <string>

#include "base/date.h"
#include "base/decimal.h"

namespace bahi::queries {

// The ledger query: asks for an account and shows its ledger, until Esc.
void QLEGER();
// The trial-balance query.
void QTB();
// The ledger browse of one account for the year.
void SHOW_LEDGER(const std::string& account, const std::string& name, const Decimal& current, const Decimal& opening);
// Total AMOUNT of the account's posting rows on the side ('D' or 'C') dated from the year's first
// day on, or, when both dates are given, dated from..to.
Decimal LEGER_TOT(const std::string& account, char side, const Date& from = {}, const Date& to = {});
// Opens the voucher behind a posting row: the operation menu, then the voucher's own entry screen
// in the chosen mode.
void EDIT_RECORD(char book, const Date& date, int no);

}  // namespace bahi::queries
