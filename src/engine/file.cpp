/*
 * Owns one Linux file descriptor and wraps the system calls on it, turning errno into a Status
 * that carries the file's base name. Reads and writes take explicit offsets, so there is no shared
 * file position to keep track of. Writing and truncating mark the file as unsynced, and the sync
 * functions clear that mark only after the kernel has reported success. Closing does not sync, so
 * a caller who needs the data to be durable must sync first.
 */
#include "engine/file.h"

#include "engine/os.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace bahi::engine {

std::string baseName(const std::string& path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string dirOf(const std::string& path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? "." : path.substr(0, p);
}

std::string temporaryNameBeside(const std::string& path, const char* what) {
  // Atomic, so threads calling at once get different numbers. For "/data/bill.dbf", what "pack"
  // and process 812, the first name is "/data/.bill.dbf.pack.812.1.tmp". Staying in the same
  // folder lets a later rename replace the file in one step.
  static std::atomic<unsigned> counter{0};
  return dirOf(path) + "/." + baseName(path) + "." + what + "." + std::to_string(::getpid()) + "." +
         std::to_string(++counter) + ".tmp";
}

// Drops the result of close; a caller who wants it calls close() first. Closing also releases the
// locks held through this descriptor.
File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File::File(File&& o) noexcept : fd_(o.fd_), mode_(o.mode_), path_(std::move(o.path_)), unsynced_(o.unsynced_), synced_(o.synced_), syncGroup_(o.syncGroup_) {
  // Without this both objects would close the same descriptor.
  o.fd_ = -1;
}

File& File::operator=(File&& o) noexcept {
  // A self-move would otherwise close the descriptor the object is about to keep.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    mode_ = o.mode_;
    path_ = std::move(o.path_);
    unsynced_ = o.unsynced_;
    synced_ = o.synced_;
    syncGroup_ = o.syncGroup_;
    o.fd_ = -1;
  }
  return *this;
}

// Reads errno, so call it straight after the failing call. The simulated failures set EIO
// beforehand for the same reason.
Status File::ioError(const char* what) const {
  Status st(Code::Io, baseName(path_) + ": " + what + ": " + std::strerror(errno));
  os::noteFailure(st);
  return st;
}

Result<File> File::open(const std::string& path, Mode mode, Create create) {
  // O_CLOEXEC keeps a program started by this process from inheriting the descriptor, which would
  // also keep its locks alive.
  int flags = (mode == Mode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  if (create == Create::IfMissing) flags |= O_CREAT;
  if (create == Create::Exclusive) flags |= O_CREAT | O_EXCL;
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    // Saved first, because building the message may change errno.
    int e = errno;
    std::string msg = baseName(path) + ": cannot open: " + std::strerror(e);
    if (e == ENOENT) return Status(Code::NotFound, msg);
    if (e == EEXIST) return Status(Code::Exists, msg);
    return Status(Code::Io, msg);
  }
  struct stat st;
  // The system lets a directory be opened for reading, so that case has to be caught here.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Status(Code::Invalid, baseName(path) + ": is a directory");
  }
  File f;
  f.fd_ = fd;
  f.mode_ = mode;
  f.path_ = path;
  return f;
}

Status File::readExact(uint64_t off, void* buf, size_t n) const {
  BAHI_ASSIGN_OR_RETURN(size_t got, readSome(off, buf, n));
  // The offset named is where the data ended: 20 of 32 bytes read at 100 reports 120.
  if (got != n) return Status(Code::Corrupt, baseName(path_) + ": unexpected end of file at offset " + std::to_string(off + got));
  return OkStatus();
}

Result<size_t> File::readSome(uint64_t off, void* buf, size_t n) const {
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  // pread may return fewer bytes than asked before the end of the file, so it is repeated until n
  // bytes are in or it returns 0.
  while (done < n) {
    ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return ioError("read failed");
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

Status File::writeAt(uint64_t off, const void* buf, size_t n) {
  // Set before writing, so that a write failing halfway still leaves its bytes due for a sync.
  unsynced_ = true;
  if (os::writeFails(path_)) {
    errno = EIO;
    return ioError("write failed");
  }
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return ioError("write failed");
    }
    done += static_cast<size_t>(r);
  }
  return OkStatus();
}

Result<uint64_t> File::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return ioError("stat failed");
  return static_cast<uint64_t>(st.st_size);
}

Status File::truncate(uint64_t size) {
  unsynced_ = true;
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return ioError("truncate failed");
  return OkStatus();
}

Status File::sync() {
  // A failed sync leaves the mark set, so the next call tries again instead of reporting success.
  if (fd_ < 0 || !unsynced_) return OkStatus();
  if (os::syncFails(path_)) {
    errno = EIO;
    return ioError("sync failed");
  }
  // fdatasync also flushes the metadata needed to read the data back, such as a new size, but may
  // skip the timestamps.
  if (::fdatasync(fd_) != 0) return ioError("sync failed");
  unsynced_ = false;
  synced_ = true;
  return OkStatus();
}

uint64_t File::syncGroup() const {
  if (syncGroup_ == kGroupUnknown) {
    struct stat st;
    // Adding 1 keeps device number 0 apart from the 0 that means no group. When fstat fails the
    // result is 0 too, which leads to separate syncs.
    syncGroup_ = os::syncsWholeFileSystem(*this) && ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_dev) + 1 : 0;
  }
  return syncGroup_;
}

Status File::syncTogether(const std::vector<File*>& files) {
  std::vector<File*> dirty;
  // Null, closed, clean and repeated entries drop out, so callers may pass a loose list.
  for (File* f : files)
    if (f && f->fd_ >= 0 && f->unsynced_ && std::find(dirty.begin(), dirty.end(), f) == dirty.end()) dirty.push_back(f);
  if (dirty.empty()) return OkStatus();
  const uint64_t group = dirty.front()->syncGroup();
  const bool together = dirty.size() > 1 && group != 0 &&
                        std::all_of(dirty.begin(), dirty.end(), [&](const File* f) { return f->syncGroup() == group; });
  if (!together) {
    // Stops at the first failure; the files after it keep their mark.
    for (File* f : dirty) BAHI_TRY(f->sync());
    return OkStatus();
  }
  // Each file still asks the fault plan, as its own sync would.
  for (File* f : dirty)
    if (os::syncFails(f->path_)) {
      errno = EIO;
      return f->ioError("sync failed");
    }
  // The kernel reports a write-back failure anywhere on the file system since these files were
  // opened: one that is not ours fails the save too, which is the safe side.
  if (::syncfs(dirty.front()->fd_) != 0) return dirty.front()->ioError("sync failed");
  // Marks are cleared only once syncfs has succeeded for all, so after a failure every file is
  // still due.
  for (File* f : dirty) {
    f->unsynced_ = false;
    f->synced_ = true;
  }
  return OkStatus();
}

Status File::close() {
  if (fd_ < 0) return OkStatus();
  int r = ::close(fd_);
  // Cleared even when close fails: Linux has released the number by then, and closing it again
  // could hit a file opened since.
  fd_ = -1;
  if (r != 0) return ioError("close failed");
  return OkStatus();
}

namespace {
// A length of 0 means up to the end of the file, however far it grows.
struct flock makeLock(short type, uint64_t off, uint64_t len) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(off);
  fl.l_len = static_cast<off_t>(len);
  fl.l_pid = 0;  // required for OFD locks
  return fl;
}
}  // namespace

Status File::tryLock(uint64_t off, uint64_t len, bool exclusive) {
  struct flock fl = makeLock(exclusive ? F_WRLCK : F_RDLCK, off, len);
  if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return OkStatus();
  // POSIX allows either code for a conflicting lock, so both mean the range is taken.
  if (errno == EAGAIN || errno == EACCES)
    return Status(Code::Locked, baseName(path_) + ": in use by another user");
  return ioError("lock failed");
}

Status File::waitLock(uint64_t off, uint64_t len, bool exclusive) {
  struct flock fl = makeLock(exclusive ? F_WRLCK : F_RDLCK, off, len);
  while (::fcntl(fd_, F_OFD_SETLKW, &fl) != 0) {
    // A signal can interrupt the wait; the request is then simply made again.
    if (errno == EINTR) continue;
    return ioError("lock failed");
  }
  return OkStatus();
}

void File::unlock(uint64_t off, uint64_t len) {
  struct flock fl = makeLock(F_UNLCK, off, len);
  ::fcntl(fd_, F_OFD_SETLK, &fl);
}

// The kernel overwrites fl with a conflicting lock, or sets its type to F_UNLCK when the range is
// free. Locks taken through this same open do not count, and a failed query also answers false.
bool File::isLockedByOther(uint64_t off, uint64_t len, bool exclusive) const {
  struct flock fl = makeLock(exclusive ? F_WRLCK : F_RDLCK, off, len);
  if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

}  // namespace bahi::engine
