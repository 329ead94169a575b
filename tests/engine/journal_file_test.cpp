#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "engine/journal_file.h"
#include "support/test_support.h"

using namespace bahi;
using namespace bahi::engine;

namespace {

constexpr uint64_t kSmall = 64 * 1024;

std::vector<std::string> payloadsOf(const JournalFile::Scan& s) {
  std::vector<std::string> out;
  for (const auto& e : s.entries) out.push_back(e.payload);
  return out;
}

TEST(JournalFile, EntriesAreFoundInOrderWithTheirStates) {
  test::TempDir dir;
  auto j = JournalFile::open(dir.file("SAVES001.LOG"), kSmall);
  ASSERT_TRUE(j.ok()) << j.status().message();
  EXPECT_EQ(test::readFile(dir.file("SAVES001.LOG")).size(), kSmall);  // made whole, of zeros
  ASSERT_TRUE(j->lock().ok());
  auto a = j->append("first");
  auto b = j->append(std::string(1000, 'x'));
  ASSERT_TRUE(a.ok() && b.ok());
  ASSERT_TRUE(j->setState(*a, JournalFile::State::Done).ok());
  auto s = j->scan(JournalFile::kHeaderSize);
  j->unlock();
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(s->entries.size(), 2u);
  EXPECT_EQ(payloadsOf(*s), (std::vector<std::string>{"first", std::string(1000, 'x')}));
  EXPECT_EQ(s->entries[0].state, JournalFile::State::Done);
  EXPECT_EQ(s->entries[1].state, JournalFile::State::Open);
  EXPECT_EQ(s->entries[0].seq + 1, s->entries[1].seq);
  EXPECT_EQ(s->entries[1].pid, static_cast<uint32_t>(::getpid()));

  // Another open (another user) reads the same, and appends after them.
  auto other = JournalFile::open(dir.file("SAVES001.LOG"), kSmall);
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(other->lock().ok());
  auto c = other->append("third");
  ASSERT_TRUE(c.ok());
  EXPECT_GT(*c, *b);
  other->unlock();
  ASSERT_TRUE(j->lock().ok());
  auto more = j->scan(s->end);
  j->unlock();
  ASSERT_TRUE(more.ok());
  EXPECT_EQ(payloadsOf(*more), std::vector<std::string>{"third"});
}

TEST(JournalFile, ATornEntryEndsTheJournalAndAFullOneIsRefused) {
  test::TempDir dir;
  const std::string path = dir.file("SAVES001.LOG");
  {
    auto j = JournalFile::open(path, kSmall);
    ASSERT_TRUE(j.ok() && j->lock().ok());
    ASSERT_TRUE(j->append("kept").ok());
    auto torn = j->append("half written");
    ASSERT_TRUE(torn.ok());
    ASSERT_TRUE(j->append("after the torn one").ok());
    j->unlock();
    // A byte of the second entry's payload as a write cut short leaves it.
    std::string bytes = test::readFile(path);
    bytes[static_cast<size_t>(*torn) + 64 + 3] ^= 0x55;
    test::writeFile(path, bytes);
  }
  auto j = JournalFile::open(path, kSmall);
  ASSERT_TRUE(j.ok() && j->lock().ok());
  auto s = j->scan(JournalFile::kHeaderSize);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(payloadsOf(*s), std::vector<std::string>{"kept"});
  // Appending goes on where the valid entries end; what does not fit is refused.
  auto big = j->append(std::string(kSmall, 'z'));
  EXPECT_EQ(big.status().code(), Code::Overflow);
  j->unlock();
}

TEST(JournalFile, ARestartMakesEveryOlderEntryInvalid) {
  test::TempDir dir;
  auto j = JournalFile::open(dir.file("SAVES001.LOG"), kSmall);
  ASSERT_TRUE(j.ok() && j->lock().ok());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(j->append("old " + std::to_string(i)).ok());
  const uint64_t generation = j->generation();
  ASSERT_TRUE(j->restart().ok());
  EXPECT_EQ(j->generation(), generation + 1);
  ASSERT_TRUE(j->append("new").ok());
  auto s = j->scan(JournalFile::kHeaderSize);
  j->unlock();
  ASSERT_TRUE(s.ok());
  // "new" overwrote the front of "old 0"; the old entries after it are of the old generation.
  EXPECT_EQ(payloadsOf(*s), std::vector<std::string>{"new"});
  // A process that had read the old generation notices the restart.
  auto other = JournalFile::open(dir.file("SAVES001.LOG"), kSmall);
  ASSERT_TRUE(other.ok() && other->lock().ok());
  auto again = other->scan(JournalFile::kHeaderSize);
  other->unlock();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(payloadsOf(*again), std::vector<std::string>{"new"});
}

// The look without the mutex that a save takes first: it may say "nothing new" only when nobody
// appended at the place and nobody started the journal afresh since this open last read it.
TEST(JournalFile, AQuietLookNeverMissesAnAppendOrARestartOfAnotherUser) {
  test::TempDir dir;
  const std::string path = dir.file("SAVES001.LOG");
  auto j = JournalFile::open(path, kSmall);
  auto other = JournalFile::open(path, kSmall);
  ASSERT_TRUE(j.ok() && other.ok());
  const bool mapped = !os::portableForced();  // without a mapping every look is a proper one
  ASSERT_TRUE(j->lock().ok());
  ASSERT_TRUE(j->append("mine").ok());
  auto s = j->scan(JournalFile::kHeaderSize);
  j->unlock();
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(j->quietSince(s->end), mapped);

  ASSERT_TRUE(other->lock().ok());
  ASSERT_TRUE(other->append("theirs").ok());
  other->unlock();
  EXPECT_FALSE(j->quietSince(s->end)) << "another user's entry went unseen";
  ASSERT_TRUE(j->lock().ok());
  auto more = j->scan(s->end);
  j->unlock();
  ASSERT_TRUE(more.ok());
  EXPECT_EQ(payloadsOf(*more), std::vector<std::string>{"theirs"});
  EXPECT_EQ(j->quietSince(more->end), mapped);

  // Started afresh: the bytes past the old end are of the old generation, yet the look is not quiet.
  ASSERT_TRUE(other->lock().ok());
  ASSERT_TRUE(other->scan(JournalFile::kHeaderSize).ok());
  ASSERT_TRUE(other->restart().ok());
  other->unlock();
  EXPECT_FALSE(j->quietSince(more->end)) << "a restart went unseen";
  EXPECT_FALSE(j->quietSince(JournalFile::kHeaderSize));
}

// An entry's writer holds its lock byte while it lives; when the writer dies the byte is free and
// a recoverer can claim it (once).
TEST(JournalFile, DeadWritersAreToldFromLiveOnes) {
  test::TempDir dir;
  const std::string path = dir.file("SAVES001.LOG");
  int toParent[2], toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    // The parent's end of its pipe closed here: when the parent goes, the read below ends.
    ::close(toChild[1]);
    auto j = JournalFile::open(path, kSmall);
    uint64_t off = 0;
    if (j.ok() && j->lock().ok()) {
      auto a = j->append("the child's");
      if (a.ok()) off = *a;
      j->unlock();
    }
    (void)!::write(toParent[1], &off, sizeof off);
    char c;
    (void)!::read(toChild[0], &c, 1);  // held until the parent has looked
    ::_exit(0);
  }
  ::close(toChild[0]);
  struct Reap {
    pid_t pid;
    ~Reap() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reap{pid};
  uint64_t off = 0;
  ASSERT_EQ(::read(toParent[0], &off, sizeof off), static_cast<ssize_t>(sizeof off));
  ASSERT_NE(off, 0u);
  auto j = JournalFile::open(path, kSmall);
  ASSERT_TRUE(j.ok());
  EXPECT_TRUE(j->writerAlive(off));
  EXPECT_EQ(j->claim(off).code(), Code::Locked);
  EXPECT_FALSE(j->alone());
  ::kill(pid, SIGKILL);
  reap.pid = 0;
  ASSERT_EQ(test::waitFor(pid), 100 + SIGKILL);
  EXPECT_FALSE(j->writerAlive(off));
  EXPECT_TRUE(j->alone());
  ASSERT_TRUE(j->claim(off).ok());
  auto second = JournalFile::open(path, kSmall);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->claim(off).code(), Code::Locked);  // taken on by the first recoverer
  j->release(off);
  EXPECT_TRUE(second->claim(off).ok());
}

TEST(JournalFile, ADamagedHeaderIsToldWithItsRemedy) {
  test::TempDir dir;
  const std::string path = dir.file("SAVES001.LOG");
  { ASSERT_TRUE(JournalFile::open(path, kSmall).ok()); }
  std::string bytes = test::readFile(path);
  bytes[20] ^= 1;  // the generation, under the header's checksum
  test::writeFile(path, bytes);
  auto j = JournalFile::open(path, kSmall);
  ASSERT_FALSE(j.ok());
  EXPECT_EQ(j.status().code(), Code::Corrupt);
  EXPECT_NE(j.status().message().find("SAVES001.LOG"), std::string::npos);
  EXPECT_NE(j.status().message().find("backup"), std::string::npos);
}

}  // namespace
