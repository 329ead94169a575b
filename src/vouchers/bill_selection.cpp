/*
 * Lets the user mark, in a boxed browse, which of a party's bills an amount is set against. The
 * list is built first; the browse, its column blocks and the footings then all read that one list
 * through a shared row index. Enter or space changes the current entry, and the footings are
 * summed again after each key. The outcome goes back to the caller in the list itself.
 */
#include "vouchers/bill_selection.h"

#include "console/toolkit.h"
#include "posting/billwise.h"
#include "session/session.h"

namespace bahi::vouchers {

using namespace posting;

void SEL_RP_BILL(EntryMode mode, const std::string& party, const Decimal& amount, BillList& list, char book, Date date,
                 int no, char sideToMatch, bool reset) {
  if (reset) list.clear();
  list = buildBillList(party, book, date, no, sideToMatch);
  // With no bills the screen is left untouched; past this point the list has at least one entry,
  // which the row lookup below relies on.
  if (list.empty()) return;
  using namespace console;
  auto& con = S().con();
  ScreenState keep(con);
  SavedRegion whole = con.SAVESCREEN();
  const std::string oldColour = con.SETCOLOR();
  con.SETCOLOR("N/W");
  con.DISPBOX(15, 1, 22, 79, 2);
  size_t index = 0;
  Browse b = TBROWSENEW(con, 16, 2, 21, 78);
  b.setColourSpec("N/W, W/N, W+/B, R+*/N, N/R+, B/W, W/B");
  b.setColSep(" \xB3 ");
  b.setHeadSep("\xCD");
  b.setFootSep("\xCD");
  b.setSource(arraySource(index, [&] { return list.size(); }));
  // The index is clamped to the last row; size() - 1 cannot wrap because an empty list has already
  // returned.
  auto cur = [&]() -> const BillEntry& { return list[std::min(index, list.size() - 1)]; };
  auto money = [](const Decimal& d) { return console::Value(d); };
  b.addColumn(TBCOLUMNNEW("Sl", [&] { return console::Value(std::string(cur().marked ? "\xFB" : " ")); }).width(2));
  b.addColumn(TBCOLUMNNEW("Type", [&] { return console::Value(RET_BOOK(cur().other.book)); }));
  // Eight wide, not seven: a two-letter bill series, its "-" and the number in five take eight, and
  // at seven the last digit went missing (bills 11 and 12 both showed "TX-   1").
  b.addColumn(TBCOLUMNNEW("Doc. No", [&] { return console::Value(cur().ref); }).width(8));
  b.addColumn(TBCOLUMNNEW("Doc. Dt", [&] {
    // Cuts the century to fit the column: 05/04/2024 becomes 05/04/24.
    const Date d = cur().other.date;
    std::string s = d.dmy();
    return console::Value(s.substr(0, 6) + s.substr(8, 2));
  }));
  b.addColumn(TBCOLUMNNEW("Doc. Amt", [&] { return money(cur().docAmount); }).picture("99,99,999.99"));
  b.addColumn(TBCOLUMNNEW("Balance", [&] { return money(cur().balance); }).picture("999,99,999.99"));
  b.addColumn(TBCOLUMNNEW("Amt Adj.", [&] { return money(cur().adjusted); }).picture("999,99,999.99"));
  auto footings = [&] {
    Decimal d = Decimal::fromUnits(0, 2), bal = d, adj = d;
    for (const auto& e : list) {
      d += e.docAmount;
      bal += e.balance;
      adj += e.adjusted;
    }
    // Columns count from 1 in the order added above, so a column inserted before these three
    // shifts the numbers.
    b.getColumn(5).footing(TRANSFORM(console::Value(d), "99,99,999.99"));
    b.getColumn(6).footing(TRANSFORM(console::Value(bal), "999,99,999.99"));
    b.getColumn(7).footing(TRANSFORM(console::Value(adj), "999,99,999.99"));
    b.configure();
    b.invalidate();
  };
  footings();
  while (true) {
    b.forceStable();
    const int key = con.INKEY(0);
    if (b.applyKey(key)) {
      footings();
      continue;
    }
    if ((key == K_ENTER || key == ' ') && mode != EntryMode::View) {
      // A non-empty result is a message for the user; the rows are redrawn either way.
      std::string msg = toggleBillEntry(list, index, amount);
      if (!msg.empty()) ALERT(con, msg, {" OK "});
      b.refreshAll();
    } else if (key == K_ESC) {
      // Escape is refused while the marked total exceeds the amount: against 500.00, a total of
      // 500.00 may leave but 500.01 may not.
      if (selectedTotal(list) > amount) {
        ALERT(con, "More Amount has been Selected.", {" OK "});
      } else {
        break;
      }
    }
    footings();
  }
  con.SETCOLOR(oldColour);
  con.RESTSCREEN(whole);
  // Clears the closing Escape so that the caller does not find it as the last key.
  con.SETLASTKEY(0);
}

}  // namespace bahi::vouchers
