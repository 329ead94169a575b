// The key wait: time-outs on a fake clock, the key queue, hot keys, idle hooks; tone, clipboard,
// and the save-and-restore guard.
#include <gtest/gtest.h>

#include "fixture.h"

using namespace bahi::console;
using bahi::console::testing::TestConsole;


TEST(KeyWait, TimeOutsRunOnTheFakeClock) {
  TestConsole t;
  EXPECT_EQ(t.con.INKEY(), 0);  // only looks
  EXPECT_EQ(t.mem->nowMs(), 0);
  EXPECT_EQ(t.con.INKEY(0.5), 0);
  EXPECT_EQ(t.mem->nowMs(), 500);

  t.keys("{wait 1500}x");
  EXPECT_EQ(t.con.INKEY(2), 'x');
  EXPECT_EQ(t.mem->nowMs(), 2000);

  t.keys("{wait 1500}y");
  EXPECT_EQ(t.con.INKEY(1), 0);  // the key comes too late
  EXPECT_EQ(t.mem->nowMs(), 3000);
  EXPECT_EQ(t.con.INKEY(0), 'y');
  EXPECT_EQ(t.mem->nowMs(), 3500);
  EXPECT_EQ(t.con.LASTKEY(), 'y');

  // A wait without limit on an empty script stops the test instead of hanging it.
  EXPECT_THROW(t.con.INKEY(0), ScriptExhausted);
}

TEST(KeyWait, QueueLastKeyAndKeyboard) {
  TestConsole t("ab");
  t.con.KEYBOARD("xy");  // queued keys come before the terminal's
  t.con.pushKeys(std::vector<int>{K_F2});
  EXPECT_EQ(t.con.NEXTKEY(), 'x');
  EXPECT_EQ(t.con.INKEY(0), 'x');
  EXPECT_EQ(t.con.INKEY(0), 'y');
  EXPECT_EQ(t.con.INKEY(0), K_F2);
  EXPECT_EQ(t.con.LASTKEY(), K_F2);
  t.con.SETLASTKEY(K_ESC);
  EXPECT_EQ(t.con.LASTKEY(), K_ESC);
  t.con.KEYBOARD({K_ENTER, K_F1});
  t.con.KEYBOARD("z");  // replaces what was queued
  EXPECT_EQ(t.con.INKEY(0), 'z');
  EXPECT_EQ(t.con.INKEY(0), 'a');
  t.con.KEYBOARD("q");
  t.con.KEYBOARD();  // clears
  EXPECT_EQ(t.con.INKEY(0), 'b');
}

TEST(HotKeys, RunInsideTheWaitAndCanBeRemoved) {
  TestConsole t("{F10}a{F10}{F10}b");
  int runs = 0, lastKeyInside = 0;
  auto previous = t.con.SETKEY(K_F10, [&] {
    ++runs;
    lastKeyInside = t.con.LASTKEY();
  });
  EXPECT_FALSE(previous);
  EXPECT_EQ(t.con.INKEY(0), 'a');
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(lastKeyInside, K_F10);
  EXPECT_EQ(t.con.LASTKEY(), 'a');
  EXPECT_TRUE(t.con.SETKEY(K_F10));
  EXPECT_EQ(t.con.INKEY(0), 'b');  // two more runs, never returned
  EXPECT_EQ(runs, 3);

  // Binding nothing removes the hot key: the key comes through again.
  t.con.SETKEY(K_F10, {});
  t.keys("{F10}");
  EXPECT_EQ(t.con.INKEY(0), K_F10);
  EXPECT_EQ(runs, 3);
}

TEST(HotKeys, AreNotReenteredAndSeeQueuedKeys) {
  TestConsole t;
  std::vector<int> inner;
  t.con.SETKEY(K_F1, [&] {
    // A pick list opened by F1 reads keys itself; F1 pressed there is an ordinary key.
    inner.push_back(t.con.INKEY(0));
    inner.push_back(t.con.INKEY(0));
  });
  t.con.KEYBOARD({K_F1});  // as an entry field pushes F1 to open its pick list
  t.keys("{F1}xz");
  EXPECT_EQ(t.con.INKEY(0), 'z');
  EXPECT_EQ(inner, (std::vector<int>{K_F1, 'x'}));

  // Scoped binding puts the previous one back.
  int outerRuns = 0;
  t.con.SETKEY(K_F5, [&] { ++outerRuns; });
  {
    HotKeyScope scope(t.con, K_F5, {});
    t.keys("{F5}");
    EXPECT_EQ(t.con.INKEY(0), K_F5);
  }
  t.keys("{F5}q");
  EXPECT_EQ(t.con.INKEY(0), 'q');
  EXPECT_EQ(outerRuns, 1);
}

TEST(IdleHooks, DrawWhileWaitingWithoutTouchingCursorOrColour) {
  TestConsole t("{wait 2500}k");
  Console& con = t.con;
  con.SETCOLOR("N/W, +W/B");
  con.SETPOS(10, 20);
  con.SETCURSOR(SC_NORMAL);
  int runs = 0;
  const Attr clockAttr = makeAttr(15, 1);
  int id = con.addIdleHook([&] {
    ++runs;
    con.screen().put(0, 71, "10:15:3" + std::to_string(runs % 10) + "p", clockAttr);
  });
  EXPECT_EQ(con.INKEY(0), 'k');
  EXPECT_GE(runs, 20);  // about every 100 ms of the 2.5 s
  EXPECT_EQ(con.ROW(), 10);
  EXPECT_EQ(con.COL(), 20);
  EXPECT_EQ(con.SETCOLOR(), "N/W, +W/B");
  // What the hook drew was shown while the program waited.
  EXPECT_EQ(t.mem->presented().rowText(0).substr(71, 6), "10:15:");
  EXPECT_EQ(t.mem->presentedCursor(), (CursorState{10, 20, SC_NORMAL}));

  // No idle time when a key is already there; none after the hook is removed.
  int before = runs;
  t.keys("m");
  EXPECT_EQ(con.INKEY(0), 'm');
  EXPECT_EQ(runs, before);
  con.removeIdleHook(id);
  EXPECT_EQ(con.INKEY(1), 0);
  EXPECT_EQ(runs, before);
}

TEST(Console, ToneClipboardAndStateGuard) {
  TestConsole t;
  Console& con = t.con;
  con.TONE(2750, 3);
  EXPECT_EQ(t.mem->beeps(), 1);
  con.setToneMode(ToneMode::Silent);
  con.TONE(2950, 3);
  EXPECT_EQ(t.mem->beeps(), 1);

  con.GTSETCLIPBOARD("Cheque \xFB");
  EXPECT_EQ(con.GTGETCLIPBOARD(), "Cheque \xFB");
  ASSERT_EQ(t.mem->clipboardWrites().size(), 1u);
  EXPECT_EQ(t.mem->clipboardWrites()[0], "Cheque √");

  con.SETCOLOR("+W/B, N/W");
  con.SAY(5, 5, "keep");
  con.SETPOS(3, 4);
  Screen before = con.screen();
  {
    ScreenState guard(con, 4, 4, 8, 30);
    con.SETCOLOR("N/W");
    con.SETCURSOR(SC_INSERT);
    con.DISPBOX(4, 4, 8, 30, cp437::B_DOUBLE_FILL);
  }
  EXPECT_TRUE(con.screen() == before);
  EXPECT_EQ(con.SETCOLOR(), "+W/B, N/W");
  EXPECT_EQ(con.cursor(), (CursorState{3, 4, SC_NONE}));
}

TEST(Console, DrawingOperationsUseTheCurrentColour) {
  TestConsole t;
  Console& con = t.con;
  EXPECT_EQ(con.SETCOLOR("+W/B, N/W"), "");
  con.CLS();
  EXPECT_EQ(con.screen().at(12, 40).attr, makeAttr(15, 1));
  con.DEVPOS(2, 3);
  con.DEVOUT("abc");
  con.DEVOUT(Value(int64_t{7}), "GR+/R");
  EXPECT_EQ(con.COL(), 16);
  EXPECT_EQ(con.screen().rowText(2).substr(3, 13), "abc         7");
  EXPECT_EQ(con.screen().at(2, 15).attr, makeAttr(14, 4));
  con.SAY(3, 0, Value(*bahi::Decimal::parse("-1234.5")), "99,99,99,999.99");
  EXPECT_EQ(con.screen().rowText(3).substr(0, 15), "      -1,234.50");
  con.DISPBOX(5, 5, 7, 9, 2);
  EXPECT_EQ(con.screen().rowText(5).substr(5, 5), "\xC9\xCD\xCD\xCD\xBB");
  EXPECT_EQ(std::string(con.SETCOLOR("N/W")), "+W/B, N/W");
}
