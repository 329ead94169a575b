// Key codes and the decoding of terminal input.
#include <gtest/gtest.h>

#include "console/key_decoder.h"
#include "console/keys.h"

using namespace bahi::console;

// The numbers follow no single rule: F1 is 28 while F2 to F10 count down from -1 to -9, and
// several Ctrl keys are plain control bytes. Each code is therefore pinned by its literal value,
// because comparing constants with each other would not notice a shift.
TEST(Keys, CodesAreTheStoredNumbers) {
  // These numbers are stored in keyboard macros; they must never move.
  EXPECT_EQ(K_ENTER, 13);
  EXPECT_EQ(K_ESC, 27);
  EXPECT_EQ(K_F1, 28);
  EXPECT_EQ(K_F2, -1);
  EXPECT_EQ(K_F10, -9);
  EXPECT_EQ(K_CTRL_PGUP, 31);
  EXPECT_EQ(K_CTRL_PGDN, 30);
  EXPECT_EQ(K_CTRL_HOME, 29);
  EXPECT_EQ(K_CTRL_END, 23);
  // Ctrl+W and Ctrl+End share the code 23, so no code that receives it can tell the two keys
  // apart.
  EXPECT_EQ(K_CTRL_W, 23);
  EXPECT_EQ(K_ALT_E, 274);
  EXPECT_EQ(K_ALT_F, 289);
  EXPECT_EQ(K_ALT_1, 376);
  EXPECT_EQ(K_ALT_2, 377);
  const char* row1 = "QWERTYUIOP";
  // Alt+letter codes follow the place of the key on the keyboard, not the alphabet. Q is 272, so
  // E, two keys along, is 274. The next rows start at 286 and 300, which leaves gaps between the
  // rows.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(altKey(row1[i]), 272 + i) << row1[i];
  const char* row2 = "ASDFGHJKL";
  for (int i = 0; i < 9; ++i) EXPECT_EQ(altKey(row2[i]), 286 + i) << row2[i];
  const char* row3 = "ZXCVBNM";
  for (int i = 0; i < 7; ++i) EXPECT_EQ(altKey(row3[i]), 300 + i) << row3[i];
  EXPECT_EQ(altKey('e'), K_ALT_E);
  // The loop starts at 2 because F1 alone breaks the pattern with its code 28. The three flags of
  // functionKey are Shift, Ctrl and Alt, giving blocks of ten from -10, -20 and -30: Ctrl+F10 is
  // -20 - 9 = -29 and Alt+F5 is -30 - 4 = -34.
  for (int n = 2; n <= 10; ++n) EXPECT_EQ(functionKey(n), -(n - 1));
  EXPECT_EQ(functionKey(1, true), -10);
  EXPECT_EQ(functionKey(10, false, true), -29);
  EXPECT_EQ(functionKey(5, false, false, true), -34);
}

TEST(Keys, NamesRoundTrip) {
  for (int key : {K_ENTER, K_ESC, K_F1, K_F2, K_F10, K_ALT_E, K_ALT_M, K_ALT_1, K_CTRL_PGDN, K_CTRL_PGUP, K_UP, K_DOWN,
                  K_SH_TAB, K_CTRL_F1, -24, -39, K_F12, static_cast<int>('a'), static_cast<int>('Z'), K_CTRL_Q, K_CTRL_Y}) {
    auto back = keyFromName(keyName(key));
    // The assertion has to stop the test here, since the next line dereferences the result.
    ASSERT_TRUE(back) << keyName(key);
    EXPECT_EQ(*back, key) << keyName(key);
  }
  EXPECT_EQ(keyName(K_ALT_E), "Alt+E");
  EXPECT_EQ(keyName(K_CTRL_PGDN), "Ctrl+PgDn");
  EXPECT_EQ(keyName(23), "Ctrl+End");  // Ctrl+W shares the code
  // Name lookup ignores case and takes aliases such as PageDown, though keyName gives a single
  // spelling for each code.
  EXPECT_EQ(*keyFromName("ctrl+w"), 23);
  EXPECT_EQ(*keyFromName("PageDown"), K_PGDN);
  EXPECT_FALSE(keyFromName("Hyper+X"));
}

TEST(KeyDecoder, TerminalSequences) {
  struct Case {
    const char* bytes;
    int key;
  };
  // Some literals are split, as in "\x1b" "e", because a hex escape swallows every hex digit after
  // it and "\x1be" would be one oversized character. "\x1bm" needs no split, as m is not a hex
  // digit. Shift on an arrow has no code of its own, so Shift+Up gives plain K_UP.
  const Case cases[] = {
      {"\x1b[A", K_UP}, {"\x1bOA", K_UP}, {"\x1b[B", K_DOWN}, {"\x1b[C", K_RIGHT}, {"\x1b[D", K_LEFT},
      {"\x1b[H", K_HOME}, {"\x1b[F", K_END}, {"\x1bOH", K_HOME}, {"\x1bOF", K_END}, {"\x1b[1~", K_HOME},
      {"\x1b[4~", K_END}, {"\x1b[7~", K_HOME}, {"\x1b[8~", K_END}, {"\x1b[2~", K_INS}, {"\x1b[3~", K_DEL},
      {"\x1b[5~", K_PGUP}, {"\x1b[6~", K_PGDN},
      // xterm modifiers: 5 = Ctrl, 3 = Alt, 2 = Shift
      {"\x1b[5;5~", K_CTRL_PGUP}, {"\x1b[6;5~", K_CTRL_PGDN}, {"\x1b[1;5H", K_CTRL_HOME}, {"\x1b[1;5F", K_CTRL_END},
      {"\x1b[1;5D", K_CTRL_LEFT}, {"\x1b[1;5C", K_CTRL_RIGHT}, {"\x1b[1;5A", K_CTRL_UP}, {"\x1b[1;5B", K_CTRL_DOWN},
      {"\x1b[1;3A", K_ALT_UP}, {"\x1b[1;2A", K_UP}, {"\x1b[3;5~", K_CTRL_DEL},
      // function keys in their several spellings
      {"\x1bOP", K_F1}, {"\x1bOQ", K_F2}, {"\x1bOR", K_F3}, {"\x1bOS", K_F4}, {"\x1b[11~", K_F1}, {"\x1b[12~", K_F2},
      {"\x1b[15~", K_F5}, {"\x1b[17~", K_F6}, {"\x1b[18~", K_F7}, {"\x1b[19~", K_F8}, {"\x1b[20~", K_F9},
      {"\x1b[21~", K_F10}, {"\x1b[23~", K_F11}, {"\x1b[24~", K_F12}, {"\x1b[[A", K_F1}, {"\x1b[[E", K_F5},
      {"\x1b[1;2P", -10}, {"\x1b[1;5Q", -21}, {"\x1b[15;5~", -24}, {"\x1b[21;3~", -39}, {"\x1b[21;2~", -19},
      {"\x1bO5P", -20},
      // Alt as an ESC prefix
      {"\x1b" "e", K_ALT_E}, {"\x1b" "E", K_ALT_E}, {"\x1b" "f", K_ALT_F}, {"\x1b" "1", K_ALT_1}, {"\x1b" "2", K_ALT_2},
      {"\x1bm", K_ALT_M}, {"\x1b\r", K_ALT_ENTER}, {"\x1b\x7f", K_ALT_BS},
      // single bytes
      {"\r", K_ENTER}, {"\n", K_CTRL_ENTER}, {"\x7f", K_BS}, {"\x08", K_BS}, {"\t", K_TAB}, {"\x1b[Z", K_SH_TAB},
      {"\x17", K_CTRL_W}, {"\x11", K_CTRL_Q}, {"\x19", K_CTRL_Y}, {"a", 'a'}, {" ", ' '},
      // UTF-8 characters become their code page 437 byte
      {"\xc3\xa9", 0x82}, {"\xe2\x88\x9a", 0xFB},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    d.feed(c.bytes);
    // A result of 0 means the bytes so far do not settle on a key. Passing true says that nothing
    // more will come, so the decoder must decide with what it has.
    int k = d.next(false);
    if (k == 0) k = d.next(true);
    EXPECT_EQ(k, c.key) << "bytes: " << ::testing::PrintToString(std::string(c.bytes));
    // The whole sequence must be used up by its one key; bytes left behind would come out later as
    // typed characters.
    EXPECT_FALSE(d.pending()) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, EscapeWaitsForTheRestOfASequence) {
  KeyDecoder d;
  d.feed("\x1b");
  EXPECT_EQ(d.next(false), 0);  // could be the start of a sequence
  EXPECT_EQ(d.next(true), K_ESC);
  d.feed("\x1b[6");
  // An unfinished sequence stays in the decoder between feeds, so a key split over two reads is
  // still recognised.
  EXPECT_EQ(d.next(false), 0);
  d.feed(";5~");
  EXPECT_EQ(d.next(false), K_CTRL_PGDN);
  // Several keys in one read come out one by one.
  d.feed("ab\x1b[A\x1bOQ\r");
  for (int expect : {static_cast<int>('a'), static_cast<int>('b'), K_UP, K_F2, K_ENTER}) EXPECT_EQ(d.next(false), expect);
  EXPECT_EQ(d.next(false), 0);
  // Unknown sequences and characters code page 437 lacks are swallowed, never typed.
  d.feed("\x1b[?1;2cx\xe2\x82\xacy");
  EXPECT_EQ(d.next(false), 'x');
  EXPECT_EQ(d.next(false), 'y');
  // Two escapes: the first is Esc on its own.
  d.feed("\x1b\x1b[A");
  // No flush is needed here, unlike for the single escape above: the second escape already settles
  // what the first one was.
  EXPECT_EQ(d.next(false), K_ESC);
  EXPECT_EQ(d.next(false), K_UP);
}

TEST(KeyDecoder, AnyBytesDecodeWithoutGettingStuck) {
  // Whatever arrives (line noise, cut sequences), decoding ends and leaves nothing behind after a
  // flush.
  uint32_t seed = 12345;
  // A generator with a fixed seed makes each run produce the same inputs, so a failure can be
  // repeated. The arithmetic is unsigned, where wrapping round is well defined.
  auto rnd = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  // Three bytes in four on average are drawn from this list, so that many inputs look like real
  // sequences cut short or run together. The index stops at sizeof pieces - 1 to leave out the
  // terminating zero.
  const char pieces[] = "\x1b[O;0123456789~ABCDHFPQRSZ\r\n\x7f\xc3\xa9\xe2\x94";
  for (int round = 0; round < 2000; ++round) {
    KeyDecoder d;
    std::string bytes;
    int n = 1 + rnd() % 12;
    for (int i = 0; i < n; ++i)
      bytes += (rnd() % 4 == 0) ? static_cast<char>(rnd() % 256) : pieces[rnd() % (sizeof pieces - 1)];
    d.feed(bytes);
    int guard = 0;
    // Both loops share one guard. An input has at most 12 bytes, so a decoder that stops consuming
    // runs into the limits and fails the check below instead of hanging the test.
    while (d.next(false) != 0 && ++guard < 100) {
    }
    while (d.pending() && ++guard < 200) d.next(true);
    EXPECT_FALSE(d.pending()) << ::testing::PrintToString(bytes);
  }
}
