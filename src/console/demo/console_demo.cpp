// bahi-console-demo: every widget of the console toolkit on one screen, for looking at the toolkit
// in a real terminal (and for the end-to-end test that drives it through tmux).
//
// Keys: the standard browse keys move in the grid; F2 alert, F3 form, F4 memo editor, F5 menu,
// F10 a hot key bound with SETKEY, Alt+E names the highlighted row, Alt+1 copies its name to the
// clipboard, Esc leaves.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "console/browse.h"
#include "console/console.h"
#include "console/get.h"
#include "console/memoedit.h"
#include "console/menu.h"
#include "console/terminal_backend.h"

using namespace bahi;
using namespace bahi::console;

namespace {

struct Row {
  int64_t no;
  std::string name;
  Decimal amount;
  Date date;
  std::string type;
  bool print;
};

// Both pads and cuts: a string longer than n loses its tail. The status texts rely on this, since
// a fixed width overwrites whatever longer text was drawn there before.
std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// Builds the same 40 rows on each run, mixing positive, negative and zero amounts so that the
// grid's blanking and colouring have something to show.
std::vector<Row> makeRows() {
  static const char* names[] = {"Ashok Traders", "Bharat Stores", "Chandra & Sons", "Deepak Agencies", "Eastern Mills",
                                "Fateh Textiles", "Ganesh Kirana", "Hari Om Steel"};
  static const char* types[] = {"Cash", "Credit", "Cheque"};
  std::vector<Row> rows;
  Date start = *Date::fromYmd(2006, 4, 1);
  for (int i = 1; i <= 40; ++i) {
    Row r;
    r.no = i;
    // The eight names repeat with a counter from the second round on: row 8 is plain "Hari Om
    // Steel", row 9 is "Ashok Traders 2" and row 40 is "Hari Om Steel 5".
    r.name = pad(std::string(names[(i - 1) % 8]) + (i > 8 ? " " + std::to_string((i - 1) / 8 + 1) : ""), 18);
    // Units are hundredths: row 1 gets 1,234.57 and row 5 gets -6,172.85. Multiples of 7 are zero,
    // and that test comes first, so row 35 is zero rather than negative.
    r.amount = Decimal::fromUnits((i % 7 == 0) ? 0 : static_cast<int64_t>(i) * 123457 * (i % 5 == 0 ? -1 : 1), 2);
    r.date = start + i * 3;
    r.type = types[i % 3];
    r.print = i % 2 == 0;
    rows.push_back(r);
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--help") {
    std::printf("usage: bahi-console-demo\nShows the console toolkit's widgets in this terminal (80x25 or larger).\n");
    return 0;
  }
  std::string error;
  auto backend = TerminalBackend::open(&error);
  if (!backend) {
    std::fprintf(stderr, "bahi-console-demo: %s\n", error.c_str());
    return 1;
  }
  // The console owns the backend from here on; the local pointer is empty afterwards.
  Console con(std::move(backend));
  con.setMessageLine({24, 5, 70, true, "N/W"});

  std::vector<Row> rows = makeRows();
  // The current row, shared by reference: the grid's source moves it, and the column blocks and
  // key handlers below read it.
  size_t index = 0;

  // Frame.
  con.SETCOLOR("+W/B, N/W");
  // CLS clears in the standard colour, so the colour has to be set first.
  con.CLS();
  con.DISPBOX(0, 0, 21, 79, cp437::B_DOUBLE_FILL);
  // The divider goes in after the box because the box's blank fill would wipe it. The two cells
  // after it join the line to the top and bottom borders.
  con.screen().fill(1, 47, 20, 47, 0xB3, con.attr());
  con.screen().set(0, 47, 0xD1, con.attr());
  con.screen().set(21, 47, 0xCF, con.attr());
  con.SAY(0, 3, " Console demo ");

  // Clock in the top-right corner, drawn by an idle hook without touching cursor or colour.
  std::time_t lastShown = 0;
  // Taken once, so the clock keeps its colour while forms and dialogs change the current one.
  const Attr clockAttr = con.attr();
  con.addIdleHook([&] {
    std::time_t now = std::time(nullptr);
    // The hook runs several times a second; leaving early until the second changes avoids
    // formatting and drawing the same text again.
    if (now == lastShown) return;
    lastShown = now;
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[16];
    // Twelve-hour clock: hour 0 shows as 12 with 'a', hour 12 as 12 with 'p', hour 13 as 1 with
    // 'p'. The nine characters end exactly at column 79.
    int h = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d%c", h, tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? 'a' : 'p');
    con.screen().put(0, 71, buf, clockAttr);
  });

  // Browse over the array: frozen number column, footing with the total, panning to the right.
  Browse grid = TBROWSENEW(con, 1, 1, 20, 46);
  grid.setColourSpec("+W/B, N/W, +GR/B, +R/B");
  grid.setSource(arraySource(index, [&] { return rows.size(); }));
  grid.setColSep("\xB3");
  grid.setHeadSep("\xCD\xD8\xCD");
  grid.setFootSep("\xC4\xC5\xC4");
  grid.setFreeze(1);
  // Summed before the columns are added, because the Amount footing is handed over as finished
  // text and does not follow later changes to the rows.
  Decimal total;
  for (const auto& r : rows) total += r.amount;
  // Each block looks up rows[index] when it is called, so one set of columns serves whichever row
  // the source has moved to.
  grid.addColumn(TBCOLUMNNEW("No.", [&] { return Value(rows[index].no); }).picture("999"));
  grid.addColumn(TBCOLUMNNEW("Name", [&] { return Value(rows[index].name); }));
  grid.addColumn(TBCOLUMNNEW("Amount", [&] { return Value(rows[index].amount); })
                     .picture("@Z 99,99,99,999.99")
                     .footing(TRANSFORM(total, "99,99,99,999.99"))
                     .colourBlock([](const Value& v) { return asDecimal(v).isNegative() ? std::pair{4, 2} : std::pair{1, 2}; }));
  grid.addColumn(TBCOLUMNNEW("Date", [&] { return Value(rows[index].date); }));
  grid.addColumn(TBCOLUMNNEW("Type", [&] { return Value(rows[index].type); }).width(6));
  grid.addColumn(TBCOLUMNNEW("Print", [&] { return Value(rows[index].print); }).picture("Y").width(5));
  grid.getColumn(1).footing("Tot");

  // The form on the right, shown at once; F3 edits it.
  std::string fName = pad("SAMPLE PARTY", 20);
  Decimal fAmount = Decimal::fromUnits(1250050, 2);
  Date fDate = *Date::fromYmd(2007, 3, 31);
  std::string fType = "Credit";
  bool fPrint = true;
  con.SAY(2, 49, "Name   :");
  con.SAY(4, 49, "Amount :");
  con.SAY(6, 49, "Date   :");
  con.SAY(14, 49, "Print  :");
  GetList form(con);
  // A field copies the current colour string when it is created and is drawn as soon as it is
  // added, so the form's colours must be set before the first get.
  con.SETCOLOR("+W/B, N/W, , , +W/BG");
  form.get(2, 58, fName, "@!S20");
  // By the time this runs the typed value has been assigned, so it can test fAmount itself.
  // Returning false keeps the user in the field.
  form.get(4, 58, fAmount, "@Z 99,99,999.99").valid([&](Get&) {
    if (fAmount.isNegative()) {
      ALERT(con, "The amount cannot be negative.");
      return false;
    }
    return true;
  });
  form.get(6, 58, fDate);
  form.listBox(8, 58, fType, {"Cash", "Credit", "Cheque"}, "Type :", 12, 70,
               "+W/B, +W/BG, N/W, +W/G, +W/B, +W/B, +R/W, +W/B");
  form.checkBox(14, 58, fPrint, "&Print it", "+W/BG, N/W, +W/B, +R/B");
  con.SETCOLOR("+W/B, N/W");

  // Light-bar prompts shown in place (F5 runs them).
  auto placeMenu = [&] {
    ATPROMPT(con, 17, 50, " 1. Ledger  ", "Shows the ledger");
    ATPROMPT(con, 18, 50, " 2. Journal ", "Shows the journal");
    ATPROMPT(con, 19, 50, " X. Exit    ", "Back to the grid");
  };
  con.SAY(16, 49, "Menu (F5):");
  // Draws the prompt texts only; nothing is registered for MENUTO until F5 calls placeMenu.
  for (int i = 0; i < 3; ++i) con.SAY(17 + i, 50, i == 0 ? " 1. Ledger  " : i == 1 ? " 2. Journal " : " X. Exit    ");

  con.SAY(23, 1, "F2 Alert F3 Form F4 Memo F5 Menu F10 Hot key Alt+E Row Alt+1 Copy Esc Quit");

  int hotKeyRuns = 0;
  std::string status = "Ready";
  // Runs inside whichever key wait is active, so it puts the colour back for the interrupted
  // screen. That wait goes on afterwards, so row 22 shows the new status only after the next
  // ordinary key.
  con.SETKEY(K_F10, [&] {
    ++hotKeyRuns;
    status = "F10 hot key ran " + std::to_string(hotKeyRuns) + (hotKeyRuns == 1 ? " time" : " times");
    std::string old = con.SETCOLOR("N/W");
    con.SAY(24, 5, pad("  " + status, 70));
    con.SETCOLOR(old);
  });

  std::string memo = "Goods received in good condition. Payment by cheque within thirty days of the bill date.";
  con.SETCURSOR(SC_NONE);
  while (true) {
    grid.forceStable();
    con.SAY(22, 1, pad("Last key: " + keyName(con.LASTKEY()) + " (" + std::to_string(con.LASTKEY()) + ")", 30));
    con.SAY(22, 32, pad(status, 46));
    int key = con.INKEY(0);
    // The grid is offered the key first; Esc and the function keys below see only what it
    // declines.
    if (grid.applyKey(key)) {
      status = "Row " + std::to_string(index + 1) + " of " + std::to_string(rows.size());
      continue;
    }
    if (key == K_ESC) break;
    switch (key) {
      case K_F2: {
        int r = ALERT(con, "This is an alert;with two lines", {" Yes ", " No "});
        status = "Alert returned " + std::to_string(r);
        break;
      }
      case K_F3: {
        int cursor = con.SETCURSOR(SC_NORMAL);
        READMODAL(form);
        con.SETCURSOR(cursor);
        // LASTKEY tells how the read ended. Esc undoes only the field being edited; fields left
        // earlier have already stored their values.
        status = con.LASTKEY() == K_ESC ? "Form abandoned" : "Form saved: " + TRANSFORM(fAmount, "@Z 99,99,999.99");
        break;
      }
      case K_F4: {
        // Its destructor restores colour, cursor and the covered rectangle at the closing brace of
        // this case, so the braces matter.
        ScreenState keep(con, 5, 14, 17, 65);
        con.SETCOLOR("+W/BG, N/W");
        con.DISPBOX(5, 14, 17, 65, cp437::B_SINGLE_FILL);
        con.SAY(5, 30, " * REMARKS * ");
        con.SAY(17, 22, " Ctrl+W: Save  Esc: Abandon ");
        con.SETCURSOR(SC_NORMAL);
        // The text area is the inside of the box, rows 6 to 16 and columns 15 to 64. MLCOUNT below
        // must use the same line length of 48 for its count to match.
        std::string edited = MEMOEDIT(con, memo, 6, 15, 16, 64, true, {}, 48);
        if (con.LASTKEY() != K_ESC) memo = edited;
        status = "Memo has " + std::to_string(MLCOUNT(memo, 48)) + " lines";
        break;
      }
      case K_F5: {
        // The prompts are registered afresh before each MENUTO.
        placeMenu();
        int choice = MENUTO(con, 1);
        status = "Menu returned " + std::to_string(choice);
        for (int i = 0; i < 3; ++i) con.SAY(17 + i, 50, i == 0 ? " 1. Ledger  " : i == 1 ? " 2. Journal " : " X. Exit    ");
        break;
      }
      case K_ALT_1: {
        std::string name = rows[index].name;
        while (!name.empty() && name.back() == ' ') name.pop_back();
        con.GTSETCLIPBOARD(name);
        status = "Copied: " + name;
        break;
      }
      case K_ALT_E:
        status = "Alt+E on row " + std::to_string(index + 1) + ": " + rows[index].name;
        break;
      default:
        break;
    }
  }
  con.SETCOLOR("W/N");
  con.CLS();
  // No key wait follows to present the cleared screen, so it has to be shown explicitly.
  con.refresh();
  return 0;
}
