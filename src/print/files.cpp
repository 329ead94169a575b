/*
 * Wraps POSIX file and process calls so that a failure comes back as a Status carrying the path or
 * program and the system's reason. createNumberedFile and createFreeFile both loop over
 * createNewFile, reading Code::Exists as "try the next name" and passing on other errors. The file
 * they return already exists, empty, which reserves its name and suits writeWholeFile, since that
 * opens existing files and creates none. No state is kept between calls.
 */
#include "print/files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace bahi::print {

namespace {

// An empty directory leaves the name relative to the current one. "/tmp" and "/tmp/" both give
// "/tmp/a" for "a".
std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string sysError(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p(path);
  size_t start = 0;
  // The test is <= because a PATH ending in ":" leaves start equal to the size; substr then yields
  // an empty entry, which is skipped, and the loop ends.
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access(joinPath(dir, program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Runs of blanks count as one separator, so "vim  -n" gives {"vim", "-n"}. Quotes are ordinary
// characters and do not hold words together.
std::vector<std::string> splitBlanks(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) out.push_back(word), word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

}  // namespace

std::string plainFileName(std::string_view typed) {
  size_t b = typed.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = typed.find_last_not_of(" \t");
  std::string name(typed.substr(b, e - b + 1));
  for (char& c : name) {
    // Where char is signed, bytes above 127 are negative and would pass for control characters;
    // the cast keeps UTF-8 letters intact.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 32 || u == 127) c = '_';
  }
  // The name has at least one character here, because all-blank input returned earlier. "../x" has
  // become ".._x" and now ends as "_._x".
  if (name[0] == '.') name[0] = '_';
  return name;
}

Status createNewFile(const std::string& dir, const std::string& name) {
  std::string path = joinPath(dir, name);
  // O_EXCL makes the check and the creation one step, so two processes cannot both succeed on the
  // same name.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    int err = errno;
    return Status(err == EEXIST ? Code::Exists : Code::Io, sysError("Cannot create", path, err));
  }
  ::close(fd);
  return OkStatus();
}

Result<std::string> createNumberedFile(const std::string& dir, std::string_view prefix, int first,
                                       std::string_view ext) {
  // The second addition brings a negative remainder back into range: -1 becomes 99999, while
  // 103602 becomes 3602.
  int n = ((first % 100000) + 100000) % 100000;
  for (int tries = 0; tries < 100000; ++tries, n = (n + 1) % 100000) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%05d", n);
    std::string name = std::string(prefix) + digits + "." + std::string(ext);
    Status s = createNewFile(dir, name);
    if (s.ok()) return name;
    // A missing directory or a refused permission would fail the same way for the other numbers,
    // so the search ends here.
    if (s.code() != Code::Exists) return s;
  }
  return Status(Code::Exists, "No free file name " + std::string(prefix) + "nnnnn." + std::string(ext) + " in " + dir);
}

Result<std::string> createFreeFile(const std::string& dir, const std::string& base) {
  for (int n = 0; n < 100000; ++n) {
    // The first try is the bare name; the number then goes at the very end, giving x, x1, x2 up to
    // x99999.
    std::string name = n == 0 ? base : base + std::to_string(n);
    Status s = createNewFile(dir, name);
    if (s.ok()) return name;
    if (s.code() != Code::Exists) return s;
  }
  return Status(Code::Exists, "No free file name " + base + " in " + dir);
}

Status replaceFile(const std::string& dir, const std::string& from, const std::string& to) {
  std::string a = joinPath(dir, from), b = joinPath(dir, to);
  if (std::rename(a.c_str(), b.c_str()) != 0) return Status(Code::Io, sysError("Cannot rename " + a + " to", b, errno));
  return OkStatus();
}

Result<std::string> readWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status(errno == ENOENT ? Code::NotFound : Code::Io, sysError("Cannot open", path, errno));
  std::string out;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // EINTR means a signal came before any byte was read, so the read is repeated. Zero bytes is
    // the end, so an empty file gives an empty string and not an error.
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Status(Code::Io, sysError("Cannot read", path, err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Status writeWholeFile(const std::string& path, std::string_view bytes) {
  // Without O_CREAT a missing file is an error. O_TRUNC empties the file at once, so a write that
  // fails later leaves a partial file.
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return Status(Code::Io, sysError("Cannot open", path, errno));
  size_t done = 0;
  // write may take fewer bytes than offered: of 10 bytes it may take 4, and the next round offers
  // the remaining 6.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Status(Code::Io, sysError("Cannot write", path, err));
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return Status(Code::Io, sysError("Cannot write", path, errno));
  return OkStatus();
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<int> runProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return Status(Code::Invalid, "No program to run");
  std::vector<char*> args;
  // The pointers refer to the strings inside argv, which stay in place until the child has been
  // started; the spawn call needs the null pointer at the end of the list.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) return Status(Code::NotFound, "Cannot run " + argv[0] + ": " + std::strerror(rc));
  int status = 0;
  // Waiting again after a signal matters: leaving early would lose the exit status and leave a
  // zombie process.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Status(Code::Io, "Cannot wait for " + argv[0] + ": " + std::strerror(errno));
  }
  if (WIFEXITED(status)) {
    // posix_spawnp reports a program that cannot be executed as exit status 127 of the child.
    if (WEXITSTATUS(status) == 127) return Status(Code::NotFound, "Cannot run " + argv[0]);
    return WEXITSTATUS(status);
  }
  // A program ended by a signal gives 128 plus its number, as shells do: signal 9 becomes 137.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::vector<std::string> editorCommand() {
  for (const char* var : {"VISUAL", "EDITOR"}) {
    const char* v = std::getenv(var);
    if (v) {
      auto words = splitBlanks(v);
      // A variable that is set but blank counts as unset, so the next choice is tried. The
      // returned vector has at least one word.
      if (!words.empty()) return words;
    }
  }
  if (onPath("nano")) return {"nano"};
  return {"vi"};
}

}  // namespace bahi::print
