// Progress display of long operations: the framed gauge of the utilities and the fixed
// "PERFORMED TASK PERCENTAGE" bar of the balance recomputations.
//
// A gauge is made once, drawn once and then advanced as the work goes on:
//
//   Gauge g = GAUGENEW(9, 5, 11, 74, "W/B", "W+/B", cp437::SHADE_DARK);   // the utilities' gauge
//   GAUGEDISPLAY(g);
//   for (size_t i = 0; i < n; ++i) {
//     ...
//     GAUGEUPDATE(g, i + 1, n);      // or GAUGEUPDATE(g, fraction)
//   }
//
// Both draw on the session's console and call Console::refresh() so that the progress shows while
// the work runs without waiting for keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bahi::ui {

struct Gauge {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  std::string background = "W/N";  // frame and bracket colour
  std::string barColour = "W+/N";   // bar and percentage colour
  unsigned char barChar = 219;      // the character the bar is made of
  bool showPercent = true;          // false for gauges narrower than 9 columns
  std::optional<double> fraction;   // unset until the first update; drawn as 0
};

// A gauge of the rectangle. Empty colours take the defaults "W/N" and "W+/N", a bar character 0
// the full block (219). The rectangle is at least 3 rows and 5 columns: a bottom row less than
// top + 2 becomes top + 2, a right column less than left + 4 becomes left + 4.
Gauge GAUGENEW(int top, int left, int bottom, int right, const std::string& background = {},
               const std::string& barColour = {}, unsigned char barChar = 0);

// In the background colour: the rectangle cleared, a single-line frame, and (with the percentage
// shown) "[      ]" on the top row at column (right - left) / 2 + 1; then the stored fraction.
void GAUGEDISPLAY(Gauge& gauge);

// Stores the fraction (clamped to 0..1) and shows it in the bar colour: the percentage as three
// digits and "%" two columns into the bracket, and on every interior row (right - left - 1) x
// fraction bar characters from the left, the rest blank.
void GAUGEUPDATE(Gauge& gauge, double fraction);
// The same for `done` of `total` steps, computed in whole numbers so that the last step shows
// exactly 100 %. A total of 0 or less shows 100 %.
void GAUGEUPDATE(Gauge& gauge, int64_t done, int64_t total);

// The number of bar characters and the percentage a fraction shows on a gauge of that interior
// width (what GAUGEUPDATE draws).
int gaugeBarLength(int interiorWidth, double fraction);
int gaugePercent(double fraction);

// The fixed progress bar of the balance recomputations. With 0: a double frame from (16,11) to
// (23,68) in the current colour titled "PERFORMED TASK PERCENTAGE", a scale from 1 to 100, a ruler
// on row 20 that is the top of the empty box for the bar (rows 21 and 22, 50 positions wide from
// column 15). With a
// percentage p (1..100; larger values count as 100): p / 2 full blocks on row 21 from column 15.
void HORIZIND(int percent);

}  // namespace bahi::ui
