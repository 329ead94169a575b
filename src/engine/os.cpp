#include "engine/os.h"

#include <sys/mman.h>
#include <sys/vfs.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/text.h"

namespace bahi::engine::os {

namespace {

bool portableFromEnvironment() {
  const char* v = std::getenv("BAHI_PORTABLE_IO");
  return v && std::strcmp(v, "1") == 0;
}

std::atomic<bool> gPortable{portableFromEnvironment()};

// The file system's magic number (statfs f_type), 0 when it cannot be told.
unsigned long fsTypeOf(int fd) {
  struct statfs fs;
  if (fd < 0 || ::fstatfs(fd, &fs) != 0) return 0;
  return static_cast<unsigned long>(fs.f_type);
}

// The local file systems: every process reads and writes a file through the kernel's one page
// cache. Some also rewrite a file's existing blocks in place (stores into a writable mapping
// cannot then fail for want of space), and some write back all their dirty pages and commit their
// journal on one syncfs.
struct LocalFileSystem {
  unsigned long type;  // statfs f_type
  bool overwritesInPlace;
  bool syncfsIsWhole;
};
constexpr LocalFileSystem kLocalFileSystems[] = {
    {0xEF53, true, true},       // ext2/3/4
    {0x58465342, true, true},   // xfs
    {0x01021994, true, true},   // tmpfs
    {0x9123683E, false, true},  // btrfs
    {0xF2F52010, false, true},  // f2fs
    {0x2FC12FC1, false, false},  // zfs
    {0x794C7630, false, false},  // overlayfs
    {0x3153464A, false, false},  // jfs
    {0x52654973, false, false},  // reiserfs
};

// The file system of f when it is a local one and the portable path is not forced.
const LocalFileSystem* localFileSystemOf(const File& f) {
  if (portableForced()) return nullptr;
  const unsigned long type = fsTypeOf(f.fd());
  for (const LocalFileSystem& fs : kLocalFileSystems)
    if (fs.type == type) return &fs;
  return nullptr;
}

struct Faults {
  std::mutex mu;
  std::atomic<bool> active{false};  // read without the mutex on every write: the usual answer is no
  FaultPlan plan;
  long writes = 0, syncs = 0;
};

Faults& faults() {
  static Faults f;
  return f;
}

bool concerns(const FaultPlan& plan, const std::string& path) {
  if (plan.onFiles.empty()) return true;
  if (path.size() < plan.onFiles.size()) return false;
  return equalsIgnoreCase(std::string_view(path).substr(path.size() - plan.onFiles.size()), plan.onFiles);
}

bool fails(long seen, long at, bool onward) { return at >= 0 && (seen == at || (onward && seen > at)); }

}  // namespace

bool portableForced() { return gPortable.load(std::memory_order_relaxed); }
void forcePortable(bool on) { gPortable = on; }

bool mayMap(const File& f) { return localFileSystemOf(f) != nullptr; }

bool mayWriteThroughMap(const File& f) {
  const LocalFileSystem* fs = localFileSystemOf(f);
  return fs && fs->overwritesInPlace;
}

bool syncsWholeFileSystem(const File& f) {
  const LocalFileSystem* fs = localFileSystemOf(f);
  return fs && fs->syncfsIsWhole;
}

FaultScope::FaultScope(const FaultPlan& plan) {
  Faults& f = faults();
  std::lock_guard<std::mutex> g(f.mu);
  f.plan = plan;
  f.writes = f.syncs = 0;
  f.active = true;
}

FaultScope::~FaultScope() {
  Faults& f = faults();
  std::lock_guard<std::mutex> g(f.mu);
  f.active = false;
  f.plan = FaultPlan{};
}

long FaultScope::writesSeen() const {
  Faults& f = faults();
  std::lock_guard<std::mutex> g(f.mu);
  return f.writes;
}

long FaultScope::syncsSeen() const {
  Faults& f = faults();
  std::lock_guard<std::mutex> g(f.mu);
  return f.syncs;
}

namespace {
// Counts one write (or sync) of the plan's files and says whether the plan makes it fail.
bool counted(const std::string& path, long Faults::*seen, long FaultPlan::*at, bool FaultPlan::*onward) {
  Faults& f = faults();
  if (!f.active.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> g(f.mu);
  if (!f.active || !concerns(f.plan, path)) return false;
  return fails((f.*seen)++, f.plan.*at, f.plan.*onward);
}
}  // namespace

namespace {
thread_local Status tFirstFailure;
}  // namespace

void noteFailure(const Status& failure) {
  if (tFirstFailure.ok() && !failure.ok()) tFirstFailure = failure;
}

Status takeFailure() { return std::exchange(tFirstFailure, Status()); }

bool writeFails(const std::string& path) {
  return counted(path, &Faults::writes, &FaultPlan::failWriteAt, &FaultPlan::writesFailOnward);
}

bool syncFails(const std::string& path) {
  return counted(path, &Faults::syncs, &FaultPlan::failSyncAt, &FaultPlan::syncsFailOnward);
}

// ---- FileMapping ----------------------------------------------------------------------------

FileMapping::FileMapping(FileMapping&& o) noexcept
    : p_(o.p_), len_(o.len_), known_(o.known_), writable_(o.writable_), grows_(o.grows_) {
  o.p_ = nullptr;
  o.len_ = 0;
}

FileMapping& FileMapping::operator=(FileMapping&& o) noexcept {
  if (this != &o) {
    unmap();
    p_ = o.p_;
    len_ = o.len_;
    known_ = o.known_;
    writable_ = o.writable_;
    grows_ = o.grows_;
    o.p_ = nullptr;
    o.len_ = 0;
  }
  return *this;
}

bool FileMapping::mapFixed(const File& f, size_t len) {
  unmap();
  void* p = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, f.fd(), 0);
  if (p == MAP_FAILED) return false;
  p_ = static_cast<uint8_t*>(p);
  len_ = len;
  known_ = len;
  grows_ = false;
  return true;
}

bool FileMapping::mapGrowing(const File& f, bool writable) {
  unmap();
  auto size = f.size();
  if (!size.ok()) return false;
  // Room to grow: the mapping reaches past the end of the file, and only bytes below known_ are
  // ever touched through it.
  const size_t len = static_cast<size_t>((*size + *size / 4 + (uint64_t(4) << 20)) / 4096 * 4096);
  void* p = ::mmap(nullptr, len, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, f.fd(), 0);
  if (p == MAP_FAILED) return false;
  p_ = static_cast<uint8_t*>(p);
  len_ = len;
  known_ = *size;
  writable_ = writable;
  grows_ = true;
  return true;
}

void FileMapping::unmap() {
  if (p_) ::munmap(p_, len_);
  p_ = nullptr;
  len_ = 0;
  known_ = 0;
  writable_ = false;
}

bool FileMapping::covers(const File& f, uint64_t end) {
  if (!p_) return false;
  if (end <= known_ && end <= len_) return true;
  if (!grows_) return false;
  // Bytes appended since (by others, or by us): the file's size says whether they are there.
  auto size = f.size();
  if (!size.ok() || *size < end) return false;
  if (*size > len_) {
    if (!mapGrowing(f, writable_)) return false;
    return end <= known_ && end <= len_;
  }
  known_ = *size;
  return true;
}

void FileMapping::noteSize(uint64_t end) {
  if (p_ && end > known_) known_ = std::min<uint64_t>(end, len_);
}

void FileMapping::release(uint64_t off, uint64_t len) {
  if (!p_) return;
  static const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  const uint64_t first = (off + page - 1) / page * page;
  const uint64_t last = len >= len_ || off >= len_ - len ? len_ : off + len;  // no overflow
  const uint64_t end = last / page * page;
  // Only advice: a failure leaves the pages resident, which costs memory and nothing else.
  if (end > first) (void)::madvise(p_ + first, end - first, MADV_DONTNEED);
}

uint32_t FileMapping::load32(uint64_t off) const {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  uint32_t v = __atomic_load_n(reinterpret_cast<const uint32_t*>(p_ + off), __ATOMIC_ACQUIRE);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  return v;
}

void FileMapping::read(uint64_t off, void* to, size_t n) const {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  std::memcpy(to, p_ + off, n);
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

Status FileMapping::write(File& f, uint64_t off, const void* data, size_t n) {
  // Only bytes the file is known to hold are stored into: asking the file's size before every
  // write past them (each new index page) cost a system call where the write needs one anyway.
  // A file once synced is written by system call from then on: a sync leaves its pages clean and
  // write-protected in every mapping, so the first store into each page after it costs a page
  // fault, dearer than the call on a virtual machine. A program that syncs once (each save made
  // durable) syncs after every save; one that never does (a batch run) keeps its stores.
  if (writable_ && off + n <= known_ && off + n <= len_ && !f.hasSynced()) {
    if (writeFails(f.path())) {
      errno = EIO;
      Status st(Code::Io, baseName(f.path()) + ": write failed: " + std::strerror(EIO));
      noteFailure(st);
      return st;
    }
    // A store into the kernel's page of the file: what a pwrite would do, without the system call.
    // The fences keep stores in the order of the calls (a counter made odd before the pages it
    // guards, even after them).
    f.markWritten();
    uint8_t* to = p_ + off;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (n == 4 && off % 4 == 0) {
      uint32_t v;
      std::memcpy(&v, data, 4);
      __atomic_store_n(reinterpret_cast<uint32_t*>(to), v, __ATOMIC_RELEASE);
    } else {
      std::memcpy(to, data, n);
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return OkStatus();
  }
  BAHI_TRY(f.writeAt(off, data, n));
  if (p_ && grows_ && off + n > known_) {
    if (off + n > len_) {
      if (!mapGrowing(f, writable_)) return OkStatus();  // the file was written; reads go without the mapping
    } else {
      known_ = off + n;
    }
  }
  return OkStatus();
}

}  // namespace bahi::engine::os
