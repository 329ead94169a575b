// The balance update: every stored balance worked out again from the rows it sums, for the whole
// company, for one account, or for the stock; and its screen, "UPDATE BALANCE".
//
// From a batch tool, with the company selected (selectCompany) and nobody else in it:
//
//   auto alone = openBooksAlone(code, false);             // Code::Locked: "File is Openend"
//   auto r = yearend::updateBalances(yearend::UpdateScope::All, "", [](double f) { ... });
//   if (r.ok() && !r->netDifference.isZero()) ...             // the books do not balance
#pragma once

#include <functional>
#include <string>

#include "base/decimal.h"
#include "base/status.h"

namespace bahi::yearend {

enum class UpdateScope {
  All,      // every account with the group totals, the open amounts, every item
  Account,  // one account (its posting rows' running balances and CURBAL) and its group's totals
  Stock,    // every item (its movements' running stock and CLQTY)
};

struct BalanceUpdateResult {
  // The sum over all accounts of CURBAL - YROPBAL after the update (in paise; zero when every
  // voucher balances). With the scope Stock it is not worked out and stays zero.
  Decimal netDifference = Decimal::fromUnits(0, 2);
  size_t accounts = 0;       // accounts recomputed
  size_t items = 0;          // items recomputed
  size_t rowsRewritten = 0;  // All: posting and movement rows whose stored figures changed
};

// Runs the update of the scope on the open company's tables (they must be open under their
// aliases, and the caller should hold the company lock: see books_alone.h). `account` is the
// account's code for the scope Account ("Account Not Found", Code::NotFound, when there is no such
// account). `progress`, when given, is told the share done (0..1). Asks and draws nothing; a failed
// read or write is returned (what was written before it stays, and running the update again
// finishes the work).
Result<BalanceUpdateResult> updateBalances(UpdateScope scope, const std::string& account = {},
                                           const std::function<void(double)>& progress = {});

// The whole-rupee test of the screen: the net difference is shown when it rounds to a non-zero
// number of rupees.
bool showsNetDifference(const Decimal& difference);

// UPDATE: the "UPDATE BALANCE" command of the menu. Takes the company lock (or refuses with
// "File is Openend"), asks the scope (and for "Selected A/c." the account), runs the update with
// the progress bar and shows "NET DIFFERENCE : " when the books do not balance; the company is
// opened again as before at the end.
void UPDATE();

}  // namespace bahi::yearend
