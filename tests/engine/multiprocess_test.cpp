// Two and more real processes sharing one table: record locks at their offsets, concurrent
// appends, exclusive opens.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "engine/dbf_format.h"
#include "engine/table.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::engine;
using bahi::test::TempDir;

namespace {

using test::spawn;
using test::waitFor;

// A pipe pair used to step two processes in turn.
struct Signal {
  // fd[0] is the reading end, fd[1] the writing end. The object must exist before spawn so that
  // both processes share the pipe.
  int fd[2];
  Signal() { EXPECT_EQ(::pipe(fd), 0); }
  ~Signal() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
  // The byte stays in the pipe until read, so a post that comes before the wait is not lost.
  void post() { EXPECT_EQ(::write(fd[1], "x", 1), 1); }
  void wait() {
    char c;
    EXPECT_EQ(::read(fd[0], &c, 1), 1);
  }
};

// Who holds a lock on the byte, seen from a fresh descriptor (F_GETLK with a classic lock, which
// reports open-file-description locks as held by pid -1).
bool lockedAt(const std::string& path, uint64_t off) {
  // Open-file-description locks belong to the open file, not the process, so a separate descriptor
  // also sees locks held by this very process.
  int fd = ::open(path.c_str(), O_RDWR);
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(off);
  fl.l_len = 1;
  ::fcntl(fd, F_GETLK, &fl);
  ::close(fd);
  // F_GETLK takes no lock: it sets l_type to F_UNLCK when the write lock could be had, and
  // otherwise describes the lock in the way. Asking for a write lock makes shared locks count too.
  return fl.l_type != F_UNLCK;
}

const std::vector<FieldDef> kFields = {{"WHO", 'N', 3, 0}, {"SEQ", 'N', 6, 0}, {"TEXT", 'C', 20, 0}};

}  // namespace

TEST(MultiProcess, RecordLockOfOneProcessBlocksTheOtherAtItsOffset) {
  TempDir dir;
  std::string p = dir.file("L.DBF");
  ASSERT_TRUE(Table::create(p, kFields).ok());
  {
    // This handle is gone before the spawn, so the child does not inherit it and each process
    // opens the table for itself.
    auto t = Table::open(p);
    ASSERT_TRUE(t.ok());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE((*t)->append().ok());
  }
  Signal locked, done;
  pid_t child = spawn([&] {
    auto t = Table::open(p);
    if (!t.ok() || !(*t)->lockRecord(2).ok()) return false;
    locked.post();
    // Keeps the table object, and with it the record lock, alive until the parent has made its
    // checks.
    done.wait();
    return true;
  });
  locked.wait();
  EXPECT_TRUE(lockedAt(p, dbf::recordLockOffset(2)));
  // Offsets count down from the top as record numbers rise: record 2 is locked at 0x7FFFFFFC, far
  // past this table's data.
  EXPECT_EQ(dbf::recordLockOffset(2), 0x7FFFFFFEu - 2);
  EXPECT_FALSE(lockedAt(p, dbf::recordLockOffset(1)));
  EXPECT_FALSE(lockedAt(p, dbf::recordLockOffset(3)));
  auto t = Table::open(p);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ((*t)->lockRecord(2).code(), Code::Locked);
  EXPECT_TRUE((*t)->lockRecord(1).ok());
  // A lock on one record held elsewhere is enough to refuse the whole file.
  EXPECT_EQ((*t)->lockFile().code(), Code::Locked);
  // An exclusive open fails while the other process has the table open.
  OpenOptions ex;
  ex.shared = false;
  EXPECT_EQ(Table::open(p, ex).status().code(), Code::Locked);
  done.post();
  // The child's lock is surely gone only once it has exited, so the retry on record 2 must come
  // after this.
  EXPECT_EQ(waitFor(child), 0);
  EXPECT_TRUE((*t)->lockRecord(2).ok());
  EXPECT_TRUE(lockedAt(p, dbf::recordLockOffset(2)));
}

TEST(MultiProcess, ConcurrentAppendsLoseNothing) {
  TempDir dir;
  std::string p = dir.file("A.DBF");
  ASSERT_TRUE(Table::create(p, kFields).ok());
  // 4 writers with 150 records each must leave exactly 600.
  const int procs = 4, each = 150;
  std::vector<pid_t> kids;
  for (int w = 1; w <= procs; ++w) {
    // w is captured by value so that each child keeps its own writer number; the rest is shared by
    // reference.
    kids.push_back(spawn([&, w] {
      auto t = Table::open(p);
      if (!t.ok()) { fprintf(stderr, "open: %s\n", t.status().message().c_str()); return false; }
      for (int i = 1; i <= each; ++i) {
        // Appending takes the header lock for a moment; retry when somebody else has it, as the
        // application's retry helper does.
        Status st;
        // Only Locked is retried; another error ends the loop at once and fails the child. With
        // 100 microseconds between tries, it gives up after 10 seconds or more.
        for (int tries = 0; tries < 100000; ++tries) {
          st = (*t)->append();
          if (st.code() != Code::Locked) break;
          ::usleep(100);
        }
        if (!st.ok()) { fprintf(stderr, "append: %s\n", st.message().c_str()); return false; }
        if (!(*t)->put("WHO", Value::number(w)).ok()) return false;
        if (!(*t)->put("SEQ", Value::number(i)).ok()) return false;
        if (!(*t)->put("TEXT", Value("writer " + std::to_string(w))).ok()) return false;
        // Locks still held after the puts are given back before the next append, so the other
        // writers can get on.
        if (!(*t)->unlockAll().ok()) return false;
      }
      return true;
    }));
  }
  for (pid_t k : kids) EXPECT_EQ(waitFor(k), 0);
  auto t = Table::open(p);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(*(*t)->lastRec(), static_cast<uint32_t>(procs * each));
  // Indexed by writer number, leaving slot 0 unused. The range asserts below keep a damaged WHO
  // from indexing outside it.
  std::vector<std::vector<int>> seen(procs + 1);
  ASSERT_TRUE((*t)->goTop().ok());
  while (!(*t)->eof()) {
    int w = static_cast<int>((*t)->getNum("WHO").truncated());
    ASSERT_GE(w, 1);
    ASSERT_LE(w, procs);
    // "writer 1" has 8 characters, and 12 blanks fill the field's 20. A mismatch with WHO would
    // mean two writers' fields were mixed in one record.
    EXPECT_EQ((*t)->getStr("TEXT"), "writer " + std::to_string(w) + std::string(12, ' '));
    seen[static_cast<size_t>(w)].push_back(static_cast<int>((*t)->getNum("SEQ").truncated()));
    ASSERT_TRUE((*t)->skip().ok());
  }
  for (int w = 1; w <= procs; ++w) {
    ASSERT_EQ(seen[static_cast<size_t>(w)].size(), static_cast<size_t>(each));
    // Writers interleave freely, but in record order each one's SEQ must run from 1 to 150 without
    // gap or repeat.
    for (int i = 0; i < each; ++i) EXPECT_EQ(seen[static_cast<size_t>(w)][static_cast<size_t>(i)], i + 1);  // each writer's own order
  }
  std::string bytes = test::readFile(p);
  // The end-of-file mark must still be the last byte after the racing appends.
  EXPECT_EQ(bytes.back(), '\x1a');
}

// The reader opens the table while it is empty and stays open, so the new records must show up
// through a handle that first saw none.
TEST(MultiProcess, ReaderSeesRecordsAppendedByAnotherProcess) {
  TempDir dir;
  std::string p = dir.file("R.DBF");
  ASSERT_TRUE(Table::create(p, kFields).ok());
  auto reader = Table::open(p);
  ASSERT_TRUE(reader.ok());
  ASSERT_TRUE((*reader)->goTop().ok());
  EXPECT_TRUE((*reader)->eof());
  pid_t child = spawn([&] {
    auto t = Table::open(p);
    if (!t.ok()) return false;
    for (int i = 1; i <= 3; ++i) {
      if (!(*t)->append().ok() || !(*t)->put("SEQ", Value::number(i)).ok()) return false;
    }
    // Closing is part of the result, so a failure there fails the child too; the parent reads only
    // after it has exited.
    return (*t)->close().ok();
  });
  ASSERT_EQ(waitFor(child), 0);
  EXPECT_EQ(*(*reader)->lastRec(), 3u);
  ASSERT_TRUE((*reader)->goBottom().ok());
  EXPECT_EQ((*reader)->getNum("SEQ").toString(), "3");
}
