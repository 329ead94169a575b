// The masters utility that turns the opening balances of debtors and creditors into opening bills,
// for a company that starts its books on this system without a previous year.
#include <memory>

#include "base/text.h"
#include "console/toolkit.h"
#include "engine/table.h"
#include "posting/opening_bills.h"
#include "reports/outstanding.h"
#include "session/session.h"
#include "store/catalogue.h"
#include "store/books_alone.h"
#include "store/company_files.h"
#include "ui/messages.h"
#include "ui/values.h"

namespace bahi::reports {

using console::Console;

bool AVAIL_PRYEAR() {
  const TCompany& c = S().OCOMPANY;
  engine::OpenOptions ro;
  ro.readOnly = true;
  ro.openIndex = false;
  auto list = engine::Table::open(S().path("COFILE.DBF"), ro);
  if (!list.ok()) return false;
  engine::Table& t = **list;
  const std::string name = trimBoth(c.XCONAME);
  if (!t.goTop().ok()) return false;
  while (!t.eof()) {
    if (trimBoth(t.getStr("CMPNAME")) == name && t.getNum("CMPCODE").truncated() != c.XCMPCODE &&
        !t.getDate("FYFROM").empty() && t.getDate("FYFROM") < c.XFYFROM)
      return true;
    if (!t.skip(1).ok()) break;
  }
  return false;
}

void OPBALOS() {
  Console& con = S().con();
  console::ScreenState saved(con, 0, 0, console::kRows - 1, console::kCols - 1);
  ui::DEE_SCR("TRANSFER OP. BALANCE");
  if (AVAIL_PRYEAR()) {
    console::ALERT(con, "Previouse Year Available;Please C/F. Bill For Opening Bill Effect");
    return;
  }
  // The opening bills entered bill by bill in the account master are replaced as well: the
  // question says how many there are.
  std::string question = "Transfer Op. Bal As Outstanding ?";
  Result<size_t> existing = posting::countPreYearBills();
  if (!ui::reportFailure(existing.status())) return;
  if (*existing > 0) question += ";" + std::to_string(*existing) + " Existing Opening Bill(s) Will Be Replaced";
  if (console::ALERT(con, question, {"Cancel", "Ok"}) != 2) return;
  const TCompany& c = S().OCOMPANY;
  if (trimBoth(c.XDEBIT).empty()) {
    console::ALERT(con, "Sundry Debtors Group Not Defined");
    return;
  }
  if (trimBoth(c.XCREDIT1).empty()) {
    console::ALERT(con, "Sundry Creditors Group Not Defined");
    return;
  }
  const int code = c.XCMPCODE;
  Status outcome = OkStatus();
  {
    // Bills, postings and adjustments are rewritten while nobody else has the company open.
    auto alone = openBooksAlone(code);  // another copy using the company is told "File is Openend"
    if (alone.ok()) outcome = posting::transferOpeningBalances().status();
    else if (alone.status().code() != Code::Locked) outcome = alone.status();
  }
  // The books are opened again as the menus had them (the lock closed them).
  if (!OPEN_FILES()) return;
  ui::reportFailure(outcome);
}

}  // namespace bahi::reports
