/*
 * Checks the pick lists, field validators and code helpers that connect entry fields to the master
 * tables. A test scripts its keystrokes first and then calls the lookup, which consumes them;
 * {F12} in a script saves the screen into the shared list of shots while a window or message is
 * still open. The tests then look at the returned code, the field, the screen and the table.
 * Several also move the record, order or work area beforehand, because most lookups have to put
 * these back.
 */
#include "ui/lookups.h"

#include <gtest/gtest.h>

#include "ui/messages.h"
#include "ui/values.h"
#include "ui_fixture.h"

using namespace bahi;
using namespace bahi::ui;
using namespace bahi::ui::testing;
using namespace bahi::console;

namespace {

class Lookups : public UiTest {
 protected:
  // The sample company is built anew for each test, since the test framework constructs a fresh
  // fixture object every time. Records added or settings changed by one test therefore do not
  // reach the next through it.
  Lookups() {
    makeCompany();
  }

  // Turns "nothing chosen" into a visible text, so a cancelled list can sit in the same table of
  // expected codes and is not confused with a blank code.
  std::string str(const std::optional<Value>& v) {
    if (!v) return "<none>";
    return v->str();
  }

  // Searches every shot taken so far, not just the last. Tests that check for a repeated message
  // clear the shots first, otherwise an earlier picture would satisfy the check.
  bool shown(const std::string& text) const {
    for (const std::string& s : shots)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }

  // A form whose one field is validated by `valid` (called directly, as READMODAL would).
  struct OneField {
    // Both accessors capture this, so the object has to stay where it was built: a copy or move
    // would leave them pointing at the old one. A validator that rewrites its field changes value,
    // which the tests read afterwards.
    explicit OneField(Console& con, Value start) : form(con), value(std::move(start)) {
      form.get(6, 20, [this] { return value; }, [this](const Value& v) { value = v; }, "");
    }
    Get& get() { return form[0]; }
    GetList form;
    Value value;
  };
};

}  // namespace

TEST_F(Lookups, RetFileTurnsCodesIntoValuesOrBlanks) {
  // Sets up a state the look-up would disturb: the name order, record 3, and a different work area
  // selected. The last three checks expect all of it back, even though the look-up itself searches
  // Acmast by code.
  engine::Table& ac = *ws().area("Acmast");
  ASSERT_TRUE(ac.setOrder("AcName").ok());
  ASSERT_TRUE(ac.goTo(3).ok());
  ASSERT_TRUE(ws().DBSELECTAREA("Group").ok());
  const int groupSlot = ws().SELECT();
  EXPECT_EQ(RET_FILE("   12", "ACMAST", "ACCODE", "ACNAME").str(), padRight("RAMESH TRADERS", 40));
  EXPECT_EQ(RET_FILE("   12", "Acmast", "AcCode", "CURBAL").num(), *Decimal::parse("10000"));
  // The last argument may be an expression over the found record, not only a field name.
  EXPECT_EQ(RET_FILE("   12", "Acmast", "AcCode", "TRIM(ACNAME)+'/'+GRPNO").str(), "RAMESH TRADERS/234");
  // Not found: the blank of the field's type. "   1" is not a prefix match for "   12".
  EXPECT_EQ(RET_FILE("   1", "Acmast", "AcCode", "ACNAME").str(), std::string(40, ' '));
  EXPECT_EQ(RET_FILE("  999", "Acmast", "AcCode", "CURBAL"), engine::Value(Decimal()));
  EXPECT_TRUE(RET_FILE("  999", "Acmast", "AcCode", "ST_VATDT").date().empty());
  // With an unknown alias there is no field whose type could give the blank, so the result is an
  // empty string.
  EXPECT_EQ(RET_FILE("  999", "NoSuchAlias", "AcCode", "ACNAME").str(), "");
  // Here the two-character "13" does find the group stored as "13 ": trailing blanks need not be
  // given, whereas leading ones count.
  EXPECT_EQ(RET_FILE("13", "Group", "GrpNo", "GRPDESC").str(), padRight("BANK OVERDRAFT", 30));
  EXPECT_EQ(ws().SELECT(), groupSlot);
  EXPECT_EQ(ac.recNo(), 3u);
  EXPECT_TRUE(equalsIgnoreCase(ac.orderName(), "AcName"));
}

// "L" has no name of its own and lands on the next one, RAMESH TRADERS. "ZZ" has nothing at or
// after it, so the list stays on ZENITH STORES, where the first Z put it. "SX" goes past STATE
// BANK OF INDIA, and the Backspace searches for "S" again, back at SALES A/C.
TEST_F(Lookups, PickListTypeAheadLandsOnTheFirstNameAtOrAfterTheText) {
  struct Case {
    const char* keys;
    const char* code;
  };
  // Names in order: ANAND & CO, BANK OF BARODA OD, CASH, KAVERI TEXTILES, RAMESH TRADERS, SALES A/C,
  // STATE BANK OF INDIA, ZENITH STORES.
  const Case cases[] = {
      {"ZE{Enter}", "   20"},       {"ra{Enter}", "   12"},         {"ST{Enter}", "    2"},
      {"ZZ{Enter}", "   20"},       {"K{Del}{Enter}", "    5"},     {"SX{BS}{Enter}", "   30"},
      {"{Down}{Down}{Enter}", "    1"}, {"{Ctrl+PgDn}{Up}{Enter}", "    2"}, {"L{Enter}", "   12"},
      {"{Esc}", "<none>"},
  };
  engine::Table& ac = *ws().area("Acmast");
  ASSERT_TRUE(ac.goTo(6).ok());
  for (const Case& c : cases) {
    keys(c.keys);
    EXPECT_EQ(str(SEL_HELP("ACMAST", "ACNAME", "ACNAME", "ACCODE", 40, nullptr)), c.code) << c.keys;
    // Record 6 was chosen before the loop. Browsing moves the table, so this must hold after a
    // choice as well as after {Esc}.
    EXPECT_EQ(ac.recNo(), 6u) << c.keys;
    EXPECT_TRUE(equalsIgnoreCase(ac.orderName(), "AcCode")) << c.keys;
  }
}

TEST_F(Lookups, GroupPickListSearchesTheUpperCasedDescriptions) {
  // The group tag's key is UPPER (GrpDesc): typed text is upper-cased before the seek.
  add("Group", {{"GRPNO", "151"}, {"GRPDESC", "Capital Account"}});
  const HelpLookup& h = kGroupHelp;
  keys("cap{Enter}");
  EXPECT_EQ(str(SEL_HELP(h.alias, h.shown, h.tag, h.returned, h.left, nullptr)), "151");
  keys("CAS{Enter}");
  EXPECT_EQ(str(SEL_HELP(h.alias, h.shown, h.tag, h.returned, h.left, nullptr)), "231");
}

TEST_F(Lookups, ItemPickListShowsGroupAndPartCodeFromColumnFive) {
  DEE_SCR("SALES BILL");
  // The shot is taken after the search has moved the highlight and before Enter closes the list.
  keys("N{F12}{Enter}");
  EXPECT_EQ(str(SEL_HELP("ITEM", "ITEMNAME", "ITEMNAME", "ITEMCODE", 40, nullptr)), "    3");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_GOLDEN("ui/golden/sel_help_items.txt", shots[0]);
}

TEST_F(Lookups, AltEEditsTheMasterAndKeepsThePosition) {
  // No form is registered yet, so {Alt+E} only reports that, and the list stays open for the Enter
  // that follows.
  keys("RA{Alt+E}{F12}{Enter}");
  EXPECT_EQ(str(SEL_HELP("ACMAST", "ACNAME", "ACNAME", "ACCODE", 40, nullptr)), "   12");
  EXPECT_TRUE(shown(kNotAvailable));
  std::vector<std::string> edited;
  setMasterForm("Acmast", [&](FormMode mode, Get* g) {
    EXPECT_EQ(mode, FormMode::Edit);
    EXPECT_EQ(g, nullptr);
    engine::Table& t = *ws().current();
    edited.push_back(t.getStr("ACNAME"));
    EXPECT_TRUE(t.setOrder("AcCode").ok());
    EXPECT_TRUE(t.goBottom().ok());
    EXPECT_TRUE(ws().DBSELECTAREA("Group").ok());
  });
  // The form is opened on KAVERI TEXTILES. If the list returns to that row, {Down} reaches RAMESH
  // TRADERS, code 12; had it stayed where the form left the table, another code would come back.
  keys("KA{Alt+E}{Down}{Enter}");
  EXPECT_EQ(str(SEL_HELP("ACMAST", "ACNAME", "ACNAME", "ACCODE", 40, nullptr)), "   12");
  ASSERT_EQ(edited.size(), 1u);
  EXPECT_EQ(trimRight(edited[0]), "KAVERI TEXTILES");
}

TEST_F(Lookups, MasterFormsOnlyForTheFourMasters) {
  // A marker on the message line: it is still there after GROUP and CHEQUE, so names outside the
  // masters are ignored without a message. ITGRP is a master without a registered form and does
  // replace it.
  DISP_MESG("BEFORE");
  TB_NEW(nullptr, "GROUP");
  TB_EDIT("CHEQUE");
  EXPECT_NE(row(24).find("BEFORE"), std::string::npos);
  TB_EDIT("ITGRP");
  EXPECT_NE(row(24).find(kNotAvailable), std::string::npos);
  std::vector<FormMode> calls;
  setMasterForm("TAX", [&](FormMode mode, Get*) { calls.push_back(mode); });
  // The form was registered as "TAX"; the other spellings show that letter case does not matter.
  TB_NEW(nullptr, "tax");
  TB_EDIT("Tax");
  EXPECT_EQ(calls, (std::vector<FormMode>{FormMode::Add, FormMode::Edit}));
}

TEST_F(Lookups, MultiSelectTogglesInPickingOrder) {
  // Groups by description: BANK ACCOUNTS 232, BANK OVERDRAFT 13, CASH IN HAND 231, SALES 30,
  // SUNDRY DEBTORS 234. The list runs from column 49 (79 minus the description's width).
  std::vector<Attr> attrs;
  // The colours must be read while the list is on screen, so a hot key collects them in the middle
  // of the script.
  con().SETKEY(K_F11, [&] {
    for (int r = 11; r <= 15; ++r) attrs.push_back(con().screen().at(r, 49).attr);
  });
  // Enter toggles the row and moves one down. The first two take rows 1 and 2; {Up}{Up} returns
  // from row 3 to row 1, where Enter takes it off again and moves to row 2. Three downs reach row
  // 5, which is added; being last, the highlight stays there. {Up}{Up} then leaves it on row 3 for
  // the colour check, and {Esc} ends the list with 13 and 234 chosen.
  keys("{Enter}{Enter}{Up}{Up}{Enter}{Down}{Down}{Down}{Enter}{Up}{Up}{F11}{F12}{Esc}");
  std::vector<Value> codes = SEL_MULFILE("Group", "GRPDESC", "GRPNO");
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].str(), "13 ");
  EXPECT_EQ(codes[1].str(), "234");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_GOLDEN("ui/golden/sel_mulfile.txt", shots[0]);
  const ColourSpec pick(kPickColours);
  ASSERT_EQ(attrs.size(), 5u);
  EXPECT_EQ(attrs[0], pick.pair(1));  // BANK ACCOUNTS: chosen, then taken off again
  EXPECT_EQ(attrs[1], pick.pair(4));  // BANK OVERDRAFT: selected
  EXPECT_EQ(attrs[2], pick.pair(2));  // CASH IN HAND: the highlight
  EXPECT_EQ(attrs[3], pick.pair(1));
  EXPECT_EQ(attrs[4], pick.pair(4));  // SUNDRY DEBTORS: selected
  // A new call starts with nothing chosen: the picks of the previous one are not carried over.
  keys("{Esc}");
  EXPECT_TRUE(SEL_MULFILE("Group", "GRPDESC", "GRPNO").empty());
  // Type-ahead: "SU" finds SUNDRY DEBTORS; after Enter the search text is empty again, so a
  // Backspace does not move the list and a second Enter takes the same row off.
  keys("SU{Enter}{Up}{Enter}{Esc}");
  // The result follows the order of picking, not the order of the list: 234 is below 30 on screen
  // but was taken first.
  codes = SEL_MULFILE("Group", "GRPDESC", "GRPNO");
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].str(), "234");
  EXPECT_EQ(codes[1].str(), "30 ");
  keys("SU{Enter}{BS}{Enter}{Esc}");
  EXPECT_TRUE(SEL_MULFILE("Group", "GRPDESC", "GRPNO").empty());
}

TEST_F(Lookups, SingleChoiceList) {
  keys("SU{F12}{Enter}");
  EXPECT_EQ(str(SEL_FILE("Group", "GRPDESC", "GRPNO")), "234");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_GOLDEN("ui/golden/sel_file.txt", shots[0]);
  keys("{Esc}");
  EXPECT_EQ(str(SEL_FILE("Group", "GRPDESC", "GRPNO")), "<none>");
  keys("{Enter}");
  EXPECT_EQ(str(SEL_FILE("ACMAST", "ACNAME", "ACCODE")), "    5");
  // No key is scripted for this call, so an unknown alias has to return without waiting for a
  // choice.
  EXPECT_EQ(str(SEL_FILE("NoSuchAlias", "ACNAME", "ACCODE")), "<none>");
}

// Unlike the lists that return a code, this one is meant to move the table: a choice leaves it on
// the picked record while the order is put back. {Esc} restores the record as well.
TEST_F(Lookups, GotoRecLeavesTheTableOnTheChosenRecord) {
  engine::Table& ac = *ws().area("Acmast");
  ASSERT_TRUE(ac.setOrder("AcCode").ok());
  ASSERT_TRUE(ac.goTo(1).ok());
  int enterHotKey = 0;
  // Stands for a calling screen that has bound Enter itself. The list must suspend that binding,
  // or its own Enter would run the caller's action; the count stays zero for that reason.
  con().SETKEY(K_ENTER, [&] { ++enterHotKey; });
  S().OCOMPANY.XMASTCOLOR = "+W/BG, N/W";
  keys("KA{F12}{Enter}");
  EXPECT_TRUE(GOTO_REC("Acmast", "ACNAME"));
  EXPECT_EQ(trimRight(ac.getStr("ACNAME")), "KAVERI TEXTILES");
  EXPECT_TRUE(equalsIgnoreCase(ac.orderName(), "AcCode"));
  EXPECT_EQ(enterHotKey, 0);
  EXPECT_TRUE(con().SETKEY(K_ENTER));  // the browse's binding is back
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_GOLDEN("ui/golden/goto_rec.txt", shots[0]);
  const uint32_t at = ac.recNo();
  // The typed text moves the highlight to another name first, so the unchanged record number shows
  // a real return and not merely a list that never moved.
  keys("ZE{Esc}");
  EXPECT_FALSE(GOTO_REC("Acmast", "ACNAME"));
  EXPECT_EQ(ac.recNo(), at);
}

// The start is found in code order, 13, 231, 232, 234, 30, but the list then runs by description.
// So "2  " opens on 231, the next code, while {Down} from 232 gives 13, the next description.
TEST_F(Lookups, NewHelpStartsOnTheCodeInTheField) {
  struct Case {
    const char* start;
    const char* keys;
    const char* result;
  };
  const Case cases[] = {
      {"232", "{Enter}", "232"},        // on its own code
      {"232", "{Down}{Enter}", "13 "},  // then in description order
      {"2  ", "{Enter}", "231"},        // the next code: CASH IN HAND
      {"4  ", "{Enter}", "232"},        // nothing follows: the top
      {"   ", "{Enter}", "232"},
      {"   ", "SA{Enter}", "30 "},
      {"13 ", "{Esc}", "13 "},
  };
  HelpWindow window;  // rows 11-21, columns 49-78
  for (const Case& c : cases) {
    std::string code = c.start;
    GetList form(con());
    form.get(15, 29, code, "XXX").when([&](Get& g) { return SET_HELP(window, g, "GRPDESC", "GRPNO", "Group"); });
    // {F1} opens the list from inside the field, the case's keys act in the list, and the final
    // {Esc} leaves the form; without it the entry loop would still be waiting for keys.
    keys(std::string("{F1}") + c.keys + "{Esc}");
    READMODAL(form);
    EXPECT_EQ(code, c.result) << c.start << " " << c.keys;
  }
  EXPECT_NE(row(24).find("Press F1 For Help ** Press Esc To Exit"), std::string::npos);
}

// Typing searches the first column, while the 2 asks for the second, counted from one, to be put
// in the field. "bl" finds BLUEBERRY in spite of its case, and after the Backspace "b" goes back
// to BANANA. "CX" has nothing after it and stays on CHERRY.
TEST_F(Lookups, ArrayHelpTypeAhead) {
  const Array rows = {{Value("APPLE"), Value("A1")}, {Value("BANANA"), Value("B1")}, {Value("BLUEBERRY"), Value("B2")},
                      {Value("CHERRY"), Value("C1")}};
  struct Case {
    const char* keys;
    const char* result;
  };
  const Case cases[] = {{"{Enter}", "A1"},      {"BL{Enter}", "B2"},     {"bl{BS}{Enter}", "B1"},
                        {"CX{Enter}", "C1"},    {"{Ctrl+PgDn}{Enter}", "C1"}, {"B{Del}{Enter}", "B1"},
                        {"{Esc}", "--"}};
  HelpWindow window;
  window.left = 60;
  for (const Case& c : cases) {
    std::string code = "--";
    GetList form(con());
    form.get(15, 29, code).when([&](Get& g) { return SET_ARHELP(window, g, rows, 2); });
    keys(std::string("{F1}") + c.keys + "{Esc}");
    READMODAL(form);
    EXPECT_EQ(code, c.result) << c.keys;
  }
}

TEST_F(Lookups, BankOrCashAccountField) {
  // Bank groups 232 and 13, cash group 231 (the company defaults).
  std::string code(5, ' ');
  GetList form(con());
  form.get(9, 23, code, "99999").when([](Get& g) { return SET_BANK_CASH(g); }).valid([](Get& g) {
    return VAL_BANK_CASH(g);
  });
  // The first Enter takes the highlighted account into the field; the second leaves the field,
  // which runs the validator that writes the name and balance beside it.
  keys("{F1}{F12}{Down}{Enter}{Enter}");
  READMODAL(form);
  EXPECT_EQ(code, "    1");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_GOLDEN("ui/golden/set_bank_cash.txt", shots[0]);
  EXPECT_EQ(row(9).substr(31, 4), "CASH");
  EXPECT_EQ(row(10).substr(31, 27), "Bal. :        1,500.00 (Dr)");
  EXPECT_NE(row(24).find("Press F1: Help ** F2: New ** Esc: Exit"), std::string::npos);
  // A party account is refused; an empty field is allowed.
  shots.clear();
  code = std::string(5, ' ');
  // 12 is an existing account but belongs to the debtors group, so it is refused. After the
  // message is closed, the field is cleared with {Home}{Ctrl+Y}, and the last Enter shows that it
  // can be left blank.
  keys("12{Enter}{F12}{Enter}{Home}{Ctrl+Y}{Enter}");
  READMODAL(form);
  EXPECT_TRUE(shown("Invalid Bank/Cash Account."));
  EXPECT_EQ(code, "     ");
  // "3" is the overdraft account of the second bank group.
  keys("3{Enter}");
  READMODAL(form);
  EXPECT_EQ(code, "    3");
  EXPECT_EQ(row(9).substr(31, 17), "BANK OF BARODA OD");
}

TEST_F(Lookups, NoBankOrCashAccountsAtAll) {
  // Points the company at groups that have no accounts; the blank second bank group must not match
  // anything either.
  S().OCOMPANY.XBANK1 = "901";
  S().OCOMPANY.XBANK2 = "   ";
  S().OCOMPANY.XCASH = "902";
  std::string code(5, ' ');
  GetList form(con());
  form.get(9, 23, code, "99999").when([](Get& g) { return SET_BANK_CASH(g); }).valid([](Get& g) {
    return VAL_BANK_CASH(g);
  });
  // The first message appears on entering the field, before anything is typed, so the script
  // starts with its shot and the Enter that closes it. The second follows the refused 1, and {Esc}
  // is then needed because the validator keeps the cursor in the field.
  keys("{F12}{Enter}1{Enter}{F12}{Enter}{Esc}");
  READMODAL(form);
  EXPECT_TRUE(shown("Please Define Bank/Cash Account Code."));
  EXPECT_TRUE(shown("Invalid Bank/Cash Account."));  // the cash account of group 231 is not one now
}

// Entries are brought to the width and alignment of the stored code before the search: "12"
// becomes "   12", godown "7" becomes the four-character "   7", and group codes keep their
// trailing blank. The name appears 8 columns right of the field, 20 + 8 = 28. In the third case a
// maximum length of 6 cuts it to RAMESH and the flag "N" suppresses the balance.
TEST_F(Lookups, ValidFileNormalisesAndShowsNameAndBalance) {
  struct Case {
    const char* alias;
    const char* entry;
    const char* nameField;
    const char* tag;
    const char* label;
    int maxLen;
    const char* flag;
    const char* code;       // the field afterwards
    const char* name;       // shown at row 6, column 28
    const char* balance;    // shown at row 7, column 28 ("" for none)
  };
  const Case cases[] = {
      {"ACMAST", "12", "ACNAME", "ACCODE", "Account Code", 0, "", "   12", "RAMESH TRADERS", "Bal. :       10,000.00 (Dr)"},
      {"ACMAST", "   2", "ACNAME", "ACCODE", "Account Code", 0, "", "    2", "STATE BANK OF INDIA",
       "Bal. :        2,500.50 (Cr)"},
      {"ACMAST", "12", "ACNAME", "ACCODE", "Account Code", 6, "N", "   12", "RAMESH", ""},
      {"ITEM", "1", "ITEMNAME", "ITEMCODE", "Item Code", 0, "", "    1", "BOLTS 10MM", "Bal. : 1,234.50 - Unit :PCS  "},
      {"ITEM", "2", "ITEMNAME", "ITEMCODE", "Item Code", 0, "", "    2", "ENAMEL WHITE 1L", "Bal. : -3.00 - Unit :LTR  "},
      {"ITGRP", "2", "ITMGRPNAME", "ITMGRPCODE", "Item Group Code", 0, "", "    2", "PAINTS", ""},
      {"GODWN", "7", "GODWNNAME", "GODWNCODE", "Godown Code", 0, "", "   7", "MAIN STORE", ""},
      {"GROUP", "13 ", "GRPDESC", "GRPNO", "Group Code", 0, "", "13 ", "BANK OVERDRAFT", ""},
  };
  for (const Case& c : cases) {
    // Names and balances of the previous case would otherwise remain on rows 6 and 7 and could
    // satisfy or spoil the checks.
    con().CLS();
    OneField f(con(), Value(std::string(c.entry)));
    EXPECT_TRUE(VALID_FILE(f.get(), c.alias, c.nameField, c.tag, c.label, 8, c.maxLen, c.flag)) << c.alias << c.entry;
    EXPECT_EQ(f.value.str(), c.code) << c.alias << c.entry;
    EXPECT_EQ(trimRight(row(6).substr(28)), c.name) << c.alias << c.entry;
    EXPECT_EQ(row(7).substr(28, std::string(c.balance).size()), c.balance) << c.alias << c.entry;
    // Comparing with an empty text takes zero characters from the row and would pass whatever
    // stands there, so the whole row is checked for blanks.
    if (std::string(c.balance).empty()) {
      EXPECT_EQ(trimRight(row(7)), "") << c.alias << c.entry;
    }
  }
}

TEST_F(Lookups, ValidFileRefusalsAndEmptyEntries) {
  struct Case {
    const char* alias;
    const char* entry;
    const char* tag;
    const char* label;
  };
  const Case refused[] = {
      {"ACMAST", "99", "ACCODE", "Account Code."},
      {"ITEM", "12", "ITEMCODE", "Item Code."},
      {"TAX", "1", "TAXNO", "Tax Code"},            // no tax table open at all
      {"GROUP", "1  ", "GRPNO", "Group Code"},      // "1" is not "13"
  };
  for (const Case& c : refused) {
    shots.clear();
    OneField f(con(), Value(std::string(c.entry)));
    // The refusal message waits for a key: the shot records it, and Enter lets the validator
    // return.
    keys("{F12}{Enter}");
    EXPECT_FALSE(VALID_FILE(f.get(), c.alias, "X", c.tag, c.label, 8)) << c.alias;
    EXPECT_TRUE(shown(std::string("Undefined ") + c.label)) << c.alias;
  }
  // Empty and zero entries are valid without a look-up (the help reader opens the list).
  for (const char* entry : {"", "     ", "0", "00000"}) {
    // No key is scripted, so a refusal message would have nothing to close it. The different empty
    // forms, zeros included, are all stored as five blanks.
    OneField f(con(), Value(std::string(entry)));
    EXPECT_TRUE(VALID_FILE(f.get(), "ACMAST", "ACNAME", "ACCODE", "Account Code.", 8)) << entry;
    EXPECT_EQ(f.value.str(), "     ");
  }
  // A numeric code field (cheque layouts) keeps its type.
  OneField n(con(), Value(int64_t{0}));
  EXPECT_TRUE(VALID_FILE(n.get(), "CHEQUE", "BANKNAME", "BANKCODE", "Bank Code", 7));
}

// A name may be found in the master only on the record being edited, which is recognised by its
// code.
TEST_F(Lookups, UniqueNameAndCode) {
  const std::string ramesh = padRight("RAMESH TRADERS", 40);
  {
    OneField f(con(), Value(ramesh));
    EXPECT_TRUE(UNIQUE_NAME(f.get(), "Acmast", "AcName", "ACCODE", Value(std::string("   12"))));
    // The account's own code may also arrive as a number: 12 has to be recognised as the stored "
    // 12".
    EXPECT_TRUE(UNIQUE_NAME(f.get(), "Acmast", "AcName", "ACCODE", Value(int64_t{12})));
    keys("{F12}{Enter}");
    EXPECT_FALSE(UNIQUE_NAME(f.get(), "Acmast", "AcName", "ACCODE", Value(std::string("   20"))));
    EXPECT_TRUE(shown("Entered Description Already Exist In Master"));
    // A new account (no code yet) may not take the name either.
    keys("{Enter}");
    EXPECT_FALSE(UNIQUE_NAME(f.get(), "Acmast", "AcName", "ACCODE", Value(std::string("     "))));
  }
  {
    OneField f(con(), Value(padRight("RAMESH", 40)));  // a prefix of a name is a name of its own
    EXPECT_TRUE(UNIQUE_NAME(f.get(), "Acmast", "AcName", "ACCODE", Value(std::string("     "))));
    OneField empty(con(), Value(std::string(40, ' ')));
    // A blank name is refused even though no other record has it.
    EXPECT_FALSE(UNIQUE_NAME(empty.get(), "Acmast", "AcName", "ACCODE", Value(std::string("     "))));
  }
  {
    shots.clear();
    OneField f(con(), Value(std::string("12   ")));
    keys("{F12}{Enter}");
    // The entry is aligned before it is compared. Left as "12   ", it would miss the stored "
    // 12" and let a duplicate through.
    EXPECT_FALSE(UNIQUE_CODE(f.get(), "Acmast", "AcCode"));
    EXPECT_TRUE(shown("Code Already Exist"));
    EXPECT_EQ(f.value.str(), "   12");
    OneField g(con(), Value(std::string("13")));
    EXPECT_TRUE(UNIQUE_CODE(g.get(), "Acmast", "AcCode"));
    EXPECT_EQ(g.value.str(), "   13");
    OneField empty(con(), Value(std::string("     ")));
    // Blank and zero are refused here, while VALID_FILE accepts them: a new record needs a real
    // code, but a reference to one may be left open.
    EXPECT_FALSE(UNIQUE_CODE(empty.get(), "Acmast", "AcCode"));
    OneField zero(con(), Value(std::string("0")));
    EXPECT_FALSE(UNIQUE_CODE(zero.get(), "Acmast", "AcCode"));
  }
}

// One function both adds and removes: a code not in the list goes to the end, one already there is
// taken out. After 1, 2, 3 and 2 again, the list holds 1 and 3; adding 2 once more puts it last,
// not back in its old place.
TEST(CodeList, InsertDeleteAndFind) {
  std::vector<Value> codes;
  CODE_INSDEL(codes, Value("   1"));
  CODE_INSDEL(codes, Value("   2"));
  CODE_INSDEL(codes, Value("   3"));
  CODE_INSDEL(codes, Value("   2"));
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_TRUE(FIND_CODE(codes, Value("   3")));
  EXPECT_FALSE(FIND_CODE(codes, Value("   2")));
  CODE_INSDEL(codes, Value("   2"));
  EXPECT_EQ(codes.back().str(), "   2");
}
