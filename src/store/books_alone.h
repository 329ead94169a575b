// Work that must be alone on a company (the balance update, the year end, bringing balances
// forward, the integrity check, re-posting) runs under the company lock with the company's tables
// open in this session:
//
//   auto alone = openBooksAlone(code);   // "File is Openend" when another copy has it open
//   if (!alone.ok()) return;
//   ... work on the tables by alias ...
//   alone->reset();                               // closes the tables, lets the company go
//   OPEN_FILES();                                 // the menu's company, opened as usual again
#pragma once

#include <functional>
#include <memory>

#include "base/status.h"
#include "store/company_files.h"

namespace bahi {

// What another copy is told when it has the company open.
inline constexpr const char* kCompanyInUse = "File is Openend";

// Opens every table of the company under its alias while the caller holds the company lock
// (LOCK_ALL_FILES): PARAM, which the lock holds, stays closed. Unfinished saves another copy left
// are rolled back first, as at every opening. A table that cannot be opened closes them all again
// and is returned.
Status openBooksUnderLock(int code);

// The company lock with the books open; the tables are closed before the lock goes.
class BooksAlone {
 public:
  explicit BooksAlone(std::unique_ptr<CompanyLock> lock) : lock_(std::move(lock)) {}
  ~BooksAlone();
  BooksAlone(const BooksAlone&) = delete;
  BooksAlone& operator=(const BooksAlone&) = delete;

 private:
  std::unique_ptr<CompanyLock> lock_;
};

// LOCK_ALL_FILES, then openBooksUnderLock. Code::Locked with kCompanyInUse (told to the user when
// `tell`) when another copy has the company open. Every table of this session is closed first.
Result<std::unique_ptr<BooksAlone>> openBooksAlone(int code, bool tell = true);

// The same around one piece of work, for the company XCMPCODE of the company context; the tables
// of this session stay closed afterwards (a caller that had the company open opens it again).
Status withBooksAlone(const std::function<Status()>& work);

}  // namespace bahi
