// The engine's one window on how files are read and written, and on failures made for tests.
//
// Two paths lead to the bytes of a file. The mapped path, on local file systems where every process
// reads and writes through the kernel's one page cache, reads shared files through a mapping (no
// system call for the record count, a record reached by number, the index's change counter) and,
// where the file system overwrites blocks in place, writes through it too. The portable path makes
// every read and write a system call under the file's locks: what network shares need, since their
// clients cache pages between locks. A file on a network share always takes the portable path;
// BAHI_PORTABLE_IO=1 in the environment (or forcePortable in a test) sends every file down it, so
// that the tests can run the engine both ways.
//
// Faults: a test states which writes or syncs fail (as on a failing disk, with EIO), on which files;
// every write (by system call or by a store into a mapping) and every sync asks the plan first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status.h"
#include "engine/file.h"

namespace bahi::engine::os {

// Whether every file takes the portable path: BAHI_PORTABLE_IO=1 at start, or forcePortable.
bool portableForced();
// For tests: files opened from now on take the portable path (on) or choose by file system (off).
void forcePortable(bool on);

// Whether f may be read through a shared mapping: a local file system, and not forced portable.
bool mayMap(const File& f);
// Whether stores into a writable mapping of f are safe: mayMap, and a file system that overwrites
// existing blocks in place (a copy-on-write one could fail such a store with a signal when full).
bool mayWriteThroughMap(const File& f);

// Whether one syncfs on f makes every file of its file system durable, f's writes among them: a
// local file system that writes back and waits for all its dirty pages and commits its journal
// (ext4, xfs, btrfs, f2fs, tmpfs), and not forced portable. Network and user-space file systems
// are synced file by file.
bool syncsWholeFileSystem(const File& f);

struct FaultPlan {
  long failWriteAt = -1;          // the write with this number fails (0: the next one); -1: none
  bool writesFailOnward = false;  // and every write after it
  long failSyncAt = -1;           // the same for syncs
  bool syncsFailOnward = false;
  std::string onFiles;            // only files whose names end so (".CDX"), any case; empty: all

  // Every write from the n-th on (0: from the next one) fails; the same for syncs.
  static FaultPlan writesFailFrom(long n) {
    FaultPlan p;
    p.failWriteAt = n;
    p.writesFailOnward = true;
    return p;
  }
  static FaultPlan syncsFailFrom(long n) {
    FaultPlan p;
    p.failSyncAt = n;
    p.syncsFailOnward = true;
    return p;
  }
};

// Puts a plan in force for its lifetime (tests).
class FaultScope {
 public:
  explicit FaultScope(const FaultPlan& plan);
  ~FaultScope();
  FaultScope(const FaultScope&) = delete;
  FaultScope& operator=(const FaultScope&) = delete;
  // How many writes and syncs the plan has seen on its files so far.
  long writesSeen() const;
  long syncsSeen() const;
};

// The first failure of a read, write or sync (or of a damaged file found while writing) this thread
// met since the last take, or OK: callers that turn many small failures into one (a voucher save)
// tell the user its reason.
void noteFailure(const Status& failure);
Status takeFailure();

// Asked by every write and sync: whether the plan makes this one fail.
bool writeFails(const std::string& path);
bool syncFails(const std::string& path);

// A shared mapping of an open file. Two kinds: a fixed one of the file's first bytes (a header read
// without system calls), and a growing one of the whole file with room to grow, read-only or
// writable. A growing mapping reads and writes only bytes the file is known to hold; past them it
// asks the file's size (another process may have appended) and maps again when the file has grown
// past the mapping. Loads and stores are fenced, and an aligned 4-byte one is a single access, so
// another process never sees a counter half written.
class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping() { unmap(); }
  FileMapping(FileMapping&& o) noexcept;
  FileMapping& operator=(FileMapping&& o) noexcept;
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  // Maps the first len bytes of f for reading; false (and nothing mapped) when that fails.
  bool mapFixed(const File& f, size_t len);
  // Maps f with room to grow; false when that fails.
  bool mapGrowing(const File& f, bool writable);
  void unmap();

  bool mapped() const { return p_ != nullptr; }
  bool writable() const { return writable_; }
  const uint8_t* bytes() const { return p_; }

  // Whether the bytes below end can be read (or written) through the mapping.
  bool covers(const File& f, uint64_t end);
  // The file now holds at least end bytes (written by this process with a system call).
  void noteSize(uint64_t end);
  // Lets the pages of [off, off + len) go from this process's memory (whole pages within the range);
  // the file's bytes stay in the kernel's cache and are read back on the next touch.
  void release(uint64_t off, uint64_t len);

  // A fenced single load of the aligned 4 bytes at off (the caller knows they are mapped).
  uint32_t load32(uint64_t off) const;
  // A fenced copy of mapped bytes.
  void read(uint64_t off, void* to, size_t n) const;
  // Writes bytes of f: stored into the mapping when it is writable and covers them, written with a
  // system call otherwise (noting the file's new size).
  Status write(File& f, uint64_t off, const void* data, size_t n);

 private:
  uint8_t* p_ = nullptr;
  size_t len_ = 0;
  uint64_t known_ = 0;  // bytes the file is known to hold
  bool writable_ = false;
  bool grows_ = false;
};

}  // namespace bahi::engine::os
