/*
 * Runs the edit loops of two kinds of entry field and the two-date period prompt built on one of
 * them. Each reader prevalidates, takes the focus, collects keys until an exit state is set and
 * then judges the value; putting the exit state back to None is how a refusal keeps the user in
 * the field. GET_PERIOD attaches GETFADATE to its fields and links them through INC_DAYS, with the
 * year limits read from the session's company.
 */
#include "ui/readers.h"

#include "console/keys.h"
#include "console/menu.h"
#include "session/session.h"
#include "ui/values.h"

namespace bahi::ui {

using console::Get;
using console::GetExit;

void HELPREADER(Get& g) {
  if (!console::GETPREVALIDATE(g)) return;
  g.setFocus();
  bool first = true;
  while (g.exitState() == GetExit::None) {
    // Only the first pass may leave the field this way. Repeated after a refusal, it would set
    // Enter again on every round.
    if (first && g.typeOut()) g.setExitState(GetExit::Enter);
    first = false;
    console::GETREADKEYS(g);
    if (!console::GETPOSTVALIDATE(g)) {
      g.setExitState(GetExit::None);
      continue;
    }
    if (g.exitState() != GetExit::Escape && isEmptyValue(g.varGet())) {
      // Stay, and let the pick list bound to F1 open as if the user had asked for it.
      g.console().KEYBOARD({console::K_F1});
      g.setExitState(GetExit::None);
    }
  }
  g.killFocus();
}

namespace {

Date dateOf(const console::Value& v) {
  if (v.isDate()) return v.date();
  return Date();
}

// The date in the edit text; nullopt for an impossible one, the empty date when no digit is typed.
std::optional<Date> editedDate(const Get& g) {
  const std::string& b = g.buffer();
  if (b.find_first_of("0123456789") == std::string::npos) return Date();
  return Date::fromDmy(b);
}

bool outsideYear(const Date& d) {
  const TCompany& co = S().OCOMPANY;
  if (co.XFYFROM.empty() || co.XFYTO.empty()) return false;  // no year open: nothing to check against
  return d < co.XFYFROM || d > co.XFYTO;
}

}  // namespace

void GETFADATE(Get& g) {
  if (!console::GETPREVALIDATE(g)) return;
  g.setFocus();
  console::Console& con = g.console();
  while (g.exitState() == GetExit::None) {
    while (g.exitState() == GetExit::None) {
      int key = console::GETNEXTKEY(g);
      if (key == 0) continue;
      if (key == '+' || key == '-') {
        // Pending typing is stored first, so that the step starts from the date on the screen and
        // not from the older one in the variable.
        if (g.changed() && !g.assign()) {
          con.TONE(440, 1);  // an impossible date cannot be stepped
          continue;
        }
        Date d = dateOf(g.varGet());
        if (!d.empty()) {
          g.varPut(key == '+' ? d + 1 : d - 1);
          g.updateBuffer();
        }
        continue;
      }
      console::GETAPPLYKEY(g, key);
    }
    if (g.exitState() == GetExit::Escape) break;
    // The date as typed; the variable gets it only once the field may be left.
    std::optional<Date> typed = g.changed() ? editedDate(g) : std::optional<Date>(dateOf(g.varGet()));
    if (!typed) {
      con.TONE(440, 1);
      console::ALERT(con, console::kInvalidDate, {" OK "});
      g.setExitState(GetExit::None);
      continue;
    }
    // The year is checked before GETPOSTVALIDATE, so the field's own validation runs only for a
    // date that passed this test.
    if (outsideYear(*typed)) {
      console::ALERT(con, "Date falls outside Financial Year.", {" OK "});
      g.setExitState(GetExit::None);
      continue;
    }
    if (!console::GETPOSTVALIDATE(g)) g.setExitState(GetExit::None);
  }
  g.killFocus();
}

bool INC_DAYS(const Date& from, int days, Date& to) {
  if (days == -1) {
    const Date today = S().today();
    to = today < S().OCOMPANY.XFYTO ? today : S().OCOMPANY.XFYTO;
  } else {
    to = from + days;
  }
  return true;
}

bool GET_PERIOD(Date& from, Date& to, int days, bool financialYear) {
  console::Console& con = S().con();
  const TCompany& co = S().OCOMPANY;
  from = co.XFYFROM;
  const Date today = S().today();
  to = today < co.XFYTO ? today : co.XFYTO;
  con.SETCURSOR(console::SC_NORMAL);
  const std::string label = "Period Of The Report From";
  // The label has 25 characters, so the from-date starts at column 16 + 25 + 1 = 42, "To" at 53
  // and the to-date at 56.
  const int fromCol = 16 + static_cast<int>(label.size()) + 1;
  const int toCol = fromCol + 10 + 1 + 2 + 1;
  con.SAY(22, 16, label);
  con.SAY(22, fromCol + 10 + 1, "To");
  console::GetList form(con);
  // Accepting the from-date overwrites `to`, including a to-date entered before the user went back
  // to the first field.
  Get& f = form.get(22, fromCol, from).valid([&](Get&) { return INC_DAYS(from, days, to); });
  Get& t = form.get(22, toCol, to).valid([&](Get&) { return !(to < from); });
  if (financialYear) {
    f.reader(GETFADATE);
    t.reader(GETFADATE);
  }
  console::READMODAL(form);
  return con.LASTKEY() != console::K_ESC;
}

}  // namespace bahi::ui
