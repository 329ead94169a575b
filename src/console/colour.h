// Colours and colour strings.
//
// A cell's attribute is one byte: the low nibble is the foreground, the high nibble the background,
// each one of the 16 PC colours (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
// 7 white, +8 for the bright version). Blinking is switched off for good, so a bright background
// is an ordinary colour.
//
// A colour string is a comma-separated list of pairs "foreground/background" written with the
// letters N B G BG R RB GR W (either case, GR also as RG and so on). "+" anywhere in a pair makes
// the foreground bright; "*" anywhere in a pair asks for blinking, which shows as a bright
// background ("R+*/N" is bright red on dark grey). "U" (underline) shows as blue and "I" (inverse)
// as black on white, "X" as black on black. An empty pair keeps the default.
//
// ColourSpec keeps the text exactly as it was written, so settings read back unchanged; the
// attributes are parsed once. Pair numbers are 1-based as screens count them: 1 standard,
// 2 enhanced (highlighted), 3 border, 4 background, 5 unselected (entry fields that are not
// being edited); browse grids and controls use further pairs by position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bahi::console {

using Attr = uint8_t;

namespace colour {
constexpr int BLACK = 0, BLUE = 1, GREEN = 2, CYAN = 3, RED = 4, MAGENTA = 5, BROWN = 6, WHITE = 7;
constexpr int BRIGHT = 8;
}  // namespace colour

constexpr Attr makeAttr(int fg, int bg) { return static_cast<Attr>((fg & 15) | ((bg & 15) << 4)); }
constexpr int attrFg(Attr a) { return a & 15; }
constexpr int attrBg(Attr a) { return (a >> 4) & 15; }

// The attribute of one pair such as "+W/B" or "N/W"; nullopt-like `ok` false for text that is
// not a colour pair.
struct ParsedPair {
  bool ok = false;
  bool empty = true;  // nothing written between the commas
  Attr attr = 0;
};
ParsedPair parseColourPair(std::string_view pair);

// A pair written back as text in its canonical form ("W+/B"), for diagnostics and dumps.
std::string attrName(Attr a);

class ColourSpec {
 public:
  // The defaults of a fresh console: "W/N, N/W, N/N, N/N" and the unselected pair like the
  // enhanced one.
  ColourSpec();
  // Parses a colour string; pairs that are missing or empty take the defaults above, except the
  // unselected pair (5), which follows the enhanced one when it is not written.
  explicit ColourSpec(std::string_view text);

  // The text exactly as written.
  const std::string& text() const { return text_; }
  // Whether every written pair could be read.
  bool valid() const { return valid_; }
  // Number of pairs written in the text (at least 0).
  int pairsWritten() const { return written_; }
  // Attribute of pair n (1-based); pairs beyond those written give the standard pair, except as
  // described for the defaults.
  Attr pair(int n) const;
  Attr standard() const { return pair(1); }
  Attr enhanced() const { return pair(2); }
  Attr border() const { return pair(3); }
  Attr background() const { return pair(4); }
  Attr unselected() const { return pair(5); }

 private:
  std::string text_;
  std::vector<Attr> pairs_;  // as written, index 0 = pair 1
  std::vector<bool> given_;
  int written_ = 0;
  bool valid_ = true;
};

// How a cell's attribute is shown on a terminal with `colours` colours:
//   16 or more: one colour pair per foreground and background (1 + fg + 16 * bg), bright colours
//               as the terminal's bright colours;
//   8:          the eight base colours, a bright foreground as bold, a bright background as its
//               base colour; the pair number (64 pairs, 0 to 63) is chosen so that pair 0, which a
//               terminal cannot redefine, is white on black, as it is by default;
//   fewer:      no colour: a coloured background as reverse video, a bright foreground as bold.
// Colours are ANSI numbers (red 1, blue 4), bright ones 8 higher.
struct TerminalStyle {
  int pair = 0;
  int fg = 7, bg = 0;
  bool bold = false;
  bool reverse = false;
};
TerminalStyle terminalStyle(Attr a, int colours);
// The colour pairs terminalStyle needs at that depth (a terminal offering fewer gets less colour).
int terminalPairsNeeded(int colours);

}  // namespace bahi::console
