#include <gtest/gtest.h>

#include "console/toolkit.h"
#include "engine/table.h"
#include "store/params.h"
#include "store/passwords.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "shell/company_setup.h"
#include "support/app_fixture.h"

using namespace bahi;
using bahi::test::AppFixture;

namespace {

Date D(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

// A company with a cash group and account, open and signed in at the given level.
void openCompany(int level = 3) {
  ASSERT_TRUE(createCompany("RAVI TRADERS", D(2026, 4, 1), D(2027, 3, 31)).ok());
  ASSERT_TRUE(GET_PARAM().ok());
  ASSERT_TRUE(OPEN_FILES());
  auto& ws = S().ws();
  ASSERT_TRUE(ws.DBSELECTAREA("Group").ok());
  // The groups the settings name by default, so that the group screen accepts them.
  for (const auto& [no, desc] : std::vector<std::pair<std::string, std::string>>{
           {"231", "CASH IN HAND"}, {"232", "BANK CURRENT A/C"}, {"13", "BANK OVERDRAFT"},
           {"234", "SUNDRY DEBTORS"}, {"151", "CREDITORS GOODS"}, {"152", "CREDITORS EXPENSES"},
           {"14", "UNSECURED LOANS"}, {"21", "FIXED ASSETS"}}) {
    ASSERT_TRUE(ws.DBAPPEND().ok());
    ASSERT_TRUE(ws.current()->put("GRPNO", engine::Value(no)).ok());
    ASSERT_TRUE(ws.current()->put("GRPDESC", engine::Value(desc)).ok());
  }
  ASSERT_TRUE(ws.DBSELECTAREA("Acmast").ok());
  ASSERT_TRUE(ws.DBAPPEND().ok());
  ASSERT_TRUE(ws.current()->put("ACCODE", engine::Value("   12")).ok());
  ASSERT_TRUE(ws.current()->put("ACNAME", engine::Value("CASH")).ok());
  ASSERT_TRUE(ws.current()->put("GRPNO", engine::Value("231")).ok());
  ASSERT_TRUE(ws.DBUNLOCKALL().ok());
  S().OCOMPANY.PASS = S().OCOMPANY.XUSER = level;
}

template <class Fn>
std::string stopAndLook(AppFixture& app, Fn fn) {
  test::runUntilKeysRunOut(fn);
  return app.keys().presented().dumpText();
}

SettingsFile settings() { return *readSettingsFile(paramFilePath(S().OCOMPANY.XCMPCODE)); }

}  // namespace

TEST(CompanySetup, ScreensAsTheUserSeesThem) {
  AppFixture app;
  openCompany();
  EXPECT_GOLDEN("store/golden/setup_menu.txt", stopAndLook(app, [] { COSETUP(); }));
  EXPECT_GOLDEN("store/golden/setup_info.txt", stopAndLook(app, [] { CO_INFO(); }));
  EXPECT_GOLDEN("store/golden/setup_group.txt", stopAndLook(app, [] { CO_GROUP(); }));
  EXPECT_GOLDEN("store/golden/setup_sales.txt", stopAndLook(app, [] { CO_SALE(); }));
  EXPECT_GOLDEN("store/golden/setup_purchase.txt", stopAndLook(app, [] { CO_PURCH(); }));
  EXPECT_GOLDEN("store/golden/setup_terms.txt", stopAndLook(app, [] { CO_TERM(); }));
  EXPECT_GOLDEN("store/golden/setup_password.txt", stopAndLook(app, [] { GET_NEWPASS(); }));
}

TEST(CompanySetup, SavedSettingsReloadAndUnknownKeysStay) {
  AppFixture app;
  openCompany();
  ASSERT_TRUE(setParams(1, [](SettingsFile& f) { f.set("Custom", "Kept", "yes"); }).ok());
  // Company information: the first address line and the place.
  app.keys().addScript("12, Ring Road{Enter}{PgDn}");  // PgDn ends the form
  app.keys().addKey(console::K_ENTER);                  // SAVE RECORD ? yes
  CO_INFO();
  // Groups: the cash account.
  app.keys().addScript("{Down}{Down}{Down}{Down}12{Enter}{PgDn}{Enter}");
  CO_GROUP();
  // Sales: retail flag N with rounding 2.
  app.keys().addScript("{Enter}{Enter}N2{Enter}{PgDn}{Enter}");
  CO_SALE();
  SettingsFile f = settings();
  EXPECT_EQ(f.get("Main", "Company Address 1"), "12, Ring Road");
  EXPECT_EQ(f.get("Group", "Cash A/c."), "12");  // values read back trimmed
  EXPECT_EQ(f.get("Sales", "VAT Inclusive Rate (Sales Retail)"), "N");
  EXPECT_EQ(f.get("Sales", "VAT Rounding (Sales Retail)"), "2");
  EXPECT_EQ(f.get("Custom", "Kept"), "yes");
  ASSERT_TRUE(GET_PARAM().ok());
  EXPECT_EQ(S().OCOMPANY.XCONAME1, "12, Ring Road");
  EXPECT_EQ(S().OCOMPANY.XCASHAC, "   12");
  EXPECT_EQ(S().OCOMPANY.XSRETAILVAT, 2);
  EXPECT_EQ(S().OCOMPANY.XSRETAILCALC, "N");
  // An unknown cash account is refused and nothing is written.
  std::string before = test::readFile(paramFilePath(1));
  app.keys().addScript("{Down}{Down}{Down}{Down}{Ctrl+Y}99{Enter}");
  EXPECT_NE(stopAndLook(app, [] { CO_GROUP(); }).find("Undefined Account Code."), std::string::npos);
  EXPECT_EQ(test::readFile(paramFilePath(1)), before);
}

TEST(CompanySetup, PasswordsAreHashedKeptAndRemovedOnlyWhenAsked) {
  AppFixture app;
  openCompany();
  // Owner and Data Entry get passwords; Accountant is left empty.
  app.keys().addScript("de1{Enter}{Enter}Own3r{Enter}{Enter}");
  GET_NEWPASS();
  SettingsFile f = settings();
  EXPECT_EQ(checkPassword(*f.get("Main", "Password Owner"), "Own3r", "QUIRK"), PasswordCheck::Match);
  EXPECT_EQ(checkPassword(*f.get("Main", "Password Data Entry"), "de1", "QUIRK"), PasswordCheck::Match);
  EXPECT_EQ(f.get("Main", "Password Accountant"), "");
  EXPECT_EQ(test::readFile(paramFilePath(1)).find("Own3r"), std::string::npos);
  // All fields empty: asked about each stored one; "No" keeps the owner's, "Yes" removes data entry's.
  std::string owner = *f.get("Main", "Password Owner");
  app.keys().addScript("{Enter}{Enter}{Enter}{Enter}{Right}{Enter}{Enter}");
  GET_NEWPASS();
  f = settings();
  EXPECT_EQ(f.get("Main", "Password Data Entry"), "");
  EXPECT_EQ(f.get("Main", "Password Owner"), owner);
}

TEST(CompanySetup, PasswordsOnlyForTheOwnerAndTermsGetTheirRecords) {
  AppFixture app;
  openCompany(2);
  app.keys().addScript("6");
  EXPECT_NE(stopAndLook(app, [] { COSETUP(); }).find("This option is only available for Owner"), std::string::npos);
  // Terms: the seven records are made on first use and the text saved.
  EXPECT_EQ(*S().ws().area("Param")->lastRec(), 0u);
  app.keys().addScript("3{Enter}YGoods once sold will not be taken back.{PgDn}{Enter}");  // Y fills its field
  CO_TERM();
  engine::Table* param = S().ws().area("Param");
  EXPECT_EQ(*param->lastRec(), 7u);
  ASSERT_TRUE(param->goTo(1).ok());
  EXPECT_EQ(param->getStr("TERM").substr(0, 40), "Goods once sold will not be taken back. ");
  EXPECT_EQ(param->getNum("VAL1").toString(), "3");
  EXPECT_EQ(param->getStr("VAL2").substr(0, 1), "Y");
}

TEST(CompanySetup, EmptyCodesOpenThePickListOrBlankTheirName) {
  AppFixture app;
  openCompany();
  ASSERT_TRUE(S().ws().DBSELECTAREA("Group").ok());
  ASSERT_TRUE(S().ws().DBAPPEND().ok());
  ASSERT_TRUE(S().ws().current()->put("GRPNO", engine::Value("30")).ok());
  ASSERT_TRUE(S().ws().current()->put("GRPDESC", engine::Value("SALES")).ok());
  ASSERT_TRUE(S().ws().DBUNLOCKALL().ok());
  // The current-account bank group is required: emptied, it opens the group list (which shows
  // the group no field names).
  app.keys().addScript("{Ctrl+Y}{Enter}");
  EXPECT_NE(stopAndLook(app, [] { CO_GROUP(); }).find("SALES"), std::string::npos);
  // The overdraft bank is optional: emptied, its old name goes, and it is saved empty.
  app.keys().addScript("{Down}{Ctrl+Y}{Enter}");
  EXPECT_EQ(stopAndLook(app, [] { CO_GROUP(); }).find("BANK OVERDRAFT"), std::string::npos);
  app.keys().addScript("{Down}{Ctrl+Y}{Enter}{PgDn}{Enter}");
  CO_GROUP();
  EXPECT_EQ(settings().get("Group", "Bank (C.C./O.D.)"), "");
  EXPECT_EQ(settings().get("Group", "Bank (Current)"), "232");
}

TEST(CompanySetup, HashInATextIsRefused) {
  AppFixture app;
  openCompany();
  std::string before = test::readFile(paramFilePath(1));
  app.keys().addScript("Shop #5, MG Road{Enter}");
  EXPECT_NE(stopAndLook(app, [] { CO_INFO(); }).find(kNoHashInSettings), std::string::npos);
  EXPECT_EQ(test::readFile(paramFilePath(1)), before);
}
