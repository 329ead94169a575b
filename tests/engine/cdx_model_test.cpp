// Randomized runs of the compound index against a plain in-memory model: inserts, erases and bulk
// loads, then walks both ways, seeks on random prefixes, counts and the structural check after
// every batch. Small caches and reopening make sure what is on disk, not only what is cached, is
// right.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "engine/cdx.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::engine;
using bahi::test::TempDir;

namespace {

using Model = std::set<std::pair<std::string, uint32_t>>;

struct Shape {
  const char* name;
  uint16_t keyLen;
  bool binary;
  bool unique;
  uint32_t maxRecno;  // record numbers are drawn up to this
  int alphabet;       // distinct key bytes; few means many duplicates and shared prefixes
};

class KeyGen {
 public:
  KeyGen(const Shape& s, uint32_t seed) : s_(s), rng_(seed) {}

  std::string key() {
    std::string k(s_.keyLen, s_.binary ? '\0' : ' ');
    // Keys of every used length, so that trailing filler runs of all sizes occur.
    size_t used = std::uniform_int_distribution<size_t>(0, s_.keyLen)(rng_);
    for (size_t i = 0; i < used; ++i) {
      int c = std::uniform_int_distribution<int>(0, s_.alphabet - 1)(rng_);
      if (s_.binary)
        k[i] = char(c == 0 ? 0 : (c == 1 ? 0x20 : (c == 2 ? 0xFF : c * 37)));
      else
        k[i] = char(c == 0 ? ' ' : 'A' + c - 1);
    }
    return k;
  }
  uint32_t recno() {
    // Mostly small numbers, sometimes large ones that widen the packed entries.
    if (std::uniform_int_distribution<int>(0, 9)(rng_) == 0)
      return std::uniform_int_distribution<uint32_t>(1, s_.maxRecno)(rng_);
    return std::uniform_int_distribution<uint32_t>(1, std::min<uint32_t>(s_.maxRecno, 5000))(rng_);
  }
  std::mt19937& rng() { return rng_; }

 private:
  Shape s_;
  std::mt19937 rng_;
};

std::string show(const std::optional<CdxEntry>& e) {
  if (!e) return "(none)";
  std::string k;
  for (unsigned char c : e->key) k += (c >= 32 && c < 127) ? char(c) : '.';
  return "[" + k + "]#" + std::to_string(e->recno);
}
std::string show(const Model::const_iterator& it, const Model& m) {
  if (it == m.end()) return "(none)";
  return show(CdxEntry{it->first, it->second});
}

bool keyEq(const std::string& key, const std::string& prefix) {
  return key.compare(0, prefix.size(), prefix) == 0 && prefix.size() <= key.size();
}

// Everything a reader can ask, compared with the model.
void compareAll(CdxTag& tag, const Model& m, std::mt19937& rng, KeyGen& gen, const Shape& s) {
  // Forward walk.
  {
    auto it = m.begin();
    auto e = tag.first();
    ASSERT_TRUE(e.ok()) << e.status().message();
    std::optional<CdxEntry> cur = *e;
    size_t n = 0;
    while (cur) {
      ASSERT_NE(it, m.end()) << "extra entry " << show(cur);
      ASSERT_EQ(cur->key, it->first) << "at " << n;
      ASSERT_EQ(cur->recno, it->second) << "at " << n;
      ++it;
      ++n;
      auto nx = tag.next(*cur);
      ASSERT_TRUE(nx.ok()) << nx.status().message();
      cur = *nx;
    }
    ASSERT_EQ(it, m.end()) << "walk stopped early at " << n;
  }
  // Backward walk.
  {
    auto it = m.rbegin();
    auto e = tag.last();
    ASSERT_TRUE(e.ok()) << e.status().message();
    std::optional<CdxEntry> cur = *e;
    while (cur) {
      ASSERT_NE(it, m.rend());
      ASSERT_EQ(cur->key, it->first);
      ASSERT_EQ(cur->recno, it->second);
      ++it;
      auto pv = tag.prev(*cur);
      ASSERT_TRUE(pv.ok()) << pv.status().message();
      cur = *pv;
    }
    ASSERT_EQ(it, m.rend());
  }
  auto cnt = tag.count();
  ASSERT_TRUE(cnt.ok()) << cnt.status().message();
  ASSERT_EQ(*cnt, m.size());
  // Seeks on random prefixes, and steps from positions that are not in the tag.
  for (int i = 0; i < 60; ++i) {
    std::string k = gen.key();
    size_t plen = std::uniform_int_distribution<size_t>(0, s.keyLen)(rng);
    std::string prefix = k.substr(0, plen);
    auto lb = tag.lowerBound(prefix);
    ASSERT_TRUE(lb.ok());
    auto mit = std::find_if(m.begin(), m.end(), [&](const auto& x) { return x.first.compare(0, plen, prefix) >= 0; });
    ASSERT_EQ(show(*lb), show(mit, m)) << "lowerBound of a " << plen << "-byte prefix";
    auto ln = tag.lastNotAfter(prefix);
    ASSERT_TRUE(ln.ok());
    auto rit = std::find_if(m.rbegin(), m.rend(), [&](const auto& x) { return x.first.compare(0, plen, prefix) <= 0; });
    ASSERT_EQ(show(*ln), rit == m.rend() ? "(none)" : show(CdxEntry{rit->first, rit->second})) << "lastNotAfter";
    (void)keyEq;
    CdxEntry probe{k, gen.recno()};
    auto nx = tag.next(probe);
    ASSERT_TRUE(nx.ok());
    ASSERT_EQ(show(*nx), show(m.upper_bound({probe.key, probe.recno}), m)) << "next from outside";
    auto pv = tag.prev(probe);
    ASSERT_TRUE(pv.ok());
    auto low = m.lower_bound({probe.key, probe.recno});
    ASSERT_EQ(show(*pv), low == m.begin() ? "(none)" : show(std::prev(low), m)) << "prev from outside";
    auto has = tag.contains(probe.key, probe.recno);
    ASSERT_TRUE(has.ok());
    ASSERT_EQ(*has, m.count({probe.key, probe.recno}) == 1);
  }
}

// The page cache is shared by the whole thread: put its default size back however the test ends.
struct CacheLimitGuard {
  ~CacheLimitGuard() { CdxFile::setCacheLimit(size_t(32) << 20); }
};

// access: shared (pages written at once) or exclusive (changed pages wait in memory and are
// written out at sync, close, or when they pass the write-back limit, which the tiny cache makes
// happen in the middle of the batches).
void runModel(const Shape& s, uint32_t seed, CdxAccess access) {
  SCOPED_TRACE(std::string(s.name) + " seed " + std::to_string(seed) +
               (access == CdxAccess::Exclusive ? " exclusive" : " shared"));
  CacheLimitGuard restoreCache;
  TempDir dir;
  std::string path = dir.file("M.CDX");
  KeyGen gen(s, seed);
  auto& rng = gen.rng();
  Model m;
  // A bulk load to start from.
  size_t initial = std::uniform_int_distribution<size_t>(0, 3000)(rng);
  for (size_t i = 0; i < initial; ++i) {
    std::string k = gen.key();
    if (s.unique && std::any_of(m.begin(), m.end(), [&](const auto& x) { return x.first == k; })) continue;
    m.insert({k, gen.recno()});
  }
  std::vector<CdxEntry> sorted;
  for (auto& [k, r] : m) sorted.push_back({k, r});
  std::unique_ptr<CdxFile> f;
  {
    auto c = CdxFile::create(path, access);
    ASSERT_TRUE(c.ok()) << c.status().message();
    f = std::move(*c);
  }
  CdxTagInfo info;
  info.name = "t";
  info.keyExpr = "k";
  info.keyLen = s.keyLen;
  info.binaryKey = s.binary;
  info.unique = s.unique;
  auto added = f->addTag(info, sorted);
  ASSERT_TRUE(added.ok()) << added.status().message();
  CdxTag* tag = *added;
  ASSERT_EQ(tag->info().name, "T");
  auto st = f->check(s.maxRecno);
  ASSERT_TRUE(st.ok()) << st.message();
  ASSERT_NO_FATAL_FAILURE(compareAll(*tag, m, rng, gen, s));

  for (int batch = 0; batch < 14; ++batch) {
    int mode = batch % 4;  // 0 mixed, 1 mostly inserts, 2 heavy erases (empties leaves), 3 mixed
    int ops = std::uniform_int_distribution<int>(50, 700)(rng);
    for (int i = 0; i < ops; ++i) {
      int r = std::uniform_int_distribution<int>(0, 99)(rng);
      bool doErase = !m.empty() && (mode == 2 ? r < 85 : mode == 1 ? r < 10 : r < 45);
      if (doErase) {
        // Erase a run of neighbours now and then: whole leaves empty out.
        auto it = m.lower_bound({gen.key(), 0});
        if (it == m.end()) it = m.begin();
        int run = mode == 2 ? std::uniform_int_distribution<int>(1, 40)(rng) : 1;
        for (int j = 0; j < run && it != m.end(); ++j) {
          Status e = tag->erase(it->first, it->second);
          ASSERT_TRUE(e.ok()) << e.message();
          it = m.erase(it);
        }
      } else {
        std::string k = gen.key();
        uint32_t rec = gen.recno();
        bool present = m.count({k, rec}) > 0;
        Status in = tag->insert(k, rec);
        if (present) {
          if (access == CdxAccess::Exclusive && !s.unique) {
            // The insert waits with the others; applying them (before this read) finds the
            // entry there already and says so, and the other waiting inserts still go in.
            ASSERT_TRUE(in.ok()) << in.message();
            ASSERT_EQ(tag->contains(k, rec).status().code(), Code::Corrupt) << "inserting an entry twice";
          } else {
            ASSERT_EQ(in.code(), Code::Corrupt) << "inserting an entry twice";
          }
          continue;
        }
        ASSERT_TRUE(in.ok()) << in.message();
        if (s.unique) {
          auto it = m.lower_bound({k, 0});
          if (it != m.end() && it->first == k) continue;  // the key keeps its record
        }
        m.insert({k, rec});
      }
    }
    if (batch % 5 == 4) {  // what is on disk must be the same as what was cached
      if (access == CdxAccess::Exclusive) {
        // Once synced, the file is complete for any other reader.
        ASSERT_TRUE(f->sync().ok());
        auto other = CdxFile::open(path, false);
        ASSERT_TRUE(other.ok()) << other.status().message();
        CdxTag* ot = (*other)->tag("t");
        ASSERT_NE(ot, nullptr);
        ot->setBinaryKey(s.binary);
        ASSERT_NO_FATAL_FAILURE(compareAll(*ot, m, rng, gen, s)) << "another reader after sync, batch " << batch;
      }
      ASSERT_TRUE(f->close().ok());
      auto o = CdxFile::open(path, true, access);
      ASSERT_TRUE(o.ok()) << o.status().message();
      f = std::move(*o);
      tag = f->tag("t");
      ASSERT_NE(tag, nullptr);
      tag->setBinaryKey(s.binary);
      CdxFile::setCacheLimit(batch % 2 ? 64 * 1024 : size_t(32) << 20);  // tiny: pages are evicted all the time
    }
    st = f->check(s.maxRecno);
    ASSERT_TRUE(st.ok()) << "batch " << batch << ": " << st.message();
    ASSERT_NO_FATAL_FAILURE(compareAll(*tag, m, rng, gen, s)) << "batch " << batch;
  }
  // Erasing what is not there says the index does not match.
  Status gone = tag->erase(std::string(s.keyLen, 'Z'), 1);
  if (!m.count({std::string(s.keyLen, 'Z'), 1})) {
    EXPECT_EQ(gone.code(), Code::Corrupt);
  }
}

const Shape kShapes[] = {
    {"short char keys", 6, false, false, 70000, 3},
    {"long char keys", 64, false, false, 5000, 4},
    {"binary keys", 8, true, false, 0x7FFFFFF0u, 5},
    {"unique char keys", 10, false, true, 200000, 5},
    {"one-byte keys", 1, false, false, 300, 4},
    {"widest keys", 240, false, false, 20000000, 3},
};

class CdxModel : public ::testing::TestWithParam<std::tuple<int, uint32_t, CdxAccess>> {};

TEST_P(CdxModel, MatchesTheModel) {
  auto [shape, seed, access] = GetParam();
  runModel(kShapes[shape], seed, access);
}

INSTANTIATE_TEST_SUITE_P(Cdx, CdxModel,
                         ::testing::Combine(::testing::Range(0, int(std::size(kShapes))), ::testing::Values(1u, 2u, 3u),
                                            ::testing::Values(CdxAccess::Shared, CdxAccess::Exclusive)));

}  // namespace
