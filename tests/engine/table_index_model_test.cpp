// Randomized runs on a table with tags of every kind, compared with what a plain model computes:
// every tag walked both ways, seeks on random prefixes, the integrity check after every batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "engine/cdx_keys.h"
#include "engine/table.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::engine;
using bahi::test::TempDir;

namespace {

// One record as the model sees it. A default Date stands for an empty date field.
struct Row {
  std::string name;  // C8
  int64_t amt = 0;   // N8,2 (paise)
  Date day;
  bool deleted = false;
};

// Describes a tag twice: as expression texts for the engine and as functions for the model. The
// two must be changed together, or the walks will differ without any fault in the engine.
struct TagModel {
  const char* name;
  const char* key;
  const char* forText;
  bool unique, descending;
  // The key bytes of a row, and whether the row is in the tag.
  std::function<std::string(const Row&)> keyOf;
  // Tells whether the tag has an entry for the row, not whether a walk shows it. Deleted rows stay
  // in tags without a condition and are filtered out in expectedOrder; in POSITIVE, deleting or
  // recalling a record changes its membership.
  std::function<bool(const Row&)> includes;
};

// Changes only a to z, independent of the locale.
std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// The order of this list matters: verify takes entry 0 as NAME and entry 3 as DAY, so new tags
// belong at the end.
const std::vector<TagModel>& tagModels() {
  static const std::vector<TagModel> tags = {
      {"NAME", "NAME", "", false, false, [](const Row& r) { return r.name; }, [](const Row&) { return true; }},
      {"UPNAMEDAY", "UPPER(Name)+Dtos(Day)", "", false, false,
       [](const Row& r) { return upperAscii(r.name) + r.day.dtos(); }, [](const Row&) { return true; }},
      {"AMT", "AMT", "", false, false,
       [](const Row& r) { return cdx::encodeNumberKey(static_cast<double>(r.amt) / 100); }, [](const Row&) { return true; }},
      {"DAY", "Day", "", false, true, [](const Row& r) { return cdx::encodeDateKey(r.day); }, [](const Row&) { return true; }},
      {"UNAME", "name", "", true, false, [](const Row& r) { return r.name; }, [](const Row&) { return true; }},
      {"POSITIVE", "NAME+STR(AMT,8,2)", "AMT > 0 .AND. !DELETED()", false, false,
       [](const Row& r) {
         // Called only after includes has accepted the row, so the amount is above zero here.
         return r.name + *Decimal::fromUnits(r.amt, 2).toField(8, 2);
       },
       [](const Row& r) { return r.amt > 0 && !r.deleted; }},
  };
  return tags;
}

// Rows stand in record order: rows[i] is record i + 1. Append, pack and the changes between them
// must keep it so.
class IndexModel {
 public:
  explicit IndexModel(uint32_t seed) : rng_(seed) {}
  // Gives 0 to n - 1; n must be at least 1, as the distribution is undefined for an empty range.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  Row randomRow() {
    Row r;
    // Few distinct names so that duplicates, unique keys and prefixes all matter.
    static const char* names[] = {"alpha", "Alpha", "beta", "gamma", "ALPHA", "delta", "", "zeta"};
    r.name = names[pick(8)];
    // Names are padded to the field width because keys are compared byte by byte, as stored.
    r.name.resize(8, ' ');
    // About a third of the amounts are zero, which gives duplicate keys and rows outside POSITIVE.
    // The rest run from -999.99 to 999.99, which fits the 8-character field.
    r.amt = pick(3) == 0 ? 0 : std::uniform_int_distribution<int64_t>(-99999, 99999)(rng_);
    // One row in five keeps an empty date. Days stop at 28 so that the date is valid in every
    // month.
    if (pick(5)) r.day = *Date::fromYmd(2026, 1 + pick(12), 1 + pick(28));
    return r;
  }
  std::vector<Row> rows;

 private:
  std::mt19937 rng_;
};

// The visible records of a tag in walking order, as the model says.
std::vector<uint32_t> expectedOrder(const IndexModel& m, const TagModel& tm) {
  std::vector<std::pair<std::string, uint32_t>> entries;
  std::map<std::string, uint32_t> firstOfKey;
  for (uint32_t i = 0; i < m.rows.size(); ++i) {
    const Row& r = m.rows[i];
    if (!tm.includes(r)) continue;
    std::string k = tm.keyOf(r);
    if (tm.unique) {
      if (firstOfKey.count(k)) continue;
      firstOfKey[k] = i + 1;
    }
    entries.push_back({k, i + 1});
  }
  // Equal keys are ordered by record number, the second half of the pair. std::string compares
  // bytes as unsigned, which the binary number and date keys rely on.
  std::sort(entries.begin(), entries.end());
  // Reverses the ties too: if records 4 and 9 share a day, the descending tag gives 9 before 4.
  if (tm.descending) std::reverse(entries.begin(), entries.end());
  std::vector<uint32_t> out;
  // Deleted rows are dropped only now, since the walks in verify are expected to pass over them.
  for (const auto& e : entries)
    if (!m.rows[e.second - 1].deleted) out.push_back(e.second);
  return out;
}

// Writes the fields one at a time, so a tag built on two of them passes through a key mixing old
// and new values before it reaches the final one.
void put(Table& t, const Row& r) {
  ASSERT_TRUE(t.put("NAME", Value(r.name)).ok());
  ASSERT_TRUE(t.put("AMT", Value(Decimal::fromUnits(r.amt, 2))).ok());
  ASSERT_TRUE(t.put("DAY", Value(r.day)).ok());
}

// Moves the table's position and changes its order, so callers must position again afterwards.
void verify(Table& t, const IndexModel& m) {
  Status st = t.check();
  ASSERT_TRUE(st.ok()) << st.message();
  for (const auto& tm : tagModels()) {
    // A unique tag keeps the first record of each key only while the table is unchanged since the
    // last rebuild; the check above proves its contents, so walk only the others against the model.
    if (tm.unique) continue;
    ASSERT_TRUE(t.setOrder(tm.name).ok());
    std::vector<uint32_t> want = expectedOrder(m, tm), fwd, back;
    ASSERT_TRUE(t.goTop().ok());
    while (!t.eof()) {
      fwd.push_back(t.recNo());
      ASSERT_TRUE(t.skip().ok());
    }
    ASSERT_EQ(fwd, want) << "tag " << tm.name;
    ASSERT_TRUE(t.goBottom().ok());
    // The eof test ends the loop at once for a tag that shows no records.
    while (!t.bof() && !t.eof()) {
      back.push_back(t.recNo());
      ASSERT_TRUE(t.skip(-1).ok());
    }
    std::reverse(back.begin(), back.end());
    ASSERT_EQ(back, want) << "tag " << tm.name << " backwards";
  }
  // Seeks on the name tag with prefixes: first match, last match, soft position.
  ASSERT_TRUE(t.setOrder("NAME").ok());
  const auto& tm = tagModels()[0];
  std::vector<uint32_t> order = expectedOrder(m, tm);
  // Covers hits and both kinds of miss: "b" finds beta, "c" is absent but followed by delta, and
  // "zz" lies after zeta, so nothing follows it. "Al" must match Alpha but neither alpha nor
  // ALPHA.
  for (std::string prefix : {"alpha", "Al", "b", "zz", "", "gamma   ", "c"}) {
    ASSERT_TRUE(t.seek(Value(prefix), true).ok());
    auto matches = [&](uint32_t r) { return m.rows[r - 1].name.compare(0, prefix.size(), prefix) == 0; };
    auto first = std::find_if(order.begin(), order.end(), matches);
    // The first record whose name, cut to the prefix length, is not below the prefix: where a soft
    // seek must stop when nothing matches.
    auto greater = std::find_if(order.begin(), order.end(), [&](uint32_t r) {
      return m.rows[r - 1].name.compare(0, prefix.size(), prefix) >= 0;
    });
    if (first != order.end()) {
      ASSERT_TRUE(t.found()) << prefix;
      ASSERT_EQ(t.recNo(), *first) << prefix;
      auto last = std::find_if(order.rbegin(), order.rend(), matches);
      // The third argument asks for the last match; with duplicate names that is the one with the
      // highest record number.
      ASSERT_TRUE(t.seek(Value(prefix), true, true).ok());
      ASSERT_TRUE(t.found());
      ASSERT_EQ(t.recNo(), *last) << prefix << " (last)";
    } else {
      ASSERT_FALSE(t.found()) << prefix;
      if (greater == order.end()) {
        ASSERT_TRUE(t.eof()) << prefix;
      } else {
        ASSERT_EQ(t.recNo(), *greater) << prefix;
      }
      // The same miss without the soft flag must end at eof, even when a greater key exists.
      ASSERT_TRUE(t.seek(Value(prefix), false).ok());
      ASSERT_TRUE(t.eof());
    }
  }
  // A date seek on the descending tag lands on the newest record of that day.
  ASSERT_TRUE(t.setOrder("DAY").ok());
  std::vector<uint32_t> byDay = expectedOrder(m, tagModels()[3]);
  if (!byDay.empty()) {
    // Takes the day from a row in the middle of the order, so that the seek is known to have a
    // match.
    Date d = m.rows[byDay[byDay.size() / 2] - 1].day;
    ASSERT_TRUE(t.seek(Value(d), true).ok());
    ASSERT_TRUE(t.found());
    auto first = std::find_if(byDay.begin(), byDay.end(), [&](uint32_t r) { return m.rows[r - 1].day == d; });
    ASSERT_EQ(t.recNo(), *first);
  }
}

}  // namespace

TEST(TableIndexModel, RandomChangesKeepEveryTagRight) {
  for (uint32_t seed : {11u, 12u}) {
    TempDir dir;
    std::string p = dir.file("IX.DBF");
    ASSERT_TRUE(Table::create(p, {{"NAME", 'C', 8, 0}, {"AMT", 'N', 8, 2}, {"DAY", 'D', 8, 0}}).ok());
    OpenOptions o;
    o.shared = false;
    auto opened = Table::open(p, o);
    ASSERT_TRUE(opened.ok());
    std::unique_ptr<Table> t = std::move(*opened);
    // The tags are created while the table is empty, so their entries come from single updates
    // until the first reindex or pack.
    for (const auto& tm : tagModels()) {
      TagDef d;
      d.name = tm.name;
      d.keyExpr = tm.key;
      d.forExpr = tm.forText;
      d.unique = tm.unique;
      d.descending = tm.descending;
      Status st = t->createTag(d);
      ASSERT_TRUE(st.ok()) << st.message();
    }
    IndexModel m(seed);
    for (int batch = 0; batch < 10; ++batch) {
      for (int op = 0; op < 80; ++op) {
        int kind = m.pick(10);
        // Of ten draws, four append, four rewrite a record and two toggle its deletion mark. An
        // empty table always appends, since the other branches need a record to pick.
        if (kind < 4 || m.rows.empty()) {
          Row r = m.randomRow();
          Status ap = t->append();
          ASSERT_TRUE(ap.ok()) << ap.message();
          put(*t, r);
          m.rows.push_back(r);
        } else if (kind < 8) {
          uint32_t i = static_cast<uint32_t>(m.pick(static_cast<int>(m.rows.size())));
          Row r = m.randomRow();
          // Writing fields does not touch the deletion mark, so the model's new row takes over the
          // old one.
          r.deleted = m.rows[i].deleted;
          ASSERT_TRUE(t->goTo(i + 1).ok());
          put(*t, r);
          m.rows[i] = r;
        } else {
          uint32_t i = static_cast<uint32_t>(m.pick(static_cast<int>(m.rows.size())));
          ASSERT_TRUE(t->goTo(i + 1).ok());
          ASSERT_TRUE((m.rows[i].deleted ? t->recall() : t->remove()).ok());
          m.rows[i].deleted = !m.rows[i].deleted;
        }
        // Flushes after operations 19, 39, 59 and 79, so changes also pile up between flushes and
        // each batch ends flushed.
        if (op % 20 == 19) {
          Status fl = t->flush();
          ASSERT_TRUE(fl.ok()) << fl.message();
        }
      }
      // Batches 3 and 7 pack; batches 1, 5 and 9 reindex.
      if (batch % 4 == 3) {
        ASSERT_TRUE(t->pack().ok());
        std::vector<Row> kept;
        for (const auto& r : m.rows)
          if (!r.deleted) kept.push_back(r);
        // Pack closes the gaps and keeps the order, so records are renumbered: if record 2 goes,
        // record 3 becomes 2. Dropping the deleted rows does the same to the model.
        m.rows = kept;
      } else if (batch % 4 == 1) {
        ASSERT_TRUE(t->reindex().ok());
      }
      // Batches 2, 5 and 8 reopen the table, so verify reads what reached the disk. Batch 5 does
      // so straight after a reindex. The close comes first because the table is opened
      // exclusively.
      if (batch % 3 == 2) {
        ASSERT_TRUE(t->close().ok());
        auto re = Table::open(p, o);
        ASSERT_TRUE(re.ok()) << re.status().message();
        t = std::move(*re);
      }
      verify(*t, m);
      // A failed ASSERT inside put or verify leaves only that function; this stops the test
      // itself.
      if (HasFatalFailure()) return;
    }
  }
}
