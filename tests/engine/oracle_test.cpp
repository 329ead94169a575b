// Our table files checked by independent readers, and files of other writers read by us.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/table.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::engine;
using bahi::test::TempDir;

namespace {

// Dereferences the parse result without a check, so it is meant only for literals that are valid
// decimals.
Decimal N(const char* s) { return *Decimal::parse(s); }

std::string oracle(const char* script) { return test::testDataDir() + "/engine/oracles/" + script; }

// Runs the reader script on the file and splits its output into lines. A non-zero exit is recorded
// by EXPECT but does not stop the caller, which gets whatever was printed, so a caller must check
// the number of lines before it indexes them.
std::vector<std::string> dbfreadLines(const std::string& path) {
  std::string out;
  int rc = test::run({"/usr/bin/python3", oracle("dbf_read.py"), path}, &out, true);
  EXPECT_EQ(rc, 0) << out;
  std::vector<std::string> lines;
  std::stringstream ss(out);
  std::string l;
  while (std::getline(ss, l)) lines.push_back(l);
  return lines;
}

// Returns null when the open fails. ASSERT cannot be used here because it needs a function
// returning void, hence EXPECT and the explicit null.
std::unique_ptr<Table> openExclusive(const std::string& p) {
  OpenOptions o;
  o.shared = false;
  auto t = Table::open(p, o);
  EXPECT_TRUE(t.ok()) << t.status().message();
  return t.ok() ? std::move(*t) : nullptr;
}

}  // namespace

TEST(Oracle, DbfreadAndPgdbfReadOurPlainTable) {
  BAHI_REQUIRE_ORACLE(test::havePythonModule("dbfread"), "python3-dbfread");
  TempDir dir;
  std::string p = dir.file("F1.DBF");
  ASSERT_TRUE(Table::create(p, {{"NAME", 'C', 10, 0}, {"AMT", 'N', 14, 2}, {"BIG", 'N', 20, 0},
                                {"BORN", 'D', 8, 0}, {"FLAG", 'L', 1, 0}}).ok());
  auto t = openExclusive(p);
  // Amounts are kept as text so that they reach the table as exact decimals and not through a
  // double.
  struct Row { const char* name; const char* amt; const char* big; Date born; int flag; bool del; };
  // The 18 nines lie above 2^53, so a path through a double would round them to
  // 1000000000000000000 and the comparison would fail. 1900 and a leap day test the dates.
  std::vector<Row> rows = {
      {"alpha", "-12.5", "999999999999999999", *Date::fromYmd(2024, 2, 29), 1, false},
      {"beta", "0", "-1", *Date::fromYmd(1900, 1, 1), 0, false},
      {"gone", "7", "7", Date(), 1, true},
  };
  for (const auto& r : rows) {
    ASSERT_TRUE(t->append().ok());
    ASSERT_TRUE(t->put("NAME", Value(r.name)).ok());
    ASSERT_TRUE(t->put("AMT", Value(N(r.amt))).ok());
    ASSERT_TRUE(t->put("BIG", Value(N(r.big))).ok());
    ASSERT_TRUE(t->put("BORN", Value(r.born)).ok());
    ASSERT_TRUE(t->put("FLAG", Value(r.flag == 1)).ok());
    if (r.del) {
      // Only marks the record: it stays in the file, so the header still counts it and dbfread
      // lists it as deleted.
      ASSERT_TRUE(t->remove().ok());
    }
  }
  ASSERT_TRUE(t->append().ok());  // a record left blank: every field empty
  ASSERT_TRUE(t->close().ok());

  auto lines = dbfreadLines(p);
  // The lines below are indexed directly; this stops the test first if the script printed too few.
  ASSERT_GE(lines.size(), 10u);
  // 4 is the number of records, deleted one included. 193 is the header length: 32 bytes, 5
  // descriptors of 32, and one terminator byte (32 + 160 + 1). Only the first 16 characters are
  // compared, so anything after them is ignored.
  EXPECT_EQ(lines[0].substr(0, 16), "header 3 4 193 5");
  EXPECT_EQ(lines[1], "field NAME C 10 0");
  EXPECT_EQ(lines[2], "field AMT N 14 2");
  EXPECT_EQ(lines[3], "field BIG N 20 0");
  EXPECT_EQ(lines[4], "field BORN D 8 0");
  EXPECT_EQ(lines[5], "field FLAG L 1 0");
  EXPECT_EQ(lines[6], "live 'alpha'|-12.5|999999999999999999|20240229|T");
  // AMT has two decimals and comes back as a float, 0.0; BIG has none and comes back as an
  // integer.
  EXPECT_EQ(lines[7], "live 'beta'|0.0|-1|19000101|F");
  // The blank fourth record comes before the deleted third one, because the script prints live
  // records first. Only the character field reads as an empty string; the others give None.
  EXPECT_EQ(lines[8], "live ''|None|None|None|None");
  EXPECT_EQ(lines[9], "deleted 'gone'|7.0|7|None|T");

  // Asked for only here, so that the dbfread checks have already run when pgdbf is not installed.
  BAHI_REQUIRE_ORACLE(test::haveProgram("pgdbf"), "pgdbf");
  std::string out;
  EXPECT_EQ(test::run({"pgdbf", p}, &out, true), 0) << out;
  EXPECT_NE(out.find("alpha"), std::string::npos) << out;
  EXPECT_NE(out.find("2024-02-29"), std::string::npos) << out;
}

TEST(Oracle, DbfreadAndPgdbfReadOurMemos) {
  BAHI_REQUIRE_ORACLE(test::havePythonModule("dbfread"), "python3-dbfread");
  TempDir dir;
  std::string p = dir.file("F2.DBF");
  ASSERT_TRUE(Table::create(p, {{"ID", 'N', 3, 0}, {"NOTES", 'M', 10, 0}}).ok());
  auto t = openExclusive(p);
  // Sizes around the 64-byte block: empty, 1 byte, a full block (56 + 8), one more, 10 KB; line
  // breaks and bytes above 127 kept as they are.
  std::vector<std::string> memos = {"", "x", std::string(56, 'a'), std::string(57, 'b'), std::string(10240, 'c'),
                                    "line one\r\nline two \x82\xe9"};
  // memos[i] goes into record i + 1 with ID i, so record 3 holds memos[2] and record 5 holds
  // memos[4].
  for (size_t i = 0; i < memos.size(); ++i) {
    ASSERT_TRUE(t->append().ok());
    ASSERT_TRUE(t->put("ID", Value::number(static_cast<int64_t>(i))).ok());
    ASSERT_TRUE(t->put("NOTES", Value(memos[i])).ok());
  }
  ASSERT_TRUE(t->flush().ok());
  auto& memoNext = *t;  // next-free before the rewrites
  (void)memoNext;
  // Longer text moves to new blocks; shorter text stays where it was.
  ASSERT_TRUE(t->goTo(3).ok());
  // Record 3 has 56 bytes of text, which with the 8-byte block header fill one block. The new 200
  // bytes need 208, that is four blocks, so the memo cannot stay in place.
  std::string before = t->recordBytes();
  ASSERT_TRUE(t->put("NOTES", Value(std::string(200, 'L'))).ok());
  // Skips the deletion mark (1 byte) and ID (3 bytes); what remains is the 10-byte memo pointer,
  // which must have changed.
  EXPECT_NE(t->recordBytes().substr(4), before.substr(4));
  ASSERT_TRUE(t->goTo(5).ok());
  before = t->recordBytes();
  ASSERT_TRUE(t->put("NOTES", Value("short now")).ok());
  // The 10 KB memo had room for the new text, so the pointer, and with it the whole record, stays
  // the same.
  EXPECT_EQ(t->recordBytes(), before);
  // Keeps the expected list in step with the two rewrites, for the comparison with dbfread's
  // output below.
  memos[2] = std::string(200, 'L');
  memos[4] = "short now";
  ASSERT_TRUE(t->check().ok());
  ASSERT_TRUE(t->close().ok());

  std::string fpt = test::readFile(dir.file("F2.FPT"));
  ASSERT_GE(fpt.size(), 512u);
  EXPECT_EQ(fpt.size() % 64, 0u);
  // The header's first four bytes hold the next free block, high byte first. The casts stop bytes
  // above 127 from being sign-extended where char is signed.
  uint32_t nextFree = (static_cast<uint8_t>(fpt[0]) << 24) | (static_cast<uint8_t>(fpt[1]) << 16) |
                      (static_cast<uint8_t>(fpt[2]) << 8) | static_cast<uint8_t>(fpt[3]);
  // The next free block must begin exactly where the file ends: no block beyond it and no part of
  // one missing.
  EXPECT_EQ(nextFree * 64, fpt.size());
  // Low byte of the block size, which the header stores high byte first at offsets 6 and 7.
  EXPECT_EQ(static_cast<uint8_t>(fpt[7]), 64);

  // dbfread decodes with the table's code page (437); compare through the same decoding.
  std::string script =
      "import dbfread,sys\n"
      "t=dbfread.DBF(sys.argv[1])\n"
      "for r in t: sys.stdout.buffer.write((r['NOTES'] or '').encode('cp437') + b'\\0')\n";
  std::string out;
  ASSERT_EQ(test::run({"/usr/bin/python3", "-c", script, p}, &out, true), 0) << out;
  std::string expect;
  // The script ends each memo with a zero byte, so text that slipped from one memo into the next
  // would show up as a difference.
  for (const auto& m : memos) expect += m + '\0';
  EXPECT_EQ(out, expect);

  BAHI_REQUIRE_ORACLE(test::haveProgram("pgdbf"), "pgdbf");
  EXPECT_EQ(test::run({"pgdbf", "-m", dir.file("F2.FPT"), p}, &out, true), 0) << out;
  EXPECT_NE(out.find("short now"), std::string::npos);
}

TEST(Oracle, WeReadTablesWrittenByPythonDbf) {
  BAHI_REQUIRE_ORACLE(test::havePythonModule("dbf"), "python3-dbf");
  for (const char* kind : {"db3", "fp"}) {
    // Made inside the loop so that each kind starts in an empty directory and no memo file is left
    // from the previous one.
    TempDir dir;
    std::string p = dir.file("w.dbf");
    std::string out;
    ASSERT_EQ(test::run({"/usr/bin/python3", oracle("dbf_write.py"), p, kind}, &out, true), 0) << out;
    OpenOptions o;
    o.readOnly = true;
    auto t = Table::open(p, o);
    ASSERT_TRUE(t.ok()) << kind << ": " << t.status().message();
    Table& tb = **t;
    // The second record is deleted; with hiding on, skip would pass over it and the checks below
    // would meet the wrong record.
    tb.setHideDeleted(false);
    ASSERT_TRUE(tb.goTop().ok());
    // Character values keep their padding to the field width, here 10.
    EXPECT_EQ(tb.getStr("NAME"), "alpha     ");
    EXPECT_EQ(tb.getNum("AMT").toString(), "12.50");
    EXPECT_EQ(tb.getDate("BORN"), *Date::fromYmd(2024, 2, 29));
    EXPECT_TRUE(tb.getBool("FLAG"));
    EXPECT_EQ(tb.get("NOTES")->str(), "first\r\nmemo") << kind;
    ASSERT_TRUE(tb.skip().ok());
    EXPECT_TRUE(tb.deleted());
    EXPECT_EQ(tb.getNum("AMT").toString(), "-3.25");
    EXPECT_TRUE(tb.getDate("BORN").empty());
    // 600 bytes do not fit in one 512-byte block of a dBase III memo file, so the text has to be
    // read across a block boundary.
    EXPECT_EQ(tb.get("NOTES")->str(), std::string(600, 'x')) << kind;
    ASSERT_TRUE(tb.skip().ok());
    EXPECT_EQ(tb.getDate("BORN"), *Date::fromYmd(1900, 1, 1));
    EXPECT_EQ(tb.get("NOTES")->str(), "");
    ASSERT_TRUE(tb.skip().ok());
    // Three records were written; skipping past the last one succeeds and sets eof instead of
    // returning an error.
    EXPECT_TRUE(tb.eof());
  }
}

TEST(Oracle, WeReadForeignFixtures) {
  std::string dir = test::foreignFixtures();
  BAHI_REQUIRE_ORACLE(!dir.empty(), "shared/fixtures/foreign");
  OpenOptions o;
  o.readOnly = true;
  o.openIndex = false;
  {
    auto t = Table::open(dir + "/rooms.dbf", o);
    ASSERT_TRUE(t.ok()) << t.status().message();
    EXPECT_EQ(*(*t)->lastRec(), 42u);
    ASSERT_TRUE((*t)->goTo(2).ok());
    EXPECT_EQ((*t)->getStr("ROOMNAME"), "Bay  1    ");
    EXPECT_EQ((*t)->getStr("FACILITY"), "Main      ");
  }
  {
    auto t = Table::open(dir + "/afox5.dbf", o);
    ASSERT_TRUE(t.ok()) << t.status().message();
    // No goTop before this: a table just opened stands on its first record.
    EXPECT_EQ((*t)->getStr("NAME").substr(0, 4), "John");
    EXPECT_EQ((*t)->getNum("PRICE").toString(), "10");
    EXPECT_EQ((*t)->get("DESC")->str(), "first desc.");
    ASSERT_TRUE((*t)->skip().ok());
    EXPECT_EQ((*t)->get("MESSAGE")->str(), "second mess.");
  }
  {
    // Integer fields read as numbers; date-time fields are refused, never misread.
    auto t = Table::open(dir + "/vfp/setup.dbf", o);
    ASSERT_TRUE(t.ok()) << t.status().message();
    EXPECT_EQ((*t)->getNum("VALUE").toString(), "21");
    auto c = Table::open(dir + "/vfp/calls.dbf", o);
    ASSERT_TRUE(c.ok()) << c.status().message();
    EXPECT_EQ((*c)->getNum("CALL_ID").toString(), "1");
    EXPECT_EQ((*c)->get("NOTES")->str(), "Nancy told me about their blends. Thinking about it. Should call back later.");
    // The open succeeds even though the table has a field type that is not supported; the error
    // comes only when that field is read, and its message names the type.
    auto dt = (*c)->get("CALL_DATE");
    EXPECT_EQ(dt.status().code(), Code::Unsupported);
    EXPECT_NE(dt.status().message().find("type T"), std::string::npos);
  }
}
