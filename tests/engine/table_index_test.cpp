// Tags through the table: files of other writers, the key texts of the books, sharing.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "engine/dbf_format.h"
#include "engine/file.h"
#include "engine/table.h"
#include "engine/workspace.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::engine;
using bahi::test::TempDir;

namespace {

std::vector<uint32_t> walk(Table& t) {
  std::vector<uint32_t> out;
  EXPECT_TRUE(t.goTop().ok());
  while (!t.eof() && out.size() < 100000) {
    out.push_back(t.recNo());
    EXPECT_TRUE(t.skip().ok());
  }
  return out;
}

const std::vector<FieldDef> kLeger = {
    {"BOOK", 'C', 1, 0},   {"VDATE", 'D', 8, 0},   {"VNO", 'N', 3, 0},     {"ACT1", 'C', 5, 0},
    {"ACT2", 'C', 5, 0},   {"DRCR", 'C', 1, 0},    {"AMOUNT", 'N', 14, 2}, {"BALANCE", 'N', 14, 2},
    {"CLDATE", 'D', 8, 0}, {"ADJAMT", 'N', 14, 2}, {"BALAMT", 'N', 14, 2}, {"BALQTY", 'N', 14, 3}};

const std::vector<std::pair<const char*, const char*>> kLegerTags = {
    {"Act1", "Act1+Dtos(VDate)+Str(VNo,3)"},  {"VNo", "BOOK+Dtos(VDate)+Str(VNo,3)"},
    {"Act2", "Act2+Dtos(VDate)+Str(VNo,3)"},  {"CLDATE", "Act1+Dtos(CLDATE)+Str(VNO,3)"},
    {"Act1Drcr", "Act1+DrCr"},                {"VDate", "Dtos(VDate)"},
    {"DrCr", "DrCr+Act1+Dtos(VDate)+Str(VNo,3)"}};

Status makeLeger(const std::string& path) {
  BAHI_TRY(Table::create(path, kLeger));
  OpenOptions o;
  o.shared = false;
  BAHI_ASSIGN_OR_RETURN(auto t, Table::open(path, o));
  for (auto [name, key] : kLegerTags) {
    TagDef d;
    d.name = name;
    d.keyExpr = key;
    BAHI_TRY(t->createTag(d));
  }
  return t->close();
}

Status post(Table& t, const char* book, Date d, int vno, const char* act1, const char* drcr, int64_t paise) {
  BAHI_TRY(t.append());
  BAHI_TRY(t.put("BOOK", Value(book)));
  BAHI_TRY(t.put("VDATE", Value(d)));
  BAHI_TRY(t.put("VNO", Value::number(vno)));
  BAHI_TRY(t.put("ACT1", Value(act1)));
  BAHI_TRY(t.put("DRCR", Value(drcr)));
  BAHI_TRY(t.put("AMOUNT", Value(Decimal::fromUnits(paise, 2))));
  return t.unlockAll();
}

Date day(int d) { return *Date::fromYmd(2026, 4, d); }

}  // namespace

TEST(TableIndex, ForeignRoomsTableWalksAndSeeksInItsOwnOrder) {
  std::string dir = test::foreignFixtures();
  BAHI_REQUIRE_ORACLE(!dir.empty(), "shared/fixtures/foreign");
  OpenOptions o;
  o.readOnly = true;
  auto opened = Table::open(dir + "/rooms.dbf", o);
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  Table& t = **opened;
  EXPECT_EQ(t.tagNames().size(), 5u);
  // Our evaluation of the FOR conditions and keys agrees with the file throughout.
  Status st = t.check();
  ASSERT_TRUE(st.ok()) << st.message();
  ASSERT_TRUE(t.setOrder("roomname").ok());
  std::vector<uint32_t> order = walk(t);
  ASSERT_EQ(order.size(), 42u);
  EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.begin() + 6), (std::vector<uint32_t>{42, 1, 23, 40, 41, 2}));
  ASSERT_TRUE(t.seek(Value("Mix"), true).ok());
  EXPECT_TRUE(t.found());
  EXPECT_EQ(t.recNo(), 18u);
  ASSERT_TRUE(t.seek(Value("Mix"), true, true).ok());
  EXPECT_EQ(t.recNo(), 39u);
  ASSERT_TRUE(t.seek(Value("Bo"), true).ok());  // soft: the next greater key
  EXPECT_FALSE(t.found());
  EXPECT_EQ(t.getStr("ROOMNAME"), "BullPen   ");
  ASSERT_TRUE(t.seek(Value("zzz"), true).ok());
  EXPECT_TRUE(t.eof());
  ASSERT_TRUE(t.setOrder("FILM").ok());
  std::vector<std::string> films;
  for (uint32_t r : walk(t)) {
    ASSERT_TRUE(t.goTo(r).ok());
    std::string f = t.getStr("FACILITY");
    for (char& ch : f) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    films.push_back(f);
  }
  EXPECT_EQ(films.size(), *t.indexFile()->tag("FILM")->count());
  for (const auto& f : films) EXPECT_EQ(f, "FILM      ");
  // The integer and character tags of the other writer's files check out too.
  for (const char* f : {"/vfp/calls.dbf", "/vfp/setup.dbf"}) {
    auto v = Table::open(dir + f, o);
    ASSERT_TRUE(v.ok()) << f << ": " << v.status().message();
    Status c = (*v)->check();
    EXPECT_TRUE(c.ok()) << f << ": " << c.message();
  }
  // A tag whose key names a field by a long name kept elsewhere by its writer cannot be evaluated
  // here: the table still opens and reads, the tag is refused, and nothing may be written.
  auto c = Table::open(dir + "/vfp/contacts.dbf", o);
  ASSERT_TRUE(c.ok()) << c.status().message();
  EXPECT_EQ((*c)->setOrder("TYPE_ID").code(), Code::Invalid);
  EXPECT_TRUE((*c)->setOrder("CONTACT_ID").ok());
  EXPECT_EQ((*c)->check().code(), Code::Unsupported);
}

TEST(TableIndex, BookKeysSeekAsTheLedgerNeedsThem) {
  TempDir dir;
  std::string p = dir.file("LEGER001.DBF");
  ASSERT_TRUE(makeLeger(p).ok());
  Workspace ws;
  ASSERT_TRUE(ws.DBUSEAREA(p, "Ledger").ok());
  Table& t = *ws.current();
  ASSERT_TRUE(post(t, "A", day(1), 1, "   12", "D", 1000).ok());
  ASSERT_TRUE(post(t, "A", day(1), 2, "   12", "C", 2000).ok());
  ASSERT_TRUE(post(t, "A", day(2), 1, "    7", "D", 3000).ok());
  ASSERT_TRUE(post(t, "B", day(1), 1, "   12", "D", 4000).ok());
  ASSERT_TRUE(post(t, "A", day(1), 3, "  120", "D", 5000).ok());
  ASSERT_TRUE(ws.ORDSETFOCUS("vno").ok());
  // Exact voucher key.
  ASSERT_TRUE(ws.DBSEEK(Value("A" + day(1).dtos() + "  2")).ok());
  EXPECT_TRUE(ws.FOUND());
  EXPECT_EQ(ws.RECNO(), 2u);
  // The last voucher of a day: soft seek to number 999 and one step back.
  ASSERT_TRUE(ws.DBSEEK(Value("A" + day(1).dtos() + "999")).ok());
  EXPECT_FALSE(ws.FOUND());
  EXPECT_EQ(ws.RECNO(), 3u);  // the next key: A, 2 April
  ASSERT_TRUE(ws.DBSKIP(-1).ok());
  EXPECT_EQ(ws.RECNO(), 5u);
  // A code seeks only in its stored right-aligned form.
  ASSERT_TRUE(ws.ORDSETFOCUS("Act1").ok());
  ASSERT_TRUE(ws.DBSEEK(Value("12")).ok());
  EXPECT_FALSE(ws.FOUND());
  ASSERT_TRUE(ws.DBSEEK(Value("   12")).ok());
  EXPECT_TRUE(ws.FOUND());
  std::vector<uint32_t> acct;
  while (!ws.DBEOF() && t.getStr("ACT1") == "   12") {
    acct.push_back(ws.RECNO());
    ASSERT_TRUE(ws.DBSKIP().ok());
  }
  EXPECT_EQ(acct, (std::vector<uint32_t>{1, 4, 2}));  // by date, then voucher number
  ASSERT_TRUE(ws.ORDSETFOCUS("Act1Drcr").ok());
  ASSERT_TRUE(ws.DBSEEK(Value("   12C")).ok());
  EXPECT_TRUE(ws.FOUND());
  EXPECT_EQ(ws.RECNO(), 2u);
  // A key change moves the record; the walk goes on from its new place.
  ASSERT_TRUE(ws.ORDSETFOCUS("VNo").ok());
  ASSERT_TRUE(ws.DBGOTO(1).ok());
  ASSERT_TRUE(ws.DBRLOCK().ok());
  ASSERT_TRUE(t.put("BOOK", Value("B")).ok());
  ASSERT_TRUE(ws.DBUNLOCKALL().ok());
  EXPECT_EQ(walk(t), (std::vector<uint32_t>{2, 5, 3, 1, 4}));
  ASSERT_TRUE(ws.DBGOTO(1).ok());
  ASSERT_TRUE(ws.DBSKIP().ok());
  EXPECT_EQ(ws.RECNO(), 4u);
  // Deleted records vanish from every tag walk and seek.
  ASSERT_TRUE(ws.DBGOTO(5).ok());
  ASSERT_TRUE(ws.DBRLOCK().ok());
  ASSERT_TRUE(ws.DBDELETE().ok());
  ASSERT_TRUE(ws.DBUNLOCKALL().ok());
  ASSERT_TRUE(ws.DBSEEK(Value("A" + day(1).dtos() + "  3")).ok());
  EXPECT_FALSE(ws.FOUND());
  EXPECT_EQ(walk(t), (std::vector<uint32_t>{2, 3, 1, 4}));
  Status st = t.check();
  EXPECT_TRUE(st.ok()) << st.message();
}

TEST(TableIndex, IndexDumpReadsOurBookTags) {
  BAHI_REQUIRE_ORACLE(test::haveProgram("index_dump"), "index_dump (libdbd-xbase-perl)");
  TempDir dir;
  std::string p = dir.file("LEGER001.DBF");
  ASSERT_TRUE(makeLeger(p).ok());
  {
    OpenOptions o;
    o.shared = false;
    auto t = Table::open(p, o);
    ASSERT_TRUE(t.ok());
    // Enough rows for interior levels; written in an order unlike any tag's.
    for (int i = 0; i < 3000; ++i) {
      char act[6];
      std::snprintf(act, sizeof act, "%5d", (i * 7919) % 401);
      ASSERT_TRUE(post(**t, i % 2 ? "A" : "B", day(1 + (i * 13) % 28), 1 + (i * 31) % 999, act, i % 3 ? "D" : "C", i).ok());
    }
    ASSERT_TRUE((*t)->close().ok());
  }
  auto t = Table::open(p);
  ASSERT_TRUE(t.ok());
  for (const char* tag : {"VNo", "Act1", "DrCr"}) {
    std::stringstream want;
    ASSERT_TRUE((*t)->setOrder(tag).ok());
    for (uint32_t r : walk(**t)) {
      ASSERT_TRUE((*t)->goTo(r).ok());
      std::string k = *(*t)->currentKey(tag);
      while (!k.empty() && k.back() == ' ') k.pop_back();
      want << k << " " << r << "\n";
    }
    std::string out;
    std::string cdx = dir.file("LEGER001.CDX");
    std::string upperTag = tag;
    for (char& ch : upperTag) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    ASSERT_EQ(test::run({"index_dump", "--type", "char", cdx, upperTag}, &out, false), 0) << out;
    // index_dump separates key and record with a blank and trims nothing of its own.
    std::stringstream got(out), norm;
    std::string line;
    while (std::getline(got, line)) {
      size_t sp = line.find_last_of(' ');
      std::string k = line.substr(0, sp);
      while (!k.empty() && k.back() == ' ') k.pop_back();
      norm << k << " " << line.substr(sp + 1) << "\n";
    }
    EXPECT_EQ(norm.str(), want.str()) << tag;
  }
}

TEST(TableIndex, TwoProcessesAppendAndChangeKeysTogether) {
  TempDir dir;
  std::string p = dir.file("LEGER002.DBF");
  ASSERT_TRUE(makeLeger(p).ok());
  const int each = 120;
  std::vector<pid_t> kids;
  for (int w = 0; w < 2; ++w) {
    pid_t pid = ::fork();
    if (pid == 0) {
      bool ok = true;
      {
        auto t = Table::open(p);
        ok = t.ok();
        for (int i = 0; ok && i < each; ++i) {
          Status st;
          for (int tries = 0; tries < 200000; ++tries) {
            st = post(**t, w ? "B" : "A", day(1 + i % 28), 1 + i, w ? "    2" : "    1", "D", i);
            if (st.code() != Code::Locked) break;
            ::usleep(50);
          }
          ok = st.ok();
          // Every fifth record of its own gets a new account, moving it in three tags.
          if (ok && i % 5 == 4) {
            uint32_t r = (*t)->recNo();
            ok = (*t)->lockRecord(r).ok() && (*t)->goTo(r).ok() && (*t)->put("ACT1", Value("   99")).ok() &&
                 (*t)->unlockAll().ok();
          }
        }
      }
      ::_exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  for (pid_t k : kids) {
    int st = 0;
    ::waitpid(k, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  auto t = Table::open(p);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(*(*t)->lastRec(), 2u * each);
  Status st = (*t)->check();
  EXPECT_TRUE(st.ok()) << st.message();
  for (auto [name, key] : kLegerTags) {
    ASSERT_TRUE((*t)->setOrder(name).ok());
    EXPECT_EQ(walk(**t).size(), 2u * each) << name;
  }
  ASSERT_TRUE((*t)->setOrder("Act1").ok());
  ASSERT_TRUE((*t)->seek(Value("   99"), true).ok());
  int moved = 0;
  while (!(*t)->eof() && (*t)->getStr("ACT1") == "   99") {
    ++moved;
    ASSERT_TRUE((*t)->skip().ok());
  }
  EXPECT_EQ(moved, 2 * (each / 5));
}

// In exclusive use the index's changed pages wait in memory; a commit leaves table and index
// complete on disk, for another open of the index file and for an independent reader, while the
// table is still open.
TEST(TableIndex, ExclusiveChangesAreOnDiskAfterCommit) {
  BAHI_REQUIRE_ORACLE(test::haveProgram("index_dump"), "index_dump (libdbd-xbase-perl)");
  TempDir dir;
  std::string p = dir.file("LEGER003.DBF");
  ASSERT_TRUE(makeLeger(p).ok());
  OpenOptions o;
  o.shared = false;
  auto t = Table::open(p, o);
  ASSERT_TRUE(t.ok());
  const int n = 3000;
  for (int i = 0; i < n; ++i) {
    char act[8];
    std::snprintf(act, sizeof act, "%5d", (i * 37) % 211);
    ASSERT_TRUE(post(**t, i % 2 ? "A" : "B", day(1 + (i * 7) % 28), 1 + i % 999, act, i % 3 ? "D" : "C", i).ok());
  }
  // Some records move to another account: their keys leave one place in three tags for another.
  for (uint32_t r = 5; r <= static_cast<uint32_t>(n); r += 50) {
    ASSERT_TRUE((*t)->goTo(r).ok());
    ASSERT_TRUE((*t)->put("ACT1", Value("  999")).ok());
  }
  ASSERT_TRUE((*t)->commit().ok());
  std::string cdxPath = withExtension(p, ".CDX");
  auto other = CdxFile::open(cdxPath, false);
  ASSERT_TRUE(other.ok()) << other.status().message();
  Status st = (*other)->check(n);
  ASSERT_TRUE(st.ok()) << st.message();
  // The tag as another open reads it equals the table's own walk, and index_dump agrees with both.
  ASSERT_TRUE((*t)->setOrder("Act1").ok());
  std::vector<std::string> mine;
  for (uint32_t r : walk(**t)) {
    ASSERT_TRUE((*t)->goTo(r).ok());
    auto k = (*t)->currentKey("Act1");
    ASSERT_TRUE(k.ok());
    mine.push_back(*k + " " + std::to_string(r));
  }
  ASSERT_EQ(mine.size(), static_cast<size_t>(n));
  std::vector<std::string> theirs;
  CdxTag* tag = (*other)->tag("ACT1");
  ASSERT_NE(tag, nullptr);
  for (auto e = tag->first(); e.ok() && *e; e = tag->next(**e)) theirs.push_back((*e)->key + " " + std::to_string((*e)->recno));
  EXPECT_TRUE(theirs == mine);
  std::string dump;
  ASSERT_EQ(test::run({"index_dump", "--type", "char", cdxPath, "ACT1"}, &dump, true), 0) << dump;
  std::istringstream lines(dump);
  size_t i = 0;
  for (std::string line; std::getline(lines, line); ++i) {
    ASSERT_LT(i, mine.size());
    EXPECT_EQ(line, mine[i]) << "entry " << i;
  }
  EXPECT_EQ(i, mine.size());
  ASSERT_TRUE((*t)->close().ok());
  auto shared = Table::open(p);
  ASSERT_TRUE(shared.ok());
  st = (*shared)->check();
  EXPECT_TRUE(st.ok()) << st.message();
}

TEST(TableIndex, UniqueAndDescendingTagsOfTheCompanyList) {
  TempDir dir;
  std::string p = dir.file("COFILE.DBF");
  ASSERT_TRUE(Table::create(p, {{"CMPCODE", 'N', 3, 0}, {"CMPNAME", 'C', 40, 0}, {"FYFROM", 'D', 8, 0}, {"FYTO", 'D', 8, 0}}).ok());
  OpenOptions o;
  o.shared = false;
  auto t = Table::open(p, o);
  ASSERT_TRUE(t.ok());
  struct Co { int code; const char* name; int year; };
  for (Co c : {Co{1, "RAVI TRADERS", 2024}, Co{2, "MEHTA & SONS", 2024}, Co{3, "RAVI TRADERS", 2025}, Co{4, "RAVI TRADERS", 2026}}) {
    ASSERT_TRUE((*t)->append().ok());
    ASSERT_TRUE((*t)->put("CMPCODE", Value::number(c.code)).ok());
    ASSERT_TRUE((*t)->put("CMPNAME", Value(c.name)).ok());
    ASSERT_TRUE((*t)->put("FYFROM", Value(*Date::fromYmd(c.year, 4, 1))).ok());
  }
  TagDef code{"cmpcode", "cmpcode", "", false, false, nullptr};
  TagDef unq{"unqname", "cmpname", "", true, false, nullptr};
  TagDef fy{"FyFrom", "FyFrom", "", false, true, nullptr};
  for (const TagDef& d : {code, unq, fy}) ASSERT_TRUE((*t)->createTag(d).ok());
  ASSERT_TRUE((*t)->setOrder("unqname").ok());
  EXPECT_EQ(walk(**t), (std::vector<uint32_t>{2, 1}));  // one entry per business, the first record
  ASSERT_TRUE((*t)->setOrder("FyFrom").ok());
  // Newest year first. The tag is walked in reverse, so records of one date come last-written first.
  EXPECT_EQ(walk(**t), (std::vector<uint32_t>{4, 3, 2, 1}));
  ASSERT_TRUE((*t)->seek(Value(*Date::fromYmd(2025, 4, 1)), true).ok());
  EXPECT_TRUE((*t)->found());
  EXPECT_EQ((*t)->recNo(), 3u);
  ASSERT_TRUE((*t)->seek(Value(*Date::fromYmd(2025, 12, 1)), true).ok());  // soft: the next in this order
  EXPECT_FALSE((*t)->found());
  EXPECT_EQ((*t)->recNo(), 3u);
  ASSERT_TRUE((*t)->seek(Value(*Date::fromYmd(2024, 4, 1)), true).ok());
  EXPECT_EQ((*t)->recNo(), 2u);
  ASSERT_TRUE((*t)->setOrder("cmpcode").ok());
  ASSERT_TRUE((*t)->seek(Value::number(3), false).ok());
  EXPECT_TRUE((*t)->found());
  EXPECT_EQ((*t)->recNo(), 3u);
  ASSERT_TRUE((*t)->goBottom().ok());
  EXPECT_EQ((*t)->getNum("CMPCODE").toString(), "4");
  // Renaming the first record of a business hands the unique entry to the next record of that name.
  ASSERT_TRUE((*t)->goTo(1).ok());
  ASSERT_TRUE((*t)->put("CMPNAME", Value("ZEN STORES")).ok());
  ASSERT_TRUE((*t)->setOrder("unqname").ok());
  EXPECT_EQ(walk(**t), (std::vector<uint32_t>{2, 3, 1}));
  Status st = (*t)->check();
  EXPECT_TRUE(st.ok()) << st.message();
}

// A batch keeps the key changes of the records written and makes them at its end, in one hold of
// the index lock. The table's own reads in between see every change; another open sees the keys
// once the batch has ended; a record written twice, or appended and moved, ends under its last key.
TEST(TableIndex, BatchedKeyChangesAreMadeTogether) {
  TempDir dir;
  std::string p = dir.file("LEGER004.DBF");
  ASSERT_TRUE(makeLeger(p).ok());
  auto t = Table::open(p);
  ASSERT_TRUE(t.ok());
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(post(**t, "A", day(1 + i % 20), 1 + i, "    1", "D", i).ok());
  auto other = Table::open(p);
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE((*other)->setOrder("Act1").ok());

  ASSERT_TRUE((*t)->beginIndexBatch().ok());
  ASSERT_TRUE((*t)->beginIndexBatch().ok());  // batches nest
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(post(**t, "B", day(25), 1 + i, "    7", "C", 100 + i).ok());
  // Record 3 moves twice, record 41 (appended in the batch) once: each keeps one entry per tag.
  for (auto [r, act] : {std::pair<uint32_t, const char*>{3, "    8"}, {3, "    9"}, {41, "    9"}}) {
    ASSERT_TRUE((*t)->lockRecord(r).ok());
    ASSERT_TRUE((*t)->goTo(r).ok());
    ASSERT_TRUE((*t)->put("ACT1", Value(act)).ok());
    ASSERT_TRUE((*t)->unlockAll().ok());
  }
  ASSERT_TRUE((*t)->endIndexBatch().ok());
  // Still inside the outer batch: the other open finds none of the new keys yet.
  ASSERT_TRUE((*other)->seek(Value("    7"), false).ok());
  EXPECT_FALSE((*other)->found());
  // A seek of the table's own makes the waiting changes first.
  ASSERT_TRUE((*t)->setOrder("Act1").ok());
  ASSERT_TRUE((*t)->seek(Value("    9"), false).ok());
  ASSERT_TRUE((*t)->found());
  EXPECT_EQ((*t)->recNo(), 3u);
  ASSERT_TRUE((*t)->skip().ok());
  EXPECT_EQ((*t)->recNo(), 41u);
  ASSERT_TRUE((*t)->lockRecord(42).ok());
  ASSERT_TRUE((*t)->goTo(42).ok());
  ASSERT_TRUE((*t)->put("ACT1", Value("    8")).ok());
  ASSERT_TRUE((*t)->unlockAll().ok());
  ASSERT_TRUE((*t)->endIndexBatch().ok());

  ASSERT_TRUE((*other)->seek(Value("    7"), false).ok());
  ASSERT_TRUE((*other)->found());
  int sevens = 0;
  while (!(*other)->eof() && (*other)->getStr("ACT1") == "    7") {
    ++sevens;
    ASSERT_TRUE((*other)->skip().ok());
  }
  EXPECT_EQ(sevens, 3);  // 43, 44, 45
  ASSERT_TRUE((*other)->seek(Value("    8"), false).ok());
  ASSERT_TRUE((*other)->found());
  EXPECT_EQ((*other)->recNo(), 42u);
  Status st = (*other)->check();
  EXPECT_TRUE(st.ok()) << st.message();
  ASSERT_TRUE((*t)->close().ok());
  ASSERT_TRUE((*other)->close().ok());
}

// Rewriting fields in place: stretches read and written whole, keys untouched; a field that a tag
// reads, a value that does not fit or a missing file lock refuse the whole rewrite up front.
TEST(TableIndex, RewriteInPlaceChangesOnlyUnkeyedFields) {
  TempDir dir;
  std::string p = dir.file("LEGER005.DBF");
  ASSERT_TRUE(makeLeger(p).ok());
  auto t = Table::open(p);
  ASSERT_TRUE(t.ok());
  const int n = 3000;  // about 300 KB: several stretches, and gaps between them
  for (int i = 0; i < n; ++i) ASSERT_TRUE(post(**t, "A", day(1 + i % 28), 1 + i % 999, "    1", "D", i).ok());
  Table& l = **t;
  const int pbal = l.fieldPos("BALANCE"), pact = l.fieldPos("ACT1");
  auto changesFor = [&](std::initializer_list<uint32_t> recs) {
    std::vector<Table::FieldChange> c;
    for (uint32_t r : recs) c.push_back({r, pbal, Value(Decimal::fromUnits(r * 100 + 7, 2))});
    return c;
  };
  const std::string before = test::readFile(p);
  EXPECT_EQ(l.rewriteInPlace(changesFor({5})).code(), Code::Invalid);  // no file lock
  ASSERT_TRUE(l.lockFile().ok());
  auto keyed = changesFor({5});
  keyed.push_back({9, pact, Value("    2")});
  EXPECT_EQ(l.rewriteInPlace(keyed).code(), Code::Invalid);
  auto tooWide = changesFor({5});
  tooWide.push_back({9, pbal, Value(Decimal::fromUnits(int64_t{1} << 60, 2))});
  EXPECT_FALSE(l.rewriteInPlace(tooWide).ok());
  EXPECT_EQ(test::readFile(p), before);

  ASSERT_TRUE(l.goTo(2999).ok());  // the current record is read again afterwards
  ASSERT_TRUE(l.rewriteInPlace(changesFor({2999, 1, 3000, 1500, 1501, 2, 700})).ok());
  EXPECT_EQ(l.getNum("BALANCE").toString(), "2999.07");
  ASSERT_TRUE(l.unlockAll().ok());
  auto other = Table::open(p);
  ASSERT_TRUE(other.ok());
  for (uint32_t r = 1; r <= static_cast<uint32_t>(n); ++r) {
    ASSERT_TRUE((*other)->goTo(r).ok());
    const bool changed = r == 1 || r == 2 || r == 700 || r == 1500 || r == 1501 || r >= 2999;
    EXPECT_EQ((*other)->getNum("BALANCE"), changed ? Decimal::fromUnits(r * 100 + 7, 2) : Decimal()) << r;
    EXPECT_EQ((*other)->getNum("AMOUNT"), Decimal::fromUnits(r - 1, 2)) << r;
  }
  Status st = (*other)->check();
  EXPECT_TRUE(st.ok()) << st.message();
}

// Rows appended together: one run of records, locked against other users until released, each
// row's keys in the tags; rows reserved but never filled are written blank, with their keys, when
// the locks go. A reservation refused because another user is appending changes nothing.
TEST(TableIndex, ReservedAppendsAreLockedRowsWithTheirKeys) {
  TempDir dir;
  std::string p = dir.file("LEGER005.DBF");
  ASSERT_TRUE(makeLeger(p).ok());
  auto t = Table::open(p);
  auto other = Table::open(p);
  ASSERT_TRUE(t.ok() && other.ok());
  ASSERT_TRUE(post(**t, "A", day(1), 1, "    1", "D", 100).ok());

  ASSERT_TRUE((*t)->reserveAppends(3).ok());
  EXPECT_EQ(*(*other)->lastRec(), 4u);  // the run is there for everybody at once
  for (uint32_t r = 2; r <= 4; ++r) EXPECT_EQ((*other)->lockRecord(r).code(), Code::Locked) << r;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE((*t)->append(false).ok());
    EXPECT_EQ((*t)->recNo(), 2u + i);
    ASSERT_TRUE((*t)->put("BOOK", Value("B")).ok());
    ASSERT_TRUE((*t)->put("VDATE", Value(day(2))).ok());
    ASSERT_TRUE((*t)->put("VNO", Value::number(1 + i)).ok());
    ASSERT_TRUE((*t)->put("ACT1", Value("    7")).ok());
    ASSERT_TRUE((*t)->flush().ok());
  }
  ASSERT_TRUE((*t)->unlockAll().ok());  // record 4 was never filled
  for (uint32_t r = 2; r <= 4; ++r) EXPECT_TRUE((*other)->lockRecord(r).ok()) << r;
  ASSERT_TRUE((*other)->unlockAll().ok());
  EXPECT_TRUE((*t)->check().ok()) << (*t)->check().message();
  ASSERT_TRUE((*other)->setOrder("Act1").ok());
  ASSERT_TRUE((*other)->seek(Value("    7"), false).ok());
  ASSERT_TRUE((*other)->found());
  EXPECT_EQ((*other)->recNo(), 2u);
  ASSERT_TRUE((*other)->skip().ok());
  EXPECT_EQ((*other)->recNo(), 3u);
  // The next append after the run is an ordinary one.
  ASSERT_TRUE(post(**t, "A", day(3), 2, "    1", "D", 5).ok());
  EXPECT_EQ((*t)->recNo(), 5u);

  // Another user holds the append lock: refused, nothing appended, nothing locked.
  auto raw = engine::File::open(p, engine::File::Mode::ReadWrite);
  ASSERT_TRUE(raw.ok());
  ASSERT_TRUE(raw->tryLock(dbf::kLockHeader, 1).ok());
  EXPECT_EQ((*t)->reserveAppends(2).code(), Code::Locked);
  raw->unlock(dbf::kLockHeader, 1);
  EXPECT_EQ(*(*other)->lastRec(), 5u);
  ASSERT_TRUE((*t)->append(false).ok());  // and appends go on as usual
  EXPECT_EQ((*t)->recNo(), 6u);
  ASSERT_TRUE((*t)->unlockAll().ok());
  EXPECT_TRUE((*t)->check().ok());
}

// A re-index or pack whose process died leaves its half-built file under a hidden temporary name;
// the next re-index of the table removes such files of processes that are gone and keeps those of
// live ones, which may still be writing them.
TEST(TableIndex, ReindexRemovesWhatADeadReindexLeftBehind) {
  TempDir dir;
  const std::string p = dir.file("T.DBF");
  ASSERT_TRUE(Table::create(p, {{"K", 'C', 4, 0}}).ok());
  OpenOptions o;
  o.shared = false;
  auto t = Table::open(p, o);
  ASSERT_TRUE(t.ok());
  TagDef tag;
  tag.name = tag.keyExpr = "K";
  ASSERT_TRUE((*t)->createTag(tag).ok());
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = dir.file(".T.CDX.reindex." + std::to_string(gone) + ".1.tmp");
  const std::string live = dir.file(".T.CDX.reindex." + std::to_string(::getppid()) + ".1.tmp");
  for (const std::string& f : {dead, live}) {
    auto out = File::open(f, File::Mode::ReadWrite, File::Create::Exclusive);
    ASSERT_TRUE(out.ok());
    ASSERT_TRUE(out->writeAt(0, std::string(4096, 'x')).ok());
  }
  ASSERT_TRUE((*t)->reindex().ok());
  EXPECT_NE(::access(dead.c_str(), F_OK), 0) << "the dead process's file stays";
  EXPECT_EQ(::access(live.c_str(), F_OK), 0) << "a live process's file was removed";
}
