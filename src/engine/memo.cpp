#include "engine/memo.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace bahi::engine {
namespace {

uint32_t getBe32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
void putBe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// The allocation lock is held for a few system calls only, so waiting briefly for it is the
// protocol; it is bounded so that a hung peer cannot hang us.
Status lockBriefly(File& f, uint64_t off) {
  for (int i = 0; i < 20000; ++i) {
    Status st = f.tryLock(off, 1);
    if (st.code() != Code::Locked) return st;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return Status(Code::Locked, baseName(f.path()) + ": memo file is locked by another user");
}

}  // namespace

Result<MemoFile> MemoFile::open(const std::string& path, bool writable) {
  BAHI_ASSIGN_OR_RETURN(File f, File::open(path, writable ? File::Mode::ReadWrite : File::Mode::Read));
  unsigned char hdr[8];
  BAHI_ASSIGN_OR_RETURN(size_t got, f.readSome(0, hdr, sizeof hdr));
  if (got < sizeof hdr) return Status(Code::Corrupt, baseName(path) + ": memo file header is truncated");
  uint32_t bs = static_cast<uint32_t>((hdr[6] << 8) | hdr[7]);
  if (bs == 0) return Status(Code::Corrupt, baseName(path) + ": memo block size is 0");
  // A memo is written before the header is moved past it, so the file always reaches into the last
  // block the header counts as used: a shorter file lost its end (its memos would read as empty).
  const uint64_t next = (static_cast<uint64_t>(hdr[0]) << 24) | (hdr[1] << 16) | (hdr[2] << 8) | hdr[3];
  BAHI_ASSIGN_OR_RETURN(uint64_t size, f.size());
  if (next > 1 && (next - 1) * bs >= size)
    return Status(Code::Corrupt, baseName(path) + ": the memo file is shorter than its header says (" +
                                     std::to_string(size) + " bytes, memos up to block " + std::to_string(next) + ")");
  MemoFile m;
  m.file_ = std::move(f);
  m.blockSize_ = bs;
  return m;
}

Result<MemoFile> MemoFile::openDbt(const std::string& path) {
  BAHI_ASSIGN_OR_RETURN(File f, File::open(path, File::Mode::Read));
  MemoFile m;
  m.file_ = std::move(f);
  m.blockSize_ = 512;
  m.dbt_ = true;
  return m;
}

Result<MemoFile> MemoFile::create(const std::string& path, bool overwrite, uint32_t blockSize) {
  BAHI_ASSIGN_OR_RETURN(File f, File::open(path, File::Mode::ReadWrite,
                                           overwrite ? File::Create::IfMissing : File::Create::Exclusive));
  BAHI_TRY(f.truncate(0));
  std::vector<unsigned char> hdr(512, 0);
  uint32_t first = static_cast<uint32_t>((512 + blockSize - 1) / blockSize);
  putBe32(hdr.data(), first);
  hdr[6] = static_cast<unsigned char>(blockSize >> 8);
  hdr[7] = static_cast<unsigned char>(blockSize);
  BAHI_TRY(f.writeAt(0, hdr.data(), hdr.size()));
  MemoFile m;
  m.file_ = std::move(f);
  m.blockSize_ = blockSize;
  return m;
}

Result<uint32_t> MemoFile::nextFree() const {
  unsigned char b[4];
  BAHI_TRY(file_.readExact(0, b, 4));
  return getBe32(b);
}

Result<std::string> MemoFile::read(uint32_t block, bool ahead) const {
  auto outside = [&](const char* how) {
    return Status(Code::Corrupt, baseName(file_.path()) + ": memo block " + std::to_string(block) + how);
  };
  uint64_t off = static_cast<uint64_t>(block) * blockSize_;
  if (dbt_) {
    BAHI_ASSIGN_OR_RETURN(uint64_t size, file_.size());
    // dBASE III memos have no length: the text runs to the first 0x1A.
    if (block == 0 || off >= size) return outside(" lies outside the file");
    std::string text;
    char buf[512];
    while (off < size) {
      BAHI_ASSIGN_OR_RETURN(size_t got, file_.readSome(off, buf, sizeof buf));
      if (got == 0) break;
      const char* end = static_cast<const char*>(std::memchr(buf, 0x1A, got));
      if (end) {
        text.append(buf, static_cast<size_t>(end - buf));
        return text;
      }
      text.append(buf, got);
      off += got;
    }
    return text;
  }
  if (off < 8) return outside(" lies outside the file");
  // The block's header and, for the usual short memo, its whole text in one read: a read that
  // holds the whole text shows it inside the file, and only a longer memo asks the file's size.
  unsigned char own[512];
  const unsigned char* buf = own;
  size_t got = 0;
  if (ahead) {
    constexpr size_t kWindow = 64 * 1024;
    if (window_.empty() || off < windowAt_ || off + 8 > windowAt_ + window_.size()) {
      window_.resize(kWindow);
      Result<size_t> n = file_.readSome(off, window_.data(), kWindow);
      if (!n.ok()) {
        window_.clear();
        return n.status();
      }
      window_.resize(*n);
      windowAt_ = off;
    }
    buf = reinterpret_cast<const unsigned char*>(window_.data()) + (off - windowAt_);
    got = window_.size() - static_cast<size_t>(off - windowAt_);
  } else {
    BAHI_ASSIGN_OR_RETURN(got, file_.readSome(off, own, sizeof own));
  }
  if (got < 8) return outside(" lies outside the file");
  uint32_t len = getBe32(buf + 4);
  const size_t have = std::min<size_t>(got - 8, len);
  if (have < len) {
    BAHI_ASSIGN_OR_RETURN(uint64_t size, file_.size());
    if (len > size - off - 8) return outside(" runs past the end of the file");
  }
  std::string text(reinterpret_cast<const char*>(buf + 8), have);
  if (have < len) {
    text.resize(len);
    BAHI_TRY(file_.readExact(off + 8 + have, text.data() + have, len - have));
  }
  return text;
}

Status MemoFile::writeBlock(uint32_t block, std::string_view text) {
  uint32_t nblocks = blocksFor(text.size());
  std::string buf(static_cast<size_t>(nblocks) * blockSize_, '\0');
  unsigned char* p = reinterpret_cast<unsigned char*>(buf.data());
  putBe32(p, 1);
  putBe32(p + 4, static_cast<uint32_t>(text.size()));
  buf.replace(8, text.size(), text);
  return file_.writeAt(static_cast<uint64_t>(block) * blockSize_, buf.data(), buf.size());
}

Result<uint32_t> MemoFile::write(std::string_view text, uint32_t oldBlock) {
  window_.clear();
  if (dbt_) return Status(Code::Unsupported, baseName(file_.path()) + ": dBASE III memo files are read only here");
  if (text.size() > 0x7FFFFFF0u) return Status(Code::Overflow, baseName(file_.path()) + ": memo text too long");
  if (oldBlock != 0) {
    // Rewrite in place when the new text fits the blocks the old one occupied.
    Result<std::string> old = read(oldBlock);
    if (old.ok() && blocksFor(text.size()) <= blocksFor(old->size())) {
      BAHI_TRY(writeBlock(oldBlock, text));
      return oldBlock;
    }
  }
  BAHI_TRY(lockBriefly(file_, kLockAlloc));
  Result<uint32_t> nf = nextFree();
  Status st = nf.status();
  uint32_t block = 0;
  if (st.ok()) {
    block = *nf;
    uint32_t first = (512 + blockSize_ - 1) / blockSize_;
    if (block < first) block = first;  // a damaged header must never make us overwrite it
    uint64_t next = static_cast<uint64_t>(block) + blocksFor(text.size());
    if (next * blockSize_ > 0xFFFFFFFFull) {
      st = Status(Code::Overflow, baseName(file_.path()) + ": memo file is full");
    } else {
      st = writeBlock(block, text);
      if (st.ok()) {
        unsigned char b[4];
        putBe32(b, static_cast<uint32_t>(next));
        st = file_.writeAt(0, b, 4);
      }
    }
  }
  file_.unlock(kLockAlloc, 1);
  if (!st.ok()) return st;
  return block;
}

}  // namespace bahi::engine
