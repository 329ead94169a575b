// Entry forms: editing keys, pictures while editing, when/valid, how a read ends, list boxes and
// check boxes, hot keys inside a field, custom readers; golden screens of a whole form.
#include <gtest/gtest.h>

#include "console/get.h"
#include "fixture.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::console;
using bahi::console::testing::TestConsole;

namespace {

Decimal D(const char* s) { return *Decimal::parse(s); }

// Reads one field of `initial` with `picture` through `keys`; returns the variable afterwards.
template <class T>
T readOne(T initial, const char* picture, const char* keys, int* lastKey = nullptr) {
  TestConsole t(keys);
  T var = initial;
  GetList form(t.con);
  form.get(5, 10, var, picture);
  READMODAL(form);
  if (lastKey) *lastKey = t.con.LASTKEY();
  EXPECT_EQ(t.mem->pendingItems(), 0u) << "keys left over: " << keys;
  return var;
}

}  // namespace

TEST(GetEditing, TextKeys) {
  struct Case {
    const char* keys;
    const char* expected;
  };
  const Case cases[] = {
      {"{Enter}", "abcdef    "},
      {"Z{Enter}", "Zbcdef    "},                  // overwrite
      {"{End}xy{Enter}", "abcdefxy  "},             // End goes past the last character
      {"{Right}{Right}{Backspace}{Enter}", "acdef     "},
      {"{Home}{Del}{Enter}", "bcdef     "},
      {"{Right}{Right}{Ctrl+Y}{Enter}", "ab        "},  // clear to the end
      {"ZZ{Ctrl+U}{Enter}", "abcdef    "},          // undo the field
      {"{Left}{Right}{Right}{Left}q{Enter}", "aqcdef    "},
      {"0123456789", "0123456789"},                 // filling the last position leaves the field
      {"{Ins}Z{Ins}{Enter}", "Zabcdef   "},         // insert, then back to overwrite
      {"zzz{Esc}", "abcdef    "},                   // Esc does not assign
  };
  for (const auto& c : cases) EXPECT_EQ(readOne(std::string("abcdef    "), "", c.keys), c.expected) << c.keys;
  // "@!" and "!" upper-case; "9" takes digits only; "@S" edits a window over a longer value.
  EXPECT_EQ(readOne(std::string("     "), "@!", "ab1c{Enter}"), "AB1C ");
  EXPECT_EQ(readOne(std::string("   "), "!!!", "x1y"), "X1Y");
  EXPECT_EQ(readOne(std::string("     "), "99999", "1a2{Enter}"), "12   ");
  EXPECT_EQ(readOne(std::string(40, ' '), "@!S10", "abcdefghijklmn{Enter}"), "ABCDEFGHIJKLMN" + std::string(26, ' '));
  EXPECT_EQ(readOne(std::string("      "), "@R 999-999", "123456"), "123456");
}

TEST(GetEditing, NumbersDatesAndLogicals) {
  struct Case {
    const char* keys;
    const char* expected;
  };
  const Case cases[] = {
      {"{Enter}", "1234.5"},  // untouched: not assigned
      {"5{Enter}", "5.00"},  // the first digit clears the field
      {"12.5{Enter}", "12.50"},
      {"-7{Enter}", "-7.00"},
      {"{Right}{Right}{Right}{Right}{Right}{Right}9{Enter}", "1239.50"},  // typing inside does not clear
      {"{Ctrl+Y}{Enter}", "0.00"},
      {"1234567.89", "1234567.89"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readOne(D("1234.5"), "@Z 99,99,999.99", c.keys).toString(), c.expected) << c.keys;
  EXPECT_EQ(readOne(int64_t{0}, "99999", "42{Enter}"), 42);
  EXPECT_EQ(readOne(D("0"), "9999999.999", "3.25{Enter}").toString(), "3.250");

  Date d = *Date::fromYmd(2007, 3, 31);
  EXPECT_EQ(readOne(d, "", "01042006"), *Date::fromYmd(2006, 4, 1));
  EXPECT_EQ(readOne(d, "", "{Ctrl+Y}{Enter}"), Date());
  // An impossible date keeps the field until it is corrected; "Invalid Date" says why (Enter
  // closes the message).
  EXPECT_EQ(readOne(d, "", "31022007{Enter}{Home}28{Enter}"), *Date::fromYmd(2007, 2, 28));

  EXPECT_EQ(readOne(true, "Y", "n"), false);
  EXPECT_EQ(readOne(false, "", "t"), true);
  EXPECT_EQ(readOne(false, "Y", "x{Enter}"), false);  // other letters are refused
}

TEST(ReadModal, HowAReadMovesAndEnds) {
  struct Case {
    const char* keys;
    const char* a;
    const char* b;
    const char* c;
    int lastKey;
  };
  const Case cases[] = {
      {"1{Enter}2{Enter}3{Enter}", "1  ", "2  ", "3  ", K_ENTER},
      {"1{Down}2{Down}3{Down}{Down}{Enter}", "1  ", "2  ", "3  ", K_ENTER},  // Down on the last stays
      {"{Up}{Up}1{PgDn}", "1  ", "b  ", "c  ", K_PGDN},                     // Up on the first stays
      {"1{Enter}2{Ctrl+W}", "1  ", "2  ", "c  ", K_CTRL_W},
      {"1{Enter}2{Esc}", "1  ", "b  ", "c  ", K_ESC},  // Esc keeps what was assigned before
      {"1{Enter}{Up}x{Enter}{Enter}{Enter}", "x  ", "b  ", "c  ", K_ENTER},
      {"{Enter}{Enter}z{Ctrl+Home}y{PgUp}", "y  ", "b  ", "z  ", K_PGUP},
      {"{Tab}{Tab}q{Shift+Tab}r{Enter}{Enter}", "a  ", "r  ", "q  ", K_ENTER},
      {"xyz{Esc}", "xyz", "b  ", "c  ", K_ESC},  // a full field moves on by itself
  };
  for (const auto& c : cases) {
    TestConsole t(c.keys);
    std::string a = "a  ", b = "b  ", cc = "c  ";
    GetList form(t.con);
    form.get(1, 1, a);
    form.get(2, 1, b);
    form.get(3, 1, cc);
    READMODAL(form);
    EXPECT_EQ(a, c.a) << c.keys;
    EXPECT_EQ(b, c.b) << c.keys;
    EXPECT_EQ(cc, c.c) << c.keys;
    EXPECT_EQ(t.con.LASTKEY(), c.lastKey) << c.keys;
    EXPECT_EQ(t.mem->pendingItems(), 0u) << c.keys;
  }
}

TEST(ReadModal, WhenSkipsAndValidHolds) {
  // Enter on the empty code is refused; "5" is accepted and normalised; the middle field is
  // skipped both ways; "x" in the last field is refused until it is changed; PgDn checks again.
  TestConsole t("{Enter}5{Enter}x{Up}{Home}y{Up}{PgDn}");
  std::string code = "   ", skipped = "sss", last = "   ";
  int codeValidRuns = 0, whenRuns = 0;
  GetList form(t.con);
  form.get(1, 1, code).valid([&](Get& g) {
    ++codeValidRuns;
    std::string v = g.editText();  // valid sees the value as assigned
    if (v.empty()) return false;
    code = std::string(3 - v.size(), ' ') + v;
    return true;
  });
  form.get(2, 1, skipped).when([&](Get&) {
    ++whenRuns;
    return false;
  });
  form.get(3, 1, last).valid([&](Get&) { return last[0] != 'x'; });
  READMODAL(form);
  EXPECT_EQ(code, "  5");
  EXPECT_EQ(skipped, "sss");
  EXPECT_EQ(last, "y  ");
  EXPECT_EQ(whenRuns, 2);
  EXPECT_EQ(codeValidRuns, 3);
  EXPECT_EQ(t.con.LASTKEY(), K_PGDN);
  EXPECT_EQ(t.mem->pendingItems(), 0u);
}

TEST(ReadModal, AllFieldsSkippedEndsAtOnce) {
  TestConsole t;
  std::string a = "a", b = "b";
  GetList form(t.con);
  form.get(1, 1, a).when([](Get&) { return false; });
  form.get(2, 1, b).when([](Get&) { return false; });
  EXPECT_FALSE(READMODAL(form));  // no key is read: the empty script would throw otherwise
}

TEST(ReadModal, HotKeyFillsTheActiveField) {
  // As a pick list does: F1 puts a value into the field being edited and moves the form on.
  TestConsole t("{F1}n{Enter}");
  std::string code = "     ", name = "    ";
  t.con.SETKEY(K_F1, [&] {
    Get* g = t.con.activeGet();
    ASSERT_NE(g, nullptr);
    g->varPut(Value(std::string("   12")));
    g->updateBuffer();
    g->setExitState(GetExit::Enter);
  });
  GetList form(t.con);
  form.get(1, 1, code, "99999");
  form.get(2, 1, name, "@!");
  EXPECT_TRUE(READMODAL(form));
  EXPECT_EQ(code, "   12");
  EXPECT_EQ(name, "N   ");
  EXPECT_EQ(t.con.activeGet(), nullptr);
}

TEST(ReadModal, CustomReaderFromTheBuildingBlocks) {
  // A date reader where "+" and "-" move the date by a day, and an empty code field left with
  // Enter pushes F1 and stays (what the application's own readers do).
  TestConsole t("++-{Enter}{Enter}{Esc}");
  Date when = *Date::fromYmd(2007, 3, 30);
  std::string code = "   ";
  int f1 = 0;
  t.con.SETKEY(K_F1, [&] { ++f1; });
  GetList form(t.con);
  form.get(1, 1, when).reader([](Get& g) {
    if (!GETPREVALIDATE(g)) return;
    g.setFocus();
    while (g.exitState() == GetExit::None) {
      int k = GETNEXTKEY(g);
      if (k == '+' || k == '-') {
        Date d = g.varGet().date();
        g.varPut(Value(d + (k == '+' ? 1 : -1)));
        g.updateBuffer();
      } else if (k != 0) {
        GETAPPLYKEY(g, k);
      }
      if (g.exitState() != GetExit::None && !GETPOSTVALIDATE(g)) g.setExitState(GetExit::None);
    }
    g.killFocus();
  });
  form.get(2, 1, code).reader([&](Get& g) {
    if (!GETPREVALIDATE(g)) return;
    g.setFocus();
    while (g.exitState() == GetExit::None) {
      GETREADKEYS(g);
      if (g.exitState() != GetExit::Escape && g.editText().empty()) {
        t.con.KEYBOARD({K_F1});
        g.setExitState(GetExit::None);
        continue;
      }
      if (!GETPOSTVALIDATE(g)) g.setExitState(GetExit::None);
    }
    g.killFocus();
  });
  READMODAL(form);
  EXPECT_EQ(when, *Date::fromYmd(2007, 3, 31));
  EXPECT_EQ(f1, 1);
  EXPECT_EQ(t.con.LASTKEY(), K_ESC);
}

TEST(Controls, ListBoxAndCheckBox) {
  // Closed list box: a letter picks the next item starting with it; Space opens the drop area,
  // where Down and Enter choose; Esc there closes it without a change.
  TestConsole t("c {Down}{Enter}{Up} {Down}{Esc}{Down} n{PgDn}");
  std::string type = "Debit";
  bool print = false;
  GetList form(t.con);
  form.listBox(5, 20, type, {"Debit", "Credit", "Contra"}, "Type :", 9, 30);
  form.checkBox(7, 20, print, "Print");
  READMODAL(form);
  // "c" -> Credit, Space+Down+Enter -> Contra; back with Up, Space/Down/Esc changes nothing; in
  // the check box Space ticks, "n" unticks.
  EXPECT_EQ(type, "Contra");
  EXPECT_FALSE(print);
  EXPECT_EQ(t.con.LASTKEY(), K_PGDN);

  TestConsole u("{Enter} {Enter}");
  std::string kind = "Nothing";
  bool tick = false;
  GetList f2(u.con);
  f2.listBox(5, 20, kind, {"One", "Two"}, "", 8, 30);
  f2.checkBox(7, 20, tick, "Tick");
  READMODAL(f2);
  EXPECT_EQ(kind, "Nothing");  // never chosen: the variable keeps its value
  EXPECT_TRUE(tick);
}

TEST(FormGolden, PicturesValidWhenAndListBox) {
  TestConsole t;
  Console& con = t.con;
  std::vector<std::string> shots;
  con.SETKEY(K_F9, [&] { shots.push_back(bahi::console::testing::fullSnapshot(con)); });
  con.SETCOLOR("N/W, +W/B");
  con.CLS();
  con.DISPBOX(4, 10, 18, 68, cp437::B_SINGLE_FILL);
  con.SAY(5, 12, "Account Code :");
  con.SAY(6, 20, "Name :");
  con.SAY(8, 19, "Group :     -");
  con.SAY(10, 12, "Opening Bal. :");
  con.SAY(11, 12, "Opened on    :");
  con.SAY(16, 12, "Print        :");
  std::string code = "     ", name(30, ' '), group = "   ";
  Decimal opening;
  Date opened;
  std::string drcr = "Debit";
  bool print = true;
  GetList form(con);
  form.get(5, 27, code, "99999").valid([&](Get& g) {
    std::string v = g.editText();
    if (v.empty()) return false;
    code = std::string(5 - v.size(), ' ') + v;  // numbers are kept right-aligned
    return true;
  });
  form.get(6, 27, name, "@!");
  form.get(8, 27, group, "!!!").when([](Get&) { return false; });
  form.get(10, 27, opening, "@Z 99,99,99,999.99");
  form.get(11, 27, opened);
  form.listBox(12, 27, drcr, {"Debit", "Credit"}, "Dr/Cr :", 16, 36, "+W/B, N/W, N/W, +W/G, N/W, N/W, +R/W, N/W");
  form.checkBox(16, 27, print, "Print now");
  t.keys("{F9}{Enter}12{F9}{Enter}ashok traders{Enter}1234567.5{F9}{Enter}01042006 {F9}{Down}{Enter}{Down}{F9} {PgDn}");
  READMODAL(form);
  shots.push_back(bahi::console::testing::fullSnapshot(con));
  ASSERT_EQ(shots.size(), 6u);
  EXPECT_EQ(code, "   12");
  EXPECT_EQ(name, "ASHOK TRADERS" + std::string(17, ' '));
  EXPECT_EQ(group, "   ");
  EXPECT_EQ(opening.toString(), "1234567.50");
  EXPECT_EQ(opened, *Date::fromYmd(2006, 4, 1));
  EXPECT_EQ(drcr, "Credit");
  EXPECT_FALSE(print);
  const char* names[] = {"form_start", "form_code_typed", "form_amount_typed", "form_dropdown_open", "form_checkbox", "form_done"};
  for (size_t i = 0; i < shots.size(); ++i) EXPECT_GOLDEN(std::string("console/golden/") + names[i] + ".txt", shots[i]);
}
