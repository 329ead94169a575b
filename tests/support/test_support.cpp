/*
 * Gives tests their access to the operating system: child processes, temporary folders,
 * environment switches and whole-file reads and writes. Probes for external tools either look at
 * the file system or try the thing out, so a Python module counts as present when a short python3
 * process started through run can import it. compareGolden rests on testDataDir, readFile and
 * writeFile and reports by its returned text, where empty means success. Environment variables are
 * read afresh on each call.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bahi::test {

int waitFor(pid_t pid) {
  int st = 0;
  ::waitpid(pid, &st, 0);
  // Adding 100 keeps a signal apart from the 0 and 1 that spawn's children exit with: SIGKILL (9)
  // gives 109.
  return WIFEXITED(st) ? WEXITSTATUS(st) : 100 + WTERMSIG(st);
}

TempDir::TempDir() {
  std::string tmpl = "/tmp/bahi-test-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error_code, remove_all reports file errors there instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string foreignFixtures() {
  // The folder CMake was told of (BAHI_FOREIGN_FIXTURES), unless the environment names another.
  const char* env = std::getenv("BAHI_FOREIGN_FIXTURES");
  // A variable that is set but empty counts as unset.
  const std::string dir = env && *env ? env : BAHI_FOREIGN_FIXTURES;
  // One file, rooms.dbf, vouches for the whole set.
  return std::filesystem::exists(dir + "/rooms.dbf") ? dir : "";
}

std::string testDataDir() { return BAHI_TEST_DATA; }

bool underCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

bool haveProgram(const std::string& name) {
  // A name with a slash is tested as it stands, without a PATH search.
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

bool havePythonModule(const std::string& module) {
  std::string out;
  // A failed import gives a non-zero status, and merging stderr keeps its traceback out of the
  // test output.
  return run({"/usr/bin/python3", "-c", "import " + module}, &out, true) == 0;
}

int run(const std::vector<std::string>& argv, std::string* out, bool mergeStderr, const std::string& stdinText) {
  int outPipe[2], inPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(inPipe) != 0) return -1;
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::dup2(inPipe[0], 0);
    ::dup2(outPipe[1], 1);
    if (mergeStderr) ::dup2(outPipe[1], 2);
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    ::close(inPipe[0]);
    ::close(inPipe[1]);
    std::vector<char*> args;
    // The pointers borrow argv's strings, and argv must at least name the program.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(inPipe[0]);
  // Feed stdin from the parent; small inputs fit the pipe, larger ones are written in a loop.
  size_t off = 0;
  while (off < stdinText.size()) {
    ssize_t w = ::write(inPipe[1], stdinText.data() + off, stdinText.size() - off);
    if (w <= 0) break;
    off += static_cast<size_t>(w);
  }
  ::close(inPipe[1]);
  // Output is drained before waitpid, because a child blocked on a full pipe would never exit.
  std::string result;
  char buf[65536];
  ssize_t r;
  while ((r = ::read(outPipe[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<size_t>(r));
  ::close(outPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out) *out = result;
  // A program that could not be started shows up as 127, from the child's _exit.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string compareGolden(const std::string& relPath, const std::string& actual) {
  std::string path = testDataDir() + "/" + relPath;
  const char* upd = std::getenv("UPDATE_GOLDEN");
  if (upd && std::string(upd) == "1") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFile(path, actual);
    return "";
  }
  if (!std::filesystem::exists(path)) return "golden file missing: " + relPath + " (run with UPDATE_GOLDEN=1)\nactual:\n" + actual;
  std::string expected = readFile(path);
  if (expected == actual) return "";
  std::stringstream e(expected), a(actual), msg;
  msg << "differs from golden " << relPath << ":\n";
  std::string le, la;
  int line = 0, shown = 0;
  while (true) {
    bool he = static_cast<bool>(std::getline(e, le));
    bool ha = static_cast<bool>(std::getline(a, la));
    if (!he && !ha) break;
    ++line;
    if (le != la && shown < 12) {
      msg << "line " << line << ":\n  expected: " << (he ? le : "<none>") << "\n  actual:   " << (ha ? la : "<none>") << "\n";
      ++shown;
    }
  }
  msg << "actual:\n" << actual;
  return msg.str();
}

}  // namespace bahi::test
