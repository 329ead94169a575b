/*
 * Checks the helpers around the browse grid: key dispatch, array and scoped data sources,
 * re-stabilizing after data changes, scroll bars, column totals and record locking. Most grid
 * tests build rows or a table, attach columns, call forceStable, and then compare the cargo's
 * index, the table's record number or the screen cells with what is expected. Movements are
 * followed by another forceStable before the position is read. Table tests share the fixture's
 * workspace, so the selected area and the current record are part of what they verify.
 */
#include "ui/browse_helpers.h"

#include <gtest/gtest.h>

#include <random>

#include "ui/values.h"
#include "ui_fixture.h"

using namespace bahi;
using namespace bahi::ui;
using namespace bahi::ui::testing;
using namespace bahi::console;

namespace {

class BrowseHelpers : public UiTest {};

// Column 1 holds the text "ROW i" and column 2 the number i. Counting from 1 makes both agree with
// the cargo's index.
Array numberedRows(int n) {
  Array rows;
  for (int i = 1; i <= n; ++i) rows.push_back({Value("ROW " + std::to_string(i)), Value(int64_t{i})});
  return rows;
}

}  // namespace

TEST_F(BrowseHelpers, StdmethTakesExactlyTheFourteenNavigationKeys) {
  Browse b = ABROWSENEW();
  b.setBounds(2, 2, 10, 40);
  auto cargo = arrayCargo(b);
  cargo->rows = numberedRows(30);
  b.addColumn(TBCOLUMNNEW("No", arrayColumn(cargo, 2)));
  b.addColumn(TBCOLUMNNEW("Name", arrayColumn(cargo, 1)));
  b.forceStable();
  const int navigation[] = {K_DOWN, K_UP,    K_PGDN, K_PGUP,      K_CTRL_PGUP,  K_CTRL_PGDN,  K_RIGHT,
                            K_LEFT, K_HOME,  K_END,  K_CTRL_LEFT, K_CTRL_RIGHT, K_CTRL_HOME, K_CTRL_END};
  for (int k : navigation) EXPECT_TRUE(STDMETH(b, k)) << keyName(k);
  // A false return shows that STDMETH left the key alone, so a caller can give Enter, Esc or a
  // letter its own meaning.
  for (int k : {K_ENTER, K_ESC, K_INS, K_DEL, K_ALT_E, K_F1, K_F2, int('A'), int(' ')}) EXPECT_FALSE(STDMETH(b, k)) << keyName(k);
  // The keys act: Ctrl+PgDn goes to the last row, Up one back, Ctrl+PgUp to the first.
  STDMETH(b, K_CTRL_PGDN);
  b.forceStable();
  EXPECT_EQ(cargo->index, 30u);
  STDMETH(b, K_UP);
  b.forceStable();
  EXPECT_EQ(cargo->index, 29u);
  STDMETH(b, K_CTRL_PGUP);
  b.forceStable();
  EXPECT_EQ(cargo->index, 1u);
}

TEST_F(BrowseHelpers, ArraySkipStopsAtTheEndsAndReportsRowsMoved) {
  ArrayCargo a;
  a.rows = numberedRows(4);
  a.index = 3;
  // From row 3 of 4 a skip of 5 can move only one row, so it returns 1 and the index becomes 4.
  // Later, -2 leads to row 2, and -10 is cut to -1 at row 1.
  EXPECT_EQ(arraySkip(a, 5), 1);
  EXPECT_EQ(a.index, 4u);
  EXPECT_EQ(arraySkip(a, 1), 0);
  EXPECT_EQ(arraySkip(a, -2), -2);
  EXPECT_EQ(a.index, 2u);
  EXPECT_EQ(arraySkip(a, -10), -1);
  EXPECT_EQ(a.index, 1u);
  EXPECT_EQ(arraySkip(a, 0), 0);
  ArrayCargo none;
  // With no rows there is nowhere to go, so both directions report 0.
  EXPECT_EQ(arraySkip(none, 3), 0);
  EXPECT_EQ(arraySkip(none, -3), 0);

  // Through the browse: go-to-last and go-to-first set the index to the ends.
  Browse b = ABROWSENEW();
  b.setBounds(0, 0, 9, 30);
  auto cargo = arrayCargo(b);
  cargo->rows = numberedRows(4);
  b.addColumn(TBCOLUMNNEW("", arrayColumn(cargo, 1)));
  b.goBottom();
  b.forceStable();
  EXPECT_EQ(cargo->index, 4u);
  b.goTop();
  b.forceStable();
  EXPECT_EQ(cargo->index, 1u);
  // The empty heading takes no screen line, so the data starts on the top line of the bounds and
  // all four rows fit.
  EXPECT_EQ(row(0).substr(0, 5), "ROW 1");
  EXPECT_EQ(row(3).substr(0, 5), "ROW 4");
}

TEST_F(BrowseHelpers, ScopedSourceWalksTheRangeAgainstAModel) {
  // Books A, B, C with zero and non-zero amounts in key order; the scope shows book B's non-zero
  // rows. Every walk and jump is checked against the filtered list.
  engine::Table& t = makeTable("LEGER", "Ledger", {{"BOOK", 'C', 1, 0}, {"VNO", 'N', 3, 0}, {"AMOUNT", 'N', 14, 2}},
                               {{"VNo", "BOOK+Str(VNo,3)"}});
  // The fixed seed repeats the same records and jumps on each run, so a failing round can be
  // reproduced.
  std::mt19937 rng(42);
  // Records of earlier rounds stay in the table, which grows from 15 to 90 and gives the later
  // rounds longer scopes.
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(ws().DBSELECTAREA("Ledger").ok());
    for (int i = 0; i < 15; ++i) {
      const char* books[] = {"A", "B", "C"};
      add("Ledger", {{"BOOK", books[rng() % 3]}, {"VNO", engine::Value::number(static_cast<int64_t>(rng() % 999 + 1))},
                     {"AMOUNT", engine::Value::number(static_cast<int64_t>(rng() % 2))}});
    }
    // The model: keys of the shown records in tag order.
    std::vector<uint32_t> model;
    ASSERT_TRUE(t.goTop().ok());
    while (!t.eof()) {
      // Record numbers go into the model because they stay distinct even when two records share
      // the same book and number.
      if (t.getStr("BOOK") == "B" && !t.getNum("AMOUNT").isZero()) model.push_back(t.recNo());
      ASSERT_TRUE(t.skip(1).ok());
    }
    Scope scope;
    scope.whileCond = [&] { return t.getStr("BOOK") == "B"; };
    scope.forCond = [&] { return !t.getNum("AMOUNT").isZero(); };
    scope.goFirst = [&] { EXPECT_TRUE(t.seek(engine::Value("B"), true).ok()); };
    // The last B record is found from behind: seek the first key of book C and step back one. When
    // no C exists the seek ends at eof, and the table's last record is taken instead.
    scope.goLast = [&] {
      EXPECT_TRUE(t.seek(engine::Value("C"), true).ok());
      if (t.eof())
        EXPECT_TRUE(t.goBottom().ok());
      else
        EXPECT_TRUE(t.skip(-1).ok());
    };
    DataSource s = scopedSource(t, scope);
    // Forward walk.
    s.goTop();
    std::vector<uint32_t> seen;
    // An empty scope must leave the table at eof; then nothing is collected and the list equals
    // the empty model.
    if (!t.eof()) {
      seen.push_back(t.recNo());
      while (s.skip(1) == 1) seen.push_back(t.recNo());
    }
    EXPECT_EQ(seen, model) << "round " << round;
    EXPECT_EQ(s.empty(), model.empty());
    // Backward walk.
    s.goBottom();
    std::vector<uint32_t> back;
    if (!t.eof()) {
      back.push_back(t.recNo());
      while (s.skip(-1) == -1) back.push_back(t.recNo());
    }
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, model) << "round " << round;
    // Jumps of any size stop at the ends of the scope and report what they moved.
    if (model.empty()) continue;
    s.goTop();
    int at = 0;
    for (int j = 0; j < 40; ++j) {
      int n = static_cast<int>(rng() % 13) - 6;
      // The jump n lies between -6 and 6, and at is a 0-based place in the model. With five shown
      // records and at = 3, a jump of 4 is clamped to place 4, so skip must return 1.
      int want = std::clamp(at + n, 0, static_cast<int>(model.size()) - 1);
      ASSERT_EQ(s.skip(n), want - at) << "round " << round << " jump " << n << " from " << at;
      at = want;
      ASSERT_EQ(t.recNo(), model[static_cast<size_t>(at)]);
    }
  }
}

TEST_F(BrowseHelpers, ScopedBrowseWithNothingInItsRangeIsEmptyAndKeysDoNothing) {
  engine::Table& t = makeTable("LEGER", "Ledger", {{"BOOK", 'C', 1, 0}, {"VNO", 'N', 3, 0}, {"AMOUNT", 'N', 14, 2}},
                               {{"VNo", "BOOK+Str(VNo,3)"}});
  add("Ledger", {{"BOOK", "R"}, {"VNO", num("1")}, {"AMOUNT", num("0")}});
  add("Ledger", {{"BOOK", "R"}, {"VNO", num("2")}, {"AMOUNT", num("0")}});
  add("Ledger", {{"BOOK", "S"}, {"VNO", num("1")}, {"AMOUNT", num("5")}});
  ASSERT_TRUE(ws().DBSELECTAREA("Ledger").ok());
  // Book R has records, but none passes the record condition.
  Browse b = TBROWSEFW([&] { return t.getStr("BOOK") == "R"; }, [&] { return !t.getNum("AMOUNT").isZero(); },
                       [&] { EXPECT_TRUE(t.seek(engine::Value("R"), true).ok()); },
                       [&] {
                         EXPECT_TRUE(t.seek(engine::Value("S"), true).ok());
                         EXPECT_TRUE(t.skip(-1).ok());
                       });
  b.setBounds(3, 0, 8, 40);
  b.addColumn(TBCOLUMNNEW("Book", [&] { return t.get("BOOK").value(); }));
  b.addColumn(TBCOLUMNNEW("No", [&] { return t.get("VNO").value(); }));
  b.forceStable();
  // Eof is the resting place of an empty scope. The keys below are still accepted, but none may
  // carry the table onto a record outside the range.
  EXPECT_TRUE(t.eof());
  for (int k : {K_DOWN, K_UP, K_PGDN, K_CTRL_PGDN, K_CTRL_PGUP}) {
    EXPECT_TRUE(STDMETH(b, k));
    b.forceStable();
    EXPECT_TRUE(t.eof()) << keyName(k);
  }
  for (int r = 4; r <= 8; ++r) EXPECT_EQ(row(r).substr(0, 20), std::string(20, ' ')) << r;
  // The same table scoped on book S shows its one record.
  Browse s = TBROWSEFW([&] { return t.getStr("BOOK") == "S"; }, {}, [&] { EXPECT_TRUE(t.seek(engine::Value("S"), true).ok()); },
                       [&] { EXPECT_TRUE(t.goBottom().ok()); });
  s.setBounds(3, 0, 8, 40);
  s.addColumn(TBCOLUMNNEW("Book", [&] { return t.get("BOOK").value(); }));
  s.forceStable();
  EXPECT_FALSE(t.eof());
  EXPECT_EQ(t.getStr("BOOK"), "S");
  EXPECT_EQ(row(4).substr(0, 1), "S");
}

TEST_F(BrowseHelpers, DbstabilizeKeepsTheHighlightOnTheRecord) {
  makeCompany();
  ASSERT_TRUE(ws().DBSELECTAREA("Acmast").ok());
  engine::Table& t = *ws().area("Acmast");
  ASSERT_TRUE(t.setOrder("AcName").ok());
  Browse b = TBROWSEFW({}, {}, {}, {});
  b.setBounds(2, 0, 8, 50);
  b.setColourSpec("W/N, N/W");
  b.addColumn(TBCOLUMNNEW("Name", [&] { return t.get("ACNAME").value(); }).width(30));
  b.forceStable();
  // Moving down first puts the highlight below the top row, with records above it in the grid.
  for (int i = 0; i < 3; ++i) b.down();
  b.forceStable();
  const uint32_t rec = t.recNo();
  const std::string name = t.getStr("ACNAME");
  const int highlighted = b.rowPos();
  // Records that sort before it push it down the grid.
  add("Acmast", {{"ACCODE", "   40"}, {"ACNAME", "AAA FIRST"}, {"GRPNO", "234"}});
  add("Acmast", {{"ACCODE", "   41"}, {"ACNAME", "AAB SECOND"}, {"GRPNO", "234"}});
  // The record to be highlighted is the one current when DBSTABILIZE is called, so rec is made
  // current again after the additions.
  ASSERT_TRUE(t.goTo(rec).ok());
  DBSTABILIZE(b);
  EXPECT_EQ(t.recNo(), rec);
  // rowPos counts from 1 within the data rows, hence the -1 when it is turned into a screen line.
  EXPECT_EQ(row(b.dataTop() + b.rowPos() - 1).substr(0, 30), name.substr(0, 30));
  // Black on white is the second pair of the colour spec, the one that marks the highlighted cell.
  EXPECT_EQ(con().screen().at(b.dataTop() + b.rowPos() - 1, 0).attr, makeAttr(0, 7));
  // Two records were added ahead of it, so the highlight may move down by two lines at most.
  EXPECT_LE(b.rowPos(), highlighted + 2);
  // The record deleted under the grid: the highlight stays on a record the grid shows.
  ASSERT_TRUE(t.lockRecord(rec).ok());
  ASSERT_TRUE(t.remove().ok());
  ASSERT_TRUE(t.unlockAll().ok());
  DBSTABILIZE(b);
  EXPECT_FALSE(t.eof());
  EXPECT_NE(t.recNo(), rec);
  // The row is compared with whatever record is now current, because the test does not fix which
  // one takes over the highlight.
  EXPECT_EQ(row(b.dataTop() + b.rowPos() - 1).substr(0, 30), t.getStr("ACNAME").substr(0, 30));
}

TEST_F(BrowseHelpers, VerticalThumbReachesTheBottomExactlyOnTheLastRow) {
  // The thumb has seven lines to move on, 8 to 14. The sizes cover a single row, fewer rows than
  // lines, exactly seven, and more.
  for (int n : {1, 2, 5, 7, 20, 100}) {
    Browse b = ABROWSENEW();
    b.setBounds(5, 10, 15, 40);
    auto cargo = arrayCargo(b);
    cargo->rows = numberedRows(n);
    b.addColumn(TBCOLUMNNEW("Heading", arrayColumn(cargo, 1)));
    b.forceStable();
    int previous = -1;
    for (int i = 1; i <= n; ++i) {
      // The index is set directly and the bar drawn at once, so the thumb is computed without
      // stabilizing the grid again.
      cargo->index = static_cast<size_t>(i);
      ABRVERTSCROLLBAR(b);
      const Screen& scr = con().screen();
      EXPECT_EQ(scr.at(7, 40).ch, 30);
      EXPECT_EQ(scr.at(15, 40).ch, 31);
      // -1 means no thumb seen yet, which exposes both a missing thumb and a second one.
      int thumb = -1;
      for (int r = 8; r <= 14; ++r) {
        EXPECT_EQ(scr.at(r, 40).attr, con().attrOf("+W/GR"));
        if (scr.at(r, 40).ch == 219) {
          EXPECT_EQ(thumb, -1) << "two thumbs";
          thumb = r;
        } else {
          EXPECT_EQ(scr.at(r, 40).ch, ' ');
        }
      }
      ASSERT_NE(thumb, -1);
      if (i == 1) {
        EXPECT_EQ(thumb, 8) << n;
      }
      EXPECT_EQ(thumb == 14, i == n && n > 1) << "rows " << n << " index " << i;
      EXPECT_GE(thumb, previous);
      previous = thumb;
    }
  }
}

TEST_F(BrowseHelpers, HorizontalThumbFollowsTheCurrentColumn) {
  Browse b = ABROWSENEW();
  b.setBounds(5, 10, 15, 40);
  auto cargo = arrayCargo(b);
  cargo->rows = numberedRows(3);
  // Six columns of width 8 need at least 48 cells and the grid has 31, so moving right also passes
  // through columns that did not fit at first.
  for (int c = 0; c < 6; ++c) b.addColumn(TBCOLUMNNEW("C" + std::to_string(c + 1), arrayColumn(cargo, 1)).width(8));
  b.forceStable();
  for (int c = 1; c <= 6; ++c) {
    BROWHORIZSCROLLBAR(b);
    const Screen& scr = con().screen();
    EXPECT_EQ(scr.at(17, 10).ch, 17);
    EXPECT_EQ(scr.at(17, 40).ch, 16);
    int thumb = -1;
    for (int x = 11; x <= 39; ++x)
      if (scr.at(17, x).ch == 219) thumb = x;
    if (c == 1) {
      EXPECT_EQ(thumb, 11);
    }
    // The right end, cell 39, belongs to the sixth column alone, just as the first column starts
    // at cell 11.
    EXPECT_EQ(thumb == 39, c == 6) << c;
    b.right();
    b.forceStable();
  }
}

TEST_F(BrowseHelpers, FieldTotalOverVisibleRecordsLeavesPositionAndAlias) {
  makeCompany();
  engine::Table& ac = *ws().area("Acmast");
  ASSERT_TRUE(ac.setOrder("AcName").ok());
  // Parking Acmast on record 4 and selecting Group gives the checks at the end something to detect
  // if FIELD_TOT fails to restore either.
  ASSERT_TRUE(ac.goTo(4).ok());
  ASSERT_TRUE(ws().DBSELECTAREA("Group").ok());
  const int groupSlot = ws().SELECT();
  EXPECT_EQ(FIELD_TOT("ACMAST", "CURBAL"), *Decimal::parse("-102170.92"));
  EXPECT_EQ(FIELD_TOT("Acmast", "CURBAL", [](engine::Table& t) { return t.getStr("GRPNO") == "234"; }),
            *Decimal::parse("10175.25"));
  // The second argument may be an expression over several fields, not just one field name.
  EXPECT_EQ(FIELD_TOT("Acmast", "CURBAL+YROPBAL", [](engine::Table& t) { return t.getStr("GRPNO") == "231"; }),
            *Decimal::parse("1500"));
  // A deleted record no longer counts.
  ASSERT_TRUE(ac.goTo(1).ok());
  ASSERT_TRUE(ac.lockRecord(1).ok());
  ASSERT_TRUE(ac.remove().ok());
  ASSERT_TRUE(ac.unlockAll().ok());
  ASSERT_TRUE(ac.goTo(4).ok());
  // The total drops by 1500.00, the balance of the deleted record 1.
  EXPECT_EQ(FIELD_TOT("Acmast", "CURBAL"), *Decimal::parse("-103670.92"));
  EXPECT_EQ(ws().SELECT(), groupSlot);
  EXPECT_EQ(ac.recNo(), 4u);
  EXPECT_TRUE(equalsIgnoreCase(ac.orderName(), "AcName"));
  // An unknown alias yields zero and leaves the selected area as it was.
  EXPECT_EQ(FIELD_TOT("NOSUCH", "CURBAL"), Decimal());
  EXPECT_EQ(ws().SELECT(), groupSlot);
}

TEST(ArrTot, SumsAColumnOptionallyByKey) {
  const Array rows = {{Value("A"), Value(*Decimal::parse("10.50"))},
                      {Value("B"), Value(*Decimal::parse("2"))},
                      {Value("A"), Value(int64_t{3})},
                      {Value("A")}};  // a short row adds nothing
  // 10.50 + 2 + 3 = 15.50, with decimals and integers mixed in one column.
  EXPECT_EQ(ARR_TOT(rows, 2), *Decimal::parse("15.50"));
  // Columns count from 1: column 2 is summed where column 1 equals "A", so 10.50 + 3 = 13.50.
  EXPECT_EQ(ARR_TOT(rows, 2, 1, Value("A")), *Decimal::parse("13.50"));
  EXPECT_EQ(ARR_TOT(rows, 2, 1, Value("C")), Decimal());
  EXPECT_EQ(ARR_TOT({}, 1), Decimal());
}

TEST_F(BrowseHelpers, LockFileFailsWhileAnotherUserHoldsTheRecord) {
  makeCompany();
  // A second workspace on the same file plays the other user, and its lock on record 1 is what
  // LOCK_FILE runs into.
  engine::Workspace other;
  ASSERT_TRUE(other.DBUSEAREA(ws().area("Acmast")->path(), "Acmast").ok());
  ASSERT_TRUE(other.DBGOTO(1).ok());
  ASSERT_TRUE(other.DBRLOCK().ok());
  ASSERT_TRUE(ws().DBSELECTAREA("Group").ok());
  engine::Table& ac = *ws().area("Acmast");
  ASSERT_TRUE(ac.goTo(1).ok());
  EXPECT_FALSE(LOCK_FILE("Acmast"));
  EXPECT_EQ(ws().ALIAS(), "Acmast");  // made current all the same
  ASSERT_TRUE(ac.goTo(2).ok());
  // Record 2 can be locked while record 1 is held elsewhere, so the lock covers the current record
  // and not the whole file.
  EXPECT_TRUE(LOCK_FILE("Acmast"));
  EXPECT_TRUE(ac.isLocked(2));
  ASSERT_TRUE(other.DBUNLOCKALL().ok());
  ASSERT_TRUE(ac.goTo(1).ok());
  EXPECT_TRUE(LOCK_FILE("Acmast"));
  EXPECT_FALSE(LOCK_FILE("NoSuchAlias"));
  ASSERT_TRUE(ws().DBUNLOCKALL().ok());
}
