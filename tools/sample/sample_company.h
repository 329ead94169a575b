// The sample company of bahi-demo: a chart of groups, parties, banks, cash, expense and income
// accounts, tax classes at the usual VAT rates, item groups and items with opening stock, and then
// vouchers of every kind spread over the financial year, all deterministic for a seed.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"

namespace bahi::sample {

struct Options {
  int64_t vouchers = 2000;
  uint64_t seed = 1;
  int parties = 300;   // debtors and creditors together
  int items = 300;
  bool quiet = false;     // no progress lines on standard error
  bool billwise = true;   // receipts settle open sales bill by bill
};

// Creates the company list (when missing) and one sample company in the session's working
// directory, then opens the company (its tables stay open in the session).
Result<int> makeSampleCompany(const Options& options);

// Fills the masters of the open company (which must be empty).
Status addSampleMasters(const Options& options);

// Posts the vouchers into the open company through the posting core.
Status addSampleVouchers(const Options& options);

}  // namespace bahi::sample
