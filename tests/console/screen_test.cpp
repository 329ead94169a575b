// Cells, colour strings, boxes, save and restore, scrolling, and the code page 437 table.
#include <gtest/gtest.h>

#include <set>

#include "console/colour.h"
#include "console/cp437.h"
#include "console/screen.h"
#include "fixture.h"

using namespace bahi::console;

TEST(ColourSpec, ParsesAndPrintsBackUnchanged) {
  struct Case {
    const char* text;
    int pair;
    Attr attr;
  };
  const Case cases[] = {
      {"+W/B, N/W", 1, makeAttr(15, 1)},
      {"+W/B, N/W", 2, makeAttr(0, 7)},
      {"W+/B", 1, makeAttr(15, 1)},
      {"R+*/N", 1, makeAttr(12, 8)},  // blink shows as a bright background
      {"*W/B", 1, makeAttr(7, 9)},
      {"N/R+", 1, makeAttr(8, 4)},  // "+" makes the foreground bright wherever it is written
      {"GR+/BG", 1, makeAttr(14, 3)},
      {"BG/RB", 1, makeAttr(3, 5)},
      {"w/b", 1, makeAttr(7, 1)},
      {"W/N, N/W, W+/B, R+*/N, N/R+, B/W, W/B", 7, makeAttr(7, 1)},
      {"W/N, N/W, W+/B, R+*/N, N/R+, B/W, W/B", 4, makeAttr(12, 8)},
      {"+W/B, +W/B, +W/B, +W/G, +W/B, +W/B, +R/W, +W/B", 7, makeAttr(12, 7)},
      {"+W/B, N/W, +W/B, R/W", 4, makeAttr(4, 7)},
      {"+W/BG, N/W", 1, makeAttr(15, 3)},
      {"+W/BR,N/W", 1, makeAttr(15, 5)},
  };
  for (const auto& c : cases) {
    ColourSpec s(c.text);
    EXPECT_TRUE(s.valid()) << c.text;
    // The text must come back exactly as given, with its case and spacing, rather than rebuilt
    // from the parsed colours.
    EXPECT_EQ(s.text(), c.text);
    EXPECT_EQ(s.pair(c.pair), c.attr) << c.text << " pair " << c.pair << " got " << attrName(s.pair(c.pair));
  }
  // Missing pairs: defaults, the unselected pair following the enhanced one.
  ColourSpec two("N/W, +W/B");
  EXPECT_EQ(two.unselected(), makeAttr(15, 1));
  // A missing second pair becomes N/W. The same holds for one left empty between commas, where a
  // later N/N must not slide into its place.
  EXPECT_EQ(ColourSpec("+W/B").enhanced(), makeAttr(0, 7));
  EXPECT_EQ(ColourSpec("+W/B, , ,N/N").enhanced(), makeAttr(0, 7));
  EXPECT_FALSE(ColourSpec("Q/B").valid());
  EXPECT_EQ(attrName(makeAttr(12, 8)), "R+/N*");
}

TEST(TerminalStyle, EightColoursShowBrightAsBoldAndKeepPairsApart) {
  struct Case {
    const char* colour;
    int colours;
    int fg, bg;
    bool bold, reverse;
  };
  // ANSI numbers: red 1, green 2, brown/yellow 3, blue 4, magenta 5, cyan 6, white 7.
  const Case cases[] = {
      {"+W/B", 8, 7, 4, true, false},   {"W/B", 8, 7, 4, false, false},   {"+W/BG", 8, 7, 6, true, false},
      {"N/W", 8, 0, 7, false, false},   {"R+*/N", 8, 1, 0, true, false},  {"+W/BG", 16, 15, 6, false, false},
      {"R+*/N", 16, 9, 8, false, false}, {"N/W", 0, 7, 0, false, true},  {"+W/N", 0, 7, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.colour) + " in " + std::to_string(c.colours));
    // The attribute numbers have red and blue the other way round from ANSI, so blue 1 becomes 4
    // and cyan 3 becomes 6. With 8 colours a bright white 15 is sent as 7 plus bold, while with 16
    // it keeps its own number 15 and needs no bold.
    TerminalStyle st = terminalStyle(parseColourPair(c.colour).attr, c.colours);
    // With fewer than eight colours only bold and reverse are compared; N/W, for example, must
    // show as reverse. The foreground and background numbers in those rows are not checked.
    if (c.colours >= 8) {
      EXPECT_EQ(st.fg, c.fg);
      EXPECT_EQ(st.bg, c.bg);
    }
    EXPECT_EQ(st.bold, c.bold);
    EXPECT_EQ(st.reverse, c.reverse);
  }
  // Eight colours: 64 pairs numbered 0 to 63, one per base foreground and background, and pair 0
  // (which a terminal keeps as white on black) is white on black.
  std::set<int> pairs;
  for (int fg = 0; fg < 8; ++fg)
    for (int bg = 0; bg < 8; ++bg) {
      TerminalStyle st = terminalStyle(makeAttr(fg, bg), 8);
      EXPECT_GE(st.pair, 0);
      EXPECT_LT(st.pair, terminalPairsNeeded(8));
      pairs.insert(st.pair);
      // The bright version of a colour has to share the pair of its base colour. A pair of its own
      // would need more than the 64 available.
      EXPECT_EQ(terminalStyle(makeAttr(fg + 8, bg + 8), 8).pair, st.pair);
    }
  // The set drops duplicates, so a size of 64 proves that no two base combinations fall on the
  // same pair.
  EXPECT_EQ(pairs.size(), 64u);
  TerminalStyle zero = terminalStyle(makeAttr(colour::WHITE, colour::BLACK), 8);
  EXPECT_EQ(zero.pair, 0);
  EXPECT_EQ(terminalPairsNeeded(8), 64);  // what TERM=xterm and TERM=linux offer
}

TEST(Cp437, EveryByteHasItsOwnGlyph) {
  std::set<char32_t> seen;
  // The loop starts at 1, leaving byte 0 out. A glyph used twice would make the way back
  // ambiguous, which is why both uniqueness and the inverse are checked.
  for (int c = 1; c < 256; ++c) {
    char32_t u = cp437::toUnicode(static_cast<unsigned char>(c));
    EXPECT_TRUE(seen.insert(u).second) << "byte " << c << " shares U+" << std::hex << static_cast<uint32_t>(u);
    EXPECT_EQ(cp437::fromUnicode(u), c) << c;
  }
  // The loop above would still pass if two glyphs had changed places, so a few fixed points are
  // needed: box lines, the full block, arrows and signs. The casts make the comparison one of
  // plain numbers.
  EXPECT_EQ(static_cast<uint32_t>(cp437::toUnicode(179)), static_cast<uint32_t>(U'\u2502'));
  EXPECT_EQ(static_cast<uint32_t>(cp437::toUnicode(205)), static_cast<uint32_t>(U'\u2550'));
  EXPECT_EQ(static_cast<uint32_t>(cp437::toUnicode(185)), static_cast<uint32_t>(U'\u2563'));
  EXPECT_EQ(static_cast<uint32_t>(cp437::toUnicode(204)), static_cast<uint32_t>(U'\u2560'));
  EXPECT_EQ(static_cast<uint32_t>(cp437::toUnicode(219)), static_cast<uint32_t>(U'\u2588'));
  EXPECT_EQ(static_cast<uint32_t>(cp437::toUnicode(251)), static_cast<uint32_t>(U'\u221A'));
  EXPECT_EQ(static_cast<uint32_t>(cp437::toUnicode(16)), static_cast<uint32_t>(U'\u25BA'));
  EXPECT_EQ(static_cast<uint32_t>(cp437::toUnicode(17)), static_cast<uint32_t>(U'\u25C4'));
  EXPECT_EQ(static_cast<uint32_t>(cp437::toUnicode(30)), static_cast<uint32_t>(U'\u25B2'));
  EXPECT_EQ(static_cast<uint32_t>(cp437::toUnicode(31)), static_cast<uint32_t>(U'\u25BC'));
  EXPECT_EQ(static_cast<uint32_t>(cp437::toUnicode(174)), static_cast<uint32_t>(U'\u00AB'));
  EXPECT_EQ(cp437::toUtf8("\xC9\xCD\xBB"), "╔═╗");
  EXPECT_EQ(cp437::fromUtf8("╔═╗ √ é"), "\xC9\xCD\xBB \xFB \x82");
}

TEST(Screen, BoxesWritesAndClipping) {
  Screen s;
  const Attr a = makeAttr(15, 1);
  // The arguments are top, left, bottom and right, with both ends included. Columns 3 to 8 are six
  // cells, hence the substr(3, 6) below.
  s.box(2, 3, 5, 8, cp437::B_DOUBLE_FILL, a);
  EXPECT_EQ(s.rowText(2).substr(3, 6), "\xC9\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(s.rowText(3).substr(3, 6), "\xBA    \xBA");
  EXPECT_EQ(s.rowText(5).substr(3, 6), "\xC8\xCD\xCD\xCD\xCD\xBC");
  EXPECT_EQ(s.at(3, 5).attr, a);
  // A box string without fill leaves the inside alone.
  s.put(3, 4, "xxxx", a);
  s.box(2, 3, 5, 8, cp437::B_SINGLE, a);
  EXPECT_EQ(s.rowText(3).substr(3, 6), "\xB3xxxx\xB3");
  // Writes past the edges are cut, not errors.
  EXPECT_EQ(s.put(0, 78, "abcd", a), 80);
  EXPECT_EQ(s.rowText(0).substr(78), "ab");
  s.put(-1, 0, "zz", a);
  // Cutting on the left drops characters instead of moving the text: a and b fall on columns -2
  // and -1, so c lands in column 0.
  s.put(24, -2, "abcd", a);
  EXPECT_EQ(s.rowText(24).substr(0, 2), "cd");
  s.box(20, 70, 30, 90, cp437::B_SINGLE, a);
  // Only the part of the frame that lies on the screen is drawn, so the top left corner is the one
  // corner that can be checked.
  EXPECT_EQ(s.at(20, 70).ch, 0xDA);
}

TEST(Screen, SaveAndRestoreAreExact) {
  bahi::console::testing::TestConsole t;
  Console& con = t.con;
  con.SETCOLOR("+W/B, N/W");
  con.CLS();
  con.DISPBOX(3, 3, 10, 40, cp437::B_DOUBLE_FILL);
  con.SAY(4, 5, "before", "", "GR+/R");
  Screen before = con.screen();
  // The saved rectangle reaches one cell beyond the box on each side. All that is overwritten
  // below lies inside it, so restoring it must bring back the entire screen.
  SavedRegion saved = con.SAVESCREEN(2, 2, 11, 41);
  con.SETCOLOR("N/W");
  // Without row or column counts, SCROLL clears the rectangle instead of moving it.
  con.SCROLL(2, 2, 11, 41);
  con.SAY(5, 5, "overwritten");
  con.RESTSCREEN(saved);
  EXPECT_TRUE(con.screen() == before);

  // Into a rectangle of another shape the cells go in order, row by row.
  SavedRegion strip = con.SAVESCREEN(4, 5, 4, 10);  // "before"
  con.RESTSCREEN(20, 0, 21, 2, strip);
  EXPECT_EQ(con.screen().rowText(20).substr(0, 3), "bef");
  EXPECT_EQ(con.screen().rowText(21).substr(0, 3), "ore");
  EXPECT_EQ(con.screen().at(20, 0).attr, makeAttr(14, 4));
}

TEST(Screen, ScrollMovesAndClears) {
  Screen s;
  const Attr a = makeAttr(7, 0), b = makeAttr(0, 7);
  for (int r = 0; r < 5; ++r) s.put(r, 0, std::string(1, static_cast<char>('a' + r)) + "1234", a);
  // Positive row counts move the text up and negative ones down; the cells set free become blanks
  // in the given attribute. Rows a to e become b, c, d, e and a blank. Moving down by 2 then puts
  // b in row 2, and the column shift afterwards cuts off its first character.
  s.scroll(0, 0, 4, 4, 1, 0, b);
  EXPECT_EQ(s.rowText(0).substr(0, 5), "b1234");
  EXPECT_EQ(s.rowText(3).substr(0, 5), "e1234");
  EXPECT_EQ(s.rowText(4).substr(0, 5), "     ");
  EXPECT_EQ(s.at(4, 0).attr, b);
  s.scroll(0, 0, 4, 4, -2, 0, b);
  EXPECT_EQ(s.rowText(2).substr(0, 5), "b1234");
  s.scroll(0, 0, 4, 4, 0, 1, b);
  EXPECT_EQ(s.rowText(2).substr(0, 5), "1234 ");
  // Zero in both directions means clear the rectangle, not leave it alone.
  s.scroll(0, 0, 4, 4, 0, 0, b);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(s.rowText(r).substr(0, 5), "     ");
}

TEST(Screen, DumpFramesLinesAndNamesAttributes) {
  Screen s;
  s.box(0, 0, 2, 3, cp437::B_SINGLE, makeAttr(15, 1));
  std::string text = s.dumpText();
  // Four box characters and 76 blanks make up the 80 columns between the two bars.
  EXPECT_EQ(text.substr(0, text.find('\n')), "|┌──┐" + std::string(76, ' ') + "|");
  int lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 25);
  std::string attrs = s.dumpAttributes();
  // Each attribute gets a letter in the order in which it is met, reading from the top left. The
  // box comes first and is a; the untouched cells beside it are b.
  EXPECT_EQ(attrs.substr(0, attrs.find('\n')), "a W+/B");
  EXPECT_NE(attrs.find("\nb W/N\n"), std::string::npos);
  EXPECT_NE(attrs.find("|aaaab"), std::string::npos);
}
