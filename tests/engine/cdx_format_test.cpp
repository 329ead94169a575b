// Byte-level tests of the compound index codecs: key encodings, packed leaf entries, leaf and
// header layouts. Known byte vectors catch endianness and bit-order mistakes that round trips miss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "engine/cdx_format.h"
#include "engine/cdx_keys.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::engine;
using namespace bahi::engine::cdx;

namespace {

std::string hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

TEST(CdxKeys, NumberVectors) {
  struct Case {
    double v;
    const char* bytes;
  } cases[] = {
      {0.0, "80 00 00 00 00 00 00 00"},   {-0.0, "80 00 00 00 00 00 00 00"}, {1.0, "bf f0 00 00 00 00 00 00"},
      {12.5, "c0 29 00 00 00 00 00 00"},  {-3.0, "3f f7 ff ff ff ff ff ff"},  {-12.5, "3f d6 ff ff ff ff ff ff"},
      {1e6, "c1 2e 84 80 00 00 00 00"},
  };
  for (const auto& c : cases) {
    std::string k = encodeNumberKey(c.v);
    EXPECT_EQ(hex(k), c.bytes) << c.v;
    EXPECT_EQ(decodeNumberKey(k), c.v == 0 ? 0.0 : c.v);
    EXPECT_FALSE(std::signbit(decodeNumberKey(encodeNumberKey(-0.0))));
  }
}

TEST(CdxKeys, NumberKeysSortLikeTheNumbers) {
  std::mt19937 rng(7);
  std::vector<double> v = {0.0, -0.0, 1e-300, -1e-300, 1e300, -1e300, 0.01, -0.01, 99999999.99, -99999999.99};
  std::uniform_real_distribution<double> d(-1e7, 1e7);
  for (int i = 0; i < 2000; ++i) v.push_back(std::round(d(rng) * 100) / 100);
  for (size_t i = 0; i + 1 < v.size(); ++i) {
    int c = encodeNumberKey(v[i]).compare(encodeNumberKey(v[i + 1]));
    int want = v[i] < v[i + 1] ? -1 : (v[i] > v[i + 1] ? 1 : 0);
    ASSERT_EQ(c < 0 ? -1 : (c > 0 ? 1 : 0), want) << v[i] << " vs " << v[i + 1];
  }
}

TEST(CdxKeys, DateVectors) {
  Date y2k = *Date::fromYmd(2000, 1, 1);
  EXPECT_EQ(hex(encodeDateKey(y2k)), "c1 42 b4 2c 80 00 00 00");
  EXPECT_EQ(decodeNumberKey(encodeDateKey(*Date::fromYmd(1970, 1, 1))), 2440588.0);
  EXPECT_EQ(decodeNumberKey(encodeDateKey(*Date::fromYmd(2024, 2, 29))), 2460370.0);
  EXPECT_EQ(decodeNumberKey(encodeDateKey(*Date::fromYmd(1, 1, 1))), 1721426.0);
  // The empty date is day 0: key 0.0, before every real date.
  EXPECT_EQ(hex(encodeDateKey(Date())), "80 00 00 00 00 00 00 00");
  EXPECT_LT(encodeDateKey(Date()), encodeDateKey(*Date::fromYmd(1, 1, 1)));
  EXPECT_EQ(decodeDateKey(encodeDateKey(y2k)), y2k);
  EXPECT_TRUE(decodeDateKey(encodeDateKey(Date())).empty());
  EXPECT_TRUE(decodeDateKey(encodeNumberKey(2451545.5)).empty());
}

TEST(CdxKeys, IntegerVectors) {
  EXPECT_EQ(hex(encodeIntegerKey(1)), "80 00 00 01");
  EXPECT_EQ(hex(encodeIntegerKey(-1)), "7f ff ff ff");
  EXPECT_LT(encodeIntegerKey(-5), encodeIntegerKey(3));
  EXPECT_EQ(decodeIntegerKey(encodeIntegerKey(-123456)), -123456);
}

TEST(CdxFormat, PackedEntryVectorFromRoomsDirectory) {
  // 16/4/4 bits in 3 bytes: 00 12 50 is record 0x1200 (a tag header offset), dup 0, trail 5.
  LeafWidths w = leafWidthsFor(10, 9216);
  EXPECT_EQ(w.rbits, 16);
  EXPECT_EQ(w.dbits, 4);
  EXPECT_EQ(w.tbits, 4);
  EXPECT_EQ(w.nb, 3);
  EXPECT_EQ(w.rmask, 0xFFFFu);
  EXPECT_EQ(w.dmask, 0x0F);
  const uint8_t in[3] = {0x00, 0x12, 0x50};
  uint32_t recno, dup, trail;
  unpackEntry(w, in, recno, dup, trail);
  EXPECT_EQ(recno, 4608u);
  EXPECT_EQ(dup, 0u);
  EXPECT_EQ(trail, 5u);
  uint8_t out[3];
  packEntry(w, 4608, 0, 5, out);
  EXPECT_EQ(std::memcmp(in, out, 3), 0);
}

TEST(CdxFormat, WidthsFollowTheLargestRecordNumber) {
  struct Case {
    uint16_t keyLen;
    uint32_t maxRecno;
    int r, d, t, nb;
  } cases[] = {
      {4, 2, 2, 3, 3, 1},         // the widths seen in files of another writer
      {4, 16, 10, 3, 3, 2},       //
      {50, 3, 4, 6, 6, 2},        //
      {10, 65535, 16, 4, 4, 3},   //
      {10, 65536, 24, 4, 4, 4},   // above 65,535 the entries widen
      {240, 0xFFFFFFFF, 32, 8, 8, 6},
      {16, 0xFFFFFFFF, 32, 8, 8, 6},  // spare bits go to the counts: the record mask stays 32 bits
      {1, 0x7FFFFFFF, 32, 7, 1, 5},
  };
  for (const auto& c : cases) {
    LeafWidths w = leafWidthsFor(c.keyLen, c.maxRecno);
    EXPECT_EQ(w.rbits, c.r) << c.keyLen << "/" << c.maxRecno;
    EXPECT_EQ(w.dbits, c.d) << c.keyLen << "/" << c.maxRecno;
    EXPECT_EQ(w.tbits, c.t) << c.keyLen << "/" << c.maxRecno;
    EXPECT_EQ(w.nb, c.nb) << c.keyLen << "/" << c.maxRecno;
    EXPECT_EQ(w.rbits + w.dbits + w.tbits, 8 * w.nb);
    EXPECT_GE(uint64_t(w.rmask), uint64_t(c.maxRecno));
  }
}

Node leafOf(uint16_t keyLen, uint8_t filler, const std::vector<std::pair<std::string, uint32_t>>& entries) {
  Node n;
  n.offset = 1024;
  n.attr = kAttrLeaf | kAttrRoot;
  n.keyLen = keyLen;
  n.filler = filler;
  for (auto& [k, r] : entries) {
    n.keys += k;
    n.recnos.push_back(r);
  }
  return n;
}

TEST(CdxFormat, LeafCompressionAndItsLimits) {
  // "A   " then "A  B": they share three bytes, but the shared prefix may not reach into the first
  // key's compressed blanks (a reader that restores filler as NUL would get "A\0\0B").
  Node n = leafOf(4, kFillerChar, {{"A   ", 1}, {"A  B", 2}, {"A  B", 3}, {"    ", 4}, {"B   ", 300000}});
  uint8_t page[kPageSize];
  ASSERT_TRUE(encodeNode(n, page));
  EXPECT_EQ(checkLeafPage(page, 4, kFillerChar), "");
  EXPECT_EQ(page[kLeafEntryBytes], 4);  // record 300000 needs 19 bits, plus 3 + 3
  LeafWidths w;
  w.rmask = get32(page + kLeafRecMask);
  w.dmask = page[kLeafDupMask];
  w.tmask = page[kLeafTrailMask];
  w.rbits = page[kLeafRecBits];
  w.dbits = page[kLeafDupBits];
  w.tbits = page[kLeafTrailBits];
  w.nb = page[kLeafEntryBytes];
  struct Want {
    uint32_t recno, dup, trail;
  } want[] = {{1, 0, 3}, {2, 1, 0}, {3, 4, 0}, {4, 0, 4}, {300000, 0, 3}};
  size_t stored = 0;
  for (size_t i = 0; i < 5; ++i) {
    uint32_t r, d, t;
    unpackEntry(w, page + kLeafEntries + i * w.nb, r, d, t);
    EXPECT_EQ(r, want[i].recno) << i;
    EXPECT_EQ(d, want[i].dup) << i;
    EXPECT_EQ(t, want[i].trail) << i;
    stored += 4 - d - t;
  }
  EXPECT_EQ(get16(page + kLeafFree), kLeafArea - 5 * w.nb - stored);
  // Key bytes grow down from the end of the page: "A", then "  B", then nothing, nothing, "B".
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page) + kPageSize - 5, 5), "B  BA");
  Node back;
  ASSERT_EQ(decodeNode(page, 1024, 4, kFillerChar, back), "");
  EXPECT_EQ(back.keys, n.keys);
  EXPECT_EQ(back.recnos, n.recnos);
}

// The shared-prefix and trailing-blank counts (taken a word at a time) against the plain byte
// loops, over keys of every length up to 40 with prefixes and blanks of every length; then leaves
// packed as full as they go, with entries of every width, read back whole.
TEST(CdxFormat, CountsAndFullLeavesOfEveryKeyLengthAndEntryWidth) {
  std::mt19937 rng(11);
  auto naiveTrail = [](const std::string& k) {
    size_t t = 0;
    while (t < k.size() && k[k.size() - 1 - t] == ' ') ++t;
    return t;
  };
  for (uint16_t kl = 1; kl <= 40; ++kl) {
    for (int round = 0; round < 200; ++round) {
      std::string a(kl, 'x'), b;
      for (char& c : a) c = "AB \x01"[rng() % 4];
      b = a;
      const size_t same = rng() % (kl + 1);
      for (size_t i = same; i < kl; ++i) b[i] = "AB \x01"[rng() % 4];
      for (size_t i = kl - rng() % (kl + 1); i < kl; ++i) b[i] = ' ';
      const size_t ta = trailCount(a.data(), kl, kFillerChar), tb = trailCount(b.data(), kl, kFillerChar);
      ASSERT_EQ(ta, naiveTrail(a)) << kl << " '" << a << "'";
      ASSERT_EQ(tb, naiveTrail(b)) << kl << " '" << b << "'";
      EXPECT_EQ(trailCount(a.data(), kl, kFillerBinary), 0u);
      size_t dup = 0;
      while (dup < std::min(kl - ta, kl - tb) && a[dup] == b[dup]) ++dup;
      ASSERT_EQ(dupCount(a.data(), ta, b.data(), tb, kl), dup) << kl << " '" << a << "' '" << b << "'";
    }
  }
  for (uint16_t kl : {4, 9, 16, 23, 40}) {
    for (uint32_t maxRecno : {200u, 70000u, 20000000u}) {
      Node n;
      n.attr = kAttrLeaf;
      n.keyLen = kl;
      n.filler = kFillerChar;
      std::vector<std::string> keys;
      for (uint32_t i = 0; i < 400; ++i) {
        std::string k(kl, ' ');
        for (size_t j = 0; j < size_t(kl / 2 + 1) && j < kl; ++j) k[j] = static_cast<char>('A' + rng() % 3);
        keys.push_back(k);
      }
      std::sort(keys.begin(), keys.end());
      uint8_t page[kPageSize];
      // As many entries as fit: every one but the last few is stored with one wide store.
      for (const std::string& k : keys) {
        n.keys += k;
        n.recnos.push_back(1 + rng() % maxRecno);
        if (!encodeNode(n, page)) {
          n.keys.resize(n.keys.size() - kl);
          n.recnos.pop_back();
          break;
        }
      }
      ASSERT_TRUE(encodeNode(n, page));
      ASSERT_EQ(checkLeafPage(page, kl, kFillerChar), "") << kl << " " << maxRecno;
      Node back;
      ASSERT_EQ(decodeNode(page, 512, kl, kFillerChar, back), "");
      EXPECT_EQ(back.keys, n.keys) << kl << " " << maxRecno;
      EXPECT_EQ(back.recnos, n.recnos) << kl << " " << maxRecno;
    }
  }
}

TEST(CdxFormat, BinaryKeysKeepTheirTrailingBytes) {
  // 0 is 80 00 .. 00, 0.5 is bf e0 00 .., 1 is bf f0 00 ..: binary keys are never trail-compressed.
  Node n = leafOf(8, kFillerBinary, {{encodeNumberKey(0), 1}, {encodeNumberKey(0.5), 2}, {encodeNumberKey(1), 3}});
  uint8_t page[kPageSize];
  ASSERT_TRUE(encodeNode(n, page));
  EXPECT_EQ(checkLeafPage(page, 8, kFillerBinary), "");
  LeafWidths w = leafWidthsFor(8, 3);
  ASSERT_EQ(page[kLeafEntryBytes], w.nb);
  const uint32_t wantDup[] = {0, 0, 1};
  for (size_t i = 0; i < 3; ++i) {
    uint32_t r, d, t;
    unpackEntry(w, page + kLeafEntries + i * w.nb, r, d, t);
    EXPECT_EQ(t, 0u) << i;
    EXPECT_EQ(d, wantDup[i]) << i;
  }
  EXPECT_EQ(get16(page + kLeafFree), kLeafArea - 3 * w.nb - (8 + 8 + 7));
  Node back;
  ASSERT_EQ(decodeNode(page, 1024, 8, kFillerBinary, back), "");
  EXPECT_EQ(back.keys, n.keys);
}

TEST(CdxFormat, HeaderRoundTripKeepsTextsExactly) {
  Header h;
  h.root = 2560;
  h.keyLen = 8;
  h.options = kTagOptionsBase | kOptUnique | kOptFor;
  h.descending = true;
  h.keyExpr = "Book+BillSeries + Str (BillNo,5)";
  h.forExpr = "TRIM(UPPER(facility))==\"AUDIO\"";
  uint8_t buf[kHeaderSize];
  buildHeader(h, buf);
  EXPECT_EQ(get16(buf + kHdrKeyExprLen), h.keyExpr.size() + 1);
  EXPECT_EQ(get16(buf + kHdrTotalExprLen), h.keyExpr.size() + 1);
  EXPECT_EQ(get16(buf + kHdrForLen), h.forExpr.size() + 1);
  EXPECT_EQ(get16(buf + kHdrDescending), 1);
  EXPECT_EQ(buf[kHdrOptions], 0x69);
  EXPECT_EQ(buf[kHdrSignature], 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf) + kHdrPool, h.keyExpr.size() + h.forExpr.size() + 2),
            h.keyExpr + '\0' + h.forExpr + '\0');
  Header back;
  ASSERT_EQ(parseHeader(buf, back), "");
  EXPECT_EQ(back.keyExpr, h.keyExpr);
  EXPECT_EQ(back.forExpr, h.forExpr);
  EXPECT_EQ(back.root, 2560u);
  EXPECT_TRUE(back.descending);
}

TEST(CdxFormat, DecodingRejectsImpossibleFields) {
  Node good = leafOf(10, kFillerChar, {{"ALPHA     ", 1}, {"BETA      ", 2}});
  uint8_t page[kPageSize];
  ASSERT_TRUE(encodeNode(good, page));
  struct Damage {
    const char* what;
    size_t at;
    uint8_t value;
  } damages[] = {
      {"entry size 0", kLeafEntryBytes, 0},
      {"entry size 9", kLeafEntryBytes, 9},
      {"bits beyond the entry", kLeafRecBits, 60},
      {"count beyond the page", kNodeCount + 1, 0x7F},
      {"unknown attributes", kNodeAttr, 0x42},
  };
  for (const auto& d : damages) {
    uint8_t bad[kPageSize];
    std::memcpy(bad, page, kPageSize);
    bad[d.at] = d.value;
    Node out;
    EXPECT_NE(decodeNode(bad, 1024, 10, kFillerChar, out), "") << d.what;
  }
  // Counts that make the key bytes run into the packed entries.
  uint8_t bad[kPageSize];
  std::memcpy(bad, page, kPageSize);
  put16(bad + kNodeCount, 150);
  Node out;
  EXPECT_NE(decodeNode(bad, 1024, 10, kFillerChar, out), "");
  // An interior node claiming more entries than fit.
  Node in;
  in.attr = 0;
  in.keyLen = 100;
  uint8_t ipage[kPageSize];
  ASSERT_TRUE(encodeNode(in, ipage));
  put16(ipage + kNodeCount, 5);  // capacity is 500 / 108 = 4
  EXPECT_NE(decodeNode(ipage, 1024, 100, kFillerChar, out), "");
}

// Leaves as another writer left them: the tag directory of rooms.cdx (16/4/4, nb 3) and a tag of
// calls.CDX (10/3/3, nb 2, integer keys, root attribute 7).
TEST(CdxFormat, ForeignLeavesDecode) {
  std::string dir = bahi::test::foreignFixtures();
  if (dir.empty()) GTEST_SKIP() << "foreign fixtures not found";
  std::string rooms = bahi::test::readFile(dir + "/rooms.cdx");
  ASSERT_GE(rooms.size(), 1536u);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(rooms.data()) + 1024;
  EXPECT_EQ(checkLeafPage(p, 10, kFillerChar), "");
  Node n;
  ASSERT_EQ(decodeNode(p, 1024, 10, kFillerChar, n), "");
  ASSERT_EQ(n.size(), 5u);
  EXPECT_EQ(n.attr, 3);
  const char* names[] = {"AUDIO     ", "FACILITY  ", "FILM      ", "MAIN      ", "ROOMNAME  "};
  const uint32_t offs[] = {4608, 3072, 9216, 7680, 1536};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(n.key(i), names[i]);
    EXPECT_EQ(n.recnos[i], offs[i]);
  }
  std::string calls = bahi::test::readFile(dir + "/vfp/calls.CDX");
  ASSERT_GE(calls.size(), 0xC00u);
  p = reinterpret_cast<const uint8_t*>(calls.data()) + 0xA00;
  EXPECT_EQ(p[kLeafRecBits], 10);
  EXPECT_EQ(p[kLeafEntryBytes], 2);
  EXPECT_EQ(checkLeafPage(p, 4, kFillerBinary), "");
  ASSERT_EQ(decodeNode(p, 0xA00, 4, kFillerBinary, n), "");
  EXPECT_EQ(n.attr, 7);
  ASSERT_EQ(n.size(), 16u);
  for (uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(n.key(i), encodeIntegerKey(int32_t(i + 1))) << i;
    EXPECT_EQ(n.recnos[i], i + 1);
  }
}

}  // namespace
