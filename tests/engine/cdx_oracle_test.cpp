// Files written by the compound index layer, read back by an independent reader (index_dump from
// Perl's DBD-XBase): for every tag the (key, record) list must equal the model's. The shapes are
// those that break naive writers: several tree levels, wide record numbers, emptied leaves whose
// pages are reused, splits, a tag directory with interior levels, flags and texts, binary keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "engine/cdx.h"
#include "engine/cdx_format.h"
#include "engine/cdx_keys.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::engine;
using bahi::test::TempDir;

namespace {

using Model = std::set<std::pair<std::string, uint32_t>>;

#define REQUIRE_INDEX_DUMP() BAHI_REQUIRE_ORACLE(bahi::test::haveProgram("index_dump"), "index_dump (libdbd-xbase-perl)")

std::string rstrip(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string perlNumber(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.15g", v);
  return b;
}

// What index_dump prints for a tag: "key recno" per entry, keys without trailing blanks (numbers
// as Perl prints them).
std::vector<std::string> expected(const Model& m, bool numeric) {
  std::vector<std::string> out;
  for (auto& [k, r] : m) out.push_back((numeric ? perlNumber(cdx::decodeNumberKey(k)) : rstrip(k)) + " " + std::to_string(r));
  return out;
}

std::vector<std::string> indexDump(const std::string& path, const std::string& tag, bool numeric) {
  std::string out;
  std::vector<std::string> argv = {"index_dump", "--type", numeric ? "num" : "char", path};
  if (!tag.empty()) argv.push_back(tag);
  int rc = bahi::test::run(argv, &out, true);
  EXPECT_EQ(rc, 0) << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    size_t sp = line.rfind(' ');
    if (!numeric && sp != std::string::npos) line = rstrip(line.substr(0, sp)) + line.substr(sp);
    lines.push_back(line);
  }
  return lines;
}

// Raw facts about a tree in the file, found by walking its pages.
struct Shape {
  int depth = 0;
  size_t leaves = 0;
  std::set<int> entryBytes;  // nb of the leaves
  uint16_t rootAttr = 0;
};

Shape shapeOf(const std::string& path, uint32_t headerOff) {
  std::string b = bahi::test::readFile(path);
  auto u8 = [&](size_t off) { return reinterpret_cast<const uint8_t*>(b.data()) + off; };
  Shape s;
  std::vector<uint32_t> level = {cdx::get32(u8(headerOff))};
  s.rootAttr = cdx::get16(u8(level[0]));
  uint16_t keyLen = cdx::get16(u8(headerOff + 12));
  while (!level.empty() && s.depth < 40) {
    ++s.depth;
    std::vector<uint32_t> next;
    for (uint32_t off : level) {
      const uint8_t* p = u8(off);
      uint16_t n = cdx::get16(p + 2);
      if (cdx::get16(p) & cdx::kAttrLeaf) {
        ++s.leaves;
        s.entryBytes.insert(p[cdx::kLeafEntryBytes]);
        continue;
      }
      for (uint16_t i = 0; i < n; ++i) next.push_back(cdx::get32be(p + 12 + i * (keyLen + 8) + keyLen + 4));
    }
    level = std::move(next);
  }
  return s;
}

uint32_t headerOf(const std::string& path, const std::string& tag) {
  // The directory's leaves are found by walking it too; small files keep it in one leaf.
  std::string b = bahi::test::readFile(path);
  auto u8 = [&](size_t off) { return reinterpret_cast<const uint8_t*>(b.data()) + off; };
  std::vector<uint32_t> level = {cdx::get32(u8(0))};
  while (!level.empty()) {
    std::vector<uint32_t> next;
    for (uint32_t off : level) {
      cdx::Node n;
      EXPECT_EQ(cdx::decodeNode(u8(off), off, 10, cdx::kFillerChar, n), "");
      for (size_t i = 0; i < n.size(); ++i) {
        if (n.leaf() && rstrip(std::string(n.key(i))) == tag) return n.recnos[i];
        if (!n.leaf()) next.push_back(n.children[i]);
      }
    }
    level = std::move(next);
  }
  return 0;
}

std::unique_ptr<CdxFile> create(const std::string& path, CdxAccess access = CdxAccess::Shared) {
  auto r = CdxFile::create(path, access);
  EXPECT_TRUE(r.ok()) << r.status().message();
  return r.ok() ? std::move(r.value()) : nullptr;
}

CdxTagInfo tagInfo(const std::string& name, uint16_t keyLen) {
  CdxTagInfo i;
  i.name = name;
  i.keyExpr = name;
  i.keyLen = keyLen;
  return i;
}

std::vector<CdxEntry> sorted(const Model& m) {
  std::vector<CdxEntry> v;
  for (auto& [k, r] : m) v.push_back({k, r});
  return v;
}

std::string padded(const std::string& s, size_t n) {
  std::string k = s;
  k.resize(n, ' ');
  return k;
}

// Long keys (60+ bytes, about 7 per interior node), thousands of them, changed one at a time:
// three and more levels, splits everywhere, emptied leaves whose pages come back. In exclusive use
// the changes wait in memory until sync() writes them out; the file is read after each sync.
void deepTreeWithReuse(CdxAccess access) {
  TempDir dir;
  std::string path = dir.file("DEEP.CDX");
  auto f = create(path, access);
  std::mt19937 rng(11);
  Model m;
  auto key = [&](int i) {
    char b[80];
    std::snprintf(b, sizeof b, "ACCOUNT %06d %s", i, i % 3 ? "LEDGER" : "BANK BOOK");
    return padded(b, 64);
  };
  for (int i = 0; i < 6000; i += 2) m.insert({key(i), uint32_t(i + 1)});
  auto added = f->addTag(tagInfo("DEEP", 64), sorted(m));
  ASSERT_TRUE(added.ok()) << added.status().message();
  ASSERT_TRUE(f->sync().ok());
  CdxTag* t = *added;
  uint32_t h = headerOf(path, "DEEP");
  ASSERT_NE(h, 0u);
  EXPECT_GE(shapeOf(path, h).depth, 3);
  // Inserts between the bulk-loaded keys split full leaves, in random order.
  std::vector<int> odd;
  for (int i = 1; i < 6000; i += 2) odd.push_back(i);
  std::shuffle(odd.begin(), odd.end(), rng);
  for (size_t j = 0; j < 1500; ++j) {
    ASSERT_TRUE(t->insert(key(odd[j]), uint32_t(odd[j] + 1)).ok());
    m.insert({key(odd[j]), uint32_t(odd[j] + 1)});
  }
  ASSERT_TRUE(f->sync().ok());
  ASSERT_TRUE(f->check(6001).ok()) << f->check(6001).message();
  EXPECT_EQ(indexDump(path, "DEEP", false), expected(m, false));
  // A block of consecutive keys goes: whole leaves empty and their pages join the free list.
  auto sizeBefore = std::filesystem::file_size(path);
  auto it = m.lower_bound({key(1000), 0});
  for (int j = 0; j < 1500 && it != m.end(); ++j) {
    ASSERT_TRUE(t->erase(it->first, it->second).ok());
    it = m.erase(it);
  }
  ASSERT_TRUE(f->sync().ok());
  ASSERT_TRUE(f->check(6001).ok()) << f->check(6001).message();
  std::string bytes = bahi::test::readFile(path);
  EXPECT_NE(cdx::get32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4), 0u) << "no free pages after emptying leaves";
  // New keys in the emptied range take the freed pages rather than growing the file.
  for (int i = 1000; i < 2400; ++i) {
    std::string k = padded("ACCOUNT " + std::to_string(i) + " NEW", 64);
    ASSERT_TRUE(t->insert(k, uint32_t(10000 + i)).ok());
    m.insert({k, uint32_t(10000 + i)});
  }
  ASSERT_TRUE(f->sync().ok());
  EXPECT_LE(std::filesystem::file_size(path), sizeBefore);
  ASSERT_TRUE(f->check(20000).ok()) << f->check(20000).message();
  EXPECT_GE(shapeOf(path, h).depth, 3);
  EXPECT_EQ(indexDump(path, "DEEP", false), expected(m, false));
}

TEST(CdxOracle, DeepTreeWithSplitsEmptiedLeavesAndReuse) {
  REQUIRE_INDEX_DUMP();
  deepTreeWithReuse(CdxAccess::Shared);
}

TEST(CdxOracle, DeepTreeChangedInExclusiveUseReadsBackAfterSync) {
  REQUIRE_INDEX_DUMP();
  deepTreeWithReuse(CdxAccess::Exclusive);
}

// Keys that arrive in ascending order (new records of a journal) go to the right end of the tag:
// a full rightmost page keeps its entries and a new one starts, so the pages stay as full as a bulk
// load makes them, one insert at a time (shared use) or applied in runs (exclusive use).
TEST(CdxOracle, KeysAppendedInOrderFillTheirPages) {
  REQUIRE_INDEX_DUMP();
  for (CdxAccess access : {CdxAccess::Shared, CdxAccess::Exclusive}) {
    SCOPED_TRACE(access == CdxAccess::Shared ? "shared" : "exclusive");
    TempDir dir;
    std::string path = dir.file("APP.CDX");
    auto f = create(path, access);
    Model m;
    auto key = [](uint32_t i) {
      char b[32];
      std::snprintf(b, sizeof b, "2026%04u  VOUCHER %05u", 100 + i / 300, i);
      return padded(b, 24);
    };
    const uint32_t n = 12000;
    for (uint32_t i = 1; i <= n; ++i) m.insert({key(i), i});
    ASSERT_TRUE(f->addTag(tagInfo("BULK", 24), sorted(m)).ok());
    auto added = f->addTag(tagInfo("APPEND", 24), {});
    ASSERT_TRUE(added.ok());
    for (uint32_t i = 1; i <= n; ++i) {
      ASSERT_TRUE((*added)->insert(key(i), i).ok());
      if (i % 1000 == 0) {
        ASSERT_TRUE((*added)->count().ok());  // exclusive: a run goes in now
      }
    }
    ASSERT_TRUE(f->sync().ok());
    ASSERT_TRUE(f->check(n).ok()) << f->check(n).message();
    Shape bulk = shapeOf(path, headerOf(path, "BULK")), app = shapeOf(path, headerOf(path, "APPEND"));
    EXPECT_LE(app.leaves, bulk.leaves + bulk.leaves / 50 + 2) << "bulk " << bulk.leaves << " leaves, appended " << app.leaves;
    EXPECT_EQ(app.depth, bulk.depth);
    EXPECT_EQ(indexDump(path, "APPEND", false), expected(m, false));
  }
}

// Erasing most entries leaves mostly empty leaves behind: neighbours under one parent are joined,
// levels above shrink with them, and the result still reads back right.
TEST(CdxOracle, ErasingMostEntriesJoinsLeaves) {
  REQUIRE_INDEX_DUMP();
  TempDir dir;
  std::string path = dir.file("JOIN.CDX");
  auto f = create(path);
  Model m;
  for (uint32_t i = 1; i <= 8000; ++i) m.insert({padded("ITEM " + std::to_string(i * 13 % 100003), 24), i});
  auto added = f->addTag(tagInfo("ITEMS", 24), sorted(m));
  ASSERT_TRUE(added.ok());
  CdxTag* t = *added;
  uint32_t h = headerOf(path, "ITEMS");
  Shape before = shapeOf(path, h);
  int n = 0;
  for (auto it = m.begin(); it != m.end();) {
    if (n++ % 8 != 0) {
      ASSERT_TRUE(t->erase(it->first, it->second).ok());
      it = m.erase(it);
    } else {
      ++it;
    }
  }
  ASSERT_TRUE(f->check(8000).ok()) << f->check(8000).message();
  Shape after = shapeOf(path, h);
  EXPECT_LE(after.leaves * 3, before.leaves) << before.leaves << " leaves before, " << after.leaves << " after";
  EXPECT_LT(after.depth, before.depth + 1);
  EXPECT_EQ(indexDump(path, "ITEMS", false), expected(m, false));
  // Down to nothing: the root is an empty leaf again and every other page is free.
  for (auto it = m.begin(); it != m.end(); it = m.erase(it)) ASSERT_TRUE(t->erase(it->first, it->second).ok());
  ASSERT_TRUE(f->check(8000).ok()) << f->check(8000).message();
  Shape empty = shapeOf(path, h);
  EXPECT_EQ(empty.depth, 1);
  EXPECT_EQ(empty.rootAttr, cdx::kAttrRoot | cdx::kAttrLeaf);
  EXPECT_TRUE(indexDump(path, "ITEMS", false).empty());
}

// Record numbers above 65,535 need wider packed entries (3 and 4 bytes); nodes written while the
// numbers were small are re-packed when a large one arrives.
TEST(CdxOracle, WideRecordNumbers) {
  REQUIRE_INDEX_DUMP();
  TempDir dir;
  std::string path = dir.file("WIDE.CDX");
  auto f = create(path);
  Model m;
  for (uint32_t i = 1; i <= 3000; ++i) m.insert({padded("N" + std::to_string(i % 700), 12), i});
  auto added = f->addTag(tagInfo("WIDE", 12), sorted(m));
  ASSERT_TRUE(added.ok());
  CdxTag* t = *added;
  uint32_t h = headerOf(path, "WIDE");
  EXPECT_EQ(shapeOf(path, h).entryBytes, std::set<int>{3});  // 12 bits of record number + 4 + 4
  std::mt19937 rng(5);
  const uint32_t big[] = {65535, 65536, 70000, 1u << 20, 16777215, 16777216, 300000000, 2147483647};
  for (uint32_t r : big) {
    for (int j = 0; j < 40; ++j) {
      std::string k = padded("N" + std::to_string(rng() % 700), 12);
      uint32_t rec = r - j;
      if (m.insert({k, rec}).second) {
        ASSERT_TRUE(t->insert(k, rec).ok());
      }
    }
  }
  ASSERT_TRUE(f->check(2147483647).ok()) << f->check(2147483647).message();
  std::set<int> nb = shapeOf(path, h).entryBytes;
  EXPECT_TRUE(nb.count(3) && nb.count(4) && nb.count(5)) << "entry widths seen: " << nb.size();
  EXPECT_EQ(indexDump(path, "WIDE", false), expected(m, false));
  // A bulk load of such numbers too.
  auto added2 = f->addTag(tagInfo("WIDE2", 12), sorted(m));
  ASSERT_TRUE(added2.ok());
  EXPECT_EQ(indexDump(path, "WIDE2", false), expected(m, false));
}

// More tags than one directory leaf holds: the directory gets an interior level, and tags are
// still found by name. Names that share no prefix defeat the leaf's compression.
TEST(CdxOracle, TagDirectoryWithInteriorLevel) {
  REQUIRE_INDEX_DUMP();
  TempDir dir;
  std::string path = dir.file("MANY.CDX");
  auto f = create(path);
  std::mt19937 rng(3);
  std::set<std::string> nameSet;
  while (nameSet.size() < 60) {
    std::string n;
    for (int i = 0; i < 10; ++i) n += char(i == 0 ? 'A' + rng() % 26 : (rng() % 2 ? 'A' + rng() % 26 : '0' + rng() % 10));
    nameSet.insert(n);
  }
  std::vector<std::string> names(nameSet.begin(), nameSet.end());
  std::vector<std::string> order = names;
  std::shuffle(order.begin(), order.end(), rng);  // added in no particular order
  uint32_t r = 1;
  for (const std::string& n : order) {
    Model m = {{padded(n, 10), r++}, {padded("X", 10), 7}};
    ASSERT_TRUE(f->addTag(tagInfo(n, 10), sorted(m)).ok());
  }
  ASSERT_TRUE(f->check(100).ok()) << f->check(100).message();
  EXPECT_GE(shapeOf(path, 0).depth, 2);
  std::vector<std::string> listed;
  for (auto* i : f->tagInfos()) listed.push_back(i->name);
  EXPECT_EQ(listed, names);
  EXPECT_EQ(indexDump(path, "", false), names);
  for (size_t probe : {size_t(0), size_t(31), size_t(59)}) {
    auto lines = indexDump(path, names[probe], false);
    ASSERT_EQ(lines.size(), 2u) << names[probe];
    EXPECT_TRUE(lines[0].rfind(names[probe], 0) == 0 || lines[1].rfind(names[probe], 0) == 0) << names[probe];
  }
  // Dropping most of them shrinks the directory back to one leaf.
  for (int i = 0; i < 55; ++i) ASSERT_TRUE(f->dropTag(names[i]).ok());
  ASSERT_TRUE(f->check(100).ok()) << f->check(100).message();
  EXPECT_EQ(shapeOf(path, 0).depth, 1);
  EXPECT_EQ(indexDump(path, "", false), std::vector<std::string>(names.begin() + 55, names.end()));
}

// Flags and texts survive, other readers read such tags, and keys with blanks inside and at the
// end are kept apart from their shorter neighbours.
TEST(CdxOracle, UniqueForAndDescendingTags) {
  REQUIRE_INDEX_DUMP();
  TempDir dir;
  std::string path = dir.file("FLAGS.CDX");
  {
    auto f = create(path);
    CdxTagInfo u = tagInfo("UNQNAME", 20);
    u.keyExpr = "cmpname";
    u.unique = true;
    Model mu = {{padded("ACME TRADERS", 20), 3}, {padded("ACME", 20), 1}, {padded("", 20), 9}, {padded("ZEN  CO", 20), 2}};
    ASSERT_TRUE(f->addTag(u, sorted(mu)).ok());
    CdxTagInfo fo = tagInfo("LIVE", 5);
    fo.keyExpr = "AcCode";
    fo.forExpr = "!DELETED() .AND. AcCode # \"  \"";
    ASSERT_TRUE(f->addTag(fo, {{"A0001", 1}, {"A0002", 2}}).ok());
    CdxTagInfo d = tagInfo("FYFROM", 8);
    d.keyExpr = "FyFrom";
    d.descending = true;
    d.binaryKey = true;
    Model md;
    uint32_t r = 1;
    for (int y : {2019, 2021, 2020}) md.insert({cdx::encodeDateKey(*Date::fromYmd(y, 4, 1)), r++});
    ASSERT_TRUE(f->addTag(d, sorted(md)).ok());
    ASSERT_TRUE(f->close().ok());
  }
  auto o = CdxFile::open(path, false);
  ASSERT_TRUE(o.ok());
  auto& f = *o.value();
  EXPECT_TRUE(f.tag("UNQNAME")->info().unique);
  EXPECT_EQ(f.tag("LIVE")->info().forExpr, "!DELETED() .AND. AcCode # \"  \"");
  EXPECT_TRUE(f.tag("FYFROM")->info().descending);
  EXPECT_TRUE(f.check(10).ok()) << f.check(10).message();
  EXPECT_EQ(indexDump(path, "UNQNAME", false),
            (std::vector<std::string>{" 9", "ACME 1", "ACME TRADERS 3", "ZEN  CO 2"}));
  EXPECT_EQ(indexDump(path, "LIVE", false), (std::vector<std::string>{"A0001 1", "A0002 2"}));
  // Stored ascending: the flag only tells the table layer to walk it backwards.
  EXPECT_EQ(indexDump(path, "FYFROM", true), (std::vector<std::string>{"2458575 1", "2458941 3", "2459306 2"}));
}

// Numeric and date keys as 8-byte order-preserving doubles, read back as numbers.
TEST(CdxOracle, NumericAndDateKeys) {
  REQUIRE_INDEX_DUMP();
  TempDir dir;
  std::string path = dir.file("NUM.CDX");
  auto f = create(path);
  Model num;
  const double values[] = {-3, 0, -0.0, 12.5, 1e6, -12.5, 0.01, 99999999.99, -1e-300, 123456789012345.0};
  uint32_t r = 1;
  for (double v : values) num.insert({cdx::encodeNumberKey(v), r++});
  for (int i = 0; i < 2000; ++i) num.insert({cdx::encodeNumberKey((i % 400) * 1.25 - 250), r++});
  CdxTagInfo n = tagInfo("AMOUNT", 8);
  n.binaryKey = true;
  auto tn = f->addTag(n, {});
  ASSERT_TRUE(tn.ok());
  for (auto& [k, rec] : num) ASSERT_TRUE((*tn)->insert(k, rec).ok());  // one at a time: splits
  Model dates;
  r = 1;
  for (int y = 1900; y < 2100; ++y) dates.insert({cdx::encodeDateKey(*Date::fromYmd(y, 2, 28)), r++});
  dates.insert({cdx::encodeDateKey(Date()), r++});  // the empty date sorts first
  CdxTagInfo d = tagInfo("VDATE", 8);
  d.binaryKey = true;
  ASSERT_TRUE(f->addTag(d, sorted(dates)).ok());
  ASSERT_TRUE(f->check(5000).ok()) << f->check(5000).message();
  EXPECT_EQ(indexDump(path, "AMOUNT", true), expected(num, true));
  EXPECT_EQ(indexDump(path, "VDATE", true), expected(dates, true));
  auto lines = indexDump(path, "VDATE", true);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "0 " + std::to_string(dates.size()));
  EXPECT_EQ(lines[1].substr(0, 7), "2415079");  // 1900-02-28
}

}  // namespace
