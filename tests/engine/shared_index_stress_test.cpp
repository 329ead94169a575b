// One process changes an indexed table (appends, key changes) while another seeks and walks it
// the whole time, reading the index without taking its lock. Every answer the reader gets must be
// one the index could give at some moment: records found by a seek have the sought key, walks
// come in key order and skip nothing that stays in the tag.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/cdx.h"
#include "engine/cdx_testing.h"
#include "engine/os.h"
#include "engine/table.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::engine;
using bahi::test::TempDir;

namespace {

const std::vector<FieldDef> kFields = {{"KEY", 'C', 10, 0}, {"NUM", 'N', 8, 0}, {"PAD", 'C', 30, 0}};
constexpr uint32_t kInitial = 4000;  // records present before the two processes start

// Every fourth record (1, 5, 9, ...) carries a stable key that depends only on the record number and
// never changes; the others carry moving keys that the writer changes again and again. Both kinds
// interleave in the tag, so the writer's changes split and join the very leaves the reader walks.
bool isStable(uint32_t recno) { return recno % 4 == 1; }
std::string stableKey(uint32_t recno) {
  char b[16];
  std::snprintf(b, sizeof b, "K%06uS  ", static_cast<unsigned>((recno * 7919u) % 1000000u));
  return b;
}
// high: all in the top tenth of the key range, so that the rest of the tag thins out and its leaves
// are joined; otherwise anywhere, so that leaves fill up and split again.
std::string movingKey(std::mt19937& rng, bool high = false) {
  char b[16];
  std::snprintf(b, sizeof b, "K%06uM  ", static_cast<unsigned>(high ? 900000 + rng() % 100000u : rng() % 1000000u));
  return b;
}

// Moving records' numbers stay clear of the record numbers that stable records carry.
int64_t movingNum(std::mt19937& rng) { return 10000000 + static_cast<int64_t>(rng() % 80000000u); }

Status fill(Table& t, uint32_t recno, std::mt19937& rng) {
  bool stable = isStable(recno);
  BAHI_TRY(t.put("KEY", Value(stable ? stableKey(recno) : movingKey(rng))));
  BAHI_TRY(t.put("NUM", Value::number(stable ? static_cast<int64_t>(recno) : movingNum(rng))));
  return t.put("PAD", Value(std::string(30, static_cast<char>('a' + recno % 26))));
}

Status makeTable(const std::string& path) {
  BAHI_TRY(Table::create(path, kFields));
  OpenOptions o;
  o.shared = false;
  BAHI_ASSIGN_OR_RETURN(auto t, Table::open(path, o));
  std::mt19937 rng(5);
  for (uint32_t r = 1; r <= kInitial; ++r) {
    BAHI_TRY(t->append());
    BAHI_TRY(fill(*t, r, rng));
  }
  BAHI_TRY(t->createTag(TagDef{"KEY", "KEY", "", false, false, nullptr}));
  BAHI_TRY(t->createTag(TagDef{"NUM", "Str(NUM,8)", "", false, false, nullptr}));
  return t->close();
}

// Retries what another process holds for a moment, as the application's retry helper does.
template <class Fn>
Status retrying(Fn fn) {
  Status st;
  for (int tries = 0; tries < 100000; ++tries) {
    st = fn();
    if (st.code() != Code::Locked) break;
    ::usleep(100);
  }
  return st;
}

// pace: the writer takes one byte from it every few operations, which the reader puts there once
// per round, so that the writer keeps going for as long as the reader reads (until the reader closes
// its end) however fast either of them is.
bool writer(const std::string& path, int ops, int pace) {
  auto t = Table::open(path);
  if (!t.ok()) return false;
  Table& tb = **t;
  std::mt19937 rng(11);
  bool paced = true;
  for (int i = 0; i < ops; ++i) {
    char c;
    if (paced && i % 4 == 0) paced = ::read(pace, &c, 1) == 1;
    Status st;
    if (rng() % 10 < 4) {
      st = retrying([&] { return tb.append(); });
      if (st.ok()) st = fill(tb, tb.recNo(), rng);
    } else {
      uint32_t r = 1 + static_cast<uint32_t>(rng() % kInitial);
      if (isStable(r)) ++r;  // a moving record
      st = retrying([&] { return tb.lockRecord(r); });
      if (st.ok()) st = tb.goTo(r);
      if (st.ok()) st = tb.put("KEY", Value(movingKey(rng, (i / 1000) % 2 == 0)));
      if (st.ok()) st = tb.put("NUM", Value::number(movingNum(rng)));
    }
    if (st.ok()) st = tb.unlockAll();
    if (!st.ok()) {
      std::fprintf(stderr, "writer, operation %d: %s\n", i, st.message().c_str());
      return false;
    }
  }
  return tb.close().ok();
}

class Reader {
 public:
  explicit Reader(Table& t) : t_(t) {
    for (uint32_t r = 1; r <= kInitial; r += 4) stable_.push_back(stableKey(r));
    std::sort(stable_.begin(), stable_.end());
  }

  bool fail(const std::string& what) {
    std::fprintf(stderr, "reader: %s\n", what.c_str());
    return false;
  }

  // A seek of a stable key finds exactly its record, in either tag.
  bool seekOne(std::mt19937& rng) {
    uint32_t r = 1 + 4 * static_cast<uint32_t>(rng() % (kInitial / 4));
    bool byNum = rng() % 4 == 0;
    Status st = t_.setOrder(byNum ? "NUM" : "KEY");
    if (st.ok()) {
      char num[16];
      std::snprintf(num, sizeof num, "%8u", static_cast<unsigned>(r));
      st = t_.seek(Value(byNum ? std::string(num) : stableKey(r)), false);
    }
    if (!st.ok()) return fail("seek: " + st.message());
    if (!t_.found()) return fail("seek of record " + std::to_string(r) + " found nothing");
    if (t_.recNo() != r) return fail("seek of record " + std::to_string(r) + " landed on " + std::to_string(t_.recNo()));
    if (t_.getStr("KEY") != stableKey(r)) return fail("record " + std::to_string(r) + " has another key");
    return true;
  }

  // A walk from a random place, forwards then back: the stable keys it meets are consecutive in
  // their sorted list (none skipped, none twice), and the first is the first at or after the start.
  bool walkOne(std::mt19937& rng) {
    char b[8];
    std::snprintf(b, sizeof b, "K%03u", static_cast<unsigned>(rng() % 1000));
    std::string from = b;
    Status st = t_.setOrder("KEY");
    if (st.ok()) st = t_.seek(Value(from), true);
    if (!st.ok()) return fail("walk seek: " + st.message());
    long expect = std::lower_bound(stable_.begin(), stable_.end(), from) - stable_.begin();
    long last = -1;
    for (int step = 0; step < 40; ++step) {
      if (t_.eof()) {
        if (expect != static_cast<long>(stable_.size())) return fail("walk from " + from + " ended before " + stable_[expect]);
        return true;
      }
      if (!see(expect, last, +1)) return false;
      st = t_.skip(1);
      if (!st.ok()) return fail("skip: " + st.message());
    }
    // Back again over some of the same ground. The current record has not been looked at yet: the
    // first stable record met going back is this one (the one after `last`) or `last` itself.
    if (t_.eof() || last < 0) return true;
    expect = last;
    uint32_t here = t_.recNo();
    if (isStable(here) && here <= kInitial) expect = last + 1;
    long back = -1;
    for (int step = 0; step < 20 && !t_.bof(); ++step) {
      if (!see(expect, back, -1)) return false;
      st = t_.skip(-1);
      if (!st.ok()) return fail("skip back: " + st.message());
    }
    return true;
  }

 private:
  // The current record during a walk: a stable record of the first population must be the one
  // expected next (index `expect` into the sorted stable keys).
  bool see(long& expect, long& last, int dir) {
    uint32_t r = t_.recNo();
    std::string key = t_.getStr("KEY");
    if (isStable(r) && key != stableKey(r)) return fail("record " + std::to_string(r) + " has another key");
    if (isStable(r) && r <= kInitial) {
      long at = std::lower_bound(stable_.begin(), stable_.end(), key) - stable_.begin();
      if (at != expect)
        return fail("walk met " + key + " where " + (expect >= 0 && expect < static_cast<long>(stable_.size()) ? stable_[expect] : std::string("the end")) +
                    " was due");
      last = at;
      expect = at + dir;
    }
    return true;
  }

  Table& t_;
  std::vector<std::string> stable_;
};

bool reader(const std::string& path, int rounds, int pace) {
  auto t = Table::open(path);
  if (!t.ok()) return false;
  Reader rd(**t);
  std::mt19937 rng(23);
  for (int i = 0; i < rounds; ++i) {
    if (::write(pace, "x", 1) != 1) return false;
    // Most of the time a page cache so small that nearly every read goes to the file, where a page
    // being written could be met.
    if (i % 200 == 0) CdxFile::setCacheLimit((i / 200) % 4 ? size_t(64) * 1024 : size_t(32) << 20);
    for (int s = 0; s < 8; ++s)
      if (!rd.seekOne(rng)) return false;
    if (!rd.walkOne(rng)) return false;
  }
  return true;
}

TEST(SharedIndexStress, ReaderSeesConsistentIndexWhileAnotherProcessWrites) {
  TempDir dir;
  std::string p = dir.file("STRESS.DBF");
  ASSERT_TRUE(makeTable(p).ok());
  int go[2], pace[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(pace), 0);
  auto spawn = [&](int keep, auto fn) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(go[1]);
      ::close(pace[keep == pace[0] ? 1 : 0]);
      char c;
      bool ok = ::read(go[0], &c, 1) == 0 && fn();  // both start when the pipe closes
      ::close(keep);
      ::_exit(ok ? 0 : 1);
    }
    return pid;
  };
  pid_t w = spawn(pace[0], [&] { return writer(p, 10000, pace[0]); });
  pid_t r = spawn(pace[1], [&] { return reader(p, 2500, pace[1]); });
  ::close(go[0]);
  ::close(go[1]);
  ::close(pace[0]);
  ::close(pace[1]);
  for (pid_t k : {w, r}) {
    int st = 0;
    ::waitpid(k, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << (k == w ? "writer" : "reader") << " failed (see its message above)";
  }
  auto t = Table::open(p);
  ASSERT_TRUE(t.ok());
  Status st = (*t)->check();
  EXPECT_TRUE(st.ok()) << st.message();
  ASSERT_TRUE((*t)->setOrder("KEY").ok());
  for (uint32_t r = 1; r <= kInitial; r += 4) {
    ASSERT_TRUE((*t)->seek(Value(stableKey(r)), false).ok());
    ASSERT_TRUE((*t)->found()) << stableKey(r);
    EXPECT_EQ((*t)->recNo(), r);
  }
}

}  // namespace

namespace {

// A lock-free read that meets a writer half-way: the reader has read the root when another process
// rewrites much of the tree (erasing three entries in four joins and frees pages below it). The
// reader must not go on from the old root into the new pages: the counter tells it to read again
// under the lock.
TEST(SharedIndexStress, ReadOverlappingAChangeIsRepeatedUnderTheLock) {
  if (os::portableForced()) GTEST_SKIP() << "reads without the lock are made only through a mapping";
  TempDir dir;
  std::string path = dir.file("R.CDX");
  const uint32_t n = 30000;
  auto keyOf = [](uint32_t i) {
    char b[16];
    std::snprintf(b, sizeof b, "K%07u  ", static_cast<unsigned>(i));
    return std::string(b);
  };
  {
    auto f = CdxFile::create(path);
    ASSERT_TRUE(f.ok());
    std::vector<CdxEntry> all;
    for (uint32_t i = 1; i <= n; ++i) all.push_back({keyOf(i), i});
    CdxTagInfo info{"T", "K", "", 10};
    ASSERT_TRUE((*f)->addTag(info, all).ok());
    ASSERT_TRUE((*f)->close().ok());
  }
  int go[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t child = ::fork();
  if (child == 0) {
    char c;
    bool ok = ::read(go[0], &c, 1) == 1;
    auto w = CdxFile::open(path, true);
    ok = ok && w.ok() && (*w)->lockIndex().ok();
    for (uint32_t i = 1; ok && i <= n; ++i)
      if (i % 4 != 1) ok = (*w)->tag("T")->erase(keyOf(i), i).ok();
    if (ok) ok = (*w)->unlockIndex().ok();
    ok = ok && (*w)->close().ok();
    ok = ::write(done[1], ok ? "y" : "n", 1) == 1 && ok;
    ::_exit(ok ? 0 : 1);
  }
  struct CacheBack {
    ~CacheBack() { CdxFile::setCacheLimit(size_t(32) << 20); }
  } cacheBack;
  // A failed assertion returns early: the writer must not wait for its signal for ever.
  struct ChildGuard {
    pid_t pid;
    ~ChildGuard() {
      if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
    }
  } childGuard{child};
  CdxFile::setCacheLimit(64 * 1024);  // the reader keeps few pages: the walk reads most from disk
  auto r = CdxFile::open(path, false);
  ASSERT_TRUE(r.ok());
  bool wrote = false;
  cdx_testing::onNextLockFreeDiskRead([&] {
    char c = 0;
    wrote = ::write(go[1], "x", 1) == 1 && ::read(done[0], &c, 1) == 1 && c == 'y';
  });
  // The first seek meets the writer; the second starts after it. Both probes were erased: the next
  // survivor is due.
  for (uint32_t probe : {n / 2 + 2, n - 6}) {
    auto e = (*r)->tag("T")->lowerBound(keyOf(probe));
    ASSERT_TRUE(e.ok()) << e.status().message();
    ASSERT_TRUE(e->has_value());
    uint32_t due = probe + (4 - (probe - 1) % 4) % 4;
    EXPECT_EQ((*e)->key, keyOf(due));
    EXPECT_EQ((*e)->recno, due);
  }
  ASSERT_TRUE(wrote) << "the writer did not run in the middle of the read";
  auto count = (*r)->tag("T")->count();
  ASSERT_TRUE(count.ok()) << count.status().message();
  EXPECT_EQ(*count, n / 4);
  int st = 0;
  ::waitpid(child, &st, 0);
  childGuard.pid = 0;
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  for (int fd : {go[0], go[1], done[0], done[1]}) ::close(fd);
}

}  // namespace
