/*
 * Shows a scrolling grid of columns over a record source that it reaches only through callbacks.
 * Movement methods move the source at once and adjust rowPos_, colPos_ and the row cache, but
 * leave the redraw to stabilize(), which runs layout(), drawHeadings() and then fullRefresh() or
 * single row reads as the need flags ask. Between calls the source must stand on the record of row
 * rowPos_, since reads skip relative to it. Row and column positions are 0-based inside, while
 * setColPos(), setRowPos(), columnX() and the column editing methods take 1-based numbers.
 */
#include "console/browse.h"

#include <algorithm>

namespace bahi::console {

namespace {

std::vector<std::string> splitLines(const std::string& s) {
  std::vector<std::string> out;
  // No text means no lines, so a column without a heading reserves no row; a trailing ; does add
  // an empty line.
  if (s.empty()) return out;
  size_t start = 0;
  while (true) {
    size_t p = s.find(';', start);
    out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return out;
}

std::string fit(std::string s, int width, bool right) {
  size_t w = static_cast<size_t>(std::max(width, 0));
  if (s.size() > w) return s.substr(0, w);
  if (right) return std::string(w - s.size(), ' ') + s;
  return s + std::string(w - s.size(), ' ');
}

}  // namespace

std::string Column::text() const { return TRANSFORM(value(), picture_); }

// The callbacks hold index by reference, so it must outlive the source; size is asked again on
// each skip, so the array may grow.
DataSource arraySource(size_t& index, std::function<size_t()> size) {
  DataSource s;
  s.goTop = [&index] { index = 0; };
  s.goBottom = [&index, size] {
    size_t n = size();
    index = n ? n - 1 : 0;
  };
  s.skip = [&index, size](int n) {
    int64_t count = static_cast<int64_t>(size());
    if (count == 0) return 0;
    int64_t cur = static_cast<int64_t>(index);
    // The step is cut at either end and the real one returned: index 3 of 5 with n 4 lands on 4
    // and returns 1.
    int64_t target = n > 0 ? std::min(cur + n, count - 1) : std::max<int64_t>(0, cur + n);
    index = static_cast<size_t>(target);
    return static_cast<int>(target - cur);
  };
  s.empty = [size] { return size() == 0; };
  return s;
}

Browse::Browse(Console& con, int top, int left, int bottom, int right)
    : con_(con), top_(top), left_(left), bottom_(bottom), right_(right), colours_(con.SETCOLOR()) {}

Browse TBROWSENEW(Console& con, int top, int left, int bottom, int right) { return Browse(con, top, left, bottom, right); }

Browse TBROWSEDB(Console& con, int top, int left, int bottom, int right, DataSource table) {
  Browse b(con, top, left, bottom, right);
  b.setSource(std::move(table));
  return b;
}

void Browse::setBounds(int top, int left, int bottom, int right) {
  top_ = top;
  left_ = left;
  bottom_ = bottom;
  right_ = right;
  configure();
}

void Browse::addColumn(Column c) {
  columns_.push_back(std::move(c));
  configure();
}

void Browse::insColumn(int pos, Column c) {
  size_t at = static_cast<size_t>(std::clamp(pos - 1, 0, colCount()));
  columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(at), std::move(c));
  configure();
}

void Browse::delColumn(int pos) {
  if (pos < 1 || pos > colCount()) return;
  columns_.erase(columns_.begin() + (pos - 1));
  colPos_ = std::min(colPos_, std::max(colCount() - 1, 0));
  configure();
}

void Browse::setColumn(int pos, Column c) {
  if (pos < 1 || pos > colCount()) return;
  columns_[static_cast<size_t>(pos - 1)] = std::move(c);
  configure();
}

// Only marks the work: the next stabilize() or movement does the layout, so several column changes
// in a row cost one pass.
void Browse::configure() {
  needLayout_ = true;
  stable_ = false;
}

// Keeps the layout and the scroll position; only headings and cached rows are renewed.
void Browse::invalidate() {
  needHeadings_ = true;
  for (auto& r : rows_) r.valid = false;
  stable_ = false;
}

void Browse::refreshAll() {
  needFull_ = true;
  stable_ = false;
}

void Browse::refreshCurrent() {
  if (rowPos_ < static_cast<int>(rows_.size())) rows_[static_cast<size_t>(rowPos_)].valid = false;
  stable_ = false;
}

// Returns the signed number of records really moved, fewer than n at either end of the data;
// callers compare it with n to notice the end.
int Browse::doSkip(int n) {
  if (n == 0 || !source_.skip) return 0;
  return source_.skip(n);
}

std::string Browse::sepOf(int c, SepKind kind) const {
  const Column& col = columns_[static_cast<size_t>(c)];
  const std::string& own = kind == SepKind::Col ? col.colSep() : kind == SepKind::Head ? col.headSep() : col.footSep();
  const std::string& fallback = kind == SepKind::Col ? colSep_ : kind == SepKind::Head ? headSep_ : footSep_;
  return own.empty() ? fallback : own;
}

int Browse::columnWidth(int c) {
  const Column& col = columns_[static_cast<size_t>(c)];
  if (col.width() > 0) return col.width();
  int w = 0;
  for (const auto& l : splitLines(col.heading())) w = std::max(w, static_cast<int>(l.size()));
  for (const auto& l : splitLines(col.footing())) w = std::max(w, static_cast<int>(l.size()));
  // Without a set width the record current at layout time counts too, so longer text in later
  // records is cut by fit().
  if (!empty_ && source_.skip) w = std::max(w, static_cast<int>(col.text().size()));
  return std::max(w, 1);
}

// The first part runs when something structural changed; the placing below runs on each call,
// because scrolling sideways only changes leftVisible_.
void Browse::layout() {
  const int n = colCount();
  if (needLayout_) {
    // Set before the widths, as columnWidth() reads a record only when the source is not empty.
    empty_ = source_.empty && source_.empty();
    widths_.assign(static_cast<size_t>(n), 0);
    for (int c = 0; c < n; ++c) widths_[static_cast<size_t>(c)] = columnWidth(c);
    headRows_ = 0;
    footRows_ = 0;
    hasHeadSep_ = !headSep_.empty();
    hasFootSep_ = !footSep_.empty();
    for (const auto& col : columns_) {
      headRows_ = std::max(headRows_, static_cast<int>(splitLines(col.heading()).size()));
      footRows_ = std::max(footRows_, static_cast<int>(splitLines(col.footing()).size()));
      hasHeadSep_ = hasHeadSep_ || !col.headSep().empty();
      hasFootSep_ = hasFootSep_ || !col.footSep().empty();
    }
    // Rows 2 to 20 with one heading line and a heading separator leave 19 - 1 - 1 = 17 data rows.
    int rows = (bottom_ - top_ + 1) - headRows_ - footRows_ - (hasHeadSep_ ? 1 : 0) - (hasFootSep_ ? 1 : 0);
    rowCount_ = std::max(rows, 1);
    rows_.assign(static_cast<size_t>(rowCount_), RowCache{});
    rowPos_ = std::min(rowPos_, rowCount_ - 1);
    colPos_ = std::clamp(colPos_, 0, std::max(n - 1, 0));
    needLayout_ = false;
    needHeadings_ = true;
    needFull_ = true;
  }
  placed_.clear();
  int x = left_;
  // Tries to put column c at x; false means it does not fit. The leftmost column gets no
  // separator, and only that one may be cut: with x 0 and right_ 79 a width of 100 becomes 80.
  auto place = [&](int c) {
    std::string sep = placed_.empty() ? "" : sepOf(c, SepKind::Col);
    int w = widths_[static_cast<size_t>(c)];
    int need = static_cast<int>(sep.size()) + w;
    if (x + need - 1 > right_) {
      if (!placed_.empty()) return false;
      w = right_ - x + 1;  // a column wider than the grid is cut
      if (w <= 0) return false;
      need = w;
    }
    placed_.push_back({c, x + static_cast<int>(sep.size()), w, sep.empty() ? -1 : x});
    x += need;
    return true;
  };
  // Frozen columns go first and do not scroll; the others start at leftVisible_.
  for (int c = 0; c < std::min(freeze_, n); ++c) place(c);
  if (freeze_ >= n)
    leftVisible_ = n;
  else
    leftVisible_ = std::clamp(leftVisible_, freeze_, n - 1);
  rightVisible_ = placed_.empty() ? -1 : placed_.back().col;
  for (int c = leftVisible_; c < n && c >= freeze_; ++c) {
    if (!place(c)) break;
    rightVisible_ = c;
  }
}

void Browse::makeVisible(int c) {
  if (c < freeze_) return;
  int before = leftVisible_;
  if (c < leftVisible_) leftVisible_ = c;
  layout();
  // Widths differ, so the grid scrolls one column at a time and is placed anew until c fits or is
  // itself the first scrolled column.
  while (c > rightVisible_ && leftVisible_ < c) {
    ++leftVisible_;
    layout();
  }
  if (leftVisible_ != before) {
    // Cached rows hold text for the placed columns only, so they must be reread.
    needFull_ = true;
    needHeadings_ = true;
  }
}

int Browse::columnX(int c) const {
  for (const Placed& p : placed_)
    if (p.col == c - 1) return p.x;
  return -1;
}

void Browse::setColPos(int c) {
  colPos_ = std::clamp(c - 1, 0, std::max(colCount() - 1, 0));
  if (!needLayout_) makeVisible(colPos_);
  stable_ = false;
}

void Browse::setRowPos(int r) {
  if (needLayout_) layout();
  rowPos_ = std::clamp(r - 1, 0, rowCount_ - 1);
  // The current record stays; the refresh rereads the rows around it so that it appears on row r,
  // or higher when too few records precede it.
  needFull_ = true;
  stable_ = false;
}

// The source must already stand on the record for row r. Text and colours are cached so that
// drawRow() needs no access to the source.
void Browse::readRow(int r) {
  RowCache& row = rows_[static_cast<size_t>(r)];
  row.present = true;
  row.valid = true;
  row.text.clear();
  row.pairs.clear();
  for (const Placed& p : placed_) {
    const Column& col = columns_[static_cast<size_t>(p.col)];
    Value v = col.value();
    std::string t = TRANSFORM(v, col.picture());
    row.text.push_back(fit(t, p.width, valueType(v) == 'N'));
    row.pairs.push_back(col.colourBlock() ? col.colourBlock()(v) : col.defColour());
  }
}

void Browse::drawRow(int r) {
  Screen& s = con_.screen();
  const RowCache& row = rows_[static_cast<size_t>(r)];
  const int y = dataTop() + r;
  const Attr normal = colours_.pair(1);
  int lastX = left_ - 1;
  for (size_t i = 0; i < placed_.size(); ++i) {
    const Placed& p = placed_[i];
    if (p.sepX >= 0) s.put(y, p.sepX, sepOf(p.col, SepKind::Col), normal);
    // Cached text may lag behind placed_ after a sideways scroll, when there can be more columns
    // than cached texts.
    bool present = row.present && !empty_ && i < row.text.size();
    std::string text = present ? row.text[i] : std::string(static_cast<size_t>(p.width), ' ');
    Attr a = normal;
    if (present) {
      auto pairs = row.pairs[i];
      bool lit = r == rowPos_ && highlighted_ && autoLite_ && (rowHighlight_ || p.col == colPos_);
      a = colours_.pair(lit ? pairs.second : pairs.first);
    }
    s.put(y, p.x, text, a);
    lastX = p.x + p.width - 1;
  }
  if (lastX < right_) s.fill(y, lastX + 1, y, right_, ' ', normal);
}

void Browse::drawHeadings() {
  Screen& s = con_.screen();
  const Attr normal = colours_.pair(1);
  if (headRows_ > 0) s.fill(top_, left_, top_ + headRows_ - 1, right_, ' ', normal);
  const int footTop = bottom_ - footRows_ + 1;
  if (footRows_ > 0) s.fill(footTop, left_, bottom_, right_, ' ', normal);
  auto drawSepLine = [&](int y, SepKind which) {
    s.fill(y, left_, y, right_, ' ', normal);
    for (const Placed& p : placed_) {
      std::string sep = sepOf(p.col, which);
      if (sep.empty()) continue;
      unsigned char fillCh = static_cast<unsigned char>(sep.back());
      s.fill(y, p.x, y, p.x + p.width - 1, fillCh, normal);
      if (p.sepX >= 0) {
        // The separator line's junction is centred under the column separator ("═╪═" under "│").
        int sepWidth = p.x - p.sepX;
        size_t offset = sep.size() > static_cast<size_t>(sepWidth) ? (sep.size() - static_cast<size_t>(sepWidth)) / 2 : 0;
        std::string j = sep.substr(offset, static_cast<size_t>(std::max(sepWidth, 0)));
        // A junction shorter than the column separator is filled up with the line's own character.
        j.resize(static_cast<size_t>(std::max(sepWidth, 0)), static_cast<char>(fillCh));
        s.put(y, p.sepX, j, normal);
      }
    }
  };
  for (const Placed& p : placed_) {
    const Column& col = columns_[static_cast<size_t>(p.col)];
    auto head = splitLines(col.heading());
    for (int i = 0; i < static_cast<int>(head.size()); ++i)
      s.put(top_ + i, p.x, fit(head[static_cast<size_t>(i)], p.width, false), normal);
    auto foot = splitLines(col.footing());
    for (int i = 0; i < static_cast<int>(foot.size()); ++i)
      s.put(footTop + i, p.x, fit(foot[static_cast<size_t>(i)], p.width, false), normal);
  }
  if (hasHeadSep_) drawSepLine(top_ + headRows_, SepKind::Head);
  if (hasFootSep_) drawSepLine(footTop - 1, SepKind::Foot);
  needHeadings_ = false;
}

void Browse::fullRefresh() {
  // With 5 rows wanted above the current record and 2 there, the skip returns -2 and rowPos_
  // becomes 2, so the first record sits on the top row.
  int back = -doSkip(-rowPos_);
  rowPos_ = back;
  readRow(0);
  int k = 0;
  for (int i = 1; i < rowCount_; ++i) {
    if (doSkip(1) == 1) {
      readRow(i);
      k = i;
    } else {
      for (int j = i; j < rowCount_; ++j) {
        rows_[static_cast<size_t>(j)].present = false;
        rows_[static_cast<size_t>(j)].valid = true;
      }
      break;
    }
  }
  // k is the last row read: from k 9 back to rowPos_ 2 is a skip of -7, which puts the source on
  // the current record again.
  doSkip(rowPos_ - k);
  needFull_ = false;
}

void Browse::scrollRows(int n) {
  if (n > 0) {
    std::rotate(rows_.begin(), rows_.begin() + n, rows_.end());
    // The rows that come into view get fresh caches; the others move with their text, so a
    // one-line scroll does not reread them.
    for (int i = rowCount_ - n; i < rowCount_; ++i) rows_[static_cast<size_t>(i)] = RowCache{};
  } else if (n < 0) {
    std::rotate(rows_.rbegin(), rows_.rbegin() + (-n), rows_.rend());
    for (int i = 0; i < -n; ++i) rows_[static_cast<size_t>(i)] = RowCache{};
  }
}

bool Browse::stabilize() {
  if (needLayout_) layout();
  // Asked each time, as records may have come or gone since the layout.
  empty_ = source_.empty && source_.empty();
  if (needHeadings_) drawHeadings();
  if (empty_ || !source_.skip) {
    for (auto& r : rows_) {
      r.present = false;
      r.valid = true;
    }
    needFull_ = false;
  } else if (needFull_) {
    fullRefresh();
  } else {
    for (int r = 0; r < rowCount_; ++r) {
      RowCache& row = rows_[static_cast<size_t>(r)];
      if (row.valid) continue;
      if (r == rowPos_) {
        readRow(r);
        continue;
      }
      // Visits an invalid row from the current record and returns by the distance really moved,
      // also when the data ends before the row.
      int want = r - rowPos_;
      int m = doSkip(want);
      if (m == want)
        readRow(r);
      else {
        row.present = false;
        row.valid = true;
      }
      doSkip(-m);
    }
  }
  // All rows are redrawn from the cache, so a moved highlight leaves its old row without a reread.
  for (int r = 0; r < rowCount_; ++r) drawRow(r);
  for (const Placed& p : placed_)
    if (p.col == colPos_) con_.SETPOS(dataTop() + rowPos_, p.x);
  stable_ = true;
  return true;
}

// Before a layout only the flag is set, and stabilize() draws with it later.
void Browse::hilite() {
  highlighted_ = true;
  if (!needLayout_ && rowPos_ < rowCount_) drawRow(rowPos_);
}

void Browse::dehilite() {
  highlighted_ = false;
  if (!needLayout_ && rowPos_ < rowCount_) drawRow(rowPos_);
}

// ---- movement

void Browse::down() {
  hitTop_ = hitBottom_ = false;
  stable_ = false;
  if (needLayout_) layout();
  if (doSkip(1) == 0) {
    hitBottom_ = true;
    return;
  }
  if (rowPos_ < rowCount_ - 1) {
    ++rowPos_;
    // A row blank until now has a record after all, for example one added since it was last read.
    if (!rows_[static_cast<size_t>(rowPos_)].present) rows_[static_cast<size_t>(rowPos_)].valid = false;
  } else {
    scrollRows(1);
  }
}

void Browse::up() {
  hitTop_ = hitBottom_ = false;
  stable_ = false;
  if (needLayout_) layout();
  if (doSkip(-1) == 0) {
    hitTop_ = true;
    return;
  }
  if (rowPos_ > 0)
    --rowPos_;
  else
    scrollRows(-1);
}

void Browse::pageDown() {
  hitTop_ = hitBottom_ = false;
  stable_ = false;
  if (needLayout_) layout();
  int m = doSkip(rowCount_);
  if (m == 0) {
    hitBottom_ = true;
    return;
  }
  // A short skip ended on the last record, so it goes on the bottom row: with 10 rows and 5
  // records left, m is 5 and rowPos_ becomes 9.
  if (m < rowCount_) rowPos_ = rowCount_ - 1;
  needFull_ = true;
}

void Browse::pageUp() {
  hitTop_ = hitBottom_ = false;
  stable_ = false;
  if (needLayout_) layout();
  int m = doSkip(-rowCount_);
  if (m == 0) {
    hitTop_ = true;
    return;
  }
  if (-m < rowCount_) rowPos_ = 0;
  needFull_ = true;
}

void Browse::goTop() {
  hitTop_ = hitBottom_ = false;
  stable_ = false;
  if (needLayout_) layout();
  if (source_.goTop) source_.goTop();
  rowPos_ = 0;
  needFull_ = true;
}

void Browse::goBottom() {
  hitTop_ = hitBottom_ = false;
  stable_ = false;
  if (needLayout_) layout();
  if (source_.goBottom) source_.goBottom();
  // Aims at the bottom row; with 3 records fullRefresh() can go back only 2 and lowers rowPos_ to
  // 2.
  rowPos_ = rowCount_ - 1;
  needFull_ = true;
}

void Browse::right() {
  stable_ = false;
  if (needLayout_) layout();
  if (colPos_ < colCount() - 1) makeVisible(++colPos_);
}

void Browse::left() {
  stable_ = false;
  if (needLayout_) layout();
  if (colPos_ > 0) makeVisible(--colPos_);
}

void Browse::home() {
  stable_ = false;
  if (needLayout_) layout();
  colPos_ = freeze_ > 0 ? 0 : leftVisible_;
}

void Browse::end() {
  stable_ = false;
  if (needLayout_) layout();
  colPos_ = std::max(rightVisible_, 0);
}

void Browse::panLeft() {
  stable_ = false;
  if (needLayout_) layout();
  if (leftVisible_ <= freeze_) return;
  --leftVisible_;
  layout();
  // Panning moves the grid, not the cursor, unless the cursor column would leave the screen; a
  // cursor on a frozen column stays put.
  if (colPos_ >= freeze_ && colPos_ > rightVisible_) colPos_ = rightVisible_;
  needFull_ = needHeadings_ = true;
}

void Browse::panRight() {
  stable_ = false;
  if (needLayout_) layout();
  if (rightVisible_ >= colCount() - 1) return;
  ++leftVisible_;
  layout();
  if (colPos_ >= freeze_ && colPos_ < leftVisible_) colPos_ = leftVisible_;
  needFull_ = needHeadings_ = true;
}

void Browse::panHome() {
  stable_ = false;
  if (needLayout_) layout();
  colPos_ = 0;
  // leftVisible_ equals the column count when all are frozen, and then there is nothing to scroll.
  if (leftVisible_ != std::min(freeze_, colCount())) {
    leftVisible_ = freeze_;
    layout();
    needFull_ = needHeadings_ = true;
  }
}

void Browse::panEnd() {
  stable_ = false;
  if (needLayout_) layout();
  colPos_ = std::max(colCount() - 1, 0);
  makeVisible(colPos_);
}

// Moves only, without redrawing: the caller runs stabilize() afterwards, and false leaves the key
// to it.
bool Browse::applyKey(int key) {
  switch (key) {
    case K_DOWN: down(); return true;
    case K_UP: up(); return true;
    case K_PGDN: pageDown(); return true;
    case K_PGUP: pageUp(); return true;
    case K_CTRL_PGUP: goTop(); return true;
    case K_CTRL_PGDN: goBottom(); return true;
    case K_RIGHT: right(); return true;
    case K_LEFT: left(); return true;
    case K_HOME: home(); return true;
    case K_END: end(); return true;
    case K_CTRL_LEFT: panLeft(); return true;
    case K_CTRL_RIGHT: panRight(); return true;
    case K_CTRL_HOME: panHome(); return true;
    case K_CTRL_END: panEnd(); return true;
    default: return false;
  }
}

}  // namespace bahi::console
