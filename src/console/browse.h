// Browse grids: rows of a data source shown in columns, with a highlighted cell that the standard
// browse keys move.
//
// A Browse knows nothing of tables or arrays: it moves through its data with three callbacks,
// go-top, go-bottom and skip(n) (which moves up to n rows, negative for backwards, and returns
// how many it moved), and reads each cell through its column's value callback while the source is
// positioned on that row. TBROWSEDB binds them to a table (the application passes its work-area
// operations), TBROWSENEW leaves them to the caller, and arraySource() makes them for an array
// index. After stabilize() the source is positioned on the highlighted row.
//
//   Browse b = TBROWSENEW(con, 5, 2, 20, 77);
//   b.setColourSpec("W/N, N/W, W+/B");
//   b.setSource(arraySource(index, [&] { return rows.size(); }));
//   b.addColumn(TBCOLUMNNEW("Name", [&] { return Value(rows[index].name); }).width(30));
//   b.addColumn(TBCOLUMNNEW("Balance", [&] { return Value(rows[index].bal); })
//                   .picture("@Z 99,99,99,999.99").footing("Total"));
//   b.setHeadSep("\xCD\xD1\xCD"); b.setColSep(" \xB3 "); b.setFreeze(1);
//   while (true) {
//     b.forceStable();
//     int k = con.INKEY(0);
//     if (b.applyKey(k)) continue;   // the standard browse keys
//     if (k == K_ESC) break;
//     ...
//   }
//
// Layout from the top: heading lines (a heading's ";" starts a new line), a heading separator
// line when any heading separator is set, the data rows, a footing separator line when any
// footing separator is set, footing lines when any column has a footing. Column widths are given
// or taken from the widest of heading, footing and first value. Frozen columns stay at the left
// while the others pan. Colours: pairs of the browse's colour string, 1 normal and 2 the
// highlighted cell unless a column names other pairs (defColour) or its colour callback does for
// one value.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/picture.h"
#include "console/value.h"

namespace bahi::console {

class Column {
 public:
  using ValueFn = std::function<Value()>;
  using ColourFn = std::function<std::pair<int, int>(const Value&)>;

  Column(std::string heading, ValueFn value) : heading_(std::move(heading)), value_(std::move(value)) {}

  Column& heading(std::string h) { heading_ = std::move(h); return *this; }
  Column& footing(std::string f) { footing_ = std::move(f); return *this; }
  Column& width(int w) { width_ = w; return *this; }
  Column& picture(std::string p) { picture_ = std::move(p); return *this; }
  // Colour pairs (1-based, of the browse's colour string) for normal and highlighted cells.
  Column& defColour(int normal, int highlighted) { defColour_ = {normal, highlighted}; return *this; }
  // Pairs for one value; overrides defColour for that cell.
  Column& colourBlock(ColourFn fn) { colour_ = std::move(fn); return *this; }
  // Separators of this column (left of it); empty means the browse's.
  Column& colSep(std::string s) { colSep_ = std::move(s); return *this; }
  Column& headSep(std::string s) { headSep_ = std::move(s); return *this; }
  Column& footSep(std::string s) { footSep_ = std::move(s); return *this; }
  Column& cargo(std::any c) { cargo_ = std::move(c); return *this; }

  const std::string& heading() const { return heading_; }
  const std::string& footing() const { return footing_; }
  int width() const { return width_; }
  const std::string& picture() const { return picture_; }
  std::pair<int, int> defColour() const { return defColour_; }
  const ColourFn& colourBlock() const { return colour_; }
  const std::string& colSep() const { return colSep_; }
  const std::string& headSep() const { return headSep_; }
  const std::string& footSep() const { return footSep_; }
  std::any& cargo() { return cargo_; }
  Value value() const { return value_ ? value_() : Value(std::string()); }
  // The value as the cell shows it (TRANSFORM with the picture).
  std::string text() const;

 private:
  std::string heading_, footing_, picture_, colSep_, headSep_, footSep_;
  ValueFn value_;
  int width_ = 0;
  std::pair<int, int> defColour_{1, 2};
  ColourFn colour_;
  std::any cargo_;
};

// TBCOLUMNNEW(heading, value callback).
inline Column TBCOLUMNNEW(std::string heading, Column::ValueFn value) { return Column(std::move(heading), std::move(value)); }

// How a browse moves through its rows.
struct DataSource {
  std::function<void()> goTop;
  std::function<void()> goBottom;
  std::function<int(int)> skip;  // moves up to n rows; returns the number moved (signed)
  // Optional: true when there is no row at all (the grid is then drawn empty, without highlight).
  std::function<bool()> empty;
};

// A source over positions 0..size()-1 of an array, kept in `index`.
DataSource arraySource(size_t& index, std::function<size_t()> size);

class Browse {
 public:
  Browse(Console& con, int top, int left, int bottom, int right);

  // ---- set-up
  void setSource(DataSource s) { source_ = std::move(s); refreshAll(); }
  void setGoTop(std::function<void()> f) { source_.goTop = std::move(f); }
  void setGoBottom(std::function<void()> f) { source_.goBottom = std::move(f); }
  void setSkip(std::function<int(int)> f) { source_.skip = std::move(f); }
  void setColourSpec(std::string_view spec) { colours_ = ColourSpec(spec); configure(); }
  const ColourSpec& colourSpec() const { return colours_; }
  void setColSep(std::string s) { colSep_ = std::move(s); configure(); }
  void setHeadSep(std::string s) { headSep_ = std::move(s); configure(); }
  void setFootSep(std::string s) { footSep_ = std::move(s); configure(); }
  void setFreeze(int n) { freeze_ = std::max(n, 0); configure(); }
  int freeze() const { return freeze_; }
  // Highlight the whole row rather than the current cell.
  void setRowHighlight(bool on) { rowHighlight_ = on; refreshCurrent(); }
  void setAutoLite(bool on) { autoLite_ = on; }
  void setBounds(int top, int left, int bottom, int right);
  std::any cargo;

  void addColumn(Column c);
  void insColumn(int pos, Column c);  // 1-based
  void delColumn(int pos);
  Column& getColumn(int pos) { return columns_[static_cast<size_t>(pos - 1)]; }
  void setColumn(int pos, Column c);
  int colCount() const { return static_cast<int>(columns_.size()); }

  // ---- movement (applied at once; the screen follows at the next stabilize)
  void down();
  void up();
  void pageDown();
  void pageUp();
  void goTop();
  void goBottom();
  void right();
  void left();
  void home();
  void end();
  void panLeft();
  void panRight();
  void panHome();
  void panEnd();
  // The standard browse keys (Up, Down, PgUp, PgDn, Ctrl+PgUp, Ctrl+PgDn, Left, Right, Home, End,
  // Ctrl+Left, Ctrl+Right, Ctrl+Home, Ctrl+End); false for any other key.
  bool applyKey(int key);

  // ---- redrawing
  void refreshAll();      // re-read every row from the source
  void refreshCurrent();  // re-read the highlighted row
  void invalidate();      // redraw everything, headings included
  void configure();       // recompute layout after columns or separators changed
  // Brings the screen up to date. Returns true (the grid is always stable afterwards); the
  // source is left on the highlighted row.
  bool stabilize();
  void forceStable() { stabilize(); }
  bool stable() const { return stable_; }
  void hilite();
  void dehilite();

  // ---- state
  int rowPos() const { return rowPos_ + 1; }    // 1-based row of the highlight
  int colPos() const { return colPos_ + 1; }    // 1-based current column
  void setColPos(int c);
  // Puts the highlight on screen row r (1-based) without moving the source; the rows around it
  // are read again at the next stabilize.
  void setRowPos(int r);
  int rowCount() const { return rowCount_; }
  int leftVisible() const { return leftVisible_ + 1; }
  int rightVisible() const { return rightVisible_ + 1; }
  bool hitTop() const { return hitTop_; }
  bool hitBottom() const { return hitBottom_; }
  int nTop() const { return top_; }
  int nLeft() const { return left_; }
  int nBottom() const { return bottom_; }
  int nRight() const { return right_; }
  // Screen row of the first data row.
  int dataTop() const { return top_ + headRows_ + (hasHeadSep_ ? 1 : 0); }
  // Screen column where column c (1-based) starts, -1 while it is not on the screen (for an
  // entry field laid over a cell).
  int columnX(int c) const;

 private:
  struct RowCache {
    bool valid = false;
    bool present = false;  // a row of the source is there
    std::vector<std::string> text;  // per visible column
    std::vector<std::pair<int, int>> pairs;
  };
  struct Placed {
    int col;  // column index
    int x;    // screen column of the cell
    int width;
    int sepX;  // screen column of the separator before it, -1 for none
  };

  int doSkip(int n);
  void layout();
  int columnWidth(int c);
  void readRow(int r);
  void drawRow(int r);
  void drawHeadings();
  enum class SepKind { Col, Head, Foot };
  std::string sepOf(int c, SepKind kind) const;
  void fullRefresh();
  void makeVisible(int c);
  void scrollRows(int n);

  Console& con_;
  int top_, left_, bottom_, right_;
  DataSource source_;
  ColourSpec colours_;
  std::string colSep_ = " ", headSep_, footSep_;
  std::vector<Column> columns_;
  std::vector<int> widths_;
  int freeze_ = 0;
  bool rowHighlight_ = false;
  bool autoLite_ = true;
  bool highlighted_ = true;

  int headRows_ = 0, footRows_ = 0;
  bool hasHeadSep_ = false, hasFootSep_ = false;
  int rowCount_ = 0;
  std::vector<RowCache> rows_;
  std::vector<Placed> placed_;
  int rowPos_ = 0, colPos_ = 0, leftVisible_ = 0, rightVisible_ = 0;
  bool needFull_ = true, needHeadings_ = true, needLayout_ = true, stable_ = false;
  bool hitTop_ = false, hitBottom_ = false;
  bool empty_ = false;
};

// A browse whose go-top/go-bottom/skip callbacks the caller sets (over an array with arraySource).
Browse TBROWSENEW(Console& con, int top, int left, int bottom, int right);
// A browse over a table: the source callbacks are the application's operations on its work area.
Browse TBROWSEDB(Console& con, int top, int left, int bottom, int right, DataSource table);

}  // namespace bahi::console
