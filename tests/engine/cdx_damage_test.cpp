// Damaged index files: truncation, garbage pages, loops of sibling or child links, absurd counts and
// widths. Opening, walking, seeking, changing and checking must report Code::Corrupt with the file,
// tag and page, and never crash or touch memory outside a page (these tests also run under ASan).
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "engine/cdx.h"
#include "engine/cdx_format.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::engine;
using bahi::test::TempDir;

namespace {

// This is both the number of entries in BIG and the record count handed to check. It also sets the
// bound on the walks in exercise.
constexpr uint32_t kRecords = 4000;

// Since resize works both ways, a text longer than n is cut. Cut to the 6 bytes of SMALL, for
// example, "CUSTOMER 102000" becomes "CUSTOM".
std::string padded(const std::string& s, size_t n) {
  std::string k = s;
  k.resize(n, ' ');
  return k;
}

// A file with a three-level tag BIG, a one-leaf tag SMALL and a dropped tag's pages on the free list.
std::string baseFile(const TempDir& dir) {
  std::string path = dir.file("BASE.CDX");
  auto f = std::move(CdxFile::create(path).value());
  std::vector<CdxEntry> big, small, gone;
  // Adding a round base gives every number the same count of digits, so the keys sort as text in
  // the same order as their record numbers. The entries are thus already in key order when they
  // reach addTag.
  for (uint32_t i = 1; i <= kRecords; ++i) big.push_back({padded("CUSTOMER " + std::to_string(100000 + i), 40), i});
  for (uint32_t i = 1; i <= 20; ++i) small.push_back({padded("S" + std::to_string(100 + i), 6), i});
  for (uint32_t i = 1; i <= 500; ++i) gone.push_back({padded("G" + std::to_string(1000 + i), 8), i});
  CdxTagInfo b{"BIG", "name", "", 40};
  CdxTagInfo s{"SMALL", "code", "", 6};
  CdxTagInfo g{"GONE", "g", "", 8};
  EXPECT_TRUE(f->addTag(b, big).ok());
  EXPECT_TRUE(f->addTag(g, gone).ok());
  EXPECT_TRUE(f->addTag(s, small).ok());
  // Dropping GONE is what gives the file a free list. The test of a looping free list needs its
  // head to be nonzero.
  EXPECT_TRUE(f->dropTag("GONE").ok());
  // The check before closing makes sure that the file is sound before a test damages it, so that
  // later errors come from the damage.
  EXPECT_TRUE(f->check(kRecords).ok());
  EXPECT_TRUE(f->close().ok());
  return bahi::test::readFile(path);
}

// Neither helper checks bounds, so the offset and what is read or written there must lie inside
// the string. The pointers last only until the string is resized.
const uint8_t* u8(const std::string& b, size_t off) { return reinterpret_cast<const uint8_t*>(b.data()) + off; }
uint8_t* w8(std::string& b, size_t off) { return reinterpret_cast<uint8_t*>(b.data()) + off; }

uint32_t headerOf(const std::string& b, const std::string& tag) {
  cdx::Node n;
  // The directory is a node like the others, with tag names padded to 10 bytes as keys and header
  // offsets in place of record numbers. Only its root page is searched, which is enough for the
  // few tags here. A result of 0 means not found.
  uint32_t root = cdx::get32(u8(b, 0));
  EXPECT_EQ(cdx::decodeNode(u8(b, root), root, 10, cdx::kFillerChar, n), "");
  for (size_t i = 0; i < n.size(); ++i)
    if (padded(tag, 10) == n.key(i)) return n.recnos[i];
  return 0;
}

// The pages of a tag, level by level from the root.
std::vector<std::vector<uint32_t>> levelsOf(const std::string& b, uint32_t header) {
  // A tag header holds the offset of its root page at byte 0 and the key length at byte 12.
  uint16_t kl = cdx::get16(u8(b, header + 12));
  std::vector<std::vector<uint32_t>> levels = {{cdx::get32(u8(b, header))}};
  for (;;) {
    std::vector<uint32_t> next;
    // Children are added in the order of their parents, so each level runs from left to right and
    // the last one holds the leaves in key order. Nothing here guards against a cycle, so this may
    // only be used on the undamaged file.
    for (uint32_t off : levels.back()) {
      cdx::Node n;
      EXPECT_EQ(cdx::decodeNode(u8(b, off), off, kl, cdx::kFillerChar, n), "");
      if (n.leaf()) return levels;
      next.insert(next.end(), n.children.begin(), n.children.end());
    }
    levels.push_back(next);
  }
}

struct Outcome {
  std::vector<Status> failures;  // every failing status met
  bool opened = false;
  // Other kinds of failure are allowed alongside, but damage counts as noticed only if at least
  // one status says Corrupt.
  bool anyCorrupt() const {
    for (auto& s : failures)
      if (s.code() == Code::Corrupt) return true;
    return false;
  }
};

void note(Outcome& o, const Status& s) {
  if (!s.ok()) o.failures.push_back(s);
}

// Everything a user of the layer might do with the file.
Outcome exercise(const std::string& path) {
  Outcome o;
  // When opening fails there is nothing more to try, and that one failure is the whole outcome.
  // All later errors are collected instead of ending the run, so that each operation meets the
  // damage.
  auto r = CdxFile::open(path, true);
  if (!r.ok()) {
    note(o, r.status());
    return o;
  }
  o.opened = true;
  CdxFile& f = *r.value();
  // The names are copied first and each tag is then looked up by name, so the loop does not hold
  // on to the infos while tags are being changed.
  std::vector<std::string> names;
  for (auto* i : f.tagInfos()) names.push_back(i->name);
  for (const std::string& name : names) {
    CdxTag* t = f.tag(name);
    if (!t) continue;
    uint16_t kl = t->info().keyLen;
    // Forward and backward walks, bounded: a damaged file must end them with an error, but the
    // bound keeps a faulty implementation from hanging the test.
    for (int dir = 0; dir < 2; ++dir) {
      auto e = dir ? t->last() : t->first();
      note(o, e.status());
      // An error and an empty tag both leave no current entry, so the walk does not start. It ends
      // normally when next or prev gives no entry.
      std::optional<CdxEntry> cur = e.ok() ? *e : std::nullopt;
      // The bound is 12000 steps, three times the entries of the largest tag, so a complete walk
      // fits well inside it.
      for (int steps = 0; cur && steps < 3 * int(kRecords); ++steps) {
        auto n = dir ? t->prev(*cur) : t->next(*cur);
        note(o, n.status());
        if (!n.ok()) break;
        cur = *n;
      }
    }
    // Every probe is tried on every tag, whichever it was meant for. Together they fall before all
    // keys, among the customers, among the short codes, after all keys and near the end of BIG.
    for (const char* p : {"", "CUSTOMER 1020", "S11", "zzz", "CUSTOMER 10399"}) {
      note(o, t->lowerBound(p).status());
      note(o, t->lastNotAfter(p).status());
    }
    note(o, t->count().status());
    note(o, t->contains(padded("CUSTOMER 102000", kl), 2000).status());
    // In BIG this key is new and belongs between customers 102000 and 102001, in the middle of the
    // tree. For SMALL it is cut to its first six characters.
    std::string k = padded("CUSTOMER 102000X", kl);
    Status in = t->insert(k, 7);
    note(o, in);
    // The erase undoes the insert, so the tag has its old entries back before the final check.
    // After a failed insert there is nothing to take out.
    if (in.ok()) note(o, t->erase(k, 7));
  }
  // The check comes after the changes, so it also sees whatever the insert and erase wrote.
  // Closing comes last and its status counts as well.
  note(o, f.check(kRecords));
  note(o, f.close());
  return o;
}

struct Damage {
  const char* what;
  std::function<void(std::string& bytes)> apply;
  const char* tagInMessage;  // the check must name this tag (nullptr: any message)
};

class CdxDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = baseFile(dir_);
    big_ = headerOf(base_, "BIG");
    small_ = headerOf(base_, "SMALL");
    // headerOf gives 0 for a tag it cannot find, and going on with that would make the tests patch
    // the file header instead of a tag.
    ASSERT_NE(big_, 0u);
    ASSERT_NE(small_, 0u);
    levels_ = levelsOf(base_, big_);
    // The tests take levels_[1] for interior nodes and the last level for leaves. With only two
    // levels these would be the same pages, and the interior cases would damage leaves without
    // anyone noticing.
    ASSERT_GE(levels_.size(), 3u);
  }

  // The same file name is used each time, overwriting the previous case, and expectCorrupt relies
  // on it when it looks at how each message begins.
  Outcome run(const std::string& bytes) {
    std::string path = dir_.file("DAMAGED.CDX");
    bahi::test::writeFile(path, bytes);
    return exercise(path);
  }

  void expectCorrupt(const Damage& d) {
    SCOPED_TRACE(d.what);
    std::string bytes = base_;
    d.apply(bytes);
    Outcome o = run(bytes);
    // Stopping here also protects the end of the function, which reads the first failure and needs
    // the list not to be empty.
    ASSERT_TRUE(o.anyCorrupt()) << "damage went unnoticed";
    for (const Status& s : o.failures) {
      EXPECT_TRUE(s.code() == Code::Corrupt || s.code() == Code::Unsupported || s.code() == Code::Overflow)
          << s.message();
      // Searching backwards from position 0 can match only at the start, so this tests that the
      // message begins with the file name.
      EXPECT_EQ(s.message().rfind("DAMAGED.CDX: ", 0), 0u) << s.message();
    }
    // One single message has to give both the tag and a page or header. Finding them in two
    // separate messages is not enough.
    if (d.tagInMessage) {
      bool named = false;
      for (const Status& s : o.failures)
        if (s.message().find(std::string("tag ") + d.tagInMessage) != std::string::npos &&
            (s.message().find("page at") != std::string::npos || s.message().find("header at") != std::string::npos))
          named = true;
      EXPECT_TRUE(named) << "no message names tag " << d.tagInMessage << " and a page; first: "
                         << o.failures.front().message();
    }
  }

  TempDir dir_;
  std::string base_;
  uint32_t big_ = 0, small_ = 0;
  std::vector<std::vector<uint32_t>> levels_;
};

TEST_F(CdxDamage, UntouchedFileIsClean) {
  Outcome o = run(base_);
  // The text after the expectation is evaluated only when it fails, and then the list has a first
  // element. This test is the control for the others: if exercise found errors in the intact file,
  // their results would mean nothing.
  EXPECT_TRUE(o.failures.empty()) << o.failures.front().message();
}

TEST_F(CdxDamage, Truncation) {
  // The sizes cover an empty file, both sides of 1024 bytes, a cut in the middle, the loss of the
  // last 512 byte page and the loss of a single byte. No tag name is asked for, since the
  // directory itself may be gone.
  const size_t sizes[] = {0, 100, 1023, 1024, 1500, base_.size() / 2, base_.size() - 512, base_.size() - 1};
  for (size_t n : sizes) expectCorrupt({"truncated", [n](std::string& b) { b.resize(n); }, nullptr});
}

TEST_F(CdxDamage, GarbagePages) {
  // The offset and seed are captured by value because the inner function outlives this call. With
  // fixed seeds the same garbage is written on every run.
  auto garbage = [](uint32_t off, uint32_t seed) {
    return [off, seed](std::string& b) {
      std::mt19937 rng(seed);
      for (size_t i = 0; i < 512; ++i) b[off + i] = char(rng());
    };
  };
  const auto& leaves = levels_.back();
  expectCorrupt({"garbage leaf", garbage(leaves[leaves.size() / 2], 1), "BIG"});
  expectCorrupt({"garbage first leaf", garbage(leaves.front(), 2), "BIG"});
  expectCorrupt({"garbage interior node", garbage(levels_[1][0], 3), "BIG"});
  expectCorrupt({"garbage root", garbage(levels_[0][0], 4), "BIG"});
  // Here and for the tag header the link between a name and its pages is what gets destroyed, so
  // the message need not name a tag.
  expectCorrupt({"garbage directory", garbage(cdx::get32(u8(base_, 0)), 5), nullptr});
  expectCorrupt({"garbage tag header", garbage(big_, 6), nullptr});
  // An all-zero page has attributes 0 and count 0, so it reads as an interior node without entries
  // rather than as a leaf.
  expectCorrupt({"zeroed leaf", [&](std::string& b) { std::fill_n(b.begin() + leaves[3], 512, '\0'); }, "BIG"});
  expectCorrupt({"zeroed interior node", [&](std::string& b) { std::fill_n(b.begin() + levels_[1][1], 512, '\0'); }, "BIG"});
}

TEST_F(CdxDamage, LoopsOfLinks) {
  const auto& leaves = levels_.back();
  uint32_t mid = leaves[leaves.size() / 2];
  // A node keeps its left sibling at byte 4 and its right sibling at byte 8. Both are written with
  // put32, unlike child links, which need put32be.
  expectCorrupt({"leaf whose right sibling is itself", [&](std::string& b) { cdx::put32(w8(b, mid + 8), mid); }, "BIG"});
  expectCorrupt({"leaf chain looping back to the start",
                 [&](std::string& b) { cdx::put32(w8(b, leaves.back() + 8), leaves.front()); }, "BIG"});
  expectCorrupt({"leaf whose left sibling loops",
                 [&](std::string& b) { cdx::put32(w8(b, leaves.front() + 4), leaves.back()); }, "BIG"});
  // An interior entry pointing back at the root: a cycle of child links.
  uint16_t kl = 40;
  // Interior entries start at byte 12, each with the key, a 4-byte record number and a 4-byte
  // child offset. With 40-byte keys the first child link is at 12 + 40 + 4 = 56 and the next one
  // 48 bytes later, at 104.
  uint32_t in = levels_[1][0];
  expectCorrupt({"child pointer to the root",
                 [&](std::string& b) { cdx::put32be(w8(b, in + 12 + kl + 4), levels_[0][0]); }, "BIG"});
  expectCorrupt({"child pointer to itself", [&](std::string& b) { cdx::put32be(w8(b, in + 12 + kl + 4), in); }, "BIG"});
  // Two interior entries pointing at the same leaf.
  expectCorrupt({"page used twice",
                 [&](std::string& b) {
                   // Copying the first link over the second also leaves the second leaf without a
                   // parent, although the leaf chain still passes through it.
                   uint32_t child0 = cdx::get32be(u8(b, in + 12 + kl + 4));
                   cdx::put32be(w8(b, in + 12 + (kl + 8) + kl + 4), child0);
                 },
                 "BIG"});
}

TEST_F(CdxDamage, BadPointers) {
  uint16_t kl = 40;
  uint32_t in = levels_[1][0];
  auto child = [&](uint32_t value) {
    return [in, kl, value](std::string& b) { cdx::put32be(w8(b, in + 12 + kl + 4), value); };
  };
  expectCorrupt({"child beyond the end", child(0x7FFF0000), "BIG"});
  expectCorrupt({"child not on a page boundary", child(levels_.back()[0] + 3), "BIG"});
  expectCorrupt({"child at the file header", child(0), "BIG"});
  // This offset lies inside the file and on a page boundary, so tests of range and alignment let
  // it through; only what the page holds shows the mistake.
  expectCorrupt({"child at a tag header", child(small_), "BIG"});
  expectCorrupt({"missing child", child(0xFFFFFFFF), "BIG"});
  expectCorrupt({"tag root beyond the end", [&](std::string& b) { cdx::put32(w8(b, big_), 0x40000000); }, "BIG"});
  expectCorrupt({"directory root beyond the end", [&](std::string& b) { cdx::put32(w8(b, 0), 0x10000000); }, nullptr});
  expectCorrupt({"tag header beyond the end",
                 [&](std::string& b) {
                   // The directory leaf entry of SMALL: re-point it by rewriting the leaf.
                   uint32_t root = cdx::get32(u8(b, 0));
                   cdx::Node n;
                   // Leaf entries are packed, so the offset cannot simply be overwritten in place.
                   // The page is decoded, changed and encoded again, which leaves it well formed
                   // apart from the one bad offset.
                   ASSERT_EQ(cdx::decodeNode(u8(b, root), root, 10, cdx::kFillerChar, n), "");
                   for (auto& r : n.recnos)
                     if (r == small_) r = 0x7000000;
                   ASSERT_TRUE(cdx::encodeNode(n, w8(b, root)));
                 },
                 "SMALL"});
  // Byte 4 of the file holds the head of the free list. Pointed at a leaf, it makes that page both
  // free and in use, which is not the fault of any one tag.
  expectCorrupt({"free list into a live page", [&](std::string& b) { cdx::put32(w8(b, 4), levels_.back()[5]); }, nullptr});
  expectCorrupt({"free list looping",
                 [&](std::string& b) {
                   uint32_t head = cdx::get32(u8(b, 4));
                   ASSERT_NE(head, 0u);
                   // A free page begins with the offset of the next free one, so this page becomes
                   // its own successor and the list never ends.
                   cdx::put32(w8(b, head), head);
                 },
                 nullptr});
}

TEST_F(CdxDamage, AbsurdCountsAndWidths) {
  const auto& leaves = levels_.back();
  uint32_t leaf = leaves[7];
  uint32_t in = levels_[1][0];
  auto set16 = [](uint32_t at, uint16_t v) { return [at, v](std::string& b) { cdx::put16(w8(b, at), v); }; };
  auto set8 = [](uint32_t at, uint8_t v) { return [at, v](std::string& b) { b[at] = char(v); }; };
  expectCorrupt({"leaf count 65535", set16(leaf + 2, 0xFFFF), "BIG"});
  // One too many is harder to notice than 65535, because the count still looks reasonable and only
  // the contents of the page contradict it.
  expectCorrupt({"leaf count one too many", [&](std::string& b) { cdx::put16(w8(b, leaf + 2), cdx::get16(u8(b, leaf + 2)) + 1); }, "BIG"});
  expectCorrupt({"leaf count 0", set16(leaf + 2, 0), "BIG"});
  expectCorrupt({"interior count 65535", set16(in + 2, 0xFFFF), "BIG"});
  expectCorrupt({"interior count 0", set16(in + 2, 0), "BIG"});
  expectCorrupt({"entry size 0", set8(leaf + cdx::kLeafEntryBytes, 0), "BIG"});
  expectCorrupt({"entry size 200", set8(leaf + cdx::kLeafEntryBytes, 200), "BIG"});
  expectCorrupt({"record bits 250", set8(leaf + cdx::kLeafRecBits, 250), "BIG"});
  expectCorrupt({"trail mask 255", set8(leaf + cdx::kLeafTrailMask, 255), "BIG"});
  expectCorrupt({"free-space field wrong", set16(leaf + cdx::kLeafFree, 3), "BIG"});
  expectCorrupt({"attributes 0xFFFF", set16(leaf, 0xFFFF), "BIG"});
  expectCorrupt({"leaf marked interior", set16(leaf, 0), "BIG"});
  expectCorrupt({"tag key length 0", set16(big_ + 12, 0), "BIG"});
  expectCorrupt({"tag key length 300", set16(big_ + 12, 300), "BIG"});
  // A length of 41 is only one off, unlike 0 and 300. The pages were built for 40, so the fault
  // shows only when they are read with the new length.
  expectCorrupt({"tag key length changed", set16(big_ + 12, 41), "BIG"});
  // The 512 bytes after the first half of the header hold the key expression. Filling them all
  // leaves no zero byte to end the text.
  expectCorrupt({"unterminated key expression", [&](std::string& b) { std::fill_n(b.begin() + big_ + 512, 512, 'x'); }, "BIG"});
  expectCorrupt({"record number 0",
                 [&](std::string& b) {
                   cdx::Node n;
                   ASSERT_EQ(cdx::decodeNode(u8(b, leaf), leaf, 40, cdx::kFillerChar, n), "");
                   n.recnos[1] = 0;
                   ASSERT_TRUE(cdx::encodeNode(n, w8(b, leaf)));
                 },
                 "BIG"});
  expectCorrupt({"keys out of order",
                 [&](std::string& b) {
                   cdx::Node n;
                   ASSERT_EQ(cdx::decodeNode(u8(b, leaf), leaf, 40, cdx::kFillerChar, n), "");
                   // Keys lie one after another at 40 bytes each, so this exchanges the first with
                   // the third. Encoding the node again keeps the page itself valid, and only
                   // comparing neighbouring keys can reveal the damage.
                   std::swap_ranges(n.keys.begin(), n.keys.begin() + 40, n.keys.begin() + 80);
                   ASSERT_TRUE(cdx::encodeNode(n, w8(b, leaf)));
                 },
                 "BIG"});
}

// Random damage anywhere, most of it in the fields that steer a reader: nothing may crash, and
// every failure is one of the documented kinds.
TEST_F(CdxDamage, RandomMutations) {
  std::mt19937 rng(20240229);
  std::vector<uint32_t> pages;
  // The list takes in each page of BIG, the directory root and the root of SMALL. Two of the three
  // kinds of change below pick from it, so most changes hit structure instead of key text.
  for (auto& l : levels_) pages.insert(pages.end(), l.begin(), l.end());
  pages.push_back(cdx::get32(u8(base_, 0)));
  pages.push_back(cdx::get32(u8(base_, small_)));
  int noticed = 0;
  for (int iter = 0; iter < 150; ++iter) {
    std::string bytes = base_;
    int flips = 1 + int(rng() % 12);
    for (int i = 0; i < flips; ++i) {
      size_t at;
      switch (rng() % 3) {
        case 0:  // a page's control fields
          // The two aimed cases cover bytes 0 to 23 and 24 to 87 of a page, so they stay inside
          // its 512 bytes. The last case may hit any byte of the file.
          at = pages[rng() % pages.size()] + rng() % 24;
          break;
        case 1:  // the start of an interior entry area or packed entries
          at = pages[rng() % pages.size()] + 24 + rng() % 64;
          break;
        default:
          at = rng() % bytes.size();
      }
      bytes[at] = char(rng());
    }
    Outcome o = run(bytes);
    for (const Status& s : o.failures)
      ASSERT_TRUE(s.code() == Code::Corrupt || s.code() == Code::Unsupported || s.code() == Code::Overflow)
          << "iteration " << iter << ": " << s.message();
    noticed += o.anyCorrupt();
  }
  // Not every round can be noticed: a change may write the value that was already there or hit a
  // byte that no reader uses. Two thirds of the 150 rounds is the least accepted, and the fixed
  // seed keeps the count the same from run to run.
  EXPECT_GT(noticed, 100);
}

}  // namespace
