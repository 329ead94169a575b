// The trial-balance query: every account by name with its current, opening and previous-year
// balances, type-ahead on the name, and the ledger of the highlighted account on Enter.
#include <string>

#include "base/text.h"
#include "console/toolkit.h"
#include "queries/queries.h"
#include "session/session.h"
#include "ui/browse_helpers.h"
#include "ui/formatters.h"
#include "ui/lookups.h"
#include "ui/macros.h"
#include "ui/messages.h"
#include "ui/values.h"

namespace bahi::queries {

using console::Console;
using engine::Value;

// The column blocks read whatever record Acmast stands on, so a search or a return from the ledger
// moves that record and then lets the browse settle around it. The AcName order must stay in
// force, since both the row order and the name search depend on it.
void QTB() {
  using namespace console;
  Console& con = S().con();
  ui::AliasScope scope("Acmast");
  if (!scope) {
    ALERT(con, "The Acmast table is not open.");
    return;
  }
  engine::Table& t = *scope.table();
  ScreenState saved(con);
  // The sums of the opening and current balances: a company whose books balance shows no line.
  const Decimal opening = ui::FIELD_TOT("Acmast", "YROPBAL").rescaled(2);
  const Decimal current = ui::FIELD_TOT("Acmast", "CURBAL").rescaled(2);
  auto draw = [&] {
    ui::DEE_SCR("QUERY : TRIAL BALANCE");
    con.DISPBOX(3, 1, 22, 79, cp437::B_DOUBLE);
    if (!current.isZero()) {
      con.SAY(23, 2, "Op. Bal. Diff. : " + ui::RET_BAL(opening));
      con.SAY(23, 42, "Cur Bal. Diff. : " + ui::RET_BAL(current));
    }
  };
  // The second step is tried only when the order was set, and a failure of either leaves the query
  // before its frame is drawn.
  if (!ui::reportFailure(t.setOrder("AcName")) || !ui::reportFailure(t.goTop())) return;
  draw();
  Browse br = ui::TBROWSEFW({}, {}, {}, {});
  br.setBounds(4, 2, 21, 78);
  br.setColourSpec("N/W, W/N, W+/B, R+*/N, N/R+, B/W, W/B");
  br.setColSep(" \xB3 ");
  br.setHeadSep("\xCD\xD1\xCD");
  // At end of file, as with an empty table, there is no record to read, so the cell is filled with
  // 20 blanks instead.
  auto balance = [&t](const char* f) { return Value(t.eof() ? std::string(20, ' ') : ui::RET_BAL(t.getNum(f))); };
  br.addColumn(TBCOLUMNNEW("Account", [&t] { return Value(t.eof() ? std::string() : t.getStr("ACNAME")); }).width(30));
  br.addColumn(TBCOLUMNNEW("Current;Balance", [balance] { return balance("CURBAL"); }));
  br.addColumn(TBCOLUMNNEW("Yr.Opening;Balance", [balance] { return balance("YROPBAL"); }));
  // The group number is padded to three characters to form the lookup key. When the lookup answers
  // with anything but character data, the cell stays blank.
  br.addColumn(TBCOLUMNNEW("Group", [&t] {
    if (t.eof()) return Value(std::string());
    Value g = ui::RET_FILE(Value(padRight(t.getStr("GRPNO"), 3)), "Group", "GrpNo", "GRPDESC");
    return Value(g.type() == 'C' ? g.str() : std::string());
  }));
  br.addColumn(TBCOLUMNNEW("Pre Year;Balance", [balance] { return balance("PREYRBAL"); }));
  std::string search;
  while (true) {
    br.forceStable();
    con.SAY(23, 17, padRight(search, 15));
    const int key = con.INKEY(0);
    // Keys that the standard browse handling takes go no further, so they never reach the search
    // text.
    if (ui::STDMETH(br, key)) continue;
    if (key == K_ESC) break;
    if (key == K_ENTER) {
      if (t.eof()) continue;
      // The record number is kept because the ledger may leave another area, order or record
      // current. On return the area and order are set first, and then the record is found again.
      const uint32_t rec = t.recNo();
      SHOW_LEDGER(t.getStr("ACCODE"), t.getStr("ACNAME"), t.getNum("CURBAL"), t.getNum("YROPBAL"));
      ui::reportFailure(S().ws().DBSELECTAREA("Acmast"));
      ui::reportFailure(t.setOrder("AcName"));
      ui::reportFailure(t.goTo(rec));
      draw();
      ui::DBSTABILIZE(br);
      br.invalidate();
      continue;
    }
    bool moved = false;
    // Codes 32 to 122 run from the space to 'z'. Letters are stored in capitals, so typing r, a
    // searches for "RA".
    if (key >= 32 && key <= 122) {
      search += static_cast<char>(std::toupper(key));
      moved = true;
    } else if (key == K_BS && !search.empty()) {
      search.pop_back();
      moved = true;
    } else if (key == K_DEL) {
      search.clear();
      moved = true;
    }
    if (moved) {
      // The first account whose name begins with the text (or the next one).
      Status st = search.empty() ? t.goTop() : t.seek(Value(search), true);
      // A search text beyond the last name ends at end of file, so the last account is highlighted
      // instead of an empty row.
      if (st.ok() && t.eof()) st = t.goBottom();
      ui::reportFailure(st);
      ui::DBSTABILIZE(br);
    }
  }
  // The Esc that closed this screen is cleared, so that a caller testing the last key does not
  // take it as its own.
  con.SETLASTKEY(0);
}

}  // namespace bahi::queries
