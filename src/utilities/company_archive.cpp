/*
 * Packs a company's files into a zip archive and puts them back. A backup works under the company
 * lock, writes and tests a temporary archive, renames it into place and then copies it with the
 * company list to the target. A restore checks the members, extracts them into a private folder,
 * renames them if the company code changes, and only then takes the lock and replaces the live
 * files. Names are matched in upper case, and failures travel as Status, often headed by
 * failedWith. Removal of company files, indexes and list entries follows the same locking.
 */
#include "utilities/company_archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "base/text.h"
#include "engine/file.h"
#include "engine/table.h"
#include "session/session.h"
#include "store/catalogue.h"
#include "store/company_files.h"
#include "store/company_list.h"

namespace bahi::utilities {

namespace {

// One mebibyte, the buffer size for copying, packing and unpacking. It must stay small enough for
// the unsigned length and int result of the zip calls.
constexpr size_t kChunk = 1 << 20;

std::string errnoText() { return std::strerror(errno); }

// The names of a folder by their upper-case form (file names are matched whatever their case).
std::map<std::string, std::string> namesIn(const std::string& dir) {
  std::map<std::string, std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      // emplace keeps the first name met when two differ only in case, so the map shows one of
      // them. Code that has to remove each variant uses allCasesOf instead.
      out.emplace(upper(n), n);
    }
    ::closedir(d);
  }
  return out;
}

// Every name of the folder whose upper-case form is `want` (a folder on a case-sensitive file system
// may hold more than one).
std::vector<std::string> allCasesOf(const std::string& dir, const std::string& want) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (upper(e->d_name) == want) out.push_back(e->d_name);
    ::closedir(d);
  }
  return out;
}

std::string joinPath(const std::string& dir, const std::string& name) {
  // An empty folder gives the bare name, and a trailing slash is not doubled: "/a/" and "/a" both
  // lead to "/a/x".
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool isIndexName(const std::string& upperName) {
  // Expects an upper-case name. The length test refuses a bare ".CDX", which has no name before
  // its extension.
  return upperName.size() > 4 && (upperName.ends_with(".CDX") || upperName.ends_with(".NTX"));
}

// The upper-case names of the files an archive of the company holds.
const std::set<std::string>& memberSet(int code) {
  // Built once per company code and thread. Entries of a std::map stay where they are when others
  // are added, so the returned reference remains valid.
  static thread_local std::map<int, std::set<std::string>> cache;
  auto [it, made] = cache.try_emplace(code);
  if (made)
    for (const auto& n : companyFileNames(code))
      if (!isIndexName(n)) it->second.insert(upper(n));
  return it->second;
}

Status syncFolder(const std::string& dir) {
  // A rename or unlink changes the folder, not the file, so the folder itself has to be synced for
  // the change to survive a power failure.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return Status(Code::Io, dir + ": " + errnoText());
  int rc = ::fsync(fd);
  ::close(fd);
  return rc == 0 ? OkStatus() : Status(Code::Io, dir + ": " + errnoText());
}

Status syncFile(const std::string& path) {
  // For files that were written through some other handle, by the zip library or the unzip
  // program, and so have no descriptor here to sync.
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return Status(Code::Io, engine::baseName(path) + ": " + errnoText());
  int rc = ::fsync(fd);
  ::close(fd);
  return rc == 0 ? OkStatus() : Status(Code::Io, engine::baseName(path) + ": " + errnoText());
}

// Closes the descriptor on each way out of a scope. The result of close is dropped, which is why
// the writers call fsync themselves before the scope ends.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

Status writeAll(int fd, const char* p, size_t n, const std::string& name) {
  while (n > 0) {
    // write may take only part of the data: if it takes 600 of 1000 bytes, the next round starts
    // at byte 600 with 400 left. An interrupted call is simply repeated.
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return Status(Code::Io, name + ": " + errnoText());
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return OkStatus();
}

// Copies a file to `to` under a temporary name beside it, synced, then renamed: an older file of
// that name stays until the copy is whole.
Status copyFileInto(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY);
  if (in < 0) return Status(Code::Io, engine::baseName(from) + ": " + errnoText());
  FdCloser inCloser{in};
  const std::string tmp = engine::temporaryNameBeside(to, "copy");
  // O_EXCL refuses a name that already exists. That failure returns before the clean-up below, so
  // a file which this call did not create is not unlinked.
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (out < 0) return Status(Code::Io, engine::dirOf(to) + ": " + errnoText());
  Status st = [&]() -> Status {
    FdCloser outCloser{out};
    std::unique_ptr<char[]> buf(new char[kChunk]);
    while (true) {
      ssize_t got = ::read(in, buf.get(), kChunk);
      if (got < 0) {
        if (errno == EINTR) continue;
        return Status(Code::Io, engine::baseName(from) + ": " + errnoText());
      }
      if (got == 0) break;
      BAHI_TRY(writeAll(out, buf.get(), static_cast<size_t>(got), engine::baseName(to)));
    }
    // The data must be on disk before the rename; otherwise a crash could leave the final name
    // pointing at an incomplete file.
    if (::fsync(out) != 0) return Status(Code::Io, engine::baseName(to) + ": " + errnoText());
    if (::rename(tmp.c_str(), to.c_str()) != 0) return Status(Code::Io, engine::baseName(to) + ": " + errnoText());
    return syncFolder(engine::dirOf(to));
  }();
  // If only the folder sync failed, the temporary name is already gone and the unlink finds
  // nothing; the renamed copy stays.
  if (!st.ok()) ::unlink(tmp.c_str());
  return st;
}

// The archive's members in order, with what a restore must know of each.
struct MemberInfo {
  std::string name;
  uint64_t size = 0;
};

// Walks the archive's directory without unpacking anything, so that a bad member is refused before
// a file is written. With checkNames false, `code` is not used and names are not compared with the
// company's file set.
Result<std::vector<MemberInfo>> listMembers(unzFile z, int code, bool checkNames) {
  std::vector<MemberInfo> out;
  std::set<std::string> seen;
  unz_global_info64 global;
  if (unzGetGlobalInfo64(z, &global) != UNZ_OK) return Status(Code::Corrupt, "the archive's directory cannot be read");
  if (global.number_entry == 0) return Status(Code::Corrupt, "the archive is empty");
  int rc = unzGoToFirstFile(z);
  while (rc == UNZ_OK) {
    unz_file_info64 info;
    char raw[300];
    if (unzGetCurrentFileInfo64(z, &info, raw, sizeof raw, nullptr, 0, nullptr, 0) != UNZ_OK)
      return Status(Code::Corrupt, "the archive's directory cannot be read");
    // size_filename is the full length even when the buffer held less. With 300 bytes, names up to
    // 299 are accepted and a longer one is refused rather than used cut off.
    if (info.size_filename >= sizeof raw) return Status(Code::Invalid, "a member's name is too long");
    // Built from the stated length, so a zero byte inside the name is kept and companyMemberName
    // refuses it as a control character.
    const std::string name(raw, info.size_filename);
    const std::string shown = "member \"" + name + "\"";
    if (checkNames) {
      const std::string member = companyMemberName(name, code);
      if (member.empty())
        return Status(Code::Invalid, shown + " is not a file of company " + std::to_string(code));
      // The comparison uses the upper-case form, so "a.dbf" and "A.DBF" count as the same member.
      // Both would be extracted to one file name.
      if (!seen.insert(member).second) return Status(Code::Invalid, shown + " is in the archive twice");
    }
    // Bit 0 of the general purpose flag marks an encrypted member in the zip format.
    if (info.flag & 1) return Status(Code::Unsupported, shown + " is encrypted");
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
      return Status(Code::Unsupported, shown + " is compressed by an unknown method");
    // Made on a Unix system: the kind of file is in the high half of the external attributes.
    const unsigned host = static_cast<unsigned>(info.version >> 8);
    const unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
    // A Unix archive may carry no file type at all; type 0 is accepted, and only a type that is
    // present and not a regular file is refused.
    if (host == 3 && (mode & S_IFMT) != 0 && (mode & S_IFMT) != S_IFREG)
      return Status(Code::Invalid, shown + " is not a plain file (a link or a folder)");
    // 0x10 is the DOS folder attribute, tested whatever system the archive names as its maker.
    if (info.external_fa & 0x10) return Status(Code::Invalid, shown + " is a folder");
    out.push_back({upper(name), info.uncompressed_size});
    rc = unzGoToNextFile(z);
  }
  if (rc != UNZ_END_OF_LIST_OF_FILE) return Status(Code::Corrupt, "the archive's directory is damaged");
  // The walk must have met as many members as the directory claims, or part of the archive would
  // be left out without notice.
  if (out.size() != global.number_entry) return Status(Code::Corrupt, "the archive's directory is damaged");
  return out;
}

struct UnzCloser {
  unzFile z;
  // The handle may be null, because callers create this even when checkedMembers could not open
  // the archive.
  ~UnzCloser() {
    if (z) unzClose(z);
  }
};

// Reads the current member whole, handing each piece to sink; checks its size and check sum.
Status readMember(unzFile z, const MemberInfo& m, char* buf, const std::function<Status(const char*, size_t)>& sink) {
  const std::string shown = "member \"" + m.name + "\"";
  if (unzOpenCurrentFile(z) != UNZ_OK) return Status(Code::Corrupt, shown + " cannot be read");
  uint64_t total = 0;
  Status st;
  while (true) {
    int got = unzReadCurrentFile(z, buf, static_cast<unsigned>(kChunk));
    if (got < 0) {
      st = Status(Code::Corrupt, shown + " is damaged or cut short");
      break;
    }
    if (got == 0) break;
    total += static_cast<uint64_t>(got);
    // Tested before the piece is handed on, so the sink never receives more than the stated size.
    // With a stated size of 10 and 12 bytes read, nothing of that piece is written.
    if (total > m.size) {
      st = Status(Code::Corrupt, shown + " is longer than its stated size");
      break;
    }
    st = sink(buf, static_cast<size_t>(got));
    if (!st.ok()) break;
  }
  // Closing is what reports a wrong check sum once the member has been read to its end. It also
  // runs after a failure, where the earlier error is the one returned.
  const int closed = unzCloseCurrentFile(z);
  if (!st.ok()) return st;
  if (total != m.size) return Status(Code::Corrupt, shown + " is cut short");
  if (closed != UNZ_OK) return Status(Code::Corrupt, shown + " is damaged (check sum)");
  return OkStatus();
}

Status checkedMembers(const std::string& archivePath, int code, bool checkNames, std::vector<MemberInfo>& members,
                      unzFile& z) {
  // z is set before the listing can fail. The callers therefore put it into an UnzCloser first and
  // look at the status afterwards.
  z = unzOpen64(archivePath.c_str());
  if (!z) return Status(Code::Corrupt, engine::baseName(archivePath) + " is not a readable archive");
  auto listed = listMembers(z, code, checkNames);
  if (!listed.ok()) return listed.status();
  members = std::move(*listed);
  return OkStatus();
}

Status lockedOut() { return Status(Code::Locked, kFileIsOpen); }

Status failedWith(const char* text, const Status& why) {
  // An Ok code is replaced by Io, so the result is a failure whatever was passed in. The heading
  // and the reason are joined by ";".
  return Status(why.code() == Code::Ok ? Code::Io : why.code(), std::string(text) + ";" + why.message());
}

// Removes a file of the working directory whatever the case of its name; a missing file is no
// failure.
Status removeAllCases(const std::string& upperName) {
  for (const auto& n : allCasesOf(S().dir(), upperName))
    if (::unlink(S().path(n).c_str()) != 0 && errno != ENOENT) return Status(Code::Io, n + ": " + errnoText());
  return OkStatus();
}

// Private work folder inside the working directory (the same file system, so its files are renamed
// into place).
Result<std::string> makeWorkFolder(int code) {
  // For company 7 the name starts with ".XCMP007.ZIP.restore." and the process id. mkdtemp
  // replaces the six X in place, hence the writable, zero-terminated buffer, and creates a folder
  // only its owner can enter.
  std::string pattern = S().path("." + archiveName(code) + ".restore." + std::to_string(::getpid()) + ".XXXXXX");
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return Status(Code::Io, S().dir() + ": " + errnoText());
  return std::string(buf.data());
}

void removeWorkFolder(const std::string& dir) {
  // The error code is taken but not looked at: a folder that cannot be removed does not turn a
  // finished restore into a failure.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

Status addCompanyEntryWithCode(const CompanyEntry& e) {
  BAHI_TRY(ensureCompanyList());
  BAHI_ASSIGN_OR_RETURN(auto list, engine::Table::open(S().path("COFILE.DBF")));
  // The lock comes before the search. Two sessions restoring the same company could otherwise both
  // find no entry and both append one.
  BAHI_TRY(list->lockFile());
  Status st = [&]() -> Status {
    BAHI_TRY(list->goTop());
    while (!list->eof()) {
      if (list->getNum("CMPCODE").truncated() == e.code) return OkStatus();  // somebody added it meanwhile
      BAHI_TRY(list->skip());
    }
    BAHI_TRY(list->append(false));
    BAHI_TRY(list->put("CMPCODE", engine::Value::number(e.code)));
    BAHI_TRY(list->put("CMPNAME", engine::Value(e.name)));
    BAHI_TRY(list->put("FYFROM", engine::Value(e.from)));
    BAHI_TRY(list->put("FYTO", engine::Value(e.to)));
    return list->commit();
  }();
  ignoreFailure(list->unlockAll(), "the list is closed next, which lets go of its locks anyway");
  return st;
}


}  // namespace

// Runs a program and waits for it. argv must not be empty, and its first element must be a path,
// since execv does not search PATH. The pointers in args refer to the caller's strings, which
// outlive the call.
Result<int> runProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return Status(Code::Io, "cannot start " + argv.front() + ": " + errnoText());
  if (pid == 0) {
    // Its messages would write over the screen.
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return Status(Code::Io, "cannot wait for " + argv.front() + ": " + errnoText());
  // The child exits with 127 when execv fails, so 127 is read as "cannot be run", even if the
  // program itself returned it.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return Status(Code::NotFound, argv.front() + " cannot be run");
  // A program ended by a signal is reported as a shell does it: signal 9 gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace {

// The second restore's extraction: the members are checked as for the built-in one, then unzip
// extracts them without their folders into the private folder, and what it made is checked again.
Result<std::vector<std::string>> extractWithUnzip(const std::string& archive, int code, const std::string& into) {
  BAHI_ASSIGN_OR_RETURN(std::vector<std::string> members, companyArchiveMembers(archive, code));
  // -o overwrites without asking, which matters because the program's input is /dev/null, and -j
  // drops folder names. Absolute paths start with a slash, so neither of them can be taken for an
  // option.
  BAHI_ASSIGN_OR_RETURN(int rc, runProgram({kUnzipProgram, "-qq", "-o", "-j", std::filesystem::absolute(archive).string(), "-d",
                                                 std::filesystem::absolute(into).string()}));
  if (rc != 0) return Status(Code::Io, std::string(kUnzipProgram) + " failed (exit status " + std::to_string(rc) + ")");
  const auto made = namesIn(into);
  // Catches files that are missing as well as extra ones; the loop below then checks each expected
  // name.
  if (made.size() != members.size()) return Status(Code::Corrupt, "the archive did not extract as listed");
  std::vector<std::string> out;
  for (const auto& m : members) {
    auto it = made.find(m);
    struct stat sb;
    // lstat looks at the entry itself, so a symbolic link is refused instead of being judged by
    // the file it points to.
    if (it == made.end() || ::lstat(joinPath(into, it->second).c_str(), &sb) != 0 || !S_ISREG(sb.st_mode))
      return Status(Code::Corrupt, "member \"" + m + "\" did not extract as a plain file");
    // unzip keeps the case stored in the archive. The restore looks files up by their upper-case
    // names, so they are brought to that form here.
    if (it->second != m && ::rename(joinPath(into, it->second).c_str(), joinPath(into, m).c_str()) != 0)
      return Status(Code::Io, m + ": " + errnoText());
    BAHI_TRY(syncFile(joinPath(into, m)));
    out.push_back(m);
  }
  return out;
}

}  // namespace

std::string archiveName(int code) {
  char b[16];
  // Company 7 gives "XCMP007.ZIP". The name has to stay in upper case, because findArchive uses it
  // as a key in the map from namesIn.
  std::snprintf(b, sizeof b, "XCMP%03d.ZIP", code);
  return b;
}

std::string companyMemberName(const std::string& name, int code) {
  // Returns the upper-case name when it belongs to the company and an empty string otherwise.
  // Separators, drive colons and control characters are refused before the set is consulted, so an
  // accepted name cannot lead out of the target folder.
  if (name.empty() || name.front() == '.') return "";
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c == ':' || c < 32 || c == 127) return "";
  const std::string u = upper(name);
  return memberSet(code).count(u) ? u : "";
}

// Returns the names as they are spelled on disk, in the order of companyFileNames. Files that do
// not exist are left out without an error.
std::vector<std::string> GET_DBFILES(int code) {
  const auto names = namesIn(S().dir());
  std::vector<std::string> out;
  for (const auto& n : companyFileNames(code)) {
    const std::string u = upper(n);
    if (isIndexName(u)) continue;
    if (auto it = names.find(u); it != names.end()) out.push_back(it->second);
  }
  return out;
}

std::vector<std::string> GET_INDFILES(int code) {
  const auto names = namesIn(S().dir());
  std::vector<std::string> out;
  for (const auto& t : companyTables())
    for (const char* ext : {".CDX", ".NTX"})
      if (auto it = names.find(upper(tableFileName(t.prefix, code, ext))); it != names.end()) out.push_back(it->second);
  return out;
}

Status writeArchive(const std::string& dir, const std::vector<std::string>& names, const std::string& archivePath) {
  // The archive is built beside its final name, so the closing rename stays within one folder and
  // an earlier backup remains until the new one has passed its test.
  const std::string tmp = engine::temporaryNameBeside(archivePath, "backup");
  zipFile z = zipOpen64(tmp.c_str(), APPEND_STATUS_CREATE);
  if (!z) return Status(Code::Io, engine::dirOf(archivePath) + ": " + errnoText());
  std::unique_ptr<char[]> buf(new char[kChunk]);
  Status st = [&]() -> Status {
    for (const auto& name : names) {
      const std::string path = joinPath(dir, name);
      int fd = ::open(path.c_str(), O_RDONLY);
      if (fd < 0) return Status(Code::Io, name + ": " + errnoText());
      FdCloser closer{fd};
      struct stat sb;
      // Size, time and mode are taken from the open descriptor, so they belong to the file
      // actually read even if its name is replaced meanwhile.
      if (::fstat(fd, &sb) != 0) return Status(Code::Io, name + ": " + errnoText());
      zip_fileinfo zi;
      std::memset(&zi, 0, sizeof zi);
      struct tm t;
      localtime_r(&sb.st_mtime, &t);
      zi.tmz_date.tm_sec = static_cast<uInt>(t.tm_sec);
      zi.tmz_date.tm_min = static_cast<uInt>(t.tm_min);
      zi.tmz_date.tm_hour = static_cast<uInt>(t.tm_hour);
      zi.tmz_date.tm_mday = static_cast<uInt>(t.tm_mday);
      zi.tmz_date.tm_mon = static_cast<uInt>(t.tm_mon);
      // struct tm counts years from 1900, so 124 becomes 2024.
      zi.tmz_date.tm_year = static_cast<uInt>(t.tm_year + 1900);
      // The Unix mode goes into the high half of the attributes, where listMembers looks for it,
      // together with the regular-file type that it accepts.
      zi.external_fa = static_cast<uLong>((S_IFREG | (sb.st_mode & 0777)) << 16);
      // The classic zip size fields have 32 bits, and 0xffffffff is reserved as the sign that the
      // real size is in the extension. A file of exactly that size therefore already counts as
      // big.
      const bool big = static_cast<uint64_t>(sb.st_size) >= 0xffffffffULL;
      // Made on Unix (host 3), version 2.0 of the format (4.5 for the large-file extension).
      const uLong madeBy = (3u << 8) | (big ? 45u : 20u);
      // Members are stored under upper-case names. The negative window size asks for raw deflate
      // data without a zlib header, as the zip format requires.
      if (zipOpenNewFileInZip4_64(z, upper(name).c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0,
                                  big ? 1 : 0) != ZIP_OK)
        return Status(Code::Io, engine::baseName(archivePath) + ": cannot add " + name);
      uint64_t total = 0;
      while (true) {
        ssize_t got = ::read(fd, buf.get(), kChunk);
        if (got < 0) {
          if (errno == EINTR) continue;
          return Status(Code::Io, name + ": " + errnoText());
        }
        if (got == 0) break;
        total += static_cast<uint64_t>(got);
        if (zipWriteInFileInZip(z, buf.get(), static_cast<unsigned>(got)) != ZIP_OK)
          return Status(Code::Io, engine::baseName(archivePath) + ": cannot write (disk full?)");
      }
      if (zipCloseFileInZip(z) != ZIP_OK) return Status(Code::Io, engine::baseName(archivePath) + ": cannot write");
      // A file that grew or shrank between fstat and the last read fails the backup, since its
      // contents may mix two states.
      if (total != static_cast<uint64_t>(sb.st_size)) return Status(Code::Io, name + ": changed while being read");
    }
    return OkStatus();
  }();
  // Closing writes the archive's directory and frees the handle, so it runs after a failure too.
  // Its own error counts only when nothing failed earlier.
  const int closed = zipClose(z, nullptr);
  if (st.ok() && closed != ZIP_OK) st = Status(Code::Io, engine::baseName(archivePath) + ": cannot write (disk full?)");
  if (st.ok()) st = syncFile(tmp);
  // The finished file is read back member by member before the rename, so an archive that cannot
  // be unpacked does not take the place of a good one.
  if (st.ok()) st = testArchive(tmp);
  if (st.ok() && ::rename(tmp.c_str(), archivePath.c_str()) != 0)
    st = Status(Code::Io, engine::baseName(archivePath) + ": " + errnoText());
  if (st.ok()) st = syncFolder(engine::dirOf(archivePath));
  if (!st.ok()) ::unlink(tmp.c_str());
  return st;
}

Status testArchive(const std::string& archivePath) {
  std::vector<MemberInfo> members;
  unzFile z = nullptr;
  // Code 0 is only a filler: name checking is off, so any archive can be tested, not just one of a
  // known company.
  Status st = checkedMembers(archivePath, 0, false, members, z);
  UnzCloser closer{z};
  BAHI_TRY(st);
  std::unique_ptr<char[]> buf(new char[kChunk]);
  int rc = unzGoToFirstFile(z);
  for (const auto& m : members) {
    if (rc != UNZ_OK) return Status(Code::Corrupt, "the archive's directory is damaged");
    // The sink throws the data away. The reading alone brings out damage, wrong sizes and wrong
    // check sums.
    BAHI_TRY(readMember(z, m, buf.get(), [](const char*, size_t) { return OkStatus(); }));
    rc = unzGoToNextFile(z);
  }
  return OkStatus();
}

Result<std::vector<std::string>> companyArchiveMembers(const std::string& archivePath, int code) {
  std::vector<MemberInfo> members;
  unzFile z = nullptr;
  Status st = checkedMembers(archivePath, code, true, members, z);
  UnzCloser closer{z};
  BAHI_TRY(st);
  std::vector<std::string> out;
  for (const auto& m : members) out.push_back(m.name);
  return out;
}

// Writes the members into `into` under their upper-case names and returns those names. After a
// failure the files written so far stay there; the caller removes the whole folder.
Result<std::vector<std::string>> extractCompanyArchive(const std::string& archivePath, int code, const std::string& into) {
  std::vector<MemberInfo> members;
  unzFile z = nullptr;
  Status st = checkedMembers(archivePath, code, true, members, z);
  UnzCloser closer{z};
  BAHI_TRY(st);
  std::unique_ptr<char[]> buf(new char[kChunk]);
  std::vector<std::string> out;
  int rc = unzGoToFirstFile(z);
  for (const auto& m : members) {
    if (rc != UNZ_OK) return Status(Code::Corrupt, "the archive's directory is damaged");
    const std::string path = joinPath(into, m.name);
    // O_EXCL makes an existing file an error, so `into` should be a fresh folder as made by
    // makeWorkFolder.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return Status(Code::Io, m.name + ": " + errnoText());
    FdCloser closer2{fd};
    BAHI_TRY(readMember(z, m, buf.get(), [&](const char* p, size_t n) { return writeAll(fd, p, n, m.name); }));
    if (::fsync(fd) != 0) return Status(Code::Io, m.name + ": " + errnoText());
    out.push_back(m.name);
    rc = unzGoToNextFile(z);
  }
  return out;
}

Result<std::vector<CompanyEntry>> readCompanyList(const std::string& dir) {
  const auto names = namesIn(dir);
  auto it = names.find("COFILE.DBF");
  if (it == names.end()) return Status(Code::NotFound, "Cofile.Dbf is not in given Path");
  engine::OpenOptions ro;
  ro.readOnly = true;
  // Only a straight pass through the records is needed, so the list can be read from a backup
  // folder that holds no index beside it.
  ro.openIndex = false;
  BAHI_ASSIGN_OR_RETURN(auto list, engine::Table::open(joinPath(dir, it->second), ro));
  std::vector<CompanyEntry> out;
  BAHI_TRY(list->goTop());
  while (!list->eof()) {
    CompanyEntry e;
    e.code = static_cast<int>(list->getNum("CMPCODE").truncated());
    e.name = trimRight(list->getStr("CMPNAME"));
    e.from = list->getDate("FYFROM");
    e.to = list->getDate("FYTO");
    out.push_back(e);
    BAHI_TRY(list->skip());
  }
  return out;
}

Result<CompanyEntry> readCompanyEntry(const std::string& dir, int code) {
  BAHI_ASSIGN_OR_RETURN(std::vector<CompanyEntry> list, readCompanyList(dir));
  for (const auto& e : list)
    if (e.code == code) return e;
  return Status(Code::NotFound, "the company list has no company " + std::to_string(code));
}

Status writeCompanyArchive(int code) {
  // Held until the function returns, so that other users cannot open the company while its files
  // are being read one after another.
  auto lock = LOCK_ALL_FILES(code, false);
  if (!lock) return lockedOut();
  const std::vector<std::string> files = GET_DBFILES(code);
  if (files.empty()) return failedWith(kFailedToBackup, Status(Code::NotFound, "company " + std::to_string(code) + " has no files"));
  if (Status st = writeArchive(S().dir(), files, S().path(archiveName(code))); !st.ok()) return failedWith(kFailedToBackup, st);
  return OkStatus();
}

Status copyArchiveTo(int code, const std::string& targetDir) {
  std::error_code ec;
  // equivalent reports an error and answers false when the target does not exist yet; the code
  // then goes on to create it. When both are the same folder, the archive is already where it
  // belongs.
  if (targetDir.empty() || std::filesystem::equivalent(targetDir, S().dir(), ec)) return OkStatus();
  std::filesystem::create_directories(targetDir, ec);
  if (ec) return failedWith(kDestinationNotWritable, Status(Code::Io, targetDir + ": " + ec.message()));
  // The list first: an archive in the target always has the list that names its company beside it.
  const auto names = namesIn(S().dir());
  if (auto it = names.find("COFILE.DBF"); it != names.end())
    if (Status st = copyFileInto(S().path(it->second), joinPath(targetDir, "COFILE.DBF")); !st.ok())
      return failedWith(kDestinationNotWritable, st);
  if (Status st = copyFileInto(S().path(archiveName(code)), joinPath(targetDir, archiveName(code))); !st.ok())
    return failedWith(kDestinationNotWritable, st);
  return OkStatus();
}

Result<std::string> backupCompany(int code, const std::string& targetDir) {
  // The archive is completed in the working directory first. If the copy to the target fails, that
  // local backup still exists.
  BAHI_TRY(writeCompanyArchive(code));
  BAHI_TRY(copyArchiveTo(code, targetDir));
  std::error_code ec;
  // The answer is the folder where the archive can be found, which is the working directory when
  // no separate target was used.
  return targetDir.empty() || std::filesystem::equivalent(targetDir, S().dir(), ec) ? S().dir() : targetDir;
}

namespace {

// The files of the archive of sourceCode, checked, extracted privately, named for targetCode and
// moved into place under targetCode's company lock; then the company list entry toAdd, if any.
Status restoreArchiveAs(const std::string& archive, int sourceCode, int targetCode, const std::optional<CompanyEntry>& toAdd,
                        Extractor extractor) {
  BAHI_ASSIGN_OR_RETURN(std::string work, makeWorkFolder(targetCode));
  auto extracted = extractor == Extractor::Builtin ? extractCompanyArchive(archive, sourceCode, work)
                                                  : extractWithUnzip(archive, sourceCode, work);
  if (!extracted.ok()) {
    removeWorkFolder(work);
    return failedWith(kRestoreFailed, extracted.status());
  }
  // Done inside the work folder, so a failed rename costs nothing: the live files have not been
  // touched yet.
  if (sourceCode != targetCode) {
    // Each file takes the target's name: the same place in the company's file set.
    const std::vector<std::string> from = companyFileNames(sourceCode), to = companyFileNames(targetCode);
    for (auto& name : *extracted) {
      for (size_t i = 0; i < from.size(); ++i)
        if (upper(from[i]) == name) {
          // The two lists run in parallel, so the index found for the source name picks the target
          // name. A file at position 3 of the source's list takes the name at position 3 of the
          // target's.
          const std::string renamed = upper(to[i]);
          if (::rename(joinPath(work, name).c_str(), joinPath(work, renamed).c_str()) != 0) {
            Status st(Code::Io, name + ": " + errnoText());
            removeWorkFolder(work);
            return failedWith(kRestoreFailed, st);
          }
          name = renamed;
          break;
        }
    }
  }
  // Taken only after extraction and renaming have succeeded. A damaged archive is thus refused
  // without locking anybody out, and the lock covers just the exchange of files.
  auto lock = LOCK_ALL_FILES(targetCode, false);
  if (!lock) {
    removeWorkFolder(work);
    return lockedOut();
  }
  const std::string paramTable = upper(tableFileName("PARAM", targetCode));
  const std::set<std::string> restored(extracted->begin(), extracted->end());
  Status st = [&]() -> Status {
    // The tables and the rest first; the company's PARAM table last, since the lock is held on
    // the file it replaces.
    for (const auto& name : *extracted) {
      if (name == paramTable) continue;
      // rename replaces only the exact name. On a case-sensitive file system an older file spelled
      // in another case would otherwise remain beside the restored one.
      BAHI_TRY(removeAllCases(name));
      if (::rename(joinPath(work, name).c_str(), S().path(name).c_str()) != 0)
        return Status(Code::Io, name + ": " + errnoText());
    }
    // A save log of the replaced books would roll back rows of the restored ones, and index files
    // no longer match the restored tables (the next opening builds them again).
    const std::string saveLog = upper(tableFileName(kSaveLogPrefix, targetCode, kSaveLogExtension));
    // A save log that came with the archive belongs to the restored tables and is kept; only one
    // left from the replaced books is removed.
    if (!restored.count(saveLog)) BAHI_TRY(removeAllCases(saveLog));
    for (const auto& n : GET_INDFILES(targetCode))
      if (::unlink(S().path(n).c_str()) != 0 && errno != ENOENT) return Status(Code::Io, n + ": " + errnoText());
    if (restored.count(paramTable)) {
      BAHI_TRY(removeAllCases(paramTable));
      if (::rename(joinPath(work, paramTable).c_str(), S().path(paramTable).c_str()) != 0)
        return Status(Code::Io, paramTable + ": " + errnoText());
    }
    // The moves are made durable before the company list gains its entry, so the list does not
    // name a company whose files may still be lost.
    BAHI_TRY(syncFolder(S().dir()));
    if (toAdd) BAHI_TRY(addCompanyEntryWithCode(*toAdd));
    return OkStatus();
  }();
  // The lock is let go before the work folder is cleared, since that clean-up no longer concerns
  // the company's files.
  lock.reset();
  removeWorkFolder(work);
  return st.ok() ? OkStatus() : failedWith(kRestoreFailed, st);
}

Result<std::string> findArchive(const std::string& sourceDir, int code) {
  const auto sourceNames = namesIn(sourceDir);
  // Matches the archive whatever the case of its name in the source folder; the path returned uses
  // the spelling found there.
  auto found = sourceNames.find(archiveName(code));
  if (found == sourceNames.end()) return Status(Code::NotFound, kBackupNotAvailable);
  return joinPath(sourceDir, found->second);
}

}  // namespace

Status restoreCompany(int code, const std::string& sourceDir, Extractor extractor) {
  BAHI_ASSIGN_OR_RETURN(std::string archive, findArchive(sourceDir, code));
  // The company list's entry: the local one, or the one beside the archive for a company this
  // folder does not list.
  std::optional<CompanyEntry> toAdd;
  // Settled before anything is extracted. A company that neither list knows is refused here, since
  // its restored files would have no name or year to be listed under.
  if (!readCompanyEntry(S().dir(), code).ok()) {
    auto beside = readCompanyEntry(sourceDir, code);
    if (!beside.ok())
      return failedWith(kRestoreFailed, Status(Code::NotFound, "No Company List Entry For Company " + std::to_string(code) +
                                                                   " Here Or Beside The Back-up (" + beside.status().message() + ")"));
    toAdd = *beside;
  }
  return restoreArchiveAs(archive, code, code, toAdd, extractor);
}

Status restoreCompanyAs(int sourceCode, const std::string& sourceDir, int targetCode,
                        const std::optional<CompanyEntry>& addEntry) {
  BAHI_ASSIGN_OR_RETURN(std::string archive, findArchive(sourceDir, sourceCode));
  // The caller supplies the list entry here; the lists on either side are not consulted, because
  // the target code may differ from the one in the archive.
  return restoreArchiveAs(archive, sourceCode, targetCode, addEntry, Extractor::Builtin);
}

Status deleteCompanyFiles(int code) {
  auto lock = LOCK_ALL_FILES(code, false);
  if (!lock) return lockedOut();
  // Starts from the company's regular file set and adds, for each table, names with further
  // extensions. Names without a file do no harm, as removeAllCases passes over them.
  std::vector<std::string> names = companyFileNames(code);
  for (const auto& t : companyTables()) {
    names.push_back(tableFileName(t.prefix, code, ".OLD"));
    names.push_back(tableFileName(t.prefix, code, ".NTX"));
    names.push_back(tableFileName(t.prefix, code, ".FPT"));
  }
  names.push_back(tableFileName("PARAM", code, ".LCK"));
  const std::string paramTable = upper(tableFileName("PARAM", code));
  // The PARAM table the lock is held on goes last.
  for (const auto& n : names)
    if (upper(n) != paramTable) BAHI_TRY(removeAllCases(upper(n)));
  BAHI_TRY(removeAllCases(paramTable));
  // Reached only when each removal succeeded. An earlier failure returns at once and leaves the
  // remaining files, with the PARAM table among them, in place.
  return syncFolder(S().dir());
}

Status deleteIndexFiles(int code) {
  auto lock = LOCK_ALL_FILES(code, false);
  // The indexes are removed only while nobody else has the company open, since an open table could
  // still be using them.
  if (!lock) return lockedOut();
  for (const auto& n : GET_INDFILES(code))
    if (::unlink(S().path(n).c_str()) != 0 && errno != ENOENT) return Status(Code::Io, n + ": " + errnoText());
  return syncFolder(S().dir());
}

// Removes the company's name from the list; the company's own files are not touched. The order
// matters: exclusive opening, new tags, marking the records, then pack.
Status removeFromCompanyList(int code) {
  const std::string path = S().path("COFILE.DBF");
  engine::OpenOptions ex;
  // pack rewrites the table, so it is opened for this session alone. The old index stays unopened
  // because it is deleted and rebuilt just below.
  ex.shared = false;
  ex.openIndex = false;
  auto opened = engine::Table::open(path, ex);
  if (!opened.ok()) {
    if (opened.status().code() == Code::Locked)
      return Status(Code::Locked, "The Company List Is In Use By Another User;The Name Stays In The Menu");
    return opened.status();
  }
  auto& list = **opened;
  // The tags are built again while the list is held (the utilities' rebuild adds the date tag).
  if (auto cdx = engine::findCompanion(path, ".CDX")) ::unlink(cdx->c_str());
  for (const auto& tag : companyList().tags) {
    engine::TagDef d;
    d.name = tag.name;
    d.keyExpr = tag.key;
    // Only the tag with this name is built as unique; the others hold an entry for each record.
    d.unique = std::string(tag.name) == "unqname";
    BAHI_TRY(list.createTag(d));
  }
  engine::TagDef fy;
  fy.name = kCofileFyFromTag.name;
  fy.keyExpr = kCofileFyFromTag.key;
  fy.descending = true;
  BAHI_TRY(list.createTag(fy));
  // Natural order makes the loop pass through the records themselves. A unique tag lists just one
  // record per key and could hide one that has to go.
  BAHI_TRY(list.setOrder(""));
  BAHI_TRY(list.goTop());
  while (!list.eof()) {
    // There is no break after a match, so several entries with the same code are all marked. They
    // leave the file with the pack that follows.
    if (list.getNum("CMPCODE").truncated() == code) BAHI_TRY(list.remove());
    BAHI_TRY(list.skip());
  }
  BAHI_TRY(list.pack());
  return list.close();
}

}  // namespace bahi::utilities
