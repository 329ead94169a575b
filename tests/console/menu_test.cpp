// Light-bar menus, the alert dialog and the memo editor.
#include <gtest/gtest.h>

#include "console/memoedit.h"
#include "console/menu.h"
#include "console/picture.h"
#include "fixture.h"
#include "support/test_support.h"

using namespace bahi::console;
using bahi::console::testing::TestConsole;

namespace {

// The prompts are collected on the console first and MENUTO then runs the menu over them,
// returning the 1-based number of the chosen prompt. The list is empty again afterwards, so the
// prompts must be declared anew before each MENUTO.
int runMenu(TestConsole& t, int initial = 1) {
  ATPROMPT(t.con, 8, 33, "1. Account   ", "Accounts of a company");
  ATPROMPT(t.con, 10, 33, "2. Utility   ", "Backup, restore and checks");
  ATPROMPT(t.con, 12, 33, "X. Exit      ", "Leave the program");
  return MENUTO(t.con, initial);
}

}  // namespace

TEST(Menu, ChoosesByKeys) {
  struct Case {
    const char* keys;
    bool wrap;
    int initial;
    int expected;
  };
  // Starting from 2, Right, Left, Left passes through 3, 2 and 1. Three Downs from 1 go 2, 3, 1
  // with wrapping, and 2, 3, 3 without it.
  const Case cases[] = {
      {"{Enter}", true, 1, 1},
      {"{Down}{Enter}", true, 1, 2},
      {"{Up}{Enter}", true, 1, 3},          // wraps from the first to the last
      {"{Up}{Enter}", false, 1, 1},         // without wrapping it stays
      {"{Down}{Down}{Down}{Enter}", true, 1, 1},
      {"{Down}{Down}{Down}{Enter}", false, 1, 3},
      {"{Right}{Left}{Left}{Enter}", true, 2, 1},
      {"{End}{Enter}", true, 1, 3},
      {"{Home}{Enter}", true, 3, 1},
      {"x", true, 1, 3},                    // the first character chooses at once
      {"2", true, 1, 2},
      {"q{Down}{Esc}", true, 1, 0},         // other keys do nothing; Esc gives 0
  };
  for (const auto& c : cases) {
    // The keys are queued before the menu starts, since MENUTO does not return until a key ends
    // it. A fresh console for each case keeps leftover keys and prompts out of the next one.
    TestConsole t(c.keys);
    t.con.setMenuWrap(c.wrap);
    EXPECT_EQ(runMenu(t, c.initial), c.expected) << c.keys;
    // An empty queue shows that the menu ended on exactly the last key. For "x" and "2" this
    // proves that no Enter is needed.
    EXPECT_EQ(t.mem->pendingItems(), 0u) << c.keys;
    EXPECT_TRUE(t.con.pendingPrompts().empty());
  }
}

TEST(Menu, GoldenWithMessageLine) {
  TestConsole t("{Down}{F9}{Enter}");
  Console& con = t.con;
  std::string shot;
  // The picture has to be taken while the menu is still waiting, so a hot key takes it from inside
  // MENUTO. Down has moved the bar to item 2 by then, and the result of 2 shows that F9 did not
  // disturb the choice.
  con.SETKEY(K_F9, [&] { shot = con.snapshot(true); });
  con.setMessageLine({24, 5, 70, true, "N/W"});
  con.SETCOLOR("+W/B");
  con.CLS();
  con.DISPBOX(7, 31, 13, 47, cp437::B_DOUBLE_FILL);
  con.SETCOLOR("+W/BG, N/W");
  EXPECT_EQ(runMenu(t), 2);
  EXPECT_GOLDEN("console/golden/menu.txt", shot);
}

TEST(Alert, CentredBoxButtonsAndResult) {
  struct Case {
    const char* keys;
    int expected;
  };
  // Left from the first button wraps to the second. The letter n finds " No " in spite of its
  // leading blank. Two Tabs go round both buttons back to the first, where the space bar accepts
  // it.
  const Case cases[] = {
      {"{Enter}", 1}, {"{Right}{Enter}", 2}, {"{Left}{Enter}", 2}, {"{Esc}", 0}, {"n", 2}, {"{Tab}{Tab} ", 1},
  };
  for (const auto& c : cases) {
    TestConsole t(c.keys);
    t.con.SAY(12, 30, "underneath");
    // This is a copy of the whole screen. The text written just before it gives the dialog
    // something to put back, so a dialog that merely blanked its area could be noticed.
    Screen before = t.con.screen();
    EXPECT_EQ(ALERT(t.con, "Entered Description Already Exist In Master", {" Yes ", " No "}, "N/W,W/N"), c.expected)
        << c.keys;
    EXPECT_TRUE(t.con.screen() == before) << c.keys;  // the screen comes back
  }
  TestConsole t("{F9}{Enter}");
  std::string shot;
  t.con.SETKEY(K_F9, [&] { shot = t.con.snapshot(true); });
  t.con.SETCOLOR("+W/B, N/W");
  t.con.CLS();
  EXPECT_EQ(ALERT(t.con, "Failed To Obtain Record Lock;Another User is Working on this Voicher", {" Retry ", " Quit "}),
            1);
  EXPECT_GOLDEN("console/golden/alert.txt", shot);
  // No colour is passed in this call, and the caller's colour string must still come back letter
  // for letter.
  EXPECT_EQ(t.con.SETCOLOR(), "+W/B, N/W");
}

TEST(MemoEdit, TypingWrapsAndSaveReturnsTheText) {
  TestConsole t;
  Console& con = t.con;
  std::string shot;
  con.SETKEY(K_F9, [&] { shot = con.snapshot(true); });
  // Insert mode is set explicitly because the results depend on it: with it off, a typed character
  // replaces the one under the cursor.
  con.setReadInsert(true);
  con.SETCOLOR("+W/BG, N/W");
  con.CLS();
  con.DISPBOX(15, 13, 24, 50, cp437::B_SINGLE_FILL);
  con.SAY(15, 26, "* REMARKS *");
  // Ctrl+PgDn goes to the end of the text, so the typing continues after "and". At the end the
  // cursor is on the fourth line; Up and Home bring it to the start of the third, where X goes in.
  t.keys("{Ctrl+PgDn} paid by cheque no. 123456 drawn on the State Bank.{Enter}Second line{Up}{Home}X{F9}{Ctrl+W}");
  std::string out = MEMOEDIT(con, "Goods received in good condition and", 16, 14, 23, 49, true, {}, 35);
  EXPECT_GOLDEN("console/golden/memoedit.txt", shot);
  EXPECT_EQ(MLCOUNT(out, 35), 4);
  EXPECT_EQ(MEMOLINE(out, 35, 1), "Goods received in good condition   ");
  EXPECT_EQ(MEMOLINE(out, 35, 2), "and paid by cheque no. 123456 drawn");
  EXPECT_EQ(MEMOLINE(out, 35, 3), "Xon the State Bank.                ");  // Up, Home
  EXPECT_EQ(MEMOLINE(out, 35, 4), "Second line                        ");
  // Wrapped lines carry soft breaks; the typed line end is a hard one.
  EXPECT_NE(out.find(memo::kSoftBreak), std::string::npos);
  EXPECT_NE(out.find("Bank.\r\nSecond"), std::string::npos);
}

TEST(MemoEdit, EditingKeys) {
  struct Case {
    const char* text;
    const char* keys;
    const char* expected;
  };
  // In the case with two Ins keys, insert mode starts on, the first Ins turns it off so that X
  // replaces a, and the second turns it back on. Ctrl+T removes the word together with the blank
  // after it, and Tab puts in four blanks.
  const Case cases[] = {
      {"abc", "{End}d{Ctrl+W}", "abcd"},
      {"abc", "{Del}{Ctrl+W}", "bc"},
      {"abc\r\ndef", "{End}{Del}{Ctrl+W}", "abcdef"},              // Del at a line end joins
      {"abc\r\ndef", "{Down}{Backspace}{Ctrl+W}", "abcdef"},       // so does Backspace at a start
      {"abc\r\ndef\r\nghi", "{Down}{Ctrl+Y}{Ctrl+W}", "abc\r\nghi"},
      {"abc", "{Right}{Enter}{Ctrl+W}", "a\r\nbc"},
      {"one two three", "{Ctrl+T}{Ctrl+W}", "two three"},
      {"abc", "xyz{Esc}", "abc"},                                 // Esc gives back the original
      {"abc", "{Ins}X{Ins}{Ctrl+W}", "Xbc"},
      {"abc", "{Tab}{Ctrl+W}", "    abc"},
  };
  for (const auto& c : cases) {
    TestConsole t(c.keys);
    t.con.setReadInsert(true);
    EXPECT_EQ(MEMOEDIT(t.con, c.text, 5, 5, 10, 40), c.expected) << c.keys;
    EXPECT_EQ(t.mem->pendingItems(), 0u) << c.keys;
  }
  // Viewing: typing changes nothing, Esc and Ctrl+W leave.
  TestConsole v("abc{Enter}{Down}{Ctrl+W}");
  // The false argument turns editing off. Enter is among the keys because it would otherwise split
  // a line.
  EXPECT_EQ(MEMOEDIT(v.con, "line 1\r\nline 2", 5, 5, 10, 40, false), "line 1\r\nline 2");
}

TEST(MemoEdit, KeyCallback) {
  // As the remarks editor's handler does: Esc and Ctrl+T ignored, F2 saves, F3 deletes the line,
  // F4 types text through the keyboard queue.
  TestConsole t("{Esc}{Ctrl+T}{F3}{wait 300}{F4}{F2}");
  t.con.setReadInsert(true);
  int inits = 0, idles = 0;
  std::vector<int> modes;
  // The editor calls the handler once at the start, again while it waits without input, and for
  // keys it leaves to the handler. The return value decides what happens next: the default action,
  // nothing, or the action of another key whose code is returned.
  MemoKeyHandler handler = [&](MemoEditor& ed, int mode, int, int) {
    if (mode == ME_INIT) {
      ++inits;
      return ME_DEFAULT;
    }
    if (mode == ME_IDLE) {
      ++idles;
      return ME_DEFAULT;
    }
    // Only key calls reach this line, so the list is a record of the keys in order. The characters
    // of "Rs. " leave no entry, which shows that ordinary typing does not pass through the
    // handler.
    modes.push_back(mode);
    // The mode says only whether the text has changed; the key itself has to be read from the
    // console.
    switch (ed.console().LASTKEY()) {
      case K_ESC:
      case K_CTRL_T: return ME_IGNORE;
      case K_F2: return K_CTRL_W;
      case K_F3: return K_CTRL_Y;
      case K_F4:
        // The queued text is read before the {F2} still waiting in the script. If it went behind,
        // the memo would be saved without it and the result would be just "second".
        ed.console().KEYBOARD("Rs. ");
        return ME_IGNORE;
      default: return ME_DEFAULT;
    }
  };
  std::string out = MEMOEDIT(t.con, "first line\r\nsecond", 5, 5, 10, 40, true, handler, 30);
  EXPECT_EQ(out, "Rs. second");
  EXPECT_EQ(inits, 1);
  // The number of idle calls depends on timing during the 300 wait, so only a lower bound can be
  // checked.
  EXPECT_GE(idles, 1);
  // Unchanged text until F3 deleted the line, changed afterwards.
  EXPECT_EQ(modes, (std::vector<int>{ME_UNKEY, ME_UNKEY, ME_UNKEY, ME_UNKEYX, ME_UNKEYX}));
}
