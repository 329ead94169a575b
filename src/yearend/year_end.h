// The year end: journal vouchers on the last day of the year that close the trading accounts into a
// chosen trading account, carry the gross result to the profit and loss account, and close the
// income and expense accounts into it. Group numbers give an account's class by their first digit:
// 3 income, 4 expenses, 5 trading.
#pragma once

#include <string>
#include <vector>

#include "base/decimal.h"
#include "base/status.h"

namespace bahi::yearend {

// Whether the group master holds a group whose number begins with "5" (then a trading account must
// be chosen).
bool tradingGroupsExist();

// Why an account cannot be chosen as the trading account, or as the profit and loss account beside
// the trading account already chosen (empty: none), so that no transfer posts an account against
// itself: "" when it can.
std::string tradingAccountProblem(const std::string& account);
std::string profitAndLossAccountProblem(const std::string& account, const std::string& tradingAccount);

// An income account with a debit balance or an expense account with a credit balance.
struct GroupingError {
  std::string code, name;
  bool income = false;
  // "Error : Following Income A/c Has Debit Balance;NAME" or the expense variant.
  std::string message() const;
};
// CHECK_PL: the accounts whose balance (CURBAL) is on the wrong side for their class.
Result<std::vector<GroupingError>> CHECK_PL();

struct YearEndResult {
  std::vector<int> vouchers;  // numbers of the journal vouchers written on the last day
  Decimal grossResult = Decimal::fromUnits(0, 2);  // signed sum of the trading accounts (credit: gross profit)
};

// END_TRADING (when a trading account is given) and END_PL: writes the closing journal vouchers of
// the open company through the posting core. Refused with nothing written when the choice would
// post an account against itself, when no profit and loss account is given, when trading groups
// exist and no trading account is given, or when CHECK_PL finds wrong groupings (Code::Invalid).
// The caller should hold the company lock (books_alone.h).
Result<YearEndResult> closeYear(const std::string& tradingAccount, const std::string& profitAndLossAccount);

// YEAREND: the "Year End Procedure" screen.
void YEAREND();

}  // namespace bahi::yearend
