// Batch readings of a company's books, for the command-line tools and the benchmarks: the trial
// balance as on a date and the ledger of one account, computed the way the reports compute them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"

namespace bahi::sample {

struct TrialBalanceLine {
  std::string code, name, group;
  Decimal balance;  // debit positive
};

// Every account with a non-zero balance as on `date` (YROPBAL + its postings of the year up to the
// date), in group order, then name.
Result<std::vector<TrialBalanceLine>> trialBalance(Date date);

// Writes the account's ledger for the year (opening, one line per posting with its running
// balance, closing) and returns the number of postings.
Result<size_t> writeLedger(const std::string& account, std::ostream& out);

// The account with the most postings in the year.
Result<std::string> busiestAccount();

}  // namespace bahi::sample
