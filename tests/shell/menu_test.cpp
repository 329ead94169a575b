#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/memory_backend.h"
#include "console/toolkit.h"
#include "shell/menu_bar.h"
#include "shell/menu_tree.h"
#include "shell/startup.h"
#include "support/app_fixture.h"
#include "wiring.h"

using namespace bahi;
using namespace bahi::console;
using bahi::test::AppFixture;

namespace {

struct Call {
  std::string routine;
  std::string argument;
  bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Call& c) { return os << c.routine << "(" << c.argument << ")"; }

// The screen the menu bar is drawn over: the banner with a company's name, as the main loop leaves it.
void drawCompanyScreen() {
  auto& con = S().con();
  drawBanner("FINANCIAL ACCOUNTING SYSTEM");
  con.SAY(1, 19, "           SHREE GANESH TRADERS         ");
  con.SAY(2, 62, "F.Y. : 2026-2027");
}

// A menu bar over the company screen, with every command of the tree replaced by a recorder.
// F12 (bound to nothing in the menus) takes a snapshot of the screen inside whatever key wait is
// active, so that one key script can look at the menus at several moments and still leave the
// bar properly.
class MenuFixture : public ::testing::Test {
 protected:
  struct Shot {
    Screen screen;
    int cursor = 0;
  };

  void SetUp() override {
    std::set<std::string> routines;
    for (const auto& leaf : menuLeaves()) routines.insert(leaf.routine);
    for (const auto& r : routines)
      registerCommand(r, [this, r](const std::string& arg) { calls.push_back({r, arg}); });
    snapKey = std::make_unique<HotKeyScope>(con(), K_F12, [this] { shots.push_back({con().screen(), con().SETCURSOR()}); });
  }

  Console& con() { return app.session().con(); }

  // Runs UIMENU over a freshly drawn company screen on the key script. True when the user left
  // the bar; false when the keys ran out while a screen waited for one.
  bool run(const std::string& keys) {
    drawCompanyScreen();
    before = con().screen();
    shots.clear();
    app.keys().addScript(keys);
    try {
      UIMENU();
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }

  const Screen& shot(size_t i) const {
    static const Screen none;
    return i < shots.size() ? shots[i].screen : none;
  }

  AppFixture app;
  std::unique_ptr<HotKeyScope> snapKey;
  std::vector<Call> calls;
  std::vector<Shot> shots;
  Screen before;
};

// The colour of a cell ("N/W").
std::string colourAt(const Screen& s, int row, int col) { return attrName(s.at(row, col).attr); }

// The highlighted item of an open menu (1-based); 0 when none is lit, -1 when several are.
int litItem(const Screen& s, const std::string& routine) {
  const MenuDef& m = menuNamed(routine);
  int lit = 0;
  for (int i = 1; i <= static_cast<int>(m.items.size()); ++i)
    if (colourAt(s, m.top + i, m.left + 2) == "N/W") lit = lit ? -1 : i;
  return lit;
}

// Whether a menu's frame corner and first item are on the screen.
bool isOpen(const Screen& s, const std::string& routine) {
  const MenuDef& m = menuNamed(routine);
  return s.at(m.top, m.left).ch == 0xDA &&
         s.rowText(m.top + 1).substr(static_cast<size_t>(m.left + 2), m.items[0].text.size()) == m.items[0].text;
}

// The highlighted pad of the bar (1-5); 0 when none is lit.
int litPad(const Screen& s) {
  const int cols[] = {6, 25, 39, 52, 66};
  int lit = 0;
  for (int p = 0; p < 5; ++p)
    if (colourAt(s, 6, cols[p]) == "N/W") lit = lit ? -1 : p + 1;
  return lit;
}

std::string dump(const Screen& s) { return s.dumpText() + s.dumpAttributes(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The tree

TEST(MenuTree, HasTwentyEightMenusAndOneHundredTwentyThreeLeavesOfEightyEightRoutines) {
  EXPECT_EQ(menuTree().size(), 28u);
  EXPECT_EQ(menuLeafCount(), 123u);
  std::set<std::string> routines;
  for (const auto& leaf : menuLeaves()) routines.insert(leaf.routine);
  EXPECT_EQ(routines.size(), 88u);
  // A routine either always takes an argument or never does.
  std::map<std::string, bool> takesArgument;
  for (const auto& leaf : menuLeaves()) {
    auto [it, fresh] = takesArgument.emplace(leaf.routine, !leaf.argument.empty());
    EXPECT_EQ(it->second, !leaf.argument.empty()) << leaf.path;
    EXPECT_LE(leaf.argument.size(), 1u) << leaf.path;
  }
}

// Every menu's frame holds exactly its items, the selection characters are the items' first
// characters, texts fit (with room for the arrow) and every menu ends with "X. Exit".
TEST(MenuTree, FramesFitTheirItems) {
  for (const auto& m : menuTree()) {
    SCOPED_TRACE(m.routine);
    EXPECT_EQ(m.bottom - m.top - 1, static_cast<int>(m.items.size()));
    EXPECT_EQ(m.right - m.left - 3, m.width);
    EXPECT_LE(m.right, 79);
    std::string firsts;
    for (const auto& item : m.items) {
      firsts += item.key();
      EXPECT_EQ(item.text.substr(1, 2), ". ") << item.text;
      EXPECT_LE(static_cast<int>(item.text.size()), m.width - (item.submenu.empty() ? 0 : 1)) << item.text;
    }
    EXPECT_EQ(firsts, m.selection);
    EXPECT_EQ(m.items.back().text, "X. Exit");
    EXPECT_TRUE(m.items.back().isExit());
    EXPECT_EQ(std::set<char>(firsts.begin(), firsts.end()).size(), firsts.size()) << "selection characters repeat";
  }
}

// The whole tree as a listing, checked against the golden copy: a changed text, frame, key or
// routine shows up here.
TEST(MenuTree, Listing) {
  std::ostringstream out;
  for (const auto& m : menuTree()) {
    out << m.routine << "  " << m.path << "  keys " << m.keys << "  frame " << m.top << "," << m.left << " to "
        << m.bottom << "," << m.right << "  width " << m.width << "  \"" << m.selection << "\"\n";
    for (const auto& item : m.items) {
      out << "  " << item.text;
      if (!item.submenu.empty()) out << "  -> " << item.submenu;
      if (!item.routine.empty()) {
        out << "  = " << item.routine;
        if (!item.argument.empty()) out << " with \"" << item.argument << "\"";
      }
      out << "\n";
    }
  }
  out << "leaves\n";
  for (const auto& leaf : menuLeaves())
    out << leaf.keys << "  " << leaf.routine << (leaf.argument.empty() ? "" : "(" + leaf.argument + ")") << "  "
        << leaf.path << "  [" << leaf.menu << "]\n";
  EXPECT_GOLDEN("shell/golden/menu_tree.txt", out.str());
}

TEST(MenuTree, RegisteringByRoutineName) {
  AppFixture app;
  EXPECT_EQ(unavailableLeafCount(), 123u);
  std::vector<std::string> books;
  EXPECT_EQ(registerCommand("RPDEE", [&](const std::string& book) { books.push_back(book); }), 5u);
  EXPECT_EQ(registerCommand("BANKPRN", [] {}), 1u);
  EXPECT_EQ(registerCommand("NOSUCHROUTINE", [] {}), 0u);
  EXPECT_EQ(unavailableLeafCount(), 117u);
  EXPECT_TRUE(runCommand("RPDEE", "J"));
  EXPECT_FALSE(runCommand("PSTRNDEE", "T"));
  EXPECT_EQ(books, std::vector<std::string>{"J"});
  // An empty function takes a routine back out.
  EXPECT_EQ(registerCommand("RPDEE", MenuCommand()), 5u);
  EXPECT_EQ(unavailableLeafCount(), 122u);
  // The program's own registrations: re-index, last-report viewer, company setup and macros at
  // least, and whatever else has been built since.
  wireProgram(app.session());
  EXPECT_LE(unavailableLeafCount(), 118u);
}

TEST(MenuTree, EachSessionHasItsOwnCommands) {
  {
    AppFixture first;
    wireProgram(first.session());
    registerCommand("QLEGER", [] {});
    EXPECT_NE(commandOf("QLEGER"), nullptr);
  }
  AppFixture second;
  EXPECT_EQ(commandOf("QLEGER"), nullptr);
  EXPECT_EQ(commandOf("VIEWLAST"), nullptr);
  EXPECT_EQ(unavailableLeafCount(), 123u);
}

// ---------------------------------------------------------------------------------------------
// Screens

TEST_F(MenuFixture, GoldenScreens) {
  struct Case {
    const char* keys;
    const char* golden;
  };
  const Case cases[] = {
      {"{F12}{Esc}", "menu_bar.txt"},
      {"D{F12}{Esc}{Esc}", "menu_data_entry.txt"},
      {"R{F12}{Esc}{Esc}", "menu_report.txt"},
      {"Q{F12}{Esc}{Esc}", "menu_query.txt"},
      {"M{F12}{Esc}{Esc}", "menu_master.txt"},
      // Four levels: Report > 2. Register > 5. User Defined > 1. Sales.
      {"R251{F12}{Esc}{Esc}{Esc}{Esc}{Esc}", "menu_report_register_user_sales.txt"},
      // A sub-menu drawn over the end of its parent's items.
      {"MB{F12}{Esc}{Esc}{Esc}", "menu_master_utility.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_TRUE(run(c.keys));
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_GOLDEN(std::string("shell/golden/") + c.golden, dump(shot(0)));
  }
  // R251 closes the sub-menu above it (R252 sits one row lower).
  ASSERT_TRUE(run("R252{F12}{Esc}{Esc}{Esc}{Esc}{Esc}"));
  EXPECT_TRUE(isOpen(shot(0), "UIM_R252"));
  EXPECT_FALSE(isOpen(shot(0), "UIM_R251"));
  EXPECT_TRUE(calls.empty());
}

TEST_F(MenuFixture, LeavingRestoresTheScreenAndShowsTheCursor) {
  con().setConfirm(true);
  ASSERT_TRUE(run("D1{Esc}{Esc}{Esc}"));
  // Everything as it was, but the one blank written at row 23, column 78.
  Screen expected = before;
  expected.put(23, 78, " ", con().attrOf("+W/B"));
  EXPECT_EQ(dump(con().screen()), dump(expected));
  EXPECT_EQ(con().SETCURSOR(), SC_NORMAL);
  EXPECT_EQ(con().SETCOLOR(), "+W/B");
  EXPECT_FALSE(con().confirm());
  EXPECT_TRUE(calls.empty());
}

// ---------------------------------------------------------------------------------------------
// Keys in a menu

TEST_F(MenuFixture, UpAndDownWrap) {
  ASSERT_TRUE(run("D{Up}{F12}{Down}{F12}{Down}{Down}{F12}{Esc}{Esc}"));
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(litItem(shot(0), "UIM_D"), 13);  // "X. Exit"
  EXPECT_EQ(litItem(shot(1), "UIM_D"), 1);
  EXPECT_EQ(litItem(shot(2), "UIM_D"), 3);
  EXPECT_TRUE(calls.empty());
}

TEST_F(MenuFixture, SelectionCharactersRunAtOnceInEitherCase) {
  // R 6 2 1: the detailed profit and loss account without a single Enter.
  ASSERT_TRUE(run("R621{F12}{Esc}{Esc}{Esc}{F12}dz%{F2}b{F12}{Esc}{Esc}"));
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_TRUE(isOpen(shot(0), "UIM_R62"));
  EXPECT_EQ(litItem(shot(0), "UIM_R62"), 1);
  EXPECT_EQ(litItem(shot(0), "UIM_R6"), 2);
  EXPECT_EQ(litItem(shot(0), "UIM_R"), 6);
  // Back at the bar; lower-case letters work there and in a menu, other keys do nothing.
  EXPECT_EQ(litPad(shot(1)), 2);
  EXPECT_FALSE(isOpen(shot(1), "UIM_R"));
  EXPECT_EQ(litItem(shot(2), "UIM_D"), 11);
  EXPECT_EQ(calls, (std::vector<Call>{{"PL2", ""}, {"FILLFORM", ""}}));
}

TEST_F(MenuFixture, EnterRunsTheHighlightedItemAndTheItemStaysLit) {
  ASSERT_TRUE(run("{Enter}{Down}{Down}{Down}{Enter}{F12}{Down}{Enter}{Esc}{Esc}"));
  EXPECT_EQ(litItem(shot(0), "UIM_D"), 4);
  EXPECT_EQ(calls, (std::vector<Call>{{"RPDEE", "A"}, {"RPDEE", "B"}}));
}

TEST_F(MenuFixture, EscAndCtrlQCloseOneLevelEach) {
  ASSERT_TRUE(run("R25{F12}{Esc}{F12}{Ctrl+Q}{F12}{Ctrl+Q}{F12}{Esc}"));
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_TRUE(isOpen(shot(0), "UIM_R25"));
  EXPECT_FALSE(isOpen(shot(1), "UIM_R25"));
  EXPECT_TRUE(isOpen(shot(1), "UIM_R2"));
  EXPECT_EQ(litItem(shot(1), "UIM_R2"), 5);  // the item that opened it stays lit
  EXPECT_FALSE(isOpen(shot(2), "UIM_R2"));
  EXPECT_TRUE(isOpen(shot(2), "UIM_R"));
  EXPECT_EQ(litItem(shot(2), "UIM_R"), 2);
  EXPECT_FALSE(isOpen(shot(3), "UIM_R"));
  EXPECT_EQ(litPad(shot(3)), 2);
  // Each level put back exactly the screen it covered.
  ASSERT_TRUE(run("R2{Down}{Down}{Down}{Down}{F12}{Enter}{Esc}{F12}{Esc}{Esc}{Esc}"));
  EXPECT_TRUE(isOpen(shot(0), "UIM_R2"));
  EXPECT_EQ(dump(shot(0)), dump(shot(1)));
  EXPECT_TRUE(calls.empty());
}

TEST_F(MenuFixture, LeftOrRightInASubMenuClosesOnlyThatMenu) {
  ASSERT_TRUE(run("R1{Left}{F12}2{Right}{F12}{Esc}{Esc}"));
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_FALSE(isOpen(shot(0), "UIM_R1"));
  EXPECT_TRUE(isOpen(shot(0), "UIM_R"));
  EXPECT_EQ(litItem(shot(0), "UIM_R"), 1);
  EXPECT_EQ(litPad(shot(0)), 2);
  EXPECT_FALSE(isOpen(shot(1), "UIM_R2"));
  EXPECT_TRUE(isOpen(shot(1), "UIM_R"));
  EXPECT_EQ(litItem(shot(1), "UIM_R"), 2);
  EXPECT_EQ(litPad(shot(1)), 2);
}

TEST_F(MenuFixture, ExitItemClosesAtOnceByEnterAndAsksAgainByItsLetter) {
  // By Enter: the menu closes at once.
  ASSERT_TRUE(run("D{Up}{Enter}{F12}{Esc}"));
  EXPECT_FALSE(isOpen(shot(0), "UIM_D"));
  EXPECT_EQ(litPad(shot(0)), 1);
  // By its letter: lit, and the menu waits; other keys are ignored there, Left and Right are
  // dropped and the menu reads keys again (4 then runs its item).
  ASSERT_TRUE(run("Dx4{F2}{F12}{Left}x{Right}{F12}4{Esc}{Esc}"));
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_TRUE(isOpen(shot(0), "UIM_D"));
  EXPECT_EQ(litItem(shot(0), "UIM_D"), 13);
  EXPECT_TRUE(isOpen(shot(1), "UIM_D"));
  EXPECT_EQ(calls, (std::vector<Call>{{"RPDEE", "A"}}));
  // Up or Down move on from it.
  ASSERT_TRUE(run("DX{Up}{F12}X{Down}{F12}{Esc}{Esc}"));
  EXPECT_EQ(litItem(shot(0), "UIM_D"), 12);
  EXPECT_EQ(litItem(shot(1), "UIM_D"), 1);
  // Enter, Esc or Ctrl+Q close it.
  ASSERT_TRUE(run("DX{Enter}{F12}{Enter}X{Esc}{F12}{Enter}X{Ctrl+Q}{F12}{Esc}"));
  ASSERT_EQ(shots.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(isOpen(shot(i), "UIM_D")) << i;
    EXPECT_EQ(litPad(shot(i)), 1) << i;
  }
  // In a sub-menu it closes that level only.
  ASSERT_TRUE(run("MBx{Enter}{F12}{Esc}{Esc}"));
  EXPECT_FALSE(isOpen(shot(0), "UIM_MB"));
  EXPECT_TRUE(isOpen(shot(0), "UIM_M"));
  EXPECT_EQ(litItem(shot(0), "UIM_M"), 11);
}

TEST_F(MenuFixture, AReopenedMenuStartsAtItsFirstItem) {
  ASSERT_TRUE(run("R{Down}{Down}{Down}{Esc}{Enter}{F12}6{Down}{Down}{Esc}6{F12}{Esc}{Esc}{Esc}"));
  EXPECT_EQ(litItem(shot(0), "UIM_R"), 1);
  EXPECT_EQ(litItem(shot(1), "UIM_R6"), 1);
}

// ---------------------------------------------------------------------------------------------
// Keys at the bar

TEST_F(MenuFixture, LeftAndRightAtTheBarOnlyMoveTheHighlight) {
  ASSERT_TRUE(run("{F12}{Left}{F12}{Right}{Right}{F12}{Down}{F12}{Esc}{Esc}"));
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(litPad(shot(0)), 1);
  EXPECT_EQ(litPad(shot(1)), 5);
  EXPECT_EQ(litPad(shot(2)), 2);
  EXPECT_FALSE(isOpen(shot(2), "UIM_R"));
  EXPECT_TRUE(isOpen(shot(3), "UIM_R"));
}

TEST_F(MenuFixture, LeftAndRightInADropDownOpenTheNeighbour) {
  ASSERT_TRUE(run("D{Right}{F12}{Right}{F12}{Right}{F12}{Left}{Left}{Left}{F12}1{Right}{F12}{Esc}{Esc}"));
  ASSERT_EQ(shots.size(), 5u);
  EXPECT_EQ(litPad(shot(0)), 2);
  EXPECT_TRUE(isOpen(shot(0), "UIM_R"));
  EXPECT_FALSE(isOpen(shot(0), "UIM_D"));
  EXPECT_TRUE(isOpen(shot(1), "UIM_Q"));
  EXPECT_TRUE(isOpen(shot(2), "UIM_M"));
  EXPECT_EQ(litPad(shot(3)), 1);
  EXPECT_TRUE(isOpen(shot(3), "UIM_D"));
  // A key that a sub-menu gave back is not acted on by its drop-down.
  EXPECT_EQ(litPad(shot(4)), 1);
  EXPECT_TRUE(isOpen(shot(4), "UIM_D"));
  EXPECT_FALSE(isOpen(shot(4), "UIM_D1"));
}

TEST_F(MenuFixture, ExitPad) {
  // Right on the Master drop-down moves to Exit and waits; Enter there leaves the bar.
  ASSERT_TRUE(run("M{Right}{F12}{Enter}"));
  EXPECT_EQ(litPad(shot(0)), 5);
  EXPECT_FALSE(isOpen(shot(0), "UIM_M"));

  // Its letter waits too: other keys are ignored, Down stays on the bar, Left opens Master. From
  // Data Entry, Left goes round to Exit, and Right from there opens Data Entry again.
  ASSERT_TRUE(run("eQ{F2}{Down}{F12}{Down}{Left}{F12}{Esc}D{Left}{F12}{Right}{F12}{Esc}{Esc}"));
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(litPad(shot(0)), 5);
  EXPECT_FALSE(isOpen(shot(0), "UIM_Q"));
  EXPECT_TRUE(isOpen(shot(1), "UIM_M"));
  EXPECT_EQ(litPad(shot(1)), 4);
  EXPECT_EQ(litPad(shot(2)), 5);
  EXPECT_FALSE(isOpen(shot(2), "UIM_D"));
  EXPECT_TRUE(isOpen(shot(3), "UIM_D"));
  EXPECT_EQ(litPad(shot(3)), 1);

  // Enter, Esc and Ctrl+Q leave from its wait; reached with Left or Right at the bar, Enter
  // leaves at once.
  for (const char* keys : {"E{Enter}", "E{Esc}", "E{Ctrl+Q}", "{Left}{Enter}", "{Right}{Right}{Right}{Right}{Enter}"}) {
    SCOPED_TRACE(keys);
    EXPECT_TRUE(run(keys));
    EXPECT_EQ(app.keys().pendingItems(), 0u);
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(MenuFixture, EscOrCtrlQAtTheBarLeaves) {
  EXPECT_TRUE(run("{Esc}"));
  EXPECT_TRUE(run("{Ctrl+Q}"));
  EXPECT_TRUE(run("{Right}{Right}{Ctrl+Q}"));
  EXPECT_EQ(app.keys().pendingItems(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Commands

TEST_F(MenuFixture, ACommandRunsOnASavedScreenWithTheCursorShown) {
  std::string colourInside;
  int cursorInside = -1;
  registerCommand("QLEGER", [&] {
    colourInside = con().SETCOLOR();
    cursorInside = con().SETCURSOR();
    con().SETCOLOR("W+/R");
    con().CLS();
    con().SAY(10, 10, "LEDGER QUERY");
  });
  ASSERT_TRUE(run("Q{Down}{Down}{Down}{F12}4{F12}{Esc}{Esc}"));
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(colourInside, "");
  EXPECT_EQ(cursorInside, SC_NORMAL);
  EXPECT_EQ(dump(shot(1)), dump(shot(0)));
  EXPECT_EQ(shots[1].cursor, SC_NONE);
}

TEST_F(MenuFixture, AnUnregisteredLeafSaysSoUntilTheNextKey) {
  registerCommand("BANKRECO", MenuCommand());
  ASSERT_TRUE(run("Dc{F12}{Up}{F12}{Esc}{Esc}"));
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shot(0).rowText(24).substr(5, 70),
            "                   This option is not available yet                   ");
  EXPECT_EQ(colourAt(shot(0), 24, 5), "N/W");
  EXPECT_EQ(colourAt(shot(0), 24, 74), "N/W");
  EXPECT_EQ(colourAt(shot(0), 24, 75), "W+/B");
  EXPECT_EQ(litItem(shot(0), "UIM_D"), 12);
  EXPECT_TRUE(isOpen(shot(0), "UIM_D"));
  // The next key takes the message away and is acted on.
  EXPECT_EQ(shot(1).rowText(24), before.rowText(24));
  EXPECT_EQ(litItem(shot(1), "UIM_D"), 11);
  EXPECT_TRUE(calls.empty());
}

TEST_F(MenuFixture, HotKeysRunInsideTheMenusKeyWaits) {
  int quick = 0;
  HotKeyScope f5(con(), K_F5, [&] { ++quick; });
  ASSERT_TRUE(run("{F5}R{F5}1{F5}Xx{F5}{Enter}{F12}{Esc}{Esc}"));
  EXPECT_EQ(quick, 4);
  EXPECT_TRUE(isOpen(shot(0), "UIM_R"));
  EXPECT_FALSE(isOpen(shot(0), "UIM_R1"));
}

// Every leaf, reached by its selection characters and again with Right, Down and Enter, runs its
// routine once with its argument and comes back to its menu with its item lit.
TEST_F(MenuFixture, EveryLeafRunsItsRoutine) {
  const std::string pads = "DRQM";
  for (const auto& leaf : menuLeaves()) {
    SCOPED_TRACE(leaf.path);
    std::string escapes;
    for (size_t i = 0; i < leaf.keys.size(); ++i) escapes += "{Esc}";

    calls.clear();
    ASSERT_TRUE(run(leaf.keys + "{F12}" + escapes));
    EXPECT_EQ(calls, (std::vector<Call>{{leaf.routine, leaf.argument}}));
    EXPECT_TRUE(isOpen(shot(0), leaf.menu));
    EXPECT_EQ(app.keys().pendingItems(), 0u);

    calls.clear();
    std::string keys;
    for (size_t p = 0; p < pads.find(leaf.keys[0]); ++p) keys += "{Right}";
    keys += "{Enter}";
    std::string routine = "UIM_" + leaf.keys.substr(0, 1);
    for (size_t i = 1; i < leaf.keys.size(); ++i) {
      const MenuDef& m = menuNamed(routine);
      size_t at = m.selection.find(leaf.keys[i]);
      ASSERT_NE(at, std::string::npos);
      for (size_t d = 0; d < at; ++d) keys += "{Down}";
      keys += "{Enter}";
      routine = m.items[at].submenu;
    }
    ASSERT_TRUE(run(keys + "{F12}" + escapes));
    EXPECT_EQ(calls, (std::vector<Call>{{leaf.routine, leaf.argument}}));
    EXPECT_TRUE(isOpen(shot(0), leaf.menu));
    EXPECT_EQ(litItem(shot(0), leaf.menu), static_cast<int>(menuNamed(leaf.menu).selection.find(leaf.key)) + 1);
  }
}

TEST(MenuBarHook, TheWiringMakesTheStartUpRunTheMenuBar) {
  AppFixture app;
  wireProgram(app.session());
  drawCompanyScreen();
  app.keys().addScript("{Esc}");
  S().hooks().menuBar();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_LE(unavailableLeafCount(), 119u);  // the built commands are registered
}
