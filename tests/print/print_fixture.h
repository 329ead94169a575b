// A session over a temporary directory, the in-memory console and a fixed clock, for the printing
// tests; and the small report that several tests print.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/date.h"
#include "console/memory_backend.h"
#include "print/printers.h"
#include "print/printing.h"
#include "shell/session.h"
#include "support/test_support.h"

namespace bahi::printtest {

struct PrintSession {
  test::TempDir dir;
  console::MemoryBackend* mem = nullptr;
  Session session;
  SessionScope scope;

  // 3602 seconds past midnight: temporary report files start at AAA03602.PRN.
  explicit PrintSession(std::string_view script = {}, int seconds = 3602)
      : session(dir.path(), make(script, &mem), std::make_unique<FixedClock>(*Date::fromYmd(2007, 3, 31), seconds)),
        scope(session) {
    // No print server unless a test starts one: a refused port answers at once.
    print::setPrintServer("127.0.0.1:1");
    session.OCOMPANY.XCONAME = "SHREE GANESH TRADERS";
    session.OCOMPANY.XPGSIZE = 6;  // 36 lines a page keeps the goldens short
  }
  ~PrintSession() { print::setPrintServer(""); }

  void keys(std::string_view script) { mem->addScript(script); }
  std::string file(const std::string& name) const { return dir.file(name); }
  console::Console& con() { return session.con(); }

 private:
  static std::unique_ptr<console::Backend> make(std::string_view script, console::MemoryBackend** out) {
    auto b = std::make_unique<console::MemoryBackend>(script);
    *out = b.get();
    return b;
  }
};

// A small sales register written through the printing layer: a title block, a body longer than a
// page with a bold name column, page breaks by RET_NEWPG with 8 lines in reserve, totals and the
// closing stars. Amounts are exact decimals formatted with the Indian-grouping picture.
void printSalesRegister(PrintJob& job, int bodyLines = 40, int width = 80);

}  // namespace bahi::printtest
