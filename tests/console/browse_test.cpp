// Browse grids over an array and over a table (a small fake one, standing for the application's
// work area): movement, headings, separators, footings, frozen columns, panning, colours, and the
// data source left on the highlighted row.
#include <gtest/gtest.h>

#include "console/browse.h"
#include "fixture.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::console;
using bahi::console::testing::TestConsole;

namespace {

// A table as the application's work area sees it: records in key order, a current record, an end
// position after the last one, and blank values there.
struct FakeTable {
  struct Rec {
    std::string code, name;
    Decimal debit, credit;
    Date date;
    std::string book;
    bool deleted = false;
  };
  std::vector<Rec> recs;
  size_t pos = 0;  // == recs.size() at the end

  bool eof() const { return pos >= recs.size(); }
  const Rec& cur() const {
    static const Rec blank{"     ", std::string(20, ' '), Decimal(), Decimal(), Date(), " "};
    return eof() ? blank : recs[pos];
  }
  // Deleted records are hidden, as the application's tables hide them.
  void goTop() {
    pos = 0;
    while (pos < recs.size() && recs[pos].deleted) ++pos;
  }
  void goBottom() {
    pos = recs.size();
    while (pos > 0) {
      --pos;
      if (!recs[pos].deleted) return;
    }
    pos = recs.size();
  }
  bool next() {
    size_t p = pos;
    do ++p;
    while (p < recs.size() && recs[p].deleted);
    if (p >= recs.size()) return false;
    pos = p;
    return true;
  }
  bool prev() {
    if (eof()) return false;
    size_t p = pos;
    while (p > 0) {
      --p;
      if (!recs[p].deleted) {
        pos = p;
        return true;
      }
    }
    return false;
  }
  DataSource source() {
    DataSource s;
    s.goTop = [this] { goTop(); };
    s.goBottom = [this] { goBottom(); };
    s.skip = [this](int n) {
      int moved = 0;
      while (moved < n && next()) ++moved;
      while (moved > n && prev()) --moved;
      return moved;
    };
    s.empty = [this] {
      for (const auto& r : recs)
        if (!r.deleted) return false;
      return true;
    };
    return s;
  }
};

FakeTable makeLedger(int n) {
  FakeTable t;
  for (int i = 1; i <= n; ++i) {
    FakeTable::Rec r;
    r.code = std::string(5 - std::to_string(i).size(), ' ') + std::to_string(i);
    r.name = "Account " + std::to_string(i);
    r.name.resize(20, ' ');
    r.debit = Decimal::fromUnits(i % 3 == 0 ? 0 : i * 1234567, 2);
    r.credit = Decimal::fromUnits(i % 4 == 0 ? i * 98765 : 0, 2);
    r.date = *Date::fromYmd(2006, 4, 1) + i;
    r.book = i % 2 ? "A" : "B";
    r.deleted = i == 7;
    t.recs.push_back(r);
  }
  t.goTop();
  return t;
}

std::string grid(const Console& con) { return con.snapshot(true); }

}  // namespace

TEST(BrowseArray, MovesLikeTheStandardKeysSay) {
  TestConsole t;
  std::vector<std::string> rows;
  for (int i = 1; i <= 30; ++i) rows.push_back("Row " + std::to_string(i));
  size_t index = 0;
  Browse b = TBROWSENEW(t.con, 2, 5, 13, 40);  // 1 heading row + 10 data rows + 1 footing row
  b.setSource(arraySource(index, [&] { return rows.size(); }));
  b.addColumn(TBCOLUMNNEW("Text", [&] { return Value(rows[index]); }).width(10).footing("end"));
  b.forceStable();
  EXPECT_EQ(b.rowCount(), 10);
  EXPECT_EQ(index, 0u);
  struct Step {
    int key;
    size_t index;
    int rowPos;
    bool hitTop, hitBottom;
  };
  const Step steps[] = {
      {K_UP, 0, 1, true, false},           // nothing above the first row
      {K_DOWN, 1, 2, false, false},
      {K_PGDN, 11, 2, false, false},       // a page on, same screen row
      {K_PGDN, 21, 2, false, false},
      {K_PGDN, 29, 10, false, false},      // less than a page left: the last row
      {K_PGDN, 29, 10, false, true},
      {K_DOWN, 29, 10, false, true},
      {K_UP, 28, 9, false, false},
      {K_CTRL_PGUP, 0, 1, false, false},
      {K_PGUP, 0, 1, true, false},
      {K_CTRL_PGDN, 29, 10, false, false},
      {K_PGUP, 19, 10, false, false},
      {K_PGUP, 9, 10, false, false},
      {K_PGUP, 0, 1, false, false},        // less than a page above: the first row
  };
  for (const auto& s : steps) {
    EXPECT_TRUE(b.applyKey(s.key));
    b.forceStable();
    EXPECT_EQ(index, s.index) << keyName(s.key);  // the source sits on the highlighted row
    EXPECT_EQ(b.rowPos(), s.rowPos) << keyName(s.key);
    EXPECT_EQ(b.hitTop(), s.hitTop) << keyName(s.key);
    EXPECT_EQ(b.hitBottom(), s.hitBottom) << keyName(s.key);
    // The highlighted row on screen shows the row the source is on.
    EXPECT_EQ(t.con.screen().rowText(b.dataTop() + b.rowPos() - 1).substr(5, 10),
              (rows[index] + std::string(10, ' ')).substr(0, 10));
  }
  // Putting the highlight on another screen row keeps the source's row under it.
  b.applyKey(K_DOWN);
  b.applyKey(K_DOWN);
  b.setRowPos(1);
  b.forceStable();
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(b.rowPos(), 1);
  EXPECT_EQ(t.con.screen().rowText(b.dataTop()).substr(5, 5), "Row 3");
  EXPECT_FALSE(b.applyKey(K_ENTER));
  EXPECT_FALSE(b.applyKey('a'));
}

TEST(BrowseArray, ArraySkipReportsWhatItMoved) {
  size_t index = 2;  // row 3 of 4
  DataSource s = arraySource(index, [] { return size_t{4}; });
  EXPECT_EQ(s.skip(5), 1);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(s.skip(-10), -3);
  EXPECT_EQ(index, 0u);
  s.goBottom();
  EXPECT_EQ(index, 3u);
}

TEST(BrowseArray, ShortArrayAndEmptyArray) {
  TestConsole t;
  std::vector<int64_t> rows = {10, 20, 30};
  size_t index = 0;
  Browse b = TBROWSENEW(t.con, 0, 0, 9, 19);
  b.setSource(arraySource(index, [&] { return rows.size(); }));
  b.addColumn(TBCOLUMNNEW("N", [&] { return Value(rows[index]); }).picture("9999"));
  b.applyKey(K_CTRL_PGDN);
  b.forceStable();
  EXPECT_EQ(b.rowPos(), 3);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(t.con.screen().rowText(4).substr(0, 4), "    ");

  // Data that changes under the grid shows after refreshAll.
  rows.push_back(40);
  b.refreshAll();
  b.applyKey(K_DOWN);
  b.forceStable();
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(t.con.screen().rowText(4).substr(0, 4), "  40");

  rows.clear();
  index = 0;
  b.refreshAll();
  b.forceStable();
  b.applyKey(K_DOWN);
  b.forceStable();
  EXPECT_TRUE(b.hitBottom());
  for (int r = 1; r <= 9; ++r) EXPECT_EQ(t.con.screen().rowText(r).substr(0, 20), std::string(20, ' '));
  // No highlight on an empty grid.
  EXPECT_EQ(t.con.screen().at(1, 0).attr, t.con.colour().standard());
}

TEST(BrowseTable, FootingsFrozenColumnsAndPanning) {
  TestConsole t;
  Console& con = t.con;
  con.SETCOLOR("+W/B, N/W");
  con.CLS();
  con.DISPBOX(2, 1, 20, 50, cp437::B_DOUBLE_FILL);
  FakeTable table = makeLedger(25);
  Decimal totalDr, totalCr;
  for (const auto& r : table.recs)
    if (!r.deleted) {
      totalDr += r.debit;
      totalCr += r.credit;
    }
  Browse b = TBROWSEDB(con, 3, 2, 19, 49, table.source());
  b.setColourSpec("+W/B, N/W, +R/B, R/W");
  b.setColSep(" \xB3 ");
  b.setHeadSep("\xCD\xD1\xCD");
  b.setFootSep("\xC4\xC1\xC4");
  b.setFreeze(1);
  b.addColumn(TBCOLUMNNEW("Code", [&] { return Value(table.cur().code); }));
  b.addColumn(TBCOLUMNNEW("Account;Name", [&] { return Value(table.cur().name); }).footing("Total"));
  b.addColumn(TBCOLUMNNEW("Debit", [&] { return Value(table.cur().debit); })
                  .picture("@Z 99,99,99,999.99")
                  .footing(TRANSFORM(totalDr, "99,99,99,999.99")));
  b.addColumn(TBCOLUMNNEW("Credit", [&] { return Value(table.cur().credit); })
                  .picture("@Z 99,99,99,999.99")
                  .footing(TRANSFORM(totalCr, "99,99,99,999.99"))
                  .colourBlock([](const Value& v) { return asDecimal(v).isZero() ? std::pair{1, 2} : std::pair{3, 4}; }));
  b.addColumn(TBCOLUMNNEW("Date", [&] { return Value(table.cur().date); }));
  b.addColumn(TBCOLUMNNEW("Bk", [&] { return Value(table.cur().book); }));
  b.forceStable();
  EXPECT_GOLDEN("console/golden/browse_table_top.txt", grid(con));
  EXPECT_EQ(b.leftVisible(), 2);
  EXPECT_EQ(b.rightVisible(), 3);

  // Down past the deleted record 7, then to the right: the grid pans, the code stays.
  for (int i = 0; i < 7; ++i) b.applyKey(K_DOWN);
  b.applyKey(K_RIGHT);
  b.applyKey(K_RIGHT);
  b.applyKey(K_RIGHT);
  b.forceStable();
  EXPECT_EQ(table.cur().code, "    9");
  EXPECT_EQ(b.colPos(), 4);
  EXPECT_EQ(b.leftVisible(), 3);
  EXPECT_GOLDEN("console/golden/browse_table_panned.txt", grid(con));

  // Ctrl+End pans to the last column, Ctrl+Home back to the first; Ctrl+PgDn to the last row.
  b.applyKey(K_CTRL_END);
  b.applyKey(K_CTRL_PGDN);
  b.forceStable();
  EXPECT_EQ(b.colPos(), 6);
  EXPECT_EQ(table.cur().code, "   25");
  EXPECT_GOLDEN("console/golden/browse_table_end.txt", grid(con));
  b.applyKey(K_CTRL_HOME);
  b.forceStable();
  EXPECT_EQ(b.colPos(), 1);
  EXPECT_EQ(b.leftVisible(), 2);

  // Ctrl+Left/Right pan one column without leaving the frozen one; Home/End go to the visible ends.
  b.applyKey(K_CTRL_RIGHT);
  b.forceStable();
  EXPECT_EQ(b.leftVisible(), 3);
  EXPECT_EQ(b.colPos(), 1);
  b.applyKey(K_END);
  b.forceStable();
  EXPECT_EQ(b.colPos(), b.rightVisible());
  b.applyKey(K_HOME);
  b.forceStable();
  EXPECT_EQ(b.colPos(), 1);
  b.applyKey(K_CTRL_LEFT);
  b.forceStable();
  EXPECT_EQ(b.leftVisible(), 2);
}

TEST(BrowseTable, EmptyScopeShowsAnEmptyGrid) {
  TestConsole t;
  FakeTable table = makeLedger(3);
  for (auto& r : table.recs) r.deleted = true;
  table.goTop();
  Browse b = TBROWSEDB(t.con, 0, 0, 6, 30, table.source());
  b.addColumn(TBCOLUMNNEW("Code", [&] { return Value(table.cur().code); }));
  b.addColumn(TBCOLUMNNEW("Name", [&] { return Value(table.cur().name); }));
  b.forceStable();
  b.applyKey(K_DOWN);
  b.forceStable();
  b.applyKey(K_UP);
  b.forceStable();
  EXPECT_TRUE(table.eof());
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(t.con.screen().rowText(r).substr(0, 31), std::string(31, ' ')) << r;
}

TEST(BrowseTable, RowHighlightAndCargo) {
  TestConsole t;
  FakeTable table = makeLedger(5);
  Browse b = TBROWSEDB(t.con, 0, 0, 6, 39, table.source());
  b.setColourSpec("W/N, N/W");
  b.setRowHighlight(true);
  b.cargo = std::string("pick list");
  b.addColumn(TBCOLUMNNEW("", [&] { return Value(table.cur().name); }));
  b.addColumn(TBCOLUMNNEW("", [&] { return Value(table.cur().code); }));
  b.applyKey(K_DOWN);
  b.forceStable();
  // No heading rows when every heading is empty: the data starts at the top.
  EXPECT_EQ(b.dataTop(), 0);
  EXPECT_EQ(t.con.screen().at(1, 0).attr, makeAttr(0, 7));
  EXPECT_EQ(t.con.screen().at(1, 22).attr, makeAttr(0, 7));
  EXPECT_EQ(t.con.screen().at(0, 0).attr, makeAttr(7, 0));
  EXPECT_EQ(std::any_cast<std::string>(b.cargo), "pick list");
  b.dehilite();
  EXPECT_EQ(t.con.screen().at(1, 0).attr, makeAttr(7, 0));
}

TEST(BrowseArray, RandomKeysKeepScreenAndSourceTogether) {
  // Against a plain model: after every key the highlighted screen row shows the row the source is
  // on, the rows above and below it follow in order, and nothing moves past either end.
  uint32_t seed = 777;
  auto rnd = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0x7FFF);
  };
  const int keys[] = {K_UP, K_DOWN, K_PGUP, K_PGDN, K_CTRL_PGUP, K_CTRL_PGDN, K_DOWN, K_DOWN, K_UP};
  for (int size : {1, 2, 7, 8, 9, 25, 100}) {
    TestConsole t;
    std::vector<std::string> rows;
    for (int i = 0; i < size; ++i) rows.push_back("R" + std::to_string(i));
    size_t index = 0;
    Browse b = TBROWSENEW(t.con, 0, 0, 8, 19);  // 8 data rows under one heading row
    b.setSource(arraySource(index, [&] { return rows.size(); }));
    b.addColumn(TBCOLUMNNEW("H", [&] { return Value(rows[index]); }).width(10));
    b.forceStable();
    for (int step = 0; step < 400; ++step) {
      int key = keys[rnd() % (sizeof keys / sizeof keys[0])];
      size_t before = index;
      b.applyKey(key);
      b.forceStable();
      ASSERT_LT(index, rows.size());
      if (key == K_DOWN) {
        EXPECT_EQ(index, std::min(before + 1, rows.size() - 1));
      } else if (key == K_UP) {
        EXPECT_EQ(index, before == 0 ? 0 : before - 1);
      } else if (key == K_CTRL_PGDN) {
        EXPECT_EQ(index, rows.size() - 1);
      } else if (key == K_CTRL_PGUP) {
        EXPECT_EQ(index, 0u);
      }
      int hl = b.rowPos();
      ASSERT_GE(hl, 1);
      ASSERT_LE(hl, std::min(8, size));
      for (int r = 1; r <= 8; ++r) {
        long want = static_cast<long>(index) - hl + r;
        std::string shown = t.con.screen().rowText(b.dataTop() + r - 1).substr(0, 10);
        std::string expect = want >= 0 && want < size ? rows[static_cast<size_t>(want)] : "";
        expect.resize(10, ' ');
        ASSERT_EQ(shown, expect) << "size " << size << " step " << step << " key " << keyName(key) << " row " << r;
      }
    }
  }
}

TEST(BrowseArray, GoldenAfterPageDown) {
  TestConsole t;
  Console& con = t.con;
  con.SETCOLOR("W/N, N/W, W+/B, R+*/N, N/R+, B/W, W/B");
  con.CLS();
  struct Item {
    std::string name;
    bahi::Decimal qty;
    bool chosen;
  };
  std::vector<Item> items;
  for (int i = 1; i <= 40; ++i) {
    std::string name = "ITEM " + std::to_string(i * 37 % 100);
    name.resize(15, ' ');
    items.push_back({name, bahi::Decimal::fromUnits(i * 12345, 3), i % 5 == 0});
  }
  size_t index = 0;
  con.DISPBOX(10, 39, 22, 79, cp437::B_DOUBLE_FILL, "N/W");
  Browse b = TBROWSENEW(con, 11, 40, 21, 78);
  b.setSource(arraySource(index, [&] { return items.size(); }));
  b.setRowHighlight(true);
  // Chosen rows in pairs 4 and 5, as multi-select pick lists mark them.
  auto marks = [&](const Value&) { return items[index].chosen ? std::pair{4, 5} : std::pair{1, 2}; };
  b.addColumn(TBCOLUMNNEW("", [&] { return Value(items[index].name); }).colourBlock(marks));
  b.addColumn(TBCOLUMNNEW("", [&] { return Value(items[index].qty); }).picture("99,99,999.999").colourBlock(marks));
  b.addColumn(TBCOLUMNNEW("", [&] { return Value(items[index].chosen); }).picture("Y").colourBlock(marks));
  b.applyKey(K_DOWN);
  b.applyKey(K_DOWN);
  b.applyKey(K_PGDN);
  b.forceStable();
  EXPECT_EQ(index, 13u);
  EXPECT_GOLDEN("console/golden/browse_array.txt", con.snapshot(true));
}
