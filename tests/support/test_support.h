// Helpers shared by every test binary: temporary folders, fixture paths, external oracles.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace bahi::test {

// A fresh folder under /tmp, removed with everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Folder of the DBF/FPT/CDX files written by other programs (CMake's BAHI_FOREIGN_FIXTURES, or the
// environment variable of that name); empty when it holds none. Tests that need it use
// BAHI_REQUIRE_FOREIGN_FIXTURES.
std::string foreignFixtures();
// Folder of this repository's tests/ (golden files live beside the tests).
std::string testDataDir();

// Runs fn in a child process, which exits 0 when fn returned true and 1 otherwise (an exception
// included); waitFor gives that status, or 100 + the signal that ended the child.
template <class Fn>
pid_t spawn(Fn fn) {
  pid_t pid = ::fork();
  if (pid == 0) {
    bool ok = false;
    try {
      ok = fn();
    } catch (...) {
    }
    ::_exit(ok ? 0 : 1);
  }
  return pid;
}
int waitFor(pid_t pid);

// True when running under CI (environment CI=true): missing oracles fail instead of skipping.
bool underCi();

// Whether an external program is on the PATH (or is an absolute path that exists).
bool haveProgram(const std::string& name);
// Whether Debian's own python3 can import a module (the oracles live there, not in pyenv's).
bool havePythonModule(const std::string& module);

// Runs argv (no shell), returns the exit status and puts stdout (and stderr when asked) in out.
int run(const std::vector<std::string>& argv, std::string* out, bool mergeStderr = false,
        const std::string& stdinText = "");

// Reads or writes a whole file.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// Compares text with a golden file under tests/; UPDATE_GOLDEN=1 rewrites the golden instead.
// Returns an empty string when equal, otherwise a readable diff-like message.
std::string compareGolden(const std::string& relPath, const std::string& actual);

}  // namespace bahi::test

// Skips the test (or fails it under CI) when an oracle is missing.
#define BAHI_REQUIRE_ORACLE(cond, what)                                              \
  do {                                                                               \
    if (!(cond)) {                                                                   \
      if (::bahi::test::underCi()) FAIL() << "oracle missing under CI: " << (what);  \
      GTEST_SKIP() << "oracle missing: " << (what);                                  \
    }                                                                                \
  } while (0)

// The folder of foreign fixtures into `dir`; skips the test without it (fails it under CI).
#define BAHI_REQUIRE_FOREIGN_FIXTURES(dir)                                                          \
  std::string dir = ::bahi::test::foreignFixtures();                                               \
  BAHI_REQUIRE_ORACLE(!dir.empty(), "the foreign fixtures (set BAHI_FOREIGN_FIXTURES to their folder)")

#define EXPECT_GOLDEN(relPath, actual)                                   \
  do {                                                                   \
    std::string bahi_g_ = ::bahi::test::compareGolden((relPath), (actual)); \
    EXPECT_TRUE(bahi_g_.empty()) << bahi_g_;                             \
  } while (0)
