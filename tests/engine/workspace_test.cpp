/*
 * Drives numbered work areas through Clipper-style calls and checks slots, aliases, NETERR and
 * saved positions. The tests create their tables in a TempDir and open them with DBUSEAREA, which
 * also selects the new slot, so later calls depend on the order of the opens. A second Workspace
 * plays another user of the same file.
 */
#include "engine/workspace.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace bahi;
using namespace bahi::engine;
using bahi::test::TempDir;

TEST(Workspace, SlotsAliasesAndNetErr) {
  TempDir dir;
  for (const char* n : {"A.DBF", "B.DBF"}) {
    ASSERT_TRUE(Table::create(dir.file(n), {{"X", 'N', 3, 0}}).ok());
  }
  Workspace ws;
  EXPECT_EQ(*ws.DBUSEAREA(dir.file("A.DBF"), "Acmast"), 1);
  EXPECT_EQ(*ws.DBUSEAREA(dir.file("B.DBF"), "Ledger"), 2);
  EXPECT_EQ(ws.SELECT(), 2);
  EXPECT_EQ(ws.SELECT("acmast"), 1);
  EXPECT_EQ(ws.SELECT("nothing"), 0);
  ASSERT_TRUE(ws.DBSELECTAREA("ACMAST").ok());
  EXPECT_EQ(ws.SELECT(), 1);
  EXPECT_EQ(ws.ALIAS(), "Acmast");
  EXPECT_FALSE(ws.DBUSEAREA(dir.file("B.DBF"), "Ledger").ok());  // alias in use
  // An exclusive open of a table another work area (another user) has open sets NETERR.
  Workspace other;
  auto r = other.DBUSEAREA(dir.file("A.DBF"), "A2", false);
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(other.NETERR());
  ASSERT_TRUE(ws.closeArea("Acmast").ok());
  EXPECT_TRUE(other.DBUSEAREA(dir.file("A.DBF"), "A2", false).ok());
  EXPECT_FALSE(other.NETERR());
  // The lowest free slot is reused.
  ASSERT_TRUE(other.DBCLOSEALL().ok());
  // Slot 1 was freed when Acmast closed, while Ledger still holds 2. The other workspace must
  // close first, because its exclusive open would refuse this one.
  EXPECT_EQ(*ws.DBUSEAREA(dir.file("A.DBF"), "Again"), 1);
  // Operations on an empty area report it instead of touching another table.
  ASSERT_TRUE(ws.DBSELECTAREA(7).ok());
  EXPECT_EQ(ws.DBGOTOP().code(), Code::Invalid);
  EXPECT_TRUE(ws.DBEOF());
}

TEST(Workspace, PositionSaveAndRestore) {
  TempDir dir;
  ASSERT_TRUE(Table::create(dir.file("A.DBF"), {{"X", 'N', 3, 0}}).ok());
  Workspace ws;
  ASSERT_TRUE(ws.DBUSEAREA(dir.file("A.DBF"), "A", false).ok());
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(ws.DBAPPEND().ok());
    ASSERT_TRUE(ws.current()->put(1, Value::number(i)).ok());
  }
  ASSERT_TRUE(ws.DBGOTO(2).ok());
  AreaPosition p = ws.savePosition();
  ws.setSoftSeek(false);
  ws.setHideDeleted(false);
  ASSERT_TRUE(ws.current()->goBottom().ok());
  ASSERT_TRUE(ws.DBSELECTAREA(5).ok());
  // Since the save, the record moved from 2 to 3, the area from 1 to 5, and both switches went
  // off. One call must undo all of it.
  ASSERT_TRUE(ws.restorePosition(p).ok());
  EXPECT_EQ(ws.SELECT(), 1);
  EXPECT_EQ(ws.RECNO(), 2u);
  EXPECT_TRUE(ws.softSeek());
  EXPECT_TRUE(ws.hideDeleted());
  EXPECT_EQ(ws.current()->get(1)->num().toString(), "2");
  EXPECT_EQ(ws.FIELDNAME(1), "X");
  EXPECT_EQ(ws.FIELDPOS("x"), 1);
}
