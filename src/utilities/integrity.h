// The integrity check of the open company (INTCHECK) and its findings list (SHOW_ERR).
//
// It reads the postings voucher by voucher (every account named must exist, debits and credits
// must agree, no bill may be adjusted beyond its amount), removes account-master records without a code, lists duplicate account codes, and
// removes posting and movement rows without a date. It runs while nobody else has the company
// open; every row it removes is listed among the findings, and when it removed any, the balances
// are worked out again from the rows that remain.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "base/status.h"

namespace bahi::utilities {

struct Finding {
  std::string book;  // the book's letter; "" for findings of the masters
  Date date;
  int no = 0;
  std::string description;
  Decimal amount;
  bool hasAmount = false;
};

// What the screen shows while the check runs.
struct IntegrityObserver {
  std::function<void(const std::string& phase, size_t total)> phase;
  std::function<void(size_t done, size_t total)> step;
  std::function<void(const Finding&)> unbalanced;  // a voucher whose sides do not agree, as found
};

inline constexpr const char* kUnbalanced = "Voucher Dr and Cr Total Do Not Tally";
inline constexpr const char* kMissingAccount = "Missing A/c code ";
inline constexpr const char* kAdjustedBeyond = "Bill Adjusted Beyond Its Amount, A/c ";
inline constexpr const char* kDuplicateAccount = "Duplicate A/c Code ";
inline constexpr const char* kBlankAccountRemoved = "A/c Without Code Removed: ";
inline constexpr const char* kBlankLedgerDateRemoved = "Ledger Entry Without Date Removed";
inline constexpr const char* kBlankStockDateRemoved = "Stock Entry Without Date Removed";
inline constexpr const char* kBalancesRecomputed = "Balances Worked Out Again After Removals";

// The checks on the open tables of the company XCMPCODE (the caller holds the company alone; see
// withBooksAlone). Findings in the order found.
Result<std::vector<Finding>> checkBooks(const IntegrityObserver& observer = {});
// checkBooks under the company lock (Code::Locked, "File is Openend", when another user has it
// open). The session's tables are closed afterwards.
Result<std::vector<Finding>> runIntegrityCheck(const IntegrityObserver& observer = {});

// One finding as a line of text: book label, date, number, description, amount.
std::string findingLine(const Finding& f);

// INTCHECK: the screen (phases with their gauge, unbalanced vouchers flashed, then the findings),
// for the open company, which is open again afterwards.
void INTCHECK();
// SHOW_ERR: the findings in a browse; Esc closes it.
void SHOW_ERR(const std::vector<Finding>& findings);

}  // namespace bahi::utilities
