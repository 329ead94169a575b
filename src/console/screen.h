// The 25x80 cell screen every screen routine draws on.
//
// A Screen is plain memory: each cell holds a code page 437 byte and an attribute. Writes outside
// the screen are clipped, never an error, so a routine that computes a position one column too far
// right loses a character instead of crashing. Backends present a Screen; tests dump it as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/colour.h"

namespace bahi::console {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Cell {
  unsigned char ch = ' ';
  Attr attr = makeAttr(7, 0);
  bool operator==(const Cell&) const = default;
};

// A saved rectangle of cells (SAVESCREEN), put back exactly by RESTSCREEN.
struct SavedRegion {
  int top = 0, left = 0, bottom = -1, right = -1;
  std::vector<Cell> cells;  // row by row, (bottom-top+1) x (right-left+1)
  int height() const { return bottom - top + 1; }
  int width() const { return right - left + 1; }
  bool empty() const { return cells.empty(); }
};

class Screen {
 public:
  Screen();

  const Cell& at(int row, int col) const { return cells_[static_cast<size_t>(row * kCols + col)]; }
  static bool inside(int row, int col) { return row >= 0 && row < kRows && col >= 0 && col < kCols; }

  void set(int row, int col, unsigned char ch, Attr attr);
  // Writes text from (row, col) on one row; returns the column after the last character written
  // (clipped at the right edge).
  int put(int row, int col, std::string_view text, Attr attr);
  // Fills a rectangle with one character.
  void fill(int top, int left, int bottom, int right, unsigned char ch, Attr attr);
  // Changes the attribute of a rectangle, keeping the characters.
  void paint(int top, int left, int bottom, int right, Attr attr);
  // Draws a box from an 8-character box string plus optional fill character (9th).
  void box(int top, int left, int bottom, int right, std::string_view boxChars, Attr attr);
  // Scrolls a rectangle: rows > 0 moves the contents up, rows < 0 down; cols > 0 left, < 0 right.
  // Uncovered cells become blanks in `attr`. rows = cols = 0 clears the rectangle.
  void scroll(int top, int left, int bottom, int right, int rows, int cols, Attr attr);

  SavedRegion save(int top, int left, int bottom, int right) const;
  // Puts saved cells into the rectangle row by row; a rectangle of another size takes as many
  // cells as fit, in order, as the classic console does.
  void restore(int top, int left, int bottom, int right, const SavedRegion& region);

  // Text of one row as CP437 bytes.
  std::string rowText(int row) const;

  // A counter that moves on every change, so presenting can be skipped when nothing changed.
  uint64_t version() const { return version_; }

  // 25 lines "|...|" in UTF-8 so trailing blanks show.
  std::string dumpText() const;
  // The attribute layer: a legend line per attribute used ("a W+/B") and 25 lines "|...|" with
  // one letter per cell, letters given in order of first appearance.
  std::string dumpAttributes() const;
  // The same as a terminal with `colours` colours shows it (terminalStyle): cells that look alike
  // there share a letter; the legend gives "fg/bg" in ANSI colour numbers and "bold"/"reverse".
  std::string dumpTerminalStyles(int colours) const;

  bool operator==(const Screen& o) const { return cells_ == o.cells_; }

 private:
  static bool clip(int& top, int& left, int& bottom, int& right);
  std::vector<Cell> cells_;
  uint64_t version_ = 1;
};

}  // namespace bahi::console
