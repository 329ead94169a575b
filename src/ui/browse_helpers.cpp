/*
 * Feeds browses from arrays in memory or from a table limited to a scope, and adds what screens
 * need around them: key handling, redrawing, scroll bars, totals and a record lock. Both kinds of
 * browse work through the callbacks of a DataSource, whose lambdas share one state object by
 * shared_ptr. For arrays that state is a row index counted from 1; for tables it is the position
 * of the table itself, so moving the browse moves the table.
 */
#include "ui/browse_helpers.h"

#include <algorithm>

#include "console/keys.h"
#include "session/session.h"
#include "ui/values.h"

namespace bahi::ui {

using console::Browse;
using console::DataSource;

// Returns false for a key it does not know, leaving the caller to handle it.
bool STDMETH(Browse& b, int key) {
  switch (key) {
    case console::K_DOWN: b.down(); return true;
    case console::K_UP: b.up(); return true;
    case console::K_PGDN: b.pageDown(); return true;
    case console::K_PGUP: b.pageUp(); return true;
    case console::K_CTRL_PGUP: b.goTop(); return true;
    case console::K_CTRL_PGDN: b.goBottom(); return true;
    case console::K_RIGHT: b.right(); return true;
    case console::K_LEFT: b.left(); return true;
    case console::K_HOME: b.home(); return true;
    case console::K_END: b.end(); return true;
    case console::K_CTRL_LEFT: b.panLeft(); return true;
    case console::K_CTRL_RIGHT: b.panRight(); return true;
    case console::K_CTRL_HOME: b.panHome(); return true;
    case console::K_CTRL_END: b.panEnd(); return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- array browse

Browse ABROWSENEW() {
  Browse b = console::TBROWSENEW(S().con(), 0, 0, 24, 79);
  auto cargo = std::make_shared<ArrayCargo>();
  DataSource s;
  s.goTop = [cargo] { cargo->index = 1; };
  s.goBottom = [cargo] { cargo->index = std::max<size_t>(cargo->rows.size(), 1); };
  s.skip = [cargo](int n) { return arraySkip(*cargo, n); };
  s.empty = [cargo] { return cargo->rows.empty(); };
  b.setSource(std::move(s));
  // The browse and its source share this one object, so rows put in through arrayCargo are what
  // the source moves over.
  b.cargo = cargo;
  return b;
}

// Returns the rows really moved, with their sign. In 10 rows, skipping 5 from row 8 ends on row 10
// and returns 2; skipping -5 from row 3 ends on row 1 and returns -2.
int arraySkip(ArrayCargo& a, int n) {
  const int64_t count = static_cast<int64_t>(a.rows.size());
  if (count == 0) return 0;
  // The array may have shrunk since the last move, so the index is brought back into range first.
  // Signed arithmetic lets cur + n fall below zero before it is limited.
  const int64_t cur = std::clamp<int64_t>(static_cast<int64_t>(a.index), 1, count);
  const int64_t target = n > 0 ? std::min(cur + n, count) : std::max<int64_t>(1, cur + n);
  a.index = static_cast<size_t>(target);
  return static_cast<int>(target - cur);
}

std::shared_ptr<ArrayCargo> arrayCargo(Browse& b) {
  // The pointer form of any_cast gives null for a cargo of another type instead of throwing.
  if (auto p = std::any_cast<std::shared_ptr<ArrayCargo>>(&b.cargo)) return *p;
  return nullptr;
}

console::Column::ValueFn arrayColumn(std::shared_ptr<ArrayCargo> cargo, size_t column) {
  return [cargo = std::move(cargo), column]() -> console::Value {
    // The index is read at each call, so one function serves whichever row is current. A row or
    // column out of range shows as empty text.
    if (cargo->index < 1 || cargo->index > cargo->rows.size()) return std::string();
    const ArrayRow& row = cargo->rows[cargo->index - 1];
    if (column < 1 || column > row.size()) return std::string();
    return row[column - 1];
  };
}

// ---------------------------------------------------------------- scoped table browse

namespace {

// The moves of a scoped browse over one table. Engine failures end a move as if the edge of the
// scope had been reached; they are reported once by the screen that meets them next.
class Scoped {
 public:
  Scoped(engine::Table& t, Scope s) : t_(t), s_(std::move(s)) {}

  // Finds the first shown record by walking forward from the start of the scope. When there is
  // none, the table is put past its end, the state that empty() looks for.
  void goFirst() {
    if (s_.goFirst)
      s_.goFirst();
    else
      reportFailure(t_.goTop());
    while (!t_.eof() && inRange() && !shown())
      if (!t_.skip(1).ok()) break;
    // Tested again because the loop also ends on a failed skip, which can leave a hidden record
    // current.
    if (t_.eof() || !inRange() || !shown()) setEmpty();
  }

  void goLast() {
    if (!rawLast()) return;
    if (t_.eof() || !inRange() || !shown()) setEmpty();
  }

  // Moves to the next shown record or not at all: whenever none is found, back() returns to the
  // starting record, so the browse does not lose its row.
  bool next() {
    if (t_.eof()) return false;
    const uint32_t start = t_.recNo();
    if (!t_.skip(1).ok()) return back(start);
    while (!t_.eof() && inRange() && !shown())
      if (!t_.skip(1).ok()) return back(start);
    if (t_.eof() || !inRange()) return back(start);
    return true;
  }

  bool previous() {
    const uint32_t start = t_.recNo();
    if (t_.eof()) {
      // From past the end, the previous record is the last shown one of the scope, so the search
      // starts from the go-to-last action.
      if (!rawLast()) return back(start);
    } else {
      if (!t_.skip(-1).ok() || t_.bof()) return back(start);
      if (!stepBackOverHidden()) return back(start);
    }
    // Stepping back over hidden records also stops on leaving the range, so the record it stopped
    // on still has to qualify.
    if (t_.eof() || !inRange() || !shown()) return back(start);
    return true;
  }

  int skip(int n) {
    int moved = 0;
    if (n == 0) {
      // A skip of 0 moves nothing but refreshes the current record.
      if (!t_.eof()) reportFailure(t_.refresh());
    } else if (n > 0) {
      while (moved < n && next()) ++moved;
    } else {
      while (moved > n && previous()) --moved;
    }
    return moved;
  }

  // Can move the table: at the end it looks for a first record again, so a scope that has gained
  // records stops being empty.
  bool empty() {
    if (!t_.eof()) return false;
    goFirst();
    return t_.eof();
  }

 private:
  bool inRange() { return !s_.whileCond || s_.whileCond(); }
  bool shown() { return !s_.forCond || s_.forCond(); }
  void setEmpty() { ignoreFailure(t_.goTo(0), "going past the end only sets the position: there is nothing to read"); }
  bool back(uint32_t recno) {
    reportFailure(t_.goTo(recno));
    return false;
  }
  // Back over records of the range that are not shown; false when the beginning is reached.
  bool stepBackOverHidden() {
    while (!t_.eof() && inRange() && !shown()) {
      if (!t_.skip(-1).ok() || t_.bof()) return false;
    }
    return true;
  }
  // The go-to-last action and the step back over hidden records; false (and empty) when the
  // beginning of the table is reached.
  bool rawLast() {
    // True means only that the beginning was not hit; the caller must still test the range, as
    // goLast and previous do.
    if (s_.goLast)
      s_.goLast();
    else
      reportFailure(t_.goBottom());
    if (!stepBackOverHidden()) {
      setEmpty();
      return false;
    }
    return true;
  }

  engine::Table& t_;
  Scope s_;
};

}  // namespace

DataSource scopedSource(engine::Table& t, Scope scope) {
  // The callbacks share one Scoped, which keeps a reference to the table; the table must therefore
  // outlive the source.
  auto st = std::make_shared<Scoped>(t, std::move(scope));
  DataSource s;
  s.goTop = [st] { st->goFirst(); };
  s.goBottom = [st] { st->goLast(); };
  s.skip = [st](int n) { return st->skip(n); };
  s.empty = [st] { return st->empty(); };
  return s;
}

Browse TBROWSEFW(std::function<bool()> whileCond, std::function<bool()> forCond, std::function<void()> goFirst,
                 std::function<void()> goLast) {
  Browse b = console::TBROWSENEW(S().con(), 0, 0, 24, 79);
  engine::Table* t = S().ws().current();
  // Without a current table the browse gets a source that never moves and reports itself empty.
  if (!t) {
    DataSource none;
    none.skip = [](int) { return 0; };
    none.empty = [] { return true; };
    b.setSource(std::move(none));
    return b;
  }
  DataSource s = scopedSource(*t, Scope{std::move(whileCond), std::move(forCond), std::move(goFirst), std::move(goLast)});
  s.goTop();
  b.setSource(std::move(s));
  return b;
}

// Redraws the browse and puts the highlight back on the record that was current. The record is
// recognised by its number in the current work area, so the browse must be one over that area's
// table.
void DBSTABILIZE(Browse& b) {
  engine::Table* t = S().ws().current();
  const bool had = t && !t->eof();
  const uint32_t rec = t ? t->recNo() : 0;
  b.refreshAll();
  b.forceStable();
  if (!had) return;
  // Walk the highlight up until it is on the remembered record; when the record is no longer in
  // the grid (deleted, or moved out of the scope), walk back down to where the redraw put it.
  int steps = 0;
  // Each step up is made stable before the next comparison, because recNo() is what shows where
  // the highlight is. Stopping at row 1 keeps the search inside the visible grid.
  while (t->recNo() != rec && b.rowPos() > 1) {
    b.up();
    b.forceStable();
    // A step that hit the top is not counted, so the walk back down does not go too far.
    if (b.hitTop()) break;
    ++steps;
  }
  if (t->recNo() != rec) {
    for (int i = 0; i < steps; ++i) b.down();
    b.forceStable();
  }
}

// ---------------------------------------------------------------- scroll bars

namespace {

constexpr const char* kTrackColour = "+W/GR";

// Offset of the thumb on a track of `cells` cells for item `current` of `count` (both from 1):
// 0 for the first item, the last cell exactly for the last one.
int thumbOffset(int cells, size_t current, size_t count) {
  if (cells <= 1 || count <= 1 || current <= 1) return 0;
  // Also covers an index beyond the count, which would otherwise put the thumb off the track.
  if (current >= count) return cells - 1;
  // Rounds down: on 10 cells, item 50 of 100 gives 49 * 9 / 99 = 4. The tests above keep count - 1
  // from being zero.
  return static_cast<int>((current - 1) * static_cast<size_t>(cells - 1) / (count - 1));
}

}  // namespace

void ABRVERTSCROLLBAR(Browse& b) {
  auto cargo = arrayCargo(b);
  if (!cargo) return;
  console::Console& con = S().con();
  console::Screen& scr = con.screen();
  const int col = b.nRight(), top = b.nTop(), bottom = b.nBottom();
  const console::Attr arrows = con.attr(1);
  const console::Attr track = con.attrOf(kTrackColour);
  scr.set(top + 2, col, console::cp437::TRIANGLE_UP, arrows);
  scr.set(bottom, col, console::cp437::TRIANGLE_DOWN, arrows);
  // With nTop 5 and nBottom 20 the arrows are on rows 7 and 20 and the track covers rows 8 to 19,
  // 12 cells.
  const int first = top + 3, last = bottom - 1;
  if (last < first) return;
  scr.fill(first, col, last, col, ' ', track);
  scr.set(first + thumbOffset(last - first + 1, cargo->index, cargo->rows.size()), col, console::cp437::FULL_BLOCK, track);
}

void BROWHORIZSCROLLBAR(Browse& b) {
  console::Console& con = S().con();
  console::Screen& scr = con.screen();
  const int row = b.nBottom() + 2, left = b.nLeft(), right = b.nRight();
  const console::Attr arrows = con.attr(1);
  const console::Attr track = con.attrOf(kTrackColour);
  scr.set(row, left, console::cp437::ARROW_LEFT_SOLID, arrows);
  scr.set(row, right, console::cp437::ARROW_RIGHT_SOLID, arrows);
  const int first = left + 1, last = right - 1;
  if (last < first) return;
  scr.fill(row, first, row, last, ' ', track);
  // At least one column is assumed, so a browse without columns shows the thumb at the left end.
  const size_t cols = static_cast<size_t>(std::max(b.colCount(), 1));
  scr.set(row, first + thumbOffset(last - first + 1, static_cast<size_t>(b.colPos()), cols), console::cp437::FULL_BLOCK, track);
}

// ---------------------------------------------------------------- totals and locks

Decimal FIELD_TOT(const std::string& alias, const std::string& expression,
                  const std::function<bool(engine::Table&)>& condition) {
  AliasScope scope(alias);
  if (!scope) return Decimal();
  engine::Table& t = *scope.table();
  const FieldReader read(t, expression);
  Decimal sum;
  // Walks the whole table in its current order. A failure on the way is reported, and the sum
  // reached by then is still returned.
  Status st = t.goTop();
  while (st.ok() && !t.eof()) {
    if (!condition || condition(t)) {
      engine::Value v = read(t);
      // Values of other types are passed over and add nothing.
      if (v.type() == 'N') sum += v.num();
    }
    st = t.skip(1);
  }
  if (!st.ok()) reportFailure(st);
  return sum;
}

Decimal ARR_TOT(const Array& rows, size_t column, size_t keyColumn, const console::Value& keyValue) {
  Decimal sum;
  for (const ArrayRow& row : rows) {
    // Columns count from 1, and a keyColumn of 0 takes every row. With column 2, keyColumn 1 and
    // key "A", the rows {A, 5}, {B, 7}, {A, 3} give 8. A row too short to have the key column is
    // left out.
    if (keyColumn > 0 && (keyColumn > row.size() || row[keyColumn - 1] != keyValue)) continue;
    if (column >= 1 && column <= row.size()) sum += console::asDecimal(row[column - 1]);
  }
  return sum;
}

// Locks only the current record of the alias, in a single try without waiting. The alias stays
// selected as the work area afterwards, also when the lock is refused.
bool LOCK_FILE(const std::string& alias) {
  engine::Workspace& ws = S().ws();
  if (!ws.DBSELECTAREA(alias).ok()) return false;
  engine::Table* t = ws.current();
  if (!t || t->eof()) return false;
  return t->lockRecord(t->recNo()).ok();
}

}  // namespace bahi::ui
