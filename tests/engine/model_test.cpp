// Randomized runs of appends, changes, deletes, packs and memo rewrites against a plain in-memory
// model of the table, compared record by record after every batch.
#include <gtest/gtest.h>

#include <random>

#include "engine/table.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::engine;
using bahi::test::TempDir;

namespace {

// The values one record should read back, held in the form the getters return so that compare()
// can use plain equality.
struct Row {
  std::string name;  // C10
  int64_t paise = 0; // N12,2
  Date date;
  bool flag = false;
  std::string memo;
  bool deleted = false;
};

// The expected table: rows[i] stands for record i + 1. Operations and their data are drawn from
// the one seeded generator, so a failing seed replays the same run.
class Model {
 public:
  explicit Model(uint32_t seed) : rng_(seed) {}

  std::string randomText(size_t maxLen) {
    std::uniform_int_distribution<size_t> len(0, maxLen);
    std::string s(len(rng_), ' ');
    for (char& c : s) c = static_cast<char>(std::uniform_int_distribution<int>(32, 126)(rng_));
    return s;
  }
  Row randomRow() {
    Row r;
    r.name = randomText(10);
    // A character field reads back padded with blanks to its width, so the expected name is padded
    // to 10 as well.
    r.name.resize(10, ' ');
    // The extremes are -999999999.99 and 999999999.99; the longer text takes 13 characters and
    // fits AMT's width of 14.
    r.paise = std::uniform_int_distribution<int64_t>(-99999999999, 99999999999)(rng_);
    // About three rows in four keep the default date. Days stop at 28 because every month has
    // them, so fromYmd always has a value to dereference.
    if (coin(4)) r.date = *Date::fromYmd(std::uniform_int_distribution<int>(1990, 2089)(rng_), 1 + pick(12), 1 + pick(28));
    r.flag = coin(2);
    int m = pick(5);
    r.memo = m == 0 ? "" : m == 1 ? randomText(50) : m == 2 ? randomText(60) : randomText(3000);
    return r;
  }
  // Gives 0 to n - 1, so n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool coin(int oneIn) { return pick(oneIn) == 0; }

  std::vector<Row> rows;

 private:
  std::mt19937 rng_;
};

// Fills the current record. The deletion mark is not touched, and a failed ASSERT here returns
// only from this helper, not from the test.
void write(Table& t, const Row& r) {
  ASSERT_TRUE(t.put("NAME", Value(r.name)).ok());
  ASSERT_TRUE(t.put("AMT", Value(Decimal::fromUnits(r.paise, 2))).ok());
  ASSERT_TRUE(t.put("DAY", Value(r.date)).ok());
  ASSERT_TRUE(t.put("FLAG", Value(r.flag)).ok());
  ASSERT_TRUE(t.put("NOTE", Value(r.memo)).ok());
}

// Checks twice: by record number with deleted records included, then by walking from the top with
// them hidden, which must visit exactly the live ones in order.
void compare(Table& t, const Model& m) {
  ASSERT_EQ(*t.lastRec(), m.rows.size());
  t.setHideDeleted(false);
  for (uint32_t i = 1; i <= m.rows.size(); ++i) {
    const Row& r = m.rows[i - 1];
    ASSERT_TRUE(t.goTo(i).ok());
    ASSERT_EQ(t.getStr("NAME"), r.name) << "record " << i;
    ASSERT_EQ(t.getNum("AMT"), Decimal::fromUnits(r.paise, 2)) << "record " << i;
    ASSERT_EQ(t.getDate("DAY"), r.date) << "record " << i;
    ASSERT_EQ(t.getBool("FLAG"), r.flag) << "record " << i;
    ASSERT_EQ(t.get("NOTE")->str(), r.memo) << "record " << i;
    ASSERT_EQ(t.deleted(), r.deleted) << "record " << i;
  }
  // Stays on after the return, so in later batches goTo and recall reach deleted records with
  // hiding set.
  t.setHideDeleted(true);
  std::vector<uint32_t> live, seen;
  for (uint32_t i = 1; i <= m.rows.size(); ++i)
    if (!m.rows[i - 1].deleted) live.push_back(i);
  ASSERT_TRUE(t.goTop().ok());
  while (!t.eof()) {
    seen.push_back(t.recNo());
    ASSERT_TRUE(t.skip().ok());
  }
  ASSERT_EQ(seen, live);
  Status st = t.check();
  ASSERT_TRUE(st.ok()) << st.message();
}

}  // namespace

TEST(Model, RandomChangesMatchAPlainModel) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    TempDir dir;
    std::string p = dir.file("M.DBF");
    ASSERT_TRUE(Table::create(p, {{"NAME", 'C', 10, 0}, {"AMT", 'N', 14, 2}, {"DAY", 'D', 8, 0},
                                  {"FLAG", 'L', 1, 0}, {"NOTE", 'M', 10, 0}}).ok());
    OpenOptions o;
    o.shared = false;
    auto opened = Table::open(p, o);
    ASSERT_TRUE(opened.ok());
    std::unique_ptr<Table> t = std::move(*opened);
    Model m(seed);
    for (int batch = 0; batch < 12; ++batch) {
      for (int op = 0; op < 60; ++op) {
        // Of ten draws, 0-3 append, 4-6 rewrite a record, 7-8 flip its deletion mark and 9 changes
        // the memo alone. An empty model forces an append, since pick(0) has no valid range.
        int kind = m.pick(10);
        if (kind < 4 || m.rows.empty()) {
          Row r = m.randomRow();
          ASSERT_TRUE(t->append().ok());
          write(*t, r);
          m.rows.push_back(r);
        } else if (kind < 7) {
          uint32_t i = static_cast<uint32_t>(m.pick(static_cast<int>(m.rows.size())));
          Row r = m.randomRow();
          // Writing fields leaves the deletion mark as it was, so the new row inherits it.
          r.deleted = m.rows[i].deleted;
          ASSERT_TRUE(t->goTo(i + 1).ok());
          write(*t, r);
          m.rows[i] = r;
        } else if (kind < 9) {
          uint32_t i = static_cast<uint32_t>(m.pick(static_cast<int>(m.rows.size())));
          ASSERT_TRUE(t->goTo(i + 1).ok());
          ASSERT_TRUE((m.rows[i].deleted ? t->recall() : t->remove()).ok());
          m.rows[i].deleted = !m.rows[i].deleted;
        } else {
          // Memo text only: longer, shorter, emptied.
          uint32_t i = static_cast<uint32_t>(m.pick(static_cast<int>(m.rows.size())));
          std::string memo = m.randomText(static_cast<size_t>(m.pick(3) * 200));
          ASSERT_TRUE(t->goTo(i + 1).ok());
          ASSERT_TRUE(t->put("NOTE", Value(memo)).ok());
          m.rows[i].memo = memo;
        }
      }
      // Batches 3, 7 and 11 pack. Dropping the deleted rows from the model in order renumbers it
      // the way the pack renumbers records.
      if (batch % 4 == 3) {
        ASSERT_TRUE(t->pack().ok());
        std::vector<Row> kept;
        for (const auto& r : m.rows)
          if (!r.deleted) kept.push_back(r);
        m.rows = kept;
      }
      // Batches 2, 5, 8 and 11 reopen, so compare() then reads what reached the files; batch 11
      // does so straight after a pack.
      if (batch % 3 == 2) {
        ASSERT_TRUE(t->close().ok());
        auto re = Table::open(p, o);
        ASSERT_TRUE(re.ok()) << re.status().message();
        t = std::move(*re);
      }
      compare(*t, m);
      if (HasFatalFailure()) return;
    }
  }
}
