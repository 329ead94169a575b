// Bringing forward: the next year of a business (a company of its own) takes the settings and
// masters of an earlier year, and that year's closing balances, stocks and open bills become its
// openings. Only the open company (the new year) is written; the earlier year is only read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/status.h"

namespace bahi::yearend {

// An earlier year of the open company's business.
struct EarlierYear {
  int code = 0;
  Date from, to;
  std::string name;
};
// The company list's entries of the same business name (compared without trailing blanks), with
// another code and a first day before the open year's, newest first.
Result<std::vector<EarlierYear>> earlierYears();

// What is carried; the names are the options of the screen.
struct CarryOptions {
  bool setup = true;       // "Setup."
  bool groups = true;      // "Group Master"
  bool accounts = true;    // "Account Balance"
  bool items = true;       // "Item Master"
  bool itemGroups = true;  // "Item Group Master"
  bool macros = true;      // "Macro Defination"
  bool godowns = true;     // "Godown Master"
  bool taxes = true;       // "Tax Master"
  bool openBills = true;   // "O/s. Bills"
};

struct CarryResult {
  size_t accountsAdded = 0, accountsUpdated = 0;
  size_t itemsAdded = 0, itemsUpdated = 0;
  size_t billsCarried = 0;  // open postings of debtors and creditors carried
};

// BFBAL's work: carries what the options ask from the company `source` into the open company,
// then works every balance, stock, group total and open amount out again from the rows (postings
// made in the new year before the carry-forward stay counted). The open company's tables must be
// open under their aliases, PARAM aside, under the company lock (books_alone.h). `stage`, when
// given, is told each step ("Processing Account Master", ...). A failed read or write is returned;
// what was carried before it stays, and carrying forward again redoes it all.
Result<CarryResult> bringForward(int source, const CarryOptions& options,
                                 const std::function<void(const std::string&)>& stage = {});

// BFBAL: the "Bring Forward Balance" screen.
void BFBAL();

}  // namespace bahi::yearend
