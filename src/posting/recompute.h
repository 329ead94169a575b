// The balance update: balances and running balances worked out again from the rows they sum,
// for one account or item, for the open amounts, or for the whole company.
#pragma once

#include <functional>
#include <string>

#include "base/decimal.h"
#include "base/status.h"
#include "posting/posting.h"

namespace bahi::posting {

enum class ShowProgress { No, Yes };
// Recomputes one account from its postings of the year (rewriting each row's BALANCE) and returns
// its CURBAL, with the progress shown or not. Missing account: "Account Not Found", 0. A failed
// write is returned.
Result<Decimal> UPDATE_ACT(const std::string& account, ShowProgress show = ShowProgress::Yes);
// The same for an item's CLQTY and its movement rows; missing item: "Item Not Found", 0.
Result<Decimal> UPDATE_ITEM(const std::string& item, ShowProgress show = ShowProgress::Yes);
// Rebuilds ADJAMT and BALAMT of the postings from the bill-wise adjustments; shows
// "Updating Outstanding". A failed read or write is returned.
Status UPDATE_OS();

struct RecomputeResult {
  Decimal netDifference;     // sum of CURBAL - YROPBAL over all accounts
  size_t accounts = 0;
  size_t items = 0;
  size_t rowsRewritten = 0;  // posting and movement rows whose stored figures changed
};
// Every account (group by group, then those of missing groups) with the group totals, the open
// amounts and every item, in one pass over each table. progress, when given, is told the share
// done (0..1). A failed read or write is returned: the balances written before it stay, and a
// recomputation run again finishes the work.
Result<RecomputeResult> recomputeAll(const std::function<void(double)>& progress = {});

}  // namespace bahi::posting
