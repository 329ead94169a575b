#include "engine/cdx_pager.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace bahi::engine::cdx {

std::function<void()> gLockFreeReadHook;

uint64_t newInstance() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1);
}

void CdxPager::mapForSharing() {
  // Lock-free readers look at the counter before every read: through a mapping of the header
  // that costs no system call. Without the mapping they read it with pread.
  headerMap_.mapFixed(file_, kHeaderSize);
  // Writing through a mapping where overwriting a page never needs new space on the disk (a
  // copy-on-write file system could fail such a store with a signal when the disk is full).
  if (writable_ && os::mayWriteThroughMap(file_)) writeMap_.mapGrowing(file_, true);
}

void CdxPager::unmapAll() {
  headerMap_.unmap();
  writeMap_.unmap();
}

Status CdxPager::readPageBytes(uint32_t off, uint8_t* buf, size_t n) {
  if (!dirty_.empty()) {
    auto it = dirty_.find(off);
    if (it != dirty_.end()) {
      std::memcpy(buf, it->second.data(), n);
      return OkStatus();
    }
  }
  if (writeMap_.mapped() && writeMap_.covers(file_, uint64_t(off) + n)) {
    writeMap_.read(off, buf, n);
    noteDiskRead();
    return OkStatus();
  }
  if (!ahead_.empty() && off >= aheadStart_ && off + n <= aheadStart_ + ahead_.size()) {
    std::memcpy(buf, ahead_.data() + (off - aheadStart_), n);
    lastMiss_ = off;
    noteDiskRead();  // read from the file, if earlier: the read protocol counts it the same
    return OkStatus();
  }
  bool inOrder = off > lastMiss_ && off - lastMiss_ <= 8 * kPageSize;
  lastMiss_ = off;
  if (inOrder && n == kPageSize) {
    constexpr size_t kAhead = 128 * kPageSize;
    ahead_.resize(kAhead);
    Result<size_t> got = file_.readSome(off, ahead_.data(), kAhead);
    noteDiskRead();
    if (!got.ok()) {
      ahead_.clear();
      return got.status();
    }
    ahead_.resize(*got / kPageSize * kPageSize);
    aheadStart_ = off;
    if (ahead_.size() >= n) {
      std::memcpy(buf, ahead_.data(), n);
      return OkStatus();
    }
    ahead_.clear();
    return Status(Code::Corrupt, fileName() + ": unexpected end of file at offset " + std::to_string(off));
  }
  Status st = file_.readExact(off, buf, n);
  noteDiskRead();
  return st;
}

void CdxPager::noteDiskRead() {
  ++diskReads_;
  if (lockFreeRead_ && gLockFreeReadHook) {
    auto hook = std::move(gLockFreeReadHook);  // once
    gLockFreeReadHook = nullptr;
    hook();
  }
}

Result<uint32_t> CdxPager::readCounter() {
  uint8_t b[4];
  if (headerMap_.mapped()) {
    // The kernel's own page of the file: what other processes have written is there at once. The
    // load is fenced, so that it does not move across the page reads it brackets.
    uint32_t raw = headerMap_.load32(kHdrCounter);
    std::memcpy(b, &raw, 4);
    return get32be(b);
  }
  BAHI_TRY(file_.readExact(kHdrCounter, b, 4));
  return get32be(b);
}

Status CdxPager::beginChange() {
  if (exclusive_) {
    bumpDue_ = true;
    return OkStatus();
  }
  if (sessionOpen_) return OkStatus();
  // Odd: a change is under way. From an odd value (left by a writer that stopped half-way, or by
  // another program) go on to the next odd one, so that the value differs from anything a reader
  // may have noted.
  uint32_t next = counter_ + ((counter_ & 1) ? 2 : 1);
  uint8_t b[4];
  put32be(b, next);
  BAHI_TRY(writeRaw(kHdrCounter, b, 4));
  counter_ = next;
  sessionOpen_ = true;
  return OkStatus();
}

Status CdxPager::closeSession() {
  if (!sessionOpen_) return OkStatus();
  sessionOpen_ = false;
  uint32_t next = counter_ + 1;  // even: the change is complete
  uint8_t b[4];
  put32be(b, next);
  BAHI_TRY(writeRaw(kHdrCounter, b, 4));
  counter_ = next;
  return OkStatus();
}

Status CdxPager::putPage(uint32_t off, const uint8_t* page) {
  if (!exclusive_) {
    forgetAhead();
    // Under the index lock the pages of a change wait for the release: a page changed by several
    // inserts of one hold (the keys of one voucher) is written once. Readers of other processes
    // see the counter odd meanwhile and wait for the lock.
    if (lockDepth_ > 0) {
      std::memcpy(dirty_[off].data(), page, kPageSize);
      return OkStatus();
    }
    return file_.writeAt(off, page, kPageSize);
  }
  auto [it, fresh] = dirty_.try_emplace(off);
  std::memcpy(it->second.data(), page, kPageSize);
  if (fresh) {
    WriteBackLedger& ledger = WriteBackLedger::instance();
    ledger.added(this, kDirtyCost);
    return ledger.enforce(this);
  }
  return OkStatus();
}

Status CdxPager::writePages() {
  if (dirty_.empty()) return OkStatus();
  forgetAhead();
  std::vector<uint32_t> offs;
  offs.reserve(dirty_.size());
  for (auto& [off, page] : dirty_) offs.push_back(off);
  std::sort(offs.begin(), offs.end());
  // Runs of neighbouring pages go out in one write each.
  constexpr size_t kRunPages = 512;
  std::vector<uint8_t> run;
  run.reserve(std::min(offs.size(), kRunPages) * kPageSize);
  uint32_t runStart = 0;
  for (size_t i = 0; i < offs.size(); ++i) {
    if (!run.empty() && (offs[i] != runStart + run.size() || run.size() >= kRunPages * kPageSize)) {
      BAHI_TRY(writeRaw(runStart, run.data(), run.size()));
      run.clear();
    }
    if (run.empty()) runStart = offs[i];
    const auto& page = dirty_[offs[i]];
    run.insert(run.end(), page.begin(), page.end());
  }
  if (!run.empty()) BAHI_TRY(writeRaw(runStart, run.data(), run.size()));
  if (exclusive_) WriteBackLedger::instance().removed(dirty_.size() * kDirtyCost);
  dirty_.clear();
  return OkStatus();
}

void CdxPager::dropWaitingPage(uint32_t off) {
  if (dirty_.erase(off) && exclusive_) WriteBackLedger::instance().removed(kDirtyCost);
}

// ---- the write-back budget ------------------------------------------------------------------

void WriteBackLedger::added(CdxPager* f, size_t bytes) {
  total_ += bytes;
  if (std::find(files_.begin(), files_.end(), f) == files_.end()) files_.push_back(f);
}

void WriteBackLedger::done(CdxPager* f) { files_.erase(std::remove(files_.begin(), files_.end(), f), files_.end()); }

Status WriteBackLedger::enforce(CdxPager* f) {
  if (total_ <= limit_) return OkStatus();
  BAHI_TRY(f->writeOutForBudget());
  while (total_ > limit_ && !files_.empty()) {
    CdxPager* other = files_.front();
    // A failure is met again by the file's owner at its own next write-out; stop asking it here.
    ignoreFailure(other->writeOutForBudget(), "its owner meets the failure at its own next write-out");
    done(other);
  }
  return OkStatus();
}

}  // namespace bahi::engine::cdx
