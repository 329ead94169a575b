/*
 * Drives the narration editor, the read-only box and the search for the last voucher's narration
 * with scripted keys. The editor works on the caller's string, so each test compares that string
 * after the call. What F6, the macro keys and F4 type comes from tables which the tests fill
 * first, and the order of the rows added there decides the expected text.
 */
#include "ui/remarks.h"

#include <gtest/gtest.h>

#include "ui/messages.h"
#include "ui/values.h"
#include "ui_fixture.h"

using namespace bahi;
using namespace bahi::ui;
using namespace bahi::ui::testing;
using namespace bahi::console;

namespace {

class Remarks : public UiTest {
 protected:
  // Voucher P 7 of 02/10 is the one written last; a voucher of a later day sorts after it.
  void remarkTable() {
    makeTable("REMRK");
    // Record 1 belongs to another book and record 2 to a later day, so neither may show up in the
    // joined text; records 3 to 5 are the pieces of voucher 7.
    add("Remark", {{"BOOK", "R"}, {"VDATE", ymd(2023, 10, 1)}, {"VNO", num("4")}, {"NARRATION", "OLD NARRATION"}});
    add("Remark", {{"BOOK", "P"}, {"VDATE", ymd(2023, 10, 3)}, {"VNO", num("1")}, {"NARRATION", "LATER DAY"}});
    add("Remark", {{"BOOK", "P"}, {"VDATE", ymd(2023, 10, 2)}, {"VNO", num("7")}, {"NARRATION", "PAID BY CHEQUE\r\n"}});
    // Wrapped by the editor: a soft break inside.
    add("Remark", {{"BOOK", "P"}, {"VDATE", ymd(2023, 10, 2)}, {"VNO", num("7")},
                   {"NARRATION", std::string("NO 1234 DRAWN ON\x8D\nSBI")}});
    add("Remark", {{"BOOK", "P"}, {"VDATE", ymd(2023, 10, 2)}, {"VNO", num("7")}, {"NARRATION", " - REF 9"}});
  }
};

}  // namespace

TEST_F(Remarks, EditedWithF2OnlyAndLeavesF1F2Unbound) {
  DEE_SCR("PAYMENT ENTRY");
  // Both keys get a binding beforehand, so finding none afterwards shows that the editor removed
  // them.
  con().SETKEY(K_F1, [] {});
  con().SETKEY(K_F2, [] {});
  std::string text = "CASH PAID";
  // Esc and Ctrl+T come before the picture, so the editor must still be open after them with its
  // text unchanged.
  keys("{Ctrl+PgDn}{Enter}TO RAMESH{Esc}{Ctrl+T}{F12}{F2}");
  GET_REMARKS(text);
  EXPECT_EQ(text, "CASH PAID\r\nTO RAMESH");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_GOLDEN("ui/golden/get_remarks.txt", shots[0]);
  EXPECT_FALSE(con().SETKEY(K_F1));
  EXPECT_FALSE(con().SETKEY(K_F2));
  // The box is gone again.
  EXPECT_EQ(row(15).substr(13, 38).find("REMARKS"), std::string::npos);
}

TEST_F(Remarks, F3DeletesALineAndLongLinesWrapAtThirtyFive) {
  std::string text;
  keys("FIRST LINE{Enter}SECOND LINE{Up}{F3}");
  keys("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG{F2}");
  GET_REMARKS(text);
  // F3 took the first line; the long line wrapped with a soft break after "THE".
  EXPECT_EQ(text.find("FIRST"), std::string::npos);
  // The first line with its closing blank is exactly 35 characters, and the wrap is kept as 8D 0A
  // where a typed Enter gives CR LF.
  EXPECT_NE(text.find("THE QUICK BROWN FOX JUMPS OVER THE \x8D\nLAZY DOG"), std::string::npos) << text;
}

TEST_F(Remarks, LastRemarkJoinsTheLastVoucherNarration) {
  remarkTable();
  ASSERT_TRUE(ws().DBSELECTAREA("Remark").ok());
  engine::Table& t = *ws().area("Remark");
  ASSERT_TRUE(t.goTo(1).ok());
  makeTable("GROUP");
  const int groupSlot = ws().SELECT();
  // The pieces are joined with nothing between them: the first brings its own line break, the soft
  // break becomes CR LF, and SBI runs on into " - REF 9".
  EXPECT_EQ(LAST_REMARK(), "PAID BY CHEQUE\r\nNO 1234 DRAWN ON\r\nSBI - REF 9");
  // The search moves through Remark, so it has to put back the selected area, the record and the
  // order.
  EXPECT_EQ(ws().SELECT(), groupSlot);
  EXPECT_EQ(t.recNo(), 1u);
  EXPECT_TRUE(equalsIgnoreCase(t.orderName(), "VNo"));
}

TEST_F(Remarks, LastRemarkOfAnEmptyOrMissingTable) {
  EXPECT_EQ(LAST_REMARK(), "");
  makeTable("REMRK");
  EXPECT_EQ(LAST_REMARK(), "");
}

TEST_F(Remarks, F6RepeatsThePreviousNarration) {
  remarkTable();
  std::string text;
  keys("{F6}{F2}");
  GET_REMARKS(text);
  EXPECT_EQ(text, "PAID BY CHEQUE\r\nNO 1234 DRAWN ON\r\nSBI - REF 9");
}

TEST_F(Remarks, MacroKeysAndTheMacroPickList) {
  engine::Table& m = makeTable("MACRO");
  (void)m;
  add("Macro", {{"KMACRO", "NOT BOUND"}, {"SHKEY", num("0")}});
  add("Macro", {{"KMACRO", "RECEIVED WITH THANKS;AGAINST BILL   "}, {"SHKEY", engine::Value::number(K_ALT_G)}});
  // When two macros share a key the earlier record plays, so this text must not appear.
  add("Macro", {{"KMACRO", "SECOND ON THE SAME KEY"}, {"SHKEY", engine::Value::number(K_ALT_G)}});
  std::string text;
  keys("{Alt+G} 12{F2}");
  GET_REMARKS(text);
  // The semicolon became a line break and the stored trailing blanks were dropped, so the typed "
  // 12" follows BILL directly.
  EXPECT_EQ(text, "RECEIVED WITH THANKS\r\nAGAINST BILL 12");
  // F4: the macro pick list; Esc types nothing, Enter the macro under the highlight.
  text.clear();
  keys("{F4}{F12}{Esc}{F2}");
  GET_REMARKS(text);
  EXPECT_EQ(text, "");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_NE(shots[0].find("Ins : New Macro"), std::string::npos);
  keys("{F4}{Enter}{F2}");
  GET_REMARKS(text);
  EXPECT_EQ(text, "NOT BOUND");
}

TEST_F(Remarks, ClipboardKeysWorkOnTheWholeText) {
  int globalCopies = 0;
  // The editor has to take Alt+1 for itself while it is open, so this counter must stay at 0.
  con().SETKEY(K_ALT_1, [&] { ++globalCopies; });
  std::string text = "LINE ONE\r\nLINE TWO";
  keys("{Alt+1}{F2}");
  GET_REMARKS(text);
  EXPECT_EQ(con().GTGETCLIPBOARD(), "LINE ONE\r\nLINE TWO");
  EXPECT_EQ(globalCopies, 0);
  EXPECT_TRUE(con().SETKEY(K_ALT_1));  // the global binding is back
  con().GTSETCLIPBOARD("PASTED\r\nTEXT");
  text.clear();
  keys("{Alt+2}{F2}");
  GET_REMARKS(text);
  EXPECT_EQ(text, "PASTED\r\nTEXT");
}

TEST_F(Remarks, ShownReadOnlyUntilEsc) {
  DEE_SCR("PAYMENT ENTRY");
  keys("XYZ{Enter}{F2}{F12}{Esc}");
  DISP_REMARKS("CHEQUE NO 4711\r\nFOR RENT");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_GOLDEN("ui/golden/disp_remarks.txt", shots[0]);
}
