// Writes a company's books as a plain-text double-entry journal, the format that ledger-cli and
// hledger read, so that other tools can compute balances from the same data.
#pragma once

#include <string>

#include "base/status.h"

namespace bahi::sample {

// From the open company: one transaction with the opening balances on the first day of the year,
// then one transaction per voucher of the posting rows (rows dated before the year are already in
// the opening balances). Accounts are named "<group>:<code> <name>" with the code in five digits.
Status exportJournal(const std::string& path);

// The journal name of an account, as exportJournal writes it.
std::string journalAccountName(const std::string& groupDesc, const std::string& code, const std::string& name);

}  // namespace bahi::sample
