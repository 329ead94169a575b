// The master screens on a small company: the screens as the user sees them, saving and its
// rules, deletion refusals, record locks and code allocation between two real processes.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/toolkit.h"
#include "engine/table.h"
#include "masters/lookup_forms.h"
#include "masters/masters.h"
#include "store/params.h"
#include "shell/menu_tree.h"
#include "session/session.h"
#include "store/company_files.h"
#include "store/company_list.h"
#include "support/app_fixture.h"
#include "ui/browse_helpers.h"
#include "ui/lookups.h"
#include "ui/values.h"

using namespace bahi;
using namespace bahi::masters;
using bahi::test::AppFixture;

namespace {

Date D(int y, int m, int d) { return *Date::fromYmd(y, m, d); }
engine::Value N(const char* text) { return engine::Value(*Decimal::parse(text)); }
Decimal dec(const char* text) { return *Decimal::parse(text); }

using Row = std::vector<std::pair<std::string, engine::Value>>;

// Appends one record and leaves alias selected. The final unlock lets a screen or a second process
// lock the record later. A failed ASSERT returns from this helper alone, so the calling test goes
// on with the failure recorded.
void add(const std::string& alias, const Row& values) {
  auto& ws = S().ws();
  ASSERT_TRUE(ws.DBSELECTAREA(alias).ok()) << alias;
  ASSERT_TRUE(ws.DBAPPEND().ok());
  for (const auto& [name, v] : values) ASSERT_TRUE(ws.current()->put(name, v).ok()) << name;
  ASSERT_TRUE(ws.DBUNLOCKALL().ok());
}

// Opens the company code in the current session (as the shell does after sign-in).
bool openCompany(int code) {
  // The code has to be in OCOMPANY before the two calls below, which take no argument to name the
  // company. The && keeps the files closed when the parameters cannot be read.
  S().OCOMPANY.XCMPCODE = code;
  S().con().setToneMode(console::ToneMode::Silent);
  return GET_PARAM().ok() && OPEN_FILES();
}

// Number of live records of a table, and a field of the record with a code.
int countOf(const std::string& alias) {
  // Switches the table to natural order and leaves it at end of file, so a test that needs a
  // current record for a screen calls select afterwards, not before.
  engine::Table* t = S().ws().area(alias);
  int n = 0;
  EXPECT_TRUE(t->setOrder("").ok());
  for (Status st = t->goTop(); st.ok() && !t->eof(); st = t->skip()) ++n;
  return n;
}
// The record whose field holds the value (first in natural order), nullptr when none.
engine::Table* find(const std::string& alias, const std::string& field, const std::string& value) {
  // Blanks at both ends do not count, so 12 finds the code stored as three blanks and 12. The
  // result is the area's own table standing on the record: the next find or countOf on that alias
  // moves it, so read the fields first.
  engine::Table* t = S().ws().area(alias);
  EXPECT_TRUE(t->setOrder("").ok());
  for (Status st = t->goTop(); st.ok() && !t->eof(); st = t->skip())
    if (trimBoth(t->getStr(field)) == trimBoth(value)) return t;
  return nullptr;
}
// Makes the record with the code current in its browse order, as the screens leave it.
void select(const std::string& alias, const std::string& tag, const std::string& key) {
  // Unlike find, this selects the area and leaves a tag in force. Forms called without a code,
  // such as GET_ACMST in Edit mode, take the record from here. The tests give the key with its
  // leading blanks.
  auto& ws = S().ws();
  ASSERT_TRUE(ws.DBSELECTAREA(alias).ok());
  ASSERT_TRUE(ws.current()->setOrder(tag).ok());
  ASSERT_TRUE(ui::seekExact(*ws.current(), engine::Value(key)).ok());
  ASSERT_TRUE(ws.current()->found()) << key;
}

// Gives each test a fresh company with a few groups, accounts, taxes and items. A test writes keys
// as a script, run plays it into a screen, and each {F12} in it adds a picture to shots. Records
// are then checked directly through find.
class MasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.noRetryWait();
    auto code = createCompany("RAVI TRADERS", D(2026, 4, 1), D(2027, 3, 31));
    ASSERT_TRUE(code.ok());
    company = *code;
    ASSERT_TRUE(openCompany(company));
    // The screens read keys through the same console, so the picture shows the state between the
    // key before {F12} and the key after it, including an open message.
    S().con().SETKEY(console::K_F12, [this] { shots.push_back(S().con().snapshot()); });
    for (const auto& [no, desc] : std::vector<std::pair<std::string, std::string>>{
             {"13", "BANK OVERDRAFT"}, {"14", "UNSECURED LOANS"}, {"151", "CREDITORS GOODS"}, {"21", "FIXED ASSETS"},
             {"231", "CASH IN HAND"}, {"232", "BANK CURRENT A/C"}, {"234", "SUNDRY DEBTORS"}, {"30", "SALES"},
             {"41", "EXPENSES"}})
      add("Group", {{"GRPNO", engine::Value(no)}, {"GRPDESC", engine::Value(desc)}});
    // Codes are right-aligned at the field's width: five characters here, four in Godwn. Later
    // tests rely on these records: the highest account code is 30, so the next one proposed is 31,
    // and account 12 starts with opening 1000 and current 4000.
    add("Acmast", {{"ACCODE", "    1"}, {"ACNAME", "CASH"}, {"GRPNO", "231"}, {"CURBAL", N("1500")}});
    add("Acmast", {{"ACCODE", "    2"}, {"ACNAME", "STATE BANK OF INDIA"}, {"GRPNO", "232"}, {"CURBAL", N("-2500.50")},
                   {"BANKCODE", N("1")}});
    add("Acmast", {{"ACCODE", "   12"}, {"ACNAME", "RAMESH TRADERS"}, {"GRPNO", "234"}, {"YROPBAL", N("1000")},
                   {"CURBAL", N("4000")}, {"CITY", "RAJKOT"}});
    add("Acmast", {{"ACCODE", "   20"}, {"ACNAME", "ZENITH STORES"}, {"GRPNO", "234"}, {"CURBAL", N("250.25")}});
    add("Acmast", {{"ACCODE", "   30"}, {"ACNAME", "SALES A/C"}, {"GRPNO", "30 "}, {"CURBAL", N("-12345.67")},
                   {"PREYRBAL", N("-99000")}});
    add("CHEQUE", {{"BANKCODE", N("1")}, {"BANKNAME", "STATE BANK CHEQUE"}});
    add("Tax", {{"TAXNO", "    1"}, {"TAXNAME", "VAT 4%"}, {"TAXTYPE", "V"}, {"TAXRATE", N("4")}, {"FORM", "N"}});
    add("Tax", {{"TAXNO", "    2"}, {"TAXNAME", "CST 2%"}, {"TAXTYPE", "C"}, {"TAXRATE", N("2")}, {"FORM", "Y"},
                {"FORMNAME", "FORM C"}});
    add("ItGrp", {{"ITMGRPCODE", "    1"}, {"ITMGRPNAME", "HARDWARE"}, {"PURCHAC", "   30"}, {"SALESAC", "   30"}});
    add("ItGrp", {{"ITMGRPCODE", "    2"}, {"ITMGRPNAME", "PAINTS"}});
    add("Item", {{"ITEMCODE", "    1"}, {"ITEMNAME", "BOLTS 10MM"}, {"PARTCODE", "B-10"}, {"ITMGRPCODE", "    1"},
                 {"UNIT", "PCS"}, {"OPQTY", N("10")}, {"CLQTY", N("12")}, {"VTAXNO", "    1"}, {"OTAXNO", "    2"},
                 {"STOCKFLAG", "Y"}});
    add("Item", {{"ITEMCODE", "    2"}, {"ITEMNAME", "NUTS 10MM"}, {"ITMGRPCODE", "    1"}, {"UNIT", "PCS"},
                 {"CLQTY", N("-3")}, {"VTAXNO", "    1"}, {"OTAXNO", "    2"}, {"STOCKFLAG", "Y"}});
    add("Godwn", {{"GODWNCODE", "   1"}, {"GODWNNAME", "MAIN STORE"}});
    add("Godwn", {{"GODWNCODE", "   2"}, {"GODWNNAME", "BACK YARD"}});
  }

  void keys(const std::string& script) { app.keys().addScript(script); }
  // Runs the screen with the keys; the pictures taken with F12 in one text.
  std::string run(const std::string& script, const std::function<void()>& screen) {
    // The keys are queued before the screen starts because the screen runs until they lead it out.
    // Keys left over mean that it closed earlier than the script expects, and they would otherwise
    // reach the next run.
    shots.clear();
    keys(script);
    screen();
    EXPECT_EQ(app.keys().pendingItems(), 0u) << "keys left over";
    std::string all;
    for (const auto& s : shots) all += s + "\n";
    return all;
  }

  AppFixture app;
  int company = 0;
  std::vector<std::string> shots;
};

// ---------------------------------------------------------------- the screens

TEST_F(MasterTest, GroupScreenAndForm) {
  EXPECT_GOLDEN("masters/golden/group_screen.txt", run("{F12}{Ins}{F12}{Esc}{Esc}", [] { DEFGROUP(); }));
}

TEST_F(MasterTest, AccountScreenFormAndView) {
  // The browse in name order with its footings, the view of the third account by name (the sales
  // account, with last year's balance), the add form, and the group order.
  EXPECT_GOLDEN("masters/golden/account_screen.txt",
                run("{F12}{Down}{Down}{Enter}{F12}x{Ins}{F12}{Esc}{F4}{F12}{Esc}", [] { DEFACT(); }));
}

TEST_F(MasterTest, AccountFormForAPartyWithOpeningBills) {
  // A new debtor: step 1, the address step, the bill list, a bill, the list again, saved.
  const std::string script =
      "{Enter}NEW PARTY{Enter}234" "1000{Enter}{Enter}"  // step 1 (code proposed, Debit kept)
      "{F12}SURAT ROAD{PgDn}"                                // address step
      "{F12}{Enter}"                                         // the list, first row
      "101{Enter}15032026{F12}1000{Enter}30{Enter}"   // the bill
      "{F12}{Esc}"                                           // the list with its footing
      "{Enter}";                                             // SAVE RECORD ? yes
  EXPECT_GOLDEN("masters/golden/account_party_form.txt", run(script, [] { GET_ACMST(ui::FormMode::Add); }));
  engine::Table* a = find("Acmast", "ACNAME", "NEW PARTY");
  ASSERT_NE(a, nullptr);
  // The seeded accounts end at 30, so 31 is the next code. As the account is new, its opening of
  // 1000 is its whole current balance.
  EXPECT_EQ(a->getStr("ACCODE"), "   31");
  EXPECT_EQ(a->getNum("YROPBAL"), dec("1000"));
  EXPECT_EQ(a->getNum("CURBAL"), dec("1000"));
  EXPECT_EQ(trimBoth(a->getStr("ADD1")), "SURAT ROAD");
  std::vector<OpBill> bills = posting::loadOpeningBills("   31");
  ASSERT_EQ(bills.size(), 1u);
  EXPECT_EQ(bills[0].book, "S");
  EXPECT_EQ(bills[0].billNo, 101);
  EXPECT_EQ(bills[0].date, D(2026, 3, 15));
  EXPECT_EQ(bills[0].series.substr(0, 1), std::string(1, kBroughtForward));
  // The bill also has to stand in the ledger: on the debit side, as the party owes it, with the
  // full 1000 open because nothing has been settled.
  engine::Table* l = find("Ledger", "ACT1", "   31");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->getStr("DRCR"), "D");
  EXPECT_EQ(l->getNum("BALAMT"), dec("1000"));
}

TEST_F(MasterTest, OpeningBillDatedInsideTheYearIsRefusedWithItsReason) {
  keys("{Enter}NEW PARTY{Enter}234" "1000{Enter}{Enter}" "SURAT ROAD{PgDn}" "{Enter}" "101{Enter}15062026{F12}");
  // 15062026 falls in the year that starts on 01/04/2026, so the date is refused. The script ends
  // inside the form with the message up, which is why runUntilKeysRunOut is used: run expects the
  // screen to return by itself.
  test::runUntilKeysRunOut([] { GET_ACMST(ui::FormMode::Add); });
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_NE(shots[0].find("Bill Date Must Be Before 01/04/2026."), std::string::npos) << shots[0];
}

TEST_F(MasterTest, RevenueAndBankAccountSteps) {
  // A revenue account asks for last year's balance; a bank account for its cheque layout.
  select("Acmast", "AcCode", "   30");
  // {PgDn} passes the first step unchanged; the group then chooses the next one. Group 30 brings
  // last year's balance, and group 232 below the cheque layout found through BANKCODE.
  std::string revenue = run("{PgDn}{F12}{Esc}", [] { GET_ACMST(ui::FormMode::Edit); });
  EXPECT_NE(revenue.find("Previous Year Bal."), std::string::npos);
  select("Acmast", "AcCode", "    2");
  std::string bank = run("{PgDn}{F12}{Esc}", [] { GET_ACMST(ui::FormMode::Edit); });
  EXPECT_NE(bank.find("Chq. Set:"), std::string::npos);
  EXPECT_NE(bank.find("STATE BANK CHEQUE"), std::string::npos);
  EXPECT_GOLDEN("masters/golden/account_steps.txt", revenue + bank);
}

TEST_F(MasterTest, LongChequeLayoutNameStaysInsideTheBankFrame) {
  add("CHEQUE", {{"BANKCODE", N("3")}, {"BANKNAME", engine::Value(std::string(40, 'X'))}});
  add("Acmast", {{"ACCODE", "   40"}, {"ACNAME", "BANK OF BARODA"}, {"GRPNO", "232"}, {"BANKCODE", N("3")}});
  select("Acmast", "AcCode", "   40");
  std::string bank = run("{PgDn}{F12}{Esc}", [] { GET_ACMST(ui::FormMode::Edit); });
  // Of the 40 characters 34 fit. The frame's vertical bar (U+2502) must follow the 34th directly,
  // and the next line proves that no 35th is drawn.
  EXPECT_NE(bank.find(std::string(34, 'X') + "\u2502"), std::string::npos) << bank;
  EXPECT_EQ(bank.find(std::string(35, 'X')), std::string::npos) << bank;
}

TEST_F(MasterTest, BrowsesPanToTheGroupColumnAndTotalsKeepTheirDigits) {
  // A party of a little over 100 crore: more digits than a balance line's picture has.
  add("Acmast", {{"ACCODE", "   50"}, {"ACNAME", "BIG PARTY"}, {"GRPNO", "234"}, {"CURBAL", N("1000100000")}});
  std::string accounts = run("{Right}{Right}{Right}{F12}{Esc}", [] { DEFACT(); });
  EXPECT_NE(accounts.find("SUNDRY DEBTORS"), std::string::npos) << accounts;
  std::string totals = run("{F12}{Esc}", [] { DEFACT(); });
  EXPECT_EQ(totals.find("****"), std::string::npos) << totals;
  EXPECT_NE(totals.find("1,00,01,00,000.00 (Dr)"), std::string::npos) << totals;
  // The six balances add up to 1500 - 2500.50 + 4000 + 250.25 - 12345.67 + 1000100000 =
  // 1000090904.08, shown with Indian digit grouping.
  EXPECT_NE(totals.find("1,00,00,90,904.08 (Dr)"), std::string::npos) << totals;  // the footing
  std::string items = run("{Right}{Right}{Right}{Right}{F12}{Esc}", [] { DEFITEM(); });
  EXPECT_NE(items.find("HARDWARE"), std::string::npos) << items;
}

TEST_F(MasterTest, InventoryScreensAndForms) {
  std::string all;
  // Each run pictures the browse, the add form left with {Esc}, and the view opened with {Enter}
  // and closed with x. Items add a picture after {F3} and taxes one after {F4}.
  all += run("{F12}{Ins}{F12}{Esc}{Enter}{F12}x{F3}{F12}{Esc}", [] { DEFITEM(); });
  all += run("{F12}{Ins}{F12}{Esc}{Enter}{F12}x{Esc}", [] { DEFITGRP(); });
  all += run("{F12}{Ins}{F12}{Esc}{Enter}{F12}x{Esc}", [] { DEFGODWN(); });
  all += run("{F12}{Ins}{F12}{Esc}{Enter}{F12}x{F4}{F12}{Esc}", [] { DEFTAX(); });
  EXPECT_GOLDEN("masters/golden/inventory_screens.txt", all);
}

// ---------------------------------------------------------------- saving rules

TEST_F(MasterTest, OpeningQuantityMovesCurrentQuantityByTheDifference) {
  // Opening 10, current 12 (two came in during the year); the opening becomes 15 on the form.
  select("Item", "ItemCode", "    1");
  // Seven {Down} reach the opening quantity, and {PgDn}{Enter} saves. The change is 15 - 10 = 5,
  // so the current quantity goes from 12 to 17 and the two units received stay counted.
  run("{Down}{Down}{Down}{Down}{Down}{Down}{Down}15{PgDn}{Enter}", [] { GET_ITEM(ui::FormMode::Edit); });
  engine::Table* t = find("Item", "ITEMCODE", "1");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->getNum("OPQTY"), dec("15"));
  EXPECT_EQ(t->getNum("CLQTY"), dec("17"));
  // And back down through the save routine.
  TItem item;
  item.Init(ui::FormMode::Edit, "    1");
  // The base is now 15, as saved above: 4.5 - 15 = -10.5 and 17 - 10.5 = 6.5, again the opening
  // plus two.
  item.OPQTY = dec("4.5");
  ASSERT_TRUE(SAVE_ITEM(ui::FormMode::Edit, item));
  t = find("Item", "ITEMCODE", "1");
  EXPECT_EQ(t->getNum("CLQTY"), dec("6.5"));
}

TEST_F(MasterTest, OpeningBalanceMovesCurrentBalanceByTheDifference) {
  TAcmst a;
  a.Init(ui::FormMode::Edit, "   12");
  // The opening goes from 1000 on the debit side to 500 on the credit side, a change of -1500, so
  // the current 4000 becomes 2500. The list of bills may be empty for this save.
  a.YROPBAL = dec("-500");
  std::vector<OpBill> rows;
  ASSERT_TRUE(SAVE_ACMST(ui::FormMode::Edit, a, rows));
  engine::Table* t = find("Acmast", "ACCODE", "12");
  EXPECT_EQ(t->getNum("YROPBAL"), dec("-500"));
  EXPECT_EQ(t->getNum("CURBAL"), dec("2500"));
}

TEST_F(MasterTest, RenamingAGroupCodeMovesItsAccounts) {
  select("Group", "GrpNo", "234");
  run("235{Enter}{Enter}", [] { GET_GRP(ui::FormMode::Edit); });
  EXPECT_EQ(find("Group", "GRPNO", "234"), nullptr);
  ASSERT_NE(find("Group", "GRPNO", "235"), nullptr);
  // Accounts 12 and 20 were in group 234 and follow it to 235; account 1 in group 231 proves that
  // others are left alone.
  EXPECT_EQ(find("Acmast", "ACCODE", "12")->getStr("GRPNO"), "235");
  EXPECT_EQ(find("Acmast", "ACCODE", "20")->getStr("GRPNO"), "235");
  EXPECT_EQ(find("Acmast", "ACCODE", "1")->getStr("GRPNO"), "231");
  // Deleting a group keeps its accounts, without a group.
  select("Group", "GrpNo", "235");
  // Both Y are needed: run reports any key left over, so the deletion has to ask twice. The
  // account then holds three blanks, the empty group code at full width.
  run("YY", [] { DEL_GRP("235"); });
  EXPECT_EQ(find("Group", "GRPNO", "235"), nullptr);
  EXPECT_EQ(find("Acmast", "ACCODE", "12")->getStr("GRPNO"), "   ");
}

TEST_F(MasterTest, OpeningBillsKeepTheirAdjustmentAndTakeTheirPostingsAlong) {
  TAcmst a;
  a.Init(ui::FormMode::Edit, "   12");
  std::vector<OpBill> rows(2);
  rows[0].book = rows[1].book = "S";
  rows[0].date = D(2026, 2, 1);
  rows[1].date = D(2026, 3, 1);
  rows[0].billNo = 7;
  rows[1].billNo = 8;
  rows[0].amount = rows[0].osAmount = dec("600");
  rows[1].amount = rows[1].osAmount = dec("400");
  ASSERT_TRUE(SAVE_ACMST(ui::FormMode::Edit, a, rows));
  ASSERT_EQ(posting::loadOpeningBills("   12").size(), 2u);
  // A receipt of the year settled 250 of the first bill.
  {
    engine::Table* led = S().ws().area("Ledger");
    EXPECT_TRUE(led->setOrder("").ok());
    for (Status st = led->goTop(); st.ok() && !led->eof(); st = led->skip())
      if (led->getDate("VDATE") == D(2026, 2, 1)) {
        ASSERT_TRUE(led->lockRecord(led->recNo()).ok());
        ASSERT_TRUE(led->put("ADJAMT", N("250")).ok());
        ASSERT_TRUE(led->unlockAll().ok());
        break;
      }
  }
  // Saved again with the first bill's amount raised and the second taken out of the list.
  rows = posting::loadOpeningBills("   12");
  rows[0].amount = rows[0].osAmount = dec("700");
  // An empty OpBill in a row means that the bill was taken out, so the save has to remove its
  // posting from the ledger too.
  rows[1] = OpBill();
  ASSERT_TRUE(SAVE_ACMST(ui::FormMode::Edit, a, rows));
  std::vector<OpBill> kept = posting::loadOpeningBills("   12");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].amount, dec("700"));
  int postings = 0;
  engine::Table* led = S().ws().area("Ledger");
  EXPECT_TRUE(led->setOrder("").ok());
  for (Status st = led->goTop(); st.ok() && !led->eof(); st = led->skip()) {
    if (led->getStr("ACT1") != "   12") continue;
    ++postings;
    EXPECT_EQ(led->getDate("VDATE"), D(2026, 2, 1));
    EXPECT_EQ(led->getNum("AMOUNT"), dec("700"));
    EXPECT_EQ(led->getNum("ADJAMT"), dec("250"));
    // The row passed in said 700 was open, but the save must keep the 250 already settled, so 700
    // - 250 = 450 remains.
    EXPECT_EQ(led->getNum("BALAMT"), dec("450"));
  }
  EXPECT_EQ(postings, 1) << "the bill taken out of the list left its posting behind";
}

// ---------------------------------------------------------------- refusals

struct Refusal {
  const char* name;
  std::function<void()> prepare;
  std::function<void()> action;
  const char* message;
  std::function<bool()> stillThere;
};

// In each case prepare adds what blocks the deletion, action tries it, and stillThere looks the
// record up afterwards. The item group needs no preparation, since both seeded items belong to
// group 1.
TEST_F(MasterTest, DeletionsRefusedWithTheirMessages) {
  const std::vector<Refusal> cases = {
      {"account with a posting in the year",
       [] { add("Ledger", {{"BOOK", "R"}, {"VDATE", D(2026, 5, 1)}, {"VNO", N("1")}, {"ACT1", "   12"}, {"DRCR", "C"},
                           {"AMOUNT", N("100")}}); },
       [] { DEL_ACMST("   12"); }, "You Cannot Delete This Account.", [] { return find("Acmast", "ACCODE", "12") != nullptr; }},
      {"item with movements",
       [] { add("ItmTr", {{"BOOK", "S"}, {"VDATE", D(2026, 6, 1)}, {"VNO", N("1")}, {"ITEMCODE", "    2"}, {"QTY", N("1")}}); },
       [] { DEL_ITEM("    2"); }, "You Cannot Delete This Record.", [] { return find("Item", "ITEMCODE", "2") != nullptr; }},
      {"item group in use", [] {}, [] { DEL_ITGRP("    1"); }, "You Cannot Delete This Group.",
       [] { return find("ItGrp", "ITMGRPCODE", "1") != nullptr; }},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    std::string seen = run("{F12}{Enter}", c.action);
    EXPECT_NE(seen.find(c.message), std::string::npos) << seen;
    EXPECT_TRUE(c.stillThere());
  }
  // run clears shots, so the first picture here is that of the last case, the item group, whose
  // message also gives the reason.
  EXPECT_NE(shots.at(0).find("Item Exist For the Group."), std::string::npos);
}

TEST_F(MasterTest, AccountWithOnlyEarlierPostingsIsDeletedWithItsBills) {
  TAcmst a;
  a.Init(ui::FormMode::Edit, "   20");
  std::vector<OpBill> rows(1);
  rows[0].book = "S";
  rows[0].date = D(2026, 1, 10);
  rows[0].amount = rows[0].osAmount = dec("250.25");
  ASSERT_TRUE(SAVE_ACMST(ui::FormMode::Edit, a, rows));
  ASSERT_NE(find("Ledger", "ACT1", "20"), nullptr);
  // The account's single posting is its bill of 10 January 2026. It lies before the year's start
  // on 1 April, so it does not block the deletion and goes with the account.
  run("YY", [] { DEL_ACMST("   20"); });
  EXPECT_EQ(find("Acmast", "ACCODE", "20"), nullptr);
  EXPECT_EQ(find("Ledger", "ACT1", "20"), nullptr);
  EXPECT_TRUE(posting::loadOpeningBills("   20").empty());
  // Two noes (or one) leave everything.
  run("N", [] { DEL_ACMST("   12"); });
  EXPECT_NE(find("Acmast", "ACCODE", "12"), nullptr);
}

TEST_F(MasterTest, BadInputRefusedAndNothingWritten) {
  struct Case {
    const char* name;
    std::string keys;
    std::function<void()> form;
    const char* message;  // "" for a silent refusal (the field stays)
    const char* alias;
  };
  // The keys end with {F12} for the picture, {Enter} to close a message where one shows, and {Esc}
  // to leave the form. 231 fills the three-character code and is checked without {Enter}, while a
  // shorter code needs it.
  const std::vector<Case> cases = {
      {"group code outside 1-5", "6{Enter}{F12}{Enter}{Esc}", [] { GET_GRP(ui::FormMode::Add); }, "Please Etner Code Between 1 .. 5", "Group"},
      {"duplicate group code", "231{F12}{Enter}{Esc}", [] { GET_GRP(ui::FormMode::Add); }, "Group Code Already Exist.", "Group"},
      {"blank group description", "5{Enter}{Enter}{F12}{Esc}", [] { GET_GRP(ui::FormMode::Add); }, "", "Group"},
      {"duplicate account code", "{25}12{Enter}{F12}{Enter}{Esc}", [] { GET_ACMST(ui::FormMode::Add); }, "Code Already Exist", "Acmast"},
      {"duplicate account name", "{Enter}CASH{Enter}{F12}{Enter}{Esc}", [] { GET_ACMST(ui::FormMode::Add); },
       "Entered Description Already Exist In Master", "Acmast"},
      {"group not in its master", "{Enter}X{Enter}999{F12}{Enter}{Esc}", [] { GET_ACMST(ui::FormMode::Add); }, "Undefined Group Code",
       "Acmast"},
      {"blank account name", "{Enter}{Enter}{F12}{Esc}", [] { GET_ACMST(ui::FormMode::Add); }, "", "Acmast"},
      {"duplicate item name", "BOLTS 10MM{Enter}{F12}{Enter}{Esc}", [] { GET_ITEM(ui::FormMode::Add); },
       "Entered Description Already Exist In Master", "Item"},
      {"item group not in its master", "X{Enter}{Enter}{Enter}77{Enter}{F12}{Enter}{Esc}", [] { GET_ITEM(ui::FormMode::Add); },
       "Undefined Item Group Code", "Item"},
      // Typing over the proposed code "   31" leaves "5  31": not a code.
      {"account code not all digits", "5{Enter}{F12}{Enter}{Esc}", [] { GET_ACMST(ui::FormMode::Add); }, ui::kCodeDigitsOnly,
       "Acmast"},
      {"item group code not all digits", "X{Enter}{Enter}{Enter}1 2{Enter}{F12}{Enter}{Esc}", [] { GET_ITEM(ui::FormMode::Add); },
       ui::kCodeDigitsOnly, "Item"},
      // A minus sign would move the balance to the other side behind the Dr/Cr choice.
      {"negative opening balance", "{Enter}NEW ONE{Enter}234-500{Enter}{F12}{Enter}{Esc}", [] { GET_ACMST(ui::FormMode::Add); },
       ui::kNoNegative, "Acmast"},
      {"negative tax rate", "VAT 5%{Enter}{Enter}-5{Enter}{F12}{Enter}{Esc}", [] { GET_TAX(ui::FormMode::Add); }, ui::kNoNegative,
       "Tax"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = countOf(c.alias);
    std::string seen = run(c.keys, c.form);
    if (*c.message) {
      EXPECT_NE(seen.find(c.message), std::string::npos) << seen;
    }
    EXPECT_EQ(countOf(c.alias), before);
  }
  // A Y/N field takes nothing else and stays: "Q" is refused, "N" then accepted and saved.
  select("Item", "ItemCode", "    2");
  run("{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}Q{Enter}{F12}N{Enter}", [] { GET_ITEM(ui::FormMode::Edit); });
  EXPECT_NE(shots.at(0).find("Press Y: Maintain Stock ** N: No"), std::string::npos);
  EXPECT_EQ(find("Item", "ITEMCODE", "2")->getStr("STOCKFLAG"), "N");
}

TEST_F(MasterTest, TaxFormNameOnlyWithAFormAndFirstCodesOfEmptyMasters) {
  // "N" blanks a form name typed while the flag was "Y".
  select("Tax", "TaxNo", "    2");
  // Three {Down} reach the flag of tax 2, stored with Y and FORM C. Changing it to N must also
  // empty the stored name, or the record would contradict itself.
  run("{Down}{Down}{Down}N{Enter}", [] { GET_TAX(ui::FormMode::Edit); });
  engine::Table* t = find("Tax", "TAXNO", "2");
  EXPECT_EQ(t->getStr("FORM"), "N");
  EXPECT_EQ(trimBoth(t->getStr("FORMNAME")), "");
  EXPECT_EQ(RET_TAXTYPE("C"), "O.G.S.");
  EXPECT_EQ(RET_TAXTYPE("V"), "VAT   ");
  EXPECT_EQ(RET_TAXTYPE("X"), "");
  // The first record of an empty master is code 1, at the master's width.
  for (const char* alias : {"Godwn", "Tax"}) {
    EXPECT_TRUE(S().ws().DBSELECTAREA(alias).ok());
    engine::Table* m = S().ws().current();
    EXPECT_TRUE(m->setOrder("").ok());
    for (Status st = m->goTop(); st.ok() && !m->eof(); st = m->skip()) {
      // The record is locked before remove. Deleted records do not count for the next code, so
      // after this loop numbering starts at 1 again.
      EXPECT_TRUE(m->lockRecord(m->recNo()).ok());
      EXPECT_TRUE(m->remove().ok());
      EXPECT_TRUE(m->unlockAll().ok());
    }
  }
  TGodwn g;
  g.Init(ui::FormMode::Add, "");
  EXPECT_EQ(g.GODWNCODE, "   1");
  g.GODWNNAME = "NEW";
  ASSERT_TRUE(SAVE_GODWN(ui::FormMode::Add, g));
  EXPECT_NE(find("Godwn", "GODWNCODE", "1"), nullptr);
  TTax x;
  x.Init(ui::FormMode::Add, "");
  EXPECT_EQ(x.TAXNO, "    1");
}

TEST_F(MasterTest, CodeThatWouldNotFitIsRefused) {
  add("Godwn", {{"GODWNCODE", "9999"}, {"GODWNNAME", "LAST"}});
  TGodwn g;
  // 9999 is the largest code of four characters, and 10000 would need five. Init still returns,
  // and the refusal comes from the save, so the caller must check its result.
  g.Init(ui::FormMode::Add, "");
  g.GODWNNAME = "ONE TOO MANY";
  const int before = countOf("Godwn");
  std::string seen = run("{F12}{Enter}", [&] { EXPECT_FALSE(SAVE_GODWN(ui::FormMode::Add, g)); });
  EXPECT_NE(seen.find("No More Codes Available."), std::string::npos) << seen;
  EXPECT_EQ(countOf("Godwn"), before);
}

TEST_F(MasterTest, CurrentBalanceThatWouldNotFitIsRefused) {
  select("Acmast", "AcCode", "   20");
  {
    engine::Table* t = S().ws().current();
    ASSERT_TRUE(t->lockRecord(t->recNo()).ok());
    ASSERT_TRUE(t->put("CURBAL", N("99999999999.00")).ok());
    ASSERT_TRUE(t->unlockAll().ok());
  }
  TAcmst a;
  a.Init(ui::FormMode::Edit, "   20");
  // The opening goes from 0 to 5, which would lift the balance to 100000000004.00, twelve digits
  // before the point. The save must refuse as a whole, so the stored opening stays 0.
  a.YROPBAL = dec("5");
  std::vector<OpBill> rows;
  std::string seen = run("{F12}{Enter}", [&] { EXPECT_FALSE(SAVE_ACMST(ui::FormMode::Edit, a, rows)); });
  EXPECT_NE(seen.find("Amount Too Large"), std::string::npos);
  EXPECT_EQ(find("Acmast", "ACCODE", "20")->getNum("YROPBAL"), dec("0"));
}

// ---------------------------------------------------------------- two processes

using test::spawn;
using test::waitFor;
// Carries signals and short texts between the test and its child processes. A Pipe has to be
// created before spawn so that parent and child share both ends.
struct Pipe {
  int fd[2];
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
  void post(const std::string& s = "x") { EXPECT_EQ(::write(fd[1], s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  std::string read(size_t n = 1) {
    std::string s(n, '\0');
    size_t got = 0;
    // read may return fewer bytes than asked, so the loop goes on until n have come. On an error
    // or end of data the text is shorter, which callers can see by its size.
    while (got < n) {
      ssize_t r = ::read(fd[0], s.data() + got, n - got);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    return s.substr(0, got);
  }
};

// A session of its own over the same folder (a second copy of the program).
template <class Fn>
bool asAnotherUser(const std::string& dir, int company, Fn fn) {
  // Its own session over the folder; a second user waits for locks in real time.
  AppFixture user(dir, D(2026, 12, 15));
  if (!openCompany(company)) return false;
  return fn();
}

TEST_F(MasterTest, TwoUsersAddingAnItemAtOnceGetTwoCodes) {
  Pipe ready, go, codes;
  auto user = [&](const char* name) {
    return spawn([&, name] {
      return asAnotherUser(app.dir(), company, [&] {
        TItem item;
        item.Init(ui::FormMode::Add, "");  // both propose the same code
        item.ITEMNAME = name;
        // This post comes after Init, so both users hold the proposal 3 before either may save.
        // The one that saves second must find the code taken and use 4.
        ready.post();
        go.read();
        if (!SAVE_ITEM(ui::FormMode::Add, item)) return false;
        codes.post(item.ITEMCODE);
        return true;
      });
    });
  };
  pid_t a = user("FIRST USER ITEM");
  pid_t b = user("SECOND USER ITEM");
  ready.read(2);
  go.post("xx");
  // Each user sends its five-character code in one short write, which a pipe does not mix with
  // another, so ten bytes are two whole codes in either order.
  const std::string got = codes.read(10);
  EXPECT_EQ(waitFor(a), 0);
  EXPECT_EQ(waitFor(b), 0);
  ASSERT_EQ(got.size(), 10u);
  EXPECT_NE(got.substr(0, 5), got.substr(5, 5));
  for (const char* name : {"FIRST USER ITEM", "SECOND USER ITEM"}) {
    engine::Table* t = find("Item", "ITEMNAME", name);
    ASSERT_NE(t, nullptr) << name;
    const std::string code = t->getStr("ITEMCODE");
    EXPECT_TRUE(code == "    3" || code == "    4") << code;
  }
  EXPECT_NE(find("Item", "ITEMCODE", "3")->getStr("ITEMNAME"), find("Item", "ITEMCODE", "4")->getStr("ITEMNAME"));
}

TEST_F(MasterTest, RecordEditedByOneUserCannotBeEditedOrDeletedByAnother) {
  Pipe locked, done;
  pid_t other = spawn([&] {
    return asAnotherUser(app.dir(), company, [&] {
      // Locking whole files covers whichever record a screen opens on, so the test need not know
      // the first record of each browse.
      for (const char* alias : {"Group", "Acmast", "Item", "ItGrp", "Godwn", "Tax"})
        if (!S().ws().area(alias)->lockFile().ok()) return false;
      locked.post();
      // Waiting here keeps this process alive and its locks held until the parent has tried all
      // six screens.
      done.read();
      return true;
    });
  });
  locked.read();
  const std::vector<std::pair<const char*, std::function<void()>>> screens = {
      {"Group", [] { DEFGROUP(); }}, {"Acmast", [] { DEFACT(); }}, {"Item", [] { DEFITEM(); }},
      {"ItGrp", [] { DEFITGRP(); }}, {"Godwn", [] { DEFGODWN(); }}, {"Tax", [] { DEFTAX(); }}};
  for (const auto& [alias, screen] : screens) {
    SCOPED_TRACE(alias);
    // {Alt+E} tries to edit and {Del} to delete; each gives one picture of the lock message. The
    // lock is tried before the question is asked, so the delete question must not appear.
    std::string seen = run("{Alt+E}{F12}{Enter}{Del}{F12}{Enter}{Esc}", screen);
    ASSERT_EQ(shots.size(), 2u);
    for (const std::string& shot : shots) {
      EXPECT_NE(shot.find("Failed To Obtain Record Lock"), std::string::npos) << shot;
      EXPECT_NE(shot.find("Another User is Working on this Voicher"), std::string::npos);
      EXPECT_EQ(shot.find("Do You Want To Delete"), std::string::npos);
    }
  }
  EXPECT_EQ(countOf("Item"), 2);
  done.post();
  EXPECT_EQ(waitFor(other), 0);
}

}  // namespace

namespace {

TEST_F(MasterTest, CodeTakenMeanwhileIsReplacedByTheNextFreeOne) {
  TAcmst a;
  a.Init(ui::FormMode::Add, "");
  EXPECT_EQ(a.ACCODE, "   31");
  add("Acmast", {{"ACCODE", "   31"}, {"ACNAME", "SAVED MEANWHILE"}, {"GRPNO", "41 "}});
  a.ACNAME = "MINE";
  a.GRPNO = "41 ";
  std::vector<OpBill> rows;
  ASSERT_TRUE(SAVE_ACMST(ui::FormMode::Add, a, rows));
  // The save writes the code it really used back into a, so the caller can show or use 32 instead
  // of the outdated 31.
  EXPECT_EQ(a.ACCODE, "   32");
  EXPECT_EQ(find("Acmast", "ACNAME", "MINE")->getStr("ACCODE"), "   32");
  // A code typed over the proposal is kept while it is free.
  TAcmst b;
  b.Init(ui::FormMode::Add, "");
  b.ACCODE = "    7";
  b.ACNAME = "TYPED CODE";
  ASSERT_TRUE(SAVE_ACMST(ui::FormMode::Add, b, rows));
  EXPECT_EQ(find("Acmast", "ACNAME", "TYPED CODE")->getStr("ACCODE"), "    7");
}

TEST_F(MasterTest, HelpLookupF2AddsThroughTheMasterForm) {
  ui::setMasterForm("ITGRP", lookupForm("ITGRP"));
  std::string code = "     ";
  console::GetList form(S().con());
  // The field holds five blanks, the width of a group code, and TB_NEW writes the new code
  // straight into code through it.
  console::Get& field = form.get(5, 10, code, "@!");
  // The item group form: name, purchase and sales accounts, then SAVE RECORD ? yes.
  keys("TOOLS{Enter}30{Enter}30{Enter}{Enter}");
  ui::TB_NEW(&field, "ITGRP");
  EXPECT_EQ(app.keys().pendingItems(), 0u);
  // Groups 1 and 2 exist, so the new one is 3. The Enter exit state lets the calling form go on as
  // if the user had typed the code.
  EXPECT_EQ(code, "    3");
  EXPECT_EQ(field.exitState(), console::GetExit::Enter);
  engine::Table* t = find("ItGrp", "ITMGRPNAME", "TOOLS");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->getStr("PURCHAC"), "   30");
}

TEST_F(MasterTest, GroupAddedWithF2FromThePickListClosesTheList) {
  ui::setMasterForm("ITGRP", lookupForm("ITGRP"));
  // A new item: the group left empty opens the group list; F2 there adds TOOLS, which goes into
  // the field, and the list closes by itself: the form is on the VAT tax field.
  keys("X{Enter}{Enter}{Enter}{Enter}" "{F2}TOOLS{Enter}30{Enter}30{Enter}{Enter}" "{F12}");
  test::runUntilKeysRunOut([] { GET_ITEM(ui::FormMode::Add); });
  ASSERT_EQ(shots.size(), 1u);
  // PAINTS stands in the pick list and nowhere on the item form, so its absence shows that the
  // list has closed; TOOLS shows that the new group reached the form.
  EXPECT_EQ(shots[0].find("PAINTS"), std::string::npos) << shots[0];
  EXPECT_NE(shots[0].find("TOOLS"), std::string::npos) << shots[0];
}

}  // namespace

namespace {

TEST_F(MasterTest, AdjustedOpeningBillStaysInTheList) {
  // Bill 1 was settled by a receipt of the year (a bill-wise row names it as the debit side);
  // bill 2 was not.
  add("BilSl", {{"DBOOK", "S"}, {"DVDATE", D(2026, 2, 1)}, {"DVNO", N("1")}, {"CBOOK", "R"},
                {"CVDATE", D(2026, 5, 1)}, {"CVNO", N("1")}, {"ACCODE", "   12"}, {"AMOUNT", N("100")}});
  // Asked for a bill by book, date and number, it returns false when a BilSl row names that bill
  // as the debit side, and true for the bill of 2 February, which no row names.
  EXPECT_FALSE(DELETE_OP_DETAIL("S", D(2026, 2, 1), 1));
  EXPECT_TRUE(DELETE_OP_DETAIL("S", D(2026, 2, 2), 1));
  std::vector<OpBill> rows(kOpBillRows);
  for (int i = 0; i < 2; ++i) {
    rows[i].book = "S";
    rows[i].date = D(2026, 2, 1 + i);
    rows[i].vno = 1;
    rows[i].amount = rows[i].osAmount = dec("100");
  }
  // Del on the adjusted bill does nothing; on the other it asks and empties the row.
  run("{Del}{Down}{Del}{F12}Y{Esc}", [&] { AC_OP_DETAIL(rows, "234"); });
  EXPECT_NE(shots.at(0).find("Are You Sure To Delete The Item ?"), std::string::npos);
  EXPECT_FALSE(rows[0].empty());
  EXPECT_TRUE(rows[1].empty());
  EXPECT_EQ(S().con().LASTKEY(), 0) << "closing the list must not cancel the account";
}

}  // namespace
