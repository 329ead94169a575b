// A session over a temporary directory, the in-memory console and a fixed clock, for the printing
// tests; and the small report that several tests print.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/date.h"
#include "print/printers.h"
#include "print/printing.h"
#include "session/session.h"
#include "support/app_fixture.h"

namespace bahi::printtest {

// The session of the printing tests: 31/03/2007, 3602 seconds past midnight (temporary report
// files start at AAA03602.PRN), a 6-inch page, and no print server unless a test starts one.
struct PrintSession {
  test::AppFixture app;

  explicit PrintSession(std::string_view script = {}, int seconds = 3602)
      : app(*Date::fromYmd(2007, 3, 31), script, seconds) {
    // A refused port answers at once.
    print::setPrintServer("127.0.0.1:1");
    S().OCOMPANY.XCONAME = "SHREE GANESH TRADERS";
    S().OCOMPANY.XPGSIZE = 6;  // 36 lines a page keeps the goldens short
  }
  ~PrintSession() { print::setPrintServer(""); }

  void keys(std::string_view script) { app.addKeys(script); }
  std::string file(const std::string& name) const { return app.file(name); }
  const std::string& dir() const { return app.dir(); }
  console::Console& con() { return app.session().con(); }
  TCompany& company() { return app.session().OCOMPANY; }
  size_t pendingKeys() { return app.keys().pendingItems(); }
};

// A small sales register written through the printing layer: a title block, a body longer than a
// page with a bold name column, page breaks by RET_NEWPG with 8 lines in reserve, totals and the
// closing stars. Amounts are exact decimals formatted with the Indian-grouping picture.
void printSalesRegister(PrintJob& job, int bodyLines = 40, int width = 80);

}  // namespace bahi::printtest
