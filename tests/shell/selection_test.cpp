#include <gtest/gtest.h>

#include "console/toolkit.h"
#include "engine/table.h"
#include "store/params.h"
#include "store/passwords.h"
#include "shell/selection.h"
#include "shell/startup.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "support/app_fixture.h"

using namespace bahi;
using bahi::test::AppFixture;

namespace {

Date D(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

// Two businesses, one of them with two years.
void twoBusinesses() {
  ASSERT_TRUE(createCompany("RAVI TRADERS", D(2025, 4, 1), D(2026, 3, 31)).ok());
  ASSERT_TRUE(createCompany("MEHTA & SONS", D(2026, 4, 1), D(2027, 3, 31)).ok());
  ASSERT_TRUE(createCompany("RAVI TRADERS", D(2026, 4, 1), D(2027, 3, 31)).ok());
  S().OCOMPANY.Init();
}

// Runs fn until the key script runs out; the screen the user saw then.
template <class Fn>
std::string stopAndLook(AppFixture& app, Fn fn) {
  test::runUntilKeysRunOut(fn);
  return app.keys().presented().dumpText();
}

void setPassword(int code, const char* key, const std::string& value) {
  ASSERT_TRUE(setParams(code, [&](SettingsFile& f) { f.set("Main", key, value); }).ok());
}

}  // namespace

TEST(Selection, CompanyListWithTwoBusinesses) {
  AppFixture app;
  twoBusinesses();
  EXPECT_GOLDEN("shell/golden/company_list.txt", stopAndLook(app, [] { GET_COMP(CompanyListFor::Accounts); }));
}

TEST(Selection, TypeAheadAndYearPicker) {
  AppFixture app;
  twoBusinesses();
  // "R" moves to RAVI TRADERS; Enter shows its two years, newest first.
  app.keys().addScript("R{Enter}");
  EXPECT_GOLDEN("shell/golden/year_picker.txt", stopAndLook(app, [] { GET_COMP(CompanyListFor::Accounts); }));
  // Choosing the older year and signing in at an open level.
  AppFixture again;
  twoBusinesses();
  again.keys().addScript("R{Enter}{Down}{Enter}{Enter}{Enter}");
  EXPECT_EQ(GET_COMP(CompanyListFor::Accounts), 1);
  EXPECT_EQ(S().OCOMPANY.XFYFROM, D(2025, 4, 1));
  EXPECT_EQ(S().OCOMPANY.XCONAME, "RAVI TRADERS");
  EXPECT_EQ(S().OCOMPANY.PASS, 3);
  EXPECT_EQ(S().ws().current(), nullptr);  // the list is closed again
}

TEST(Selection, NewCompanyFormProposesTheYearEnd) {
  AppFixture app;
  ASSERT_TRUE(createCompany("RAVI TRADERS", D(2026, 4, 1), D(2027, 3, 31)).ok());
  EXPECT_EQ(proposedYearEnd(D(2027, 4, 1)), D(2028, 3, 31));
  EXPECT_EQ(proposedYearEnd(D(2026, 1, 1)), D(2026, 12, 31));
  // Alt+F on the business: a new year from the day after its last one.
  app.keys().addScript("{Alt+F}{Right}{Enter}{Enter}");
  EXPECT_GOLDEN("shell/golden/new_year_form.txt", stopAndLook(app, [] { GET_COMP(CompanyListFor::Accounts); }));
}

TEST(Selection, NewBusinessIsSavedAndDuplicatesRefused) {
  AppFixture app;
  ASSERT_TRUE(createCompany("RAVI TRADERS", D(2026, 4, 1), D(2027, 3, 31)).ok());
  // A name another business has is refused; a new one is saved with its year.
  app.keys().addScript("{Ins}ravi traders{Enter}");
  std::string screen = stopAndLook(app, [] { GET_COMP(CompanyListFor::Accounts); });
  EXPECT_NE(screen.find("Entered Description Already Exist In Master"), std::string::npos) << screen;
  AppFixture other;
  ASSERT_TRUE(createCompany("RAVI TRADERS", D(2026, 4, 1), D(2027, 3, 31)).ok());
  other.keys().addScript("{Ins}zen stores{Enter}01042026{Enter}{Enter}{Esc}");
  EXPECT_EQ(GET_COMP(CompanyListFor::Accounts), 0);
  auto list = engine::Table::open(other.file("COFILE.DBF"));
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(*(*list)->lastRec(), 2u);
  ASSERT_TRUE((*list)->goTo(2).ok());
  EXPECT_EQ((*list)->getStr("CMPNAME").substr(0, 10), "ZEN STORES");
  EXPECT_EQ((*list)->getDate("FYTO"), D(2027, 3, 31));
  EXPECT_TRUE(companyFilesExist(2));
}

TEST(Selection, NewCompanyPeriodIsChecked) {
  struct Case {
    Date from, to;
    bool ok;
  };
  const std::vector<Case> cases = {
      {D(2026, 4, 1), D(2027, 3, 31), true},
      {D(2026, 1, 1), D(2027, 3, 31), true},    // a first year begun in January
      {D(2026, 1, 1), D(2027, 4, 1), false},    // sixteen months
      {D(2026, 4, 1), D(2027, 6, 30), true},    // fifteen months
      {D(2026, 4, 1), D(2027, 7, 1), false},
      {D(2027, 4, 1), D(2020, 1, 1), false},    // ends before it starts
      {D(2026, 4, 1), D(2026, 4, 1), false},
      {D(2026, 4, 1), Date(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.dmy() + " " + c.to.dmy());
    EXPECT_EQ(yearPeriodProblem(c.from, c.to).empty(), c.ok);
  }
  // On the form: the end before the start is refused with its reason, and so is a day that does
  // not exist.
  AppFixture app;
  app.keys().addScript("{Ins}zen stores{Enter}0104202701012020");  // a full date field moves on
  std::string screen = stopAndLook(app, [] { GET_COMP(CompanyListFor::Accounts); });
  EXPECT_NE(screen.find("Period To Must Be After Period From"), std::string::npos) << screen;
  AppFixture again;
  again.keys().addScript("{Ins}zen stores{Enter}31022026");
  screen = stopAndLook(again, [] { GET_COMP(CompanyListFor::Accounts); });
  EXPECT_NE(screen.find(console::kInvalidDate), std::string::npos) << screen;
}

TEST(Selection, FullCompanyListIsSaidBeforeTheForm) {
  AppFixture app;
  ASSERT_TRUE(createCompany("RAVI TRADERS", D(2026, 4, 1), D(2027, 3, 31)).ok());
  {
    auto list = engine::Table::open(app.file("COFILE.DBF"));
    ASSERT_TRUE(list.ok());
    ASSERT_TRUE((*list)->goTo(1).ok());
    ASSERT_TRUE((*list)->lockRecord(1).ok());
    ASSERT_TRUE((*list)->put("CMPCODE", engine::Value::number(999)).ok());
    ASSERT_TRUE((*list)->unlockAll().ok());
  }
  app.keys().addScript("{Ins}");
  std::string screen = stopAndLook(app, [] { GET_COMP(CompanyListFor::Accounts); });
  EXPECT_NE(screen.find("No More Company Codes Available"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Comp.  Name"), std::string::npos) << screen;
}

TEST(Selection, BoxesHideTheListAndMessagesEndWithTheirForm) {
  // The sign-in box over the company list: nothing of the list shows through, the password field
  // shows only its stars, and a wrong password is said in full beside the box.
  AppFixture app;
  twoBusinesses();
  setPassword(2, "Password Owner", *hashPassword("Pw"));
  app.keys().addScript("{Enter}{Enter}nope{Enter}");
  EXPECT_GOLDEN("shell/golden/sign_in_over_list.txt", stopAndLook(app, [] { GET_COMP(CompanyListFor::Accounts); }));
  // The new-company box is blank inside; a refusal shown in it goes when the form is left.
  AppFixture other;
  twoBusinesses();
  other.keys().addScript("{Ins}ravi traders{Enter}");
  EXPECT_GOLDEN("shell/golden/new_company_refused.txt", stopAndLook(other, [] { GET_COMP(CompanyListFor::Accounts); }));
  AppFixture third;
  twoBusinesses();
  third.keys().addScript("{Ins}ravi traders{Enter}{Esc}");
  std::string screen = stopAndLook(third, [] { GET_COMP(CompanyListFor::Accounts); });
  EXPECT_EQ(screen.find("Entered Description Already Exist In Master"), std::string::npos) << screen;
}

TEST(Selection, RenameChangesEveryYear) {
  AppFixture app;
  twoBusinesses();
  app.keys().addScript("R{Alt+E}{Ctrl+Y}RAVI & CO{Enter}{Enter}{Esc}");
  GET_COMP(CompanyListFor::Accounts);
  auto list = engine::Table::open(app.file("COFILE.DBF"));
  ASSERT_TRUE(list.ok());
  int renamed = 0;
  for (uint32_t r = 1; r <= 3; ++r) {
    ASSERT_TRUE((*list)->goTo(r).ok());
    if ((*list)->getStr("CMPNAME").substr(0, 9) == "RAVI & CO") ++renamed;
  }
  EXPECT_EQ(renamed, 2);
}

TEST(Selection, RenameToAnotherBusinessesNameIsRefused) {
  AppFixture app;
  twoBusinesses();
  // MEHTA & SONS is highlighted first; renaming it to the other business's name is refused and
  // the form stays open on the name.
  app.keys().addScript("{Alt+E}{Ctrl+Y}ravi traders{Enter}");
  std::string screen = stopAndLook(app, [] { GET_COMP(CompanyListFor::Accounts); });
  EXPECT_NE(screen.find("Entered Description Already Exist In Master"), std::string::npos) << screen;
  auto list = engine::Table::open(app.file("COFILE.DBF"));
  ASSERT_TRUE(list.ok());
  ASSERT_TRUE((*list)->goTo(2).ok());
  EXPECT_EQ((*list)->getStr("CMPNAME").substr(0, 12), "MEHTA & SONS");
}

TEST(Selection, SignIn) {
  AppFixture app;
  ASSERT_TRUE(createCompany("RAVI TRADERS", D(2026, 4, 1), D(2027, 3, 31)).ok());
  auto hash = hashPassword("Owner9");
  ASSERT_TRUE(hash.ok());
  setPassword(1, "Password Owner", *hash);
  setPassword(1, "Password Accountant", CRYPT("Acct", "QUIRK"));  // stored by an earlier version
  auto load = [] {
    S().OCOMPANY.XCMPCODE = 1;
    ASSERT_TRUE(GET_PARAM().ok());
  };
  load();
  // Owner: a wrong password (case counts), then the right one.
  app.keys().addScript("{Enter}owner9{Enter}{Enter}Owner9{Enter}");
  EXPECT_TRUE(GET_PASS());
  EXPECT_EQ(S().OCOMPANY.PASS, 3);
  EXPECT_EQ(S().OCOMPANY.XUSER, 3);
  // The screen after a wrong password.
  app.keys().addScript("{Enter}nope{Enter}");
  EXPECT_GOLDEN("shell/golden/sign_in_wrong.txt", stopAndLook(app, [] { GET_PASS(); }));
  // Three strikes.
  app.keys().addScript("{Enter}a{Enter}{Enter}b{Enter}{Enter}c{Enter}");
  EXPECT_FALSE(GET_PASS());
  // An open level takes any entry; Esc in the password field does nothing.
  app.keys().addScript("{Up}{Up}{Enter}{Esc}{Enter}");
  EXPECT_TRUE(GET_PASS());
  EXPECT_EQ(S().OCOMPANY.PASS, 1);
  // The enciphered password still works once, and is then kept as a hash.
  app.keys().addScript("{Up}{Enter}Acct{Enter}");
  EXPECT_TRUE(GET_PASS());
  auto f = readSettingsFile(paramFilePath(1));
  ASSERT_TRUE(f.ok());
  std::string stored = *f->get("Main", "Password Accountant");
  EXPECT_TRUE(isPasswordHash(stored));
  EXPECT_EQ(checkPassword(stored, "Acct", "QUIRK"), PasswordCheck::Match);
  // Esc on the level list returns at once.
  app.keys().addScript("{Esc}");
  EXPECT_FALSE(GET_PASS());
  EXPECT_EQ(S().OCOMPANY.PASS, 0);
}

TEST(Selection, QuickQueriesNotBuiltYetSaySo) {
  AppFixture app;
  ASSERT_TRUE(createCompany("RAVI TRADERS", D(2026, 4, 1), D(2027, 3, 31)).ok());
  ASSERT_TRUE(GET_PARAM().ok());
  ASSERT_TRUE(OPEN_FILES());
  for (const char* choice : {"1", "2", "3", "4"}) {
    SCOPED_TRACE(choice);
    app.keys().addScript(choice);
    std::string screen = stopAndLook(app, [] { DISP_LEDGER(); });
    EXPECT_NE(screen.find("This option is not available yet"), std::string::npos) << screen;
  }
}

TEST(Selection, QuickQueryMenuOnlyWithACompanyOpen) {
  AppFixture app;
  // No company open: F5 does nothing and asks nothing.
  DISP_LEDGER();
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  EXPECT_GOLDEN("shell/golden/quick_query_menu.txt", stopAndLook(app, [] { DISP_MENU(); }));
}
