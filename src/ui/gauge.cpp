/*
 * Draws progress on the session's console, either as a framed gauge that keeps its own fraction or
 * as a bar at fixed positions. A fraction or a step count first becomes a Ratio, from which draw
 * takes both the percentage and the bar length. GAUGEDISPLAY paints the frame; GAUGEUPDATE
 * repaints just the percentage and the interior, so the frame must be on the screen before it.
 */
#include "ui/gauge.h"

#include <algorithm>
#include <cmath>

#include "base/decimal.h"
#include "console/console.h"
#include "console/cp437.h"
#include "session/session.h"

namespace bahi::ui {

namespace {

using console::Attr;

// A fraction as a ratio of whole numbers, already clamped to 0..1, so that the percentage and the
// bar length come out of integer arithmetic: 0.29 must show 29 %, not 28 %.
struct Ratio {
  int64_t num = 0;
  int64_t den = 1;
};

constexpr int64_t kRatioScale = 1000000000;

// NaN would pass both comparisons unnoticed, so it is tested by name and counts as 0. Rounding to
// billionths removes the binary error: 0.29 becomes 290000000 / 1000000000, which gives 29 %.
Ratio ratioOf(double fraction) {
  if (std::isnan(fraction) || fraction <= 0) return {0, 1};
  if (fraction >= 1) return {1, 1};
  return {std::llround(fraction * static_cast<double>(kRatioScale)), kRatioScale};
}

// The total is tested first, so that having nothing to do counts as complete and the divisor is
// above zero.
Ratio ratioOf(int64_t done, int64_t total) {
  if (total <= 0 || done >= total) return {1, 1};
  if (done <= 0) return {0, 1};
  return {done, total};
}

int percentOf(const Ratio& r) { return static_cast<int>(roundHalfAway(static_cast<__int128>(r.num) * 100, r.den)); }

// Truncates where percentOf rounds, so the last position fills only when the work is complete: 199
// of 200 steps show 100 % but 67 of 68 positions.
int barOf(int width, const Ratio& r) {
  if (width <= 0) return 0;
  return static_cast<int>(static_cast<__int128>(width) * r.num / r.den);
}

int bracketColumn(const Gauge& g) { return (g.right - g.left) / 2 + 1; }

void draw(Gauge& g, const Ratio& r) {
  console::Console& con = S().con();
  console::Screen& screen = con.screen();
  const Attr bar = con.attrOf(g.barColour);
  if (g.showPercent) {
    std::string pct = std::to_string(percentOf(r));
    pct = std::string(3 - std::min<size_t>(3, pct.size()), ' ') + pct + "%";
    screen.put(g.top, bracketColumn(g) + 2, pct, bar);
  }
  const int width = g.right - g.left - 1;
  const int filled = barOf(width, r);
  for (int row = g.top + 1; row <= g.bottom - 1; ++row) {
    screen.fill(row, g.left + 1, row, g.right - 1, ' ', bar);
    if (filled > 0) screen.fill(row, g.left + 1, row, g.left + filled, g.barChar, bar);
  }
  con.refresh();
}

}  // namespace

Gauge GAUGENEW(int top, int left, int bottom, int right, const std::string& background, const std::string& barColour,
               unsigned char barChar) {
  Gauge g;
  g.top = top;
  g.left = left;
  g.bottom = std::max(bottom, top + 2);
  g.right = std::max(right, left + 4);
  if (!background.empty()) g.background = background;
  if (!barColour.empty()) g.barColour = barColour;
  g.barChar = barChar == 0 ? console::cp437::FULL_BLOCK : barChar;
  g.showPercent = g.right - g.left + 1 >= 9;
  return g;
}

void GAUGEDISPLAY(Gauge& g) {
  console::Console& con = S().con();
  const Attr back = con.attrOf(g.background);
  console::Screen& screen = con.screen();
  screen.fill(g.top, g.left, g.bottom, g.right, ' ', back);
  screen.box(g.top, g.left, g.bottom, g.right, console::cp437::B_SINGLE, back);
  // The bracket lies on the frame's top row, so it has to follow the box; draw then puts the
  // percentage inside it.
  if (g.showPercent) screen.put(g.top, bracketColumn(g), "[      ]", back);
  draw(g, ratioOf(g.fraction.value_or(0.0)));
}

void GAUGEUPDATE(Gauge& g, double fraction) {
  const Ratio r = ratioOf(fraction);
  g.fraction = static_cast<double>(r.num) / static_cast<double>(r.den);
  draw(g, r);
}

void GAUGEUPDATE(Gauge& g, int64_t done, int64_t total) {
  const Ratio r = ratioOf(done, total);
  g.fraction = static_cast<double>(r.num) / static_cast<double>(r.den);
  draw(g, r);
}

int gaugeBarLength(int interiorWidth, double fraction) { return barOf(interiorWidth, ratioOf(fraction)); }

int gaugePercent(double fraction) { return percentOf(ratioOf(fraction)); }

// Call it with 0 first: other values add blocks and erase nothing, so a smaller value does not
// shorten the bar. 37 gives 18 blocks, 1 gives none.
void HORIZIND(int percent) {
  console::Console& con = S().con();
  percent = std::clamp(percent, 0, 100);
  if (percent == 0) {
    con.DISPBOX(16, 11, 23, 68, console::cp437::B_DOUBLE_FILL);
    con.SAY(18, 11, "\xC7");
    con.SAY(18, 68, "\xB6");
    con.SAY(17, 27, "PERFORMED TASK PERCENTAGE");
    con.SAY(18, 12, std::string(56, '\xC4'));
    con.SAY(19, 15, "1   10   20   30   40   50   60   70   80   90   100");
    // The ruler is the top of the bar's box: a mark under each ten, dots between.
    std::string ruler = "\xDA";
    // Ten groups of five columns match the 50 bar positions; with the corners the ruler spans
    // columns 14 to 65.
    for (int i = 0; i < 10; ++i) ruler += "\xB3....";
    ruler += "\xBF";
    con.SAY(20, 14, ruler);
    con.SAY(21, 14, "\xB3" + std::string(50, ' ') + "\xB3");
    con.SAY(22, 14, "\xC0" + std::string(50, '\xC4') + "\xD9");
  } else {
    con.SAY(21, 15, std::string(static_cast<size_t>(percent / 2), static_cast<char>(console::cp437::FULL_BLOCK)));
  }
  con.refresh();
}

}  // namespace bahi::ui
