/*
 * Opens a company's tables while its lock is held and ties both to one BooksAlone object, whose
 * end closes the tables and then frees the lock. withBooksAlone wraps that around a single piece
 * of work.
 */
#include "store/books_alone.h"

#include <string>

#include "session/session.h"
#include "store/catalogue.h"

namespace bahi {

Status openBooksUnderLock(int code) {
  auto& ws = S().ws();
  for (const auto& entry : companyTables()) {
    if (std::string(entry.prefix) == "PARAM") continue;
    if (Status st = OPEN_(entry.prefix, code); !st.ok()) {
      ignoreFailure(ws.DBCLOSEALL(), "the tables opened so far were only read; the failure returned is the one that matters");
      return st;
    }
  }
  if (Status st = S().hooks().booksOpened(); !st.ok()) {
    ignoreFailure(ws.DBCLOSEALL(), "the failure returned is the one that matters");
    return st;
  }
  return OkStatus();
}

BooksAlone::~BooksAlone() {
  // The tables go first: another copy may open the company the moment the lock is let go.
  ignoreFailure(S().ws().DBCLOSEALL(), "every change was flushed by the work itself");
  lock_.reset();
}

Result<std::unique_ptr<BooksAlone>> openBooksAlone(int code, bool tell) {
  auto lock = LOCK_ALL_FILES(code, tell);
  if (!lock) return Status(Code::Locked, kCompanyInUse);
  auto alone = std::make_unique<BooksAlone>(std::move(lock));
  // On failure the return destroys alone, which also lets the company lock go.
  if (Status st = openBooksUnderLock(code); !st.ok()) return st;
  return alone;
}

Status withBooksAlone(const std::function<Status()>& work) {
  // This local holds the lock until work() has returned, so work must not keep using the tables
  // afterwards.
  auto alone = openBooksAlone(S().OCOMPANY.XCMPCODE, false);
  if (!alone.ok()) return alone.status();
  return work();
}

}  // namespace bahi
