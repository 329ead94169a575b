// A thin owner of one open file: positioned reads and writes, sync, and Linux open-file-description
// byte-range locks.
//
// OFD locks (F_OFD_SETLK) belong to the open file description, not the process: two opens of one
// file in the same process exclude each other, closing an unrelated descriptor drops nothing, and
// they still conflict with classic fcntl locks that other programs take on the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace bahi::engine {

class File {
 public:
  enum class Mode { Read, ReadWrite };
  enum class Create { No, IfMissing, Exclusive };  // Exclusive: fail with Code::Exists if present

  File() = default;
  ~File();
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  static Result<File> open(const std::string& path, Mode mode, Create create = Create::No);

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // The file was renamed: messages name it by its new path.
  void setPath(const std::string& path) { path_ = path; }
  bool writable() const { return mode_ == Mode::ReadWrite; }

  // Reads exactly n bytes at off; a short read is Code::Corrupt ("unexpected end of file").
  Status readExact(uint64_t off, void* buf, size_t n) const;
  // Reads up to n bytes at off; returns how many were read (0 at the end of the file).
  Result<size_t> readSome(uint64_t off, void* buf, size_t n) const;
  Status writeAt(uint64_t off, const void* buf, size_t n);
  Status writeAt(uint64_t off, std::string_view s) { return writeAt(off, s.data(), s.size()); }
  Result<uint64_t> size() const;
  Status truncate(uint64_t size);
  // Makes what this open wrote durable; nothing to do (no system call) when it wrote nothing since
  // the last sync.
  Status sync();
  // Makes what the given opens wrote durable together. When they lie on one local file system whose
  // syncfs writes and waits for all its dirty pages and commits its journal, that is one call at
  // about the cost of one file's sync, however many files; elsewhere each is synced in turn.
  static Status syncTogether(const std::vector<File*>& files);
  // Whether this open was ever synced (see FileMapping::write).
  bool hasSynced() const { return synced_; }
  // Notes a write made outside writeAt (a store into a mapping of the file), for sync.
  void markWritten() { unsynced_ = true; }
  Status close();

  // Non-blocking byte-range lock: Code::Locked at once when somebody else holds a conflicting one.
  Status tryLock(uint64_t off, uint64_t len, bool exclusive = true);
  // Waits for the lock (used only where a short wait is the protocol, e.g. settings files).
  Status waitLock(uint64_t off, uint64_t len, bool exclusive = true);
  void unlock(uint64_t off, uint64_t len);
  // Whether another open description holds a conflicting lock on the range (for tests and tools).
  bool isLockedByOther(uint64_t off, uint64_t len, bool exclusive = true) const;

 private:
  Status ioError(const char* what) const;
  int fd_ = -1;
  Mode mode_ = Mode::Read;
  std::string path_;
  bool unsynced_ = false;
  bool synced_ = false;
  // Which file system one syncfs makes this file durable with (its device number + 1), 0 when
  // none does; asked once (a file does not move between file systems while open).
  static constexpr uint64_t kGroupUnknown = ~uint64_t(0);
  mutable uint64_t syncGroup_ = kGroupUnknown;
  uint64_t syncGroup() const;
};

// The base name of a path, for messages.
std::string baseName(const std::string& path);
// The folder of a path ("." for a bare name).
std::string dirOf(const std::string& path);
// A name beside path that no other process, thread or file will pick:
// "<folder>/.<name>.<what>.<pid>.<n>.tmp". Files are written under it and renamed into place.
std::string temporaryNameBeside(const std::string& path, const char* what);
// Removes the temporary files of the folder (names of temporaryNameBeside) whose process is gone:
// what a re-index, pack or rewrite killed before its rename left behind. A live process's are kept.
void removeDeadTemporaries(const std::string& folder);

}  // namespace bahi::engine
