// The page layer of a compound index file: the file and its pages, below the B-tree that cdx.cpp
// keeps in them. It reads raw pages (from the pages waiting to be written, a mapping, the read-ahead
// or the file), holds the changed pages until they are written out in file order, keeps the change
// counter of the shared read protocol (cdx_format.h), and counts the pages of every open file of
// the thread against one write-back budget. It knows nothing of keys, nodes or tags.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/status.h"
#include "engine/cdx_format.h"
#include "engine/file.h"
#include "engine/os.h"

namespace bahi::engine::cdx {

constexpr size_t kDefaultCacheBytes = size_t(32) << 20;
// Pages changed in exclusive use wait in memory up to this share of the cache budget (all files of
// the thread together).
constexpr size_t kWriteBackShare = 2;  // budget / 2

// A new number for a file's cached pages: a file that must forget them takes a new one.
uint64_t newInstance();

class CdxPager {
 public:
  CdxPager(File file, bool writable, bool exclusive)
      : file_(std::move(file)), writable_(writable), exclusive_(exclusive), instance_(newInstance()) {}
  virtual ~CdxPager() = default;
  // Lets go of the pages that reads through the mapping made resident.
  void releaseMapped() { writeMap_.release(0, UINT64_MAX); }
  CdxPager(const CdxPager&) = delete;
  CdxPager& operator=(const CdxPager&) = delete;

  std::string fileName() const { return baseName(file_.path()); }
  Status openCheck() const {
    if (!file_.isOpen()) return Status(Code::Invalid, fileName() + ": index file is closed");
    return OkStatus();
  }
  Status writeCheck() const {
    BAHI_TRY(openCheck());
    if (!writable_) return Status(Code::Invalid, fileName() + ": index file is open read-only");
    return OkStatus();
  }

  // Shared use: makes the change counter odd on disk before the first page of a change is written
  // (once per hold of the index lock). Exclusive use: notes that the counter is due a bump.
  Status beginChange();
  // Forgets every cached page of this file (pages waiting to be written stay in the write-back set,
  // which is where they would be read from again).
  void forgetPages() {
    instance_ = newInstance();
    ++gen_;
    ahead_.clear();
  }

  // Asked by the write-back budget when the pages of the thread's files are over it: whatever the
  // file keeps waiting (inserts, pages, header fields) goes out now.
  virtual Status writeOutForBudget() = 0;

 protected:
  static constexpr size_t kDirtyCost = kPageSize + 64;  // a waiting page and its bookkeeping

  // Maps the header (for lock-free reads of the counter) and, where the file system allows, the file
  // for writing; for shared use on a local file system.
  void mapForSharing();
  void unmapAll();

  bool pageInFile(uint32_t off) const {
    return off % kPageSize == 0 && off >= kHeaderSize && uint64_t(off) + kPageSize <= fileSize_;
  }
  // Reads raw bytes of a page: from the write-back set when the page waits there.
  Status readPageBytes(uint32_t off, uint8_t* buf, size_t n);
  void noteDiskRead();
  Result<uint32_t> readCounter();
  // Shared use: makes the counter even again: the change is complete.
  Status closeSession();
  // A changed page: written at once in shared use outside the lock, kept until the release of the
  // lock or the write-out otherwise.
  Status putPage(uint32_t off, const uint8_t* page);
  // Writes the waiting pages in file order (neighbours in one write) and forgets them.
  Status writePages();
  // A page taken from the free list is written by its new owner: its old form must not follow.
  void dropWaitingPage(uint32_t off);
  Status writeRaw(uint64_t off, const void* data, size_t n) { return writeMap_.write(file_, off, data, n); }
  void forgetAhead() { ahead_.clear(); }
  uint64_t cacheKey(uint32_t off) const { return (instance_ << 32) | off; }

  File file_;
  bool writable_;
  bool exclusive_;
  // Shared use on a local file system: reads may go without the lock (see cdx_format.h). Elsewhere
  // (network file systems, whose clients cache file pages between locks) every read takes it.
  bool lockFree_ = false;
  uint64_t fileSize_ = 0;
  uint32_t counter_ = 0;
  uint64_t instance_;
  uint64_t gen_ = 0;
  int lockDepth_ = 0;
  bool sessionOpen_ = false;  // shared: we made the counter odd and have not yet made it even
  uint64_t diskReads_ = 0;    // pages and roots read from the file (for the read protocol)
  bool lockFreeRead_ = false;  // a lock-free read is running
  bool bumpDue_ = false;       // exclusive: the counter is due a bump at the write-out
  // Pages waiting to be written (exclusive use; in shared use those of the current hold of the
  // lock).
  std::unordered_map<uint32_t, std::array<uint8_t, kPageSize>> dirty_;

 private:
  os::FileMapping headerMap_;  // the file's first bytes mapped (lock-free reads only)
  // Shared use on a local file system that overwrites in place: the file mapped for writing, so
  // that the pages of a hold and the change counter go out as stores into the kernel's page cache
  // instead of one system call each.
  os::FileMapping writeMap_;
  // Read-ahead: when pages are read one after another in file order (walks over leaves written in
  // order, inserts applied in key order), a miss reads the next 64 KB at once and later misses are
  // served from it. Forgotten whenever the file is written or another process's change is seen.
  std::vector<uint8_t> ahead_;
  uint64_t aheadStart_ = 0;
  uint32_t lastMiss_ = 0;
};

// Pages waiting to be written, over all files of the thread in exclusive use, stay within a share
// of the cache budget: past it the file that adds a page writes its set out, and then the others
// when that was not enough.
class WriteBackLedger {
 public:
  static WriteBackLedger& instance() {
    static thread_local WriteBackLedger ledger;
    return ledger;
  }
  void setLimit(size_t bytes) { limit_ = bytes; }
  void added(CdxPager* f, size_t bytes);
  void removed(size_t bytes) { total_ -= std::min(total_, bytes); }
  void done(CdxPager* f);
  // Called after f added pages: writes out what is over the limit.
  Status enforce(CdxPager* f);

 private:
  size_t limit_ = kDefaultCacheBytes / kWriteBackShare;
  size_t total_ = 0;
  std::vector<CdxPager*> files_;  // files with pages waiting
};

// The test seam of cdx_testing.h: run once after the next page a lock-free read reads from disk.
extern std::function<void()> gLockFreeReadHook;

}  // namespace bahi::engine::cdx
