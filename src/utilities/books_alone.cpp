/*
 * Brackets a piece of work with the company lock and the opening and closing of its tables; the
 * first failure decides the returned status.
 */
#include "utilities/books_alone.h"

#include <string>

#include "session/session.h"
#include "store/catalogue.h"
#include "store/company_files.h"
#include "utilities/company_archive.h"

namespace bahi::utilities {

Status withBooksAlone(const std::function<Status()>& work) {
  const int code = S().OCOMPANY.XCMPCODE;
  auto lock = LOCK_ALL_FILES(code, false);
  if (!lock) return Status(Code::Locked, kFileIsOpen);
  auto& ws = S().ws();
  // Run as a lambda so that an early return still reaches DBCLOSEALL below, while the lock is
  // held.
  Status st = [&]() -> Status {
    for (const auto& entry : companyTables()) {
      if (std::string(entry.prefix) == "PARAM") continue;
      Status opened = OPEN_(entry.prefix, code);
      if (!opened.ok()) return opened.prefixed(tableFileName(entry.prefix, code));
    }
    BAHI_TRY(S().hooks().booksOpened());
    return work();
  }();
  Status closed = ws.DBCLOSEALL();
  if (st.ok()) st = closed;
  return st;
}

}  // namespace bahi::utilities
