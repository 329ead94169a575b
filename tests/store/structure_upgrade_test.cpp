// A company whose tables were written by an earlier structure is brought up to date by the next
// re-index: every live record kept, the new fields blank, the old file beside it as .OLD, and the
// rebuilt indexes finding the records.
#include <gtest/gtest.h>

#include <filesystem>

#include "store/catalogue.h"
#include "store/company_files.h"
#include "store/params.h"
#include "support/app_fixture.h"

using namespace bahi;
using bahi::test::AppFixture;
using engine::Table;
using engine::Value;

namespace {

// The catalogue structure of a table without the named field (as an earlier version wrote it).
std::vector<engine::FieldDef> without(const char* prefix, const std::string& field) {
  auto fields = findTable(prefix)->fields;
  std::erase_if(fields, [&](const engine::FieldDef& f) { return f.name == field; });
  return fields;
}

// Replaces the company's table by one of the given structure with `count` records; `fill` writes
// record i.
void oldTable(AppFixture& app, const std::string& file, const std::vector<engine::FieldDef>& fields, int count,
              const std::function<void(Table&, int)>& fill) {
  std::filesystem::remove(app.file(file + ".CDX"));
  ASSERT_TRUE(Table::create(app.file(file + ".DBF"), fields, true).ok());
  auto t = Table::open(app.file(file + ".DBF"));
  ASSERT_TRUE(t.ok());
  for (int i = 1; i <= count; ++i) {
    ASSERT_TRUE((*t)->append().ok());
    fill(**t, i);
  }
  ASSERT_TRUE((*t)->close().ok());
}

}  // namespace

TEST(StructureUpgrade, TheNextReindexBringsOldTablesUpToDate) {
  AppFixture app;
  TCompany& c = S().OCOMPANY;
  c.XCMPCODE = 8;
  c.XCONAME = "OLD TRADERS";
  c.XFYFROM = *Date::fromYmd(2026, 4, 1);
  c.XFYTO = *Date::fromYmd(2027, 3, 31);
  ASSERT_TRUE(CREATE_FILES().ok());
  ASSERT_TRUE(GET_PARAM().ok());
  // Bills without PRTAXRATE and movements without RATETYPE.
  oldTable(app, "PSTRN008", without("PSTRN", "PRTAXRATE"), 40, [](Table& t, int i) {
    ASSERT_TRUE(t.put("BOOK", Value("S")).ok());
    ASSERT_TRUE(t.put("VDATE", Value(*Date::fromYmd(2026, 5, 1 + i % 28))).ok());
    ASSERT_TRUE(t.put("VNO", Value::number(i)).ok());
    ASSERT_TRUE(t.put("BILLNO", Value::number(100 + i)).ok());
    ASSERT_TRUE(t.put("ACCODE", Value(accountCode(i))).ok());
    ASSERT_TRUE(t.put("TOTAMT", Value(Decimal::fromUnits(i * 1001, 2))).ok());
  });
  oldTable(app, "ITMTR008", without("ITMTR", "RATETYPE"), 3, [](Table& t, int i) {
    ASSERT_TRUE(t.put("BOOK", Value("P")).ok());
    ASSERT_TRUE(t.put("VDATE", Value(*Date::fromYmd(2026, 6, i))).ok());
    ASSERT_TRUE(t.put("VNO", Value::number(i)).ok());
    ASSERT_TRUE(t.put("ITEMCODE", Value(accountCode(i))).ok());
    ASSERT_TRUE(t.put("QTY", Value(Decimal::fromUnits(i * 1500, 3))).ok());
  });
  ASSERT_TRUE(OPEN_FILES());
  // The second record of each deleted, as a user would.
  for (const char* alias : {"PSTrn", "ItmTr"}) {
    Table& t = *S().ws().area(alias);
    ASSERT_TRUE(t.lockRecord(2).ok());
    ASSERT_TRUE(t.goTo(2).ok());
    ASSERT_TRUE(t.remove().ok());
    ASSERT_TRUE(t.unlockRecord(2).ok());
  }
  ASSERT_TRUE(S().ws().DBCOMMITALL().ok());
  const std::string oldBills = test::readFile(app.file("PSTRN008.DBF"));
  ASSERT_TRUE(RE_INDEX());

  EXPECT_EQ(test::readFile(app.file("PSTRN008.OLD")), oldBills);
  EXPECT_TRUE(std::filesystem::exists(app.file("ITMTR008.OLD")));
  Table& bills = *S().ws().area("PSTrn");
  Table& moves = *S().ws().area("ItmTr");
  EXPECT_EQ(bills.structure(), findTable("PSTRN")->fields);
  EXPECT_EQ(moves.structure(), findTable("ITMTR")->fields);
  EXPECT_EQ(*bills.lastRec(), 39u);  // the deleted bill is gone
  EXPECT_EQ(*moves.lastRec(), 2u);
  for (int i = 1; i <= 40; ++i) {
    ASSERT_TRUE(bills.setOrder("VNo").ok());
    const std::string key = "S" + Date::fromYmd(2026, 5, 1 + i % 28)->dtos() + (i < 10 ? "  " : " ") + std::to_string(i);
    ASSERT_TRUE(bills.seek(Value(key), false).ok());
    EXPECT_EQ(bills.found(), i != 2) << i;
    if (!bills.found()) continue;
    EXPECT_EQ(bills.getNum("BILLNO").truncated(), 100 + i);
    EXPECT_EQ(bills.getStr("ACCODE"), accountCode(i));
    EXPECT_EQ(bills.getNum("TOTAMT"), Decimal::fromUnits(i * 1001, 2));
    EXPECT_TRUE(bills.getNum("PRTAXRATE").isZero());
  }
  ASSERT_TRUE(moves.setOrder("VDate").ok());
  ASSERT_TRUE(moves.seek(Value(accountCode(3) + "20260603"), false).ok());
  ASSERT_TRUE(moves.found());
  EXPECT_EQ(moves.getNum("QTY"), Decimal::fromUnits(4500, 3));
  EXPECT_EQ(moves.getStr("RATETYPE"), " ");

  // A company already current: the next re-index changes no table.
  const std::string current = test::readFile(app.file("PSTRN008.DBF"));
  ASSERT_TRUE(RE_INDEX());
  EXPECT_EQ(test::readFile(app.file("PSTRN008.DBF")), current);
  EXPECT_EQ(test::readFile(app.file("PSTRN008.OLD")), oldBills);
}
