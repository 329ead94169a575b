/*
 * Runs the program's start-up against scripted keys and a set clock, and checks what the user sees
 * and what is left on disk. A test that calls R() first builds an AppFixture and passes its
 * session to wireProgram, then queues its keys, since R() reads them as it goes. R() either
 * returns by itself, through Esc or Exit on the start menu, or is stopped when the script is used
 * up, which leaves the last presented screen to look at. The last two tests call the clock, the
 * re-index rule and the clipboard hot keys without R().
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "console/toolkit.h"
#include "engine/table.h"
#include "shell/startup.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "store/params.h"
#include "support/app_fixture.h"
#include "wiring.h"

using namespace bahi;
using bahi::test::AppFixture;

namespace {
// Runs R() until the key script runs out, and gives the screen the user sees at that moment.
std::string screenWhenKeysRunOut(AppFixture& app) {
  test::runUntilKeysRunOut(R);
  return app.keys().presented().dumpText();
}
}  // namespace

TEST(Startup, SplashThenStartMenu) {
  AppFixture app(*Date::fromYmd(2026, 12, 15));
  wireProgram(app.session());
  // The time is given in seconds since midnight: 15 * 3600 + 4 * 60 + 9 is 15:04:09.
  app.clock().set(*Date::fromYmd(2026, 12, 15), 15 * 3600 + 4 * 60 + 9);
  EXPECT_GOLDEN("shell/golden/splash.txt", screenWhenKeysRunOut(app));
  AppFixture again;
  wireProgram(again.session());
  again.clock().set(*Date::fromYmd(2026, 12, 15), 9 * 3600 + 30 * 60);
  again.keys().addScript("x");  // any key passes the splash
  EXPECT_GOLDEN("shell/golden/start_menu.txt", screenWhenKeysRunOut(again));
}

TEST(Startup, StartMenuKeepsItsColoursOnAnEightColourTerminal) {
  AppFixture app;
  wireProgram(app.session());
  app.keys().addScript("x");
  test::runUntilKeysRunOut(R);
  const console::Screen& s = app.keys().presented();
  EXPECT_GOLDEN("shell/golden/start_menu_8_colours.txt", s.dumpTerminalStyles(8));
  // The highlighted prompt stands out from the others and from the frame's background.
  auto look = [&](int row, int col) {
    console::TerminalStyle st = console::terminalStyle(s.at(row, col).attr, 8);
    // Bold belongs in the comparison: two cells with the same foreground and background still look
    // different when only one is bold.
    return std::tuple(st.fg, st.bg, st.bold);
  };
  EXPECT_NE(look(8, 34), look(10, 34));
  EXPECT_NE(look(10, 34), look(9, 40));
}

TEST(Startup, ANewFolderGetsTheStandardChartOfGroups) {
  AppFixture app;
  wireProgram(app.session());
  // Esc leaves the start menu, so R() returns by itself and no runUntilKeysRunOut is needed.
  app.keys().addScript("x{Esc}");
  R();
  auto tmpl = engine::Table::open(app.file("GROUP.DBF"));
  ASSERT_TRUE(tmpl.ok());
  EXPECT_EQ(*(*tmpl)->lastRec(), standardGroups().size());
  // A company made in it starts with the chart, and every group its settings name is there.
  auto code = createCompany("RAVI TRADERS", *Date::fromYmd(2026, 4, 1), *Date::fromYmd(2027, 3, 31));
  ASSERT_TRUE(code.ok());
  auto groups = engine::Table::open(companyFilePath("GROUP", *code));
  ASSERT_TRUE(groups.ok());
  EXPECT_EQ(*(*groups)->lastRec(), standardGroups().size());
  std::set<std::string> chart;
  for (const auto& [no, desc] : standardGroups()) {
    chart.insert(no);
    EXPECT_TRUE(no[0] >= '1' && no[0] <= '5') << no;
  }
  const SettingsFile init = initialSettings(*code, "RAVI TRADERS", *Date::fromYmd(2026, 4, 1), *Date::fromYmd(2027, 3, 31));
  for (const char* key : {"Bank (Current)", "Bank (C.C./O.D.)", "Cash", "Sundry Debtors", "Sundry Creditors (Goods)",
                          "Sundry Creditors (Expenses)", "Unsecured Loan", "Fixed Assets"})
    EXPECT_TRUE(chart.count(*init.get("Group", key))) << key;
  // A folder that has a template keeps it.
  AppFixture other;
  wireProgram(other.session());
  // A template without records still counts as one: R() must not fill it with the standard groups,
  // so its record count stays 0.
  ASSERT_TRUE(engine::Table::create(other.file("GROUP.DBF"), findTable("GROUP")->fields).ok());
  other.keys().addScript("x{Esc}");
  R();
  auto kept = engine::Table::open(other.file("GROUP.DBF"));
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(*(*kept)->lastRec(), 0u);
}

TEST(Startup, EscOnTheStartMenuEndsTheProgramAndTheCompanyListIsMade) {
  AppFixture app;
  wireProgram(app.session());
  app.keys().addScript("x{Esc}");
  R();
  EXPECT_EQ(app.session().con().screen().rowText(0), std::string(80, ' '));
  // The working directory had no company list: an empty one with its tags was made.
  auto t = engine::Table::open(app.file("COFILE.DBF"));
  ASSERT_TRUE(t.ok());
  EXPECT_EQ((*t)->tagNames(), (std::vector<std::string>{"CMPCODE", "CMPNAME", "UNQNAME"}));
  // The tag is listed as UNQNAME but asked for in lower case, so tagDef has to ignore case.
  EXPECT_TRUE((*t)->tagDef("unqname")->unique);
  EXPECT_EQ(*(*t)->lastRec(), 0u);
}

TEST(Startup, ExitClosesAndChoicesOpenTheirScreens) {
  AppFixture app;
  wireProgram(app.session());
  std::vector<std::string> shots;
  // The F12 block runs inside the key wait of whichever screen is open, so it can copy that screen
  // while R() is still running. It holds references to app and shots, which must outlive the run.
  app.session().con().SETKEY(console::K_F12, [&] { shots.push_back(app.screen()); });
  // Accounts: the (empty) company list, left with Esc; utilities: their menu, left with Esc; then
  // Exit.
  app.keys().addScript("x1{F12}{Esc}2{F12}{Esc}X");
  R();
  // Nothing left in the script shows that R() took each key up to the final X and did not end
  // early.
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_NE(shots[0].find("Ins : Add New Company"), std::string::npos);
  EXPECT_NE(shots[1].find("4. Delete Index."), std::string::npos);
}

TEST(Startup, ClockAndReindexRule) {
  struct Case { int seconds; const char* text; };
  for (auto c : {Case{0, "12:00:00a"}, Case{9 * 3600 + 5 * 60 + 7, "09:05:07a"}, Case{12 * 3600, "12:00:00p"},
                 Case{23 * 3600 + 59 * 60 + 59, "11:59:59p"}})
    EXPECT_EQ(clockText(c.seconds), c.text);
  Date d = *Date::fromYmd(2026, 12, 15);
  // The second argument is the day of the last re-index, and an empty date makes it due. With
  // today at 15/12/2026, 13/12 is still recent enough and 12/12 is not.
  EXPECT_TRUE(reindexDue(d, Date()));
  EXPECT_FALSE(reindexDue(d, d));
  EXPECT_FALSE(reindexDue(d, d - 1));
  EXPECT_FALSE(reindexDue(d, d - 2));
  EXPECT_TRUE(reindexDue(d, d - 3));
  // The clock draws while a key wait waits, leaving cursor and colour alone.
  AppFixture app;
  app.clock().set(d, 14 * 3600 + 1);
  auto& con = app.session().con();
  con.SETCOLOR("+W/B");
  SHOW_TIME(true);
  con.SETCOLOR("N/W");
  con.DEVPOS(10, 10);
  // No key is queued, so the wait times out with 0 and the clock gets its chance to draw. The time
  // shown takes nine characters, columns 71 to 79.
  EXPECT_EQ(con.INKEY(0.5), 0);
  EXPECT_EQ(con.screen().rowText(0).substr(71), "02:00:01p");
  EXPECT_EQ(con.ROW(), 10);
  EXPECT_EQ(con.COL(), 10);
  EXPECT_EQ(con.SETCOLOR(), "N/W");
  SHOW_TIME(false);
}

TEST(Startup, ClipboardHotKeysWorkOnlyInAField) {
  AppFixture app;
  auto& con = app.session().con();
  con.GTSETCLIPBOARD("before");
  COPYTOCLIPBOARD();  // no field: nothing happens
  EXPECT_EQ(con.GTGETCLIPBOARD(), "before");
  std::string text = "ABC TRADERS    ";
  std::string pasted(20, ' ');
  con.SETKEY(console::K_ALT_1, COPYTOCLIPBOARD);
  con.SETKEY(console::K_ALT_2, PASTEFROMCLIPBOARD);
  // The keys are queued before READMODAL because it reads until the form ends: copy in the first
  // field, Enter to the second, paste there, Enter to finish.
  app.keys().addKey(console::K_ALT_1);
  app.keys().addKey(console::K_ENTER);
  app.keys().addKey(console::K_ALT_2);
  app.keys().addKey(console::K_ENTER);
  console::GetList form(con);
  form.get(5, 5, text, "@!");
  form.get(6, 5, pasted, "");
  console::READMODAL(form);
  // The field is 15 wide, and its four trailing spaces must not reach the clipboard.
  EXPECT_EQ(con.GTGETCLIPBOARD(), "ABC TRADERS");
  EXPECT_EQ(pasted.substr(0, 11), "ABC TRADERS");
}
