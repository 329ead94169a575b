#include "engine/journal_file.h"

#include <pthread.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace bahi::engine {

namespace {

constexpr char kMagic[8] = {'B', 'A', 'H', 'I', 'J', 'N', 'L', '1'};
constexpr uint32_t kVersion = 1;
constexpr char kEntryMagic[4] = {'E', 'N', 'T', 'R'};
constexpr uint64_t kEntryHeader = 64;

void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put64(unsigned char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t get32(const unsigned char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
uint64_t get64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
uint64_t roundUp8(uint64_t n) { return (n + 7) & ~uint64_t(7); }

// This process's id, asked once (every save's entry carries it) and again in a child after fork.
std::atomic<pid_t> gPid{0};

pid_t processId() {
  static const bool registered = [] {
    ::pthread_atfork(nullptr, nullptr, [] { gPid.store(0); });
    return true;
  }();
  (void)registered;
  pid_t pid = gPid.load();
  if (pid == 0) {
    pid = ::getpid();
    gPid.store(pid);
  }
  return pid;
}

bool parseHex(const std::string& text, BootId& out) {
  std::string hex;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
  if (hex.size() != 32) return false;
  for (size_t i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return true;
}

}  // namespace

uint32_t crc32Of(const void* data, size_t n, uint32_t crc) {
  return static_cast<uint32_t>(::crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(n)));
}

BootId currentBootId() {
  BootId id{};
  if (const char* env = std::getenv("BAHI_BOOT_ID"); env && parseHex(env, id)) return id;
  // Read once: it cannot change while the process lives, and every entry asks for it.
  static const BootId machine = [] {
    BootId m{};
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string line;
    if (std::getline(in, line) && parseHex(line, m)) return m;
    return BootId{};  // unknown: all zeros, the same on every boot (a reboot then goes unnoticed)
  }();
  return machine;
}

Result<JournalFile> JournalFile::open(const std::string& path, uint64_t capacity) {
  BAHI_ASSIGN_OR_RETURN(File f, File::open(path, File::Mode::ReadWrite, File::Create::IfMissing));
  JournalFile j;
  j.file_ = std::move(f);
  // Shared by every user: alone() asks whether anybody else holds it.
  BAHI_TRY(j.file_.tryLock(kLockUsers, 1, false));
  BAHI_TRY(j.file_.waitLock(kLockMutex, 1));
  j.locked_ = true;
  Status st = OkStatus();
  Result<uint64_t> size = j.file_.size();
  if (!size.ok()) {
    st = size.status();
  } else if (*size == 0 || j.unmade()) {
    // A new journal: zeros to its capacity (written, not just reserved, so that later writes over
    // them change no block map), then its header, both made durable.
    j.capacity_ = std::max<uint64_t>(capacity, kHeaderSize * 4);
    const std::string zeros(1u << 20, '\0');
    for (uint64_t off = 0; st.ok() && off < j.capacity_; off += zeros.size())
      st = j.file_.writeAt(off, zeros.data(), static_cast<size_t>(std::min<uint64_t>(zeros.size(), j.capacity_ - off)));
    j.generation_ = 1;
    j.generationBoot_ = currentBootId();
    if (st.ok()) st = j.writeHeader();
    if (st.ok()) st = j.file_.sync();
  } else {
    st = j.readHeader();
  }
  if (st.ok() && os::mayMap(j.file_)) {
    // The file is made whole (of its capacity) and never shortened: its bytes stay mapped until
    // it is closed. Where no mapping can be had, every read is a system call.
    Result<uint64_t> now = j.file_.size();
    const uint64_t len = now.ok() ? std::min(*now, j.capacity_) : 0;
    if (len >= kHeaderSize && j.map_.mapFixed(j.file_, static_cast<size_t>(len))) j.mapped_ = len;
  }
  j.unlock();
  if (!st.ok()) return st;
  return j;
}

JournalFile::~JournalFile() {
  if (file_.isOpen()) ignoreFailure(close(), "closing only drops the locks: the journal's bytes were written already");
}

Status JournalFile::close() {
  if (locked_) unlock();
  map_.unmap();
  mapped_ = 0;
  return file_.close();
}

Status JournalFile::readBytes(uint64_t off, void* buf, size_t n) const {
  if (mapped_ && off + n <= mapped_) {
    map_.read(off, buf, n);
    return OkStatus();
  }
  return file_.readExact(off, buf, n);
}

bool JournalFile::quietSince(uint64_t from) const {
  if (!mapped_ || from < kHeaderSize || from + kEntryHeader > mapped_) return false;
  unsigned char g[8], e[16];
  map_.read(16, g, sizeof g);
  if (get64(g) != generation_) return false;  // started afresh by another process
  map_.read(from, e, sizeof e);
  // Bytes of an older generation past the end are no entry; one of this generation is news (even
  // a torn one: the look under the mutex tells).
  return !(std::memcmp(e, kEntryMagic, 4) == 0 && get64(e + 8) == generation_);
}

Status JournalFile::lock() {
  if (locked_) return OkStatus();
  BAHI_TRY(file_.waitLock(kLockMutex, 1));
  locked_ = true;
  Status st = readHeader();
  if (!st.ok()) unlock();
  return st;
}

void JournalFile::unlock() {
  if (!locked_) return;
  file_.unlock(kLockMutex, 1);
  locked_ = false;
}

bool JournalFile::unmade() const {
  // A journal whose making was cut short (zeros without a header yet) is made again.
  unsigned char h[64];
  if (!readBytes(0, h, sizeof h).ok()) return true;
  for (unsigned char c : h)
    if (c != 0) return false;
  return true;
}

Status JournalFile::readHeader() {
  unsigned char h[64];
  BAHI_TRY(readBytes(0, h, sizeof h));
  const std::string name = baseName(file_.path());
  if (std::memcmp(h, kMagic, 8) != 0 || get32(h + 60) != crc32Of(h, 60))
    return Status(Code::Corrupt, name + " is damaged: its header is not a journal's; restore the company from a backup");
  if (get32(h + 8) != kVersion) return Status(Code::Unsupported, name + ": journal version " + std::to_string(get32(h + 8)));
  const uint64_t generation = get64(h + 16);
  if (generation != generation_) {
    // Started afresh by another process (or read for the first time): nothing of ours is known.
    tail_ = kHeaderSize;
    nextSeq_ = 1;
  }
  generation_ = generation;
  capacity_ = get64(h + 24);
  std::memcpy(generationBoot_.data(), h + 32, 16);
  if (capacity_ < kHeaderSize * 2) return Status(Code::Corrupt, name + " is damaged: its capacity is impossible");
  return OkStatus();
}

Status JournalFile::writeHeader() {
  unsigned char h[64] = {};
  std::memcpy(h, kMagic, 8);
  put32(h + 8, kVersion);
  put32(h + 12, static_cast<uint32_t>(kHeaderSize));
  put64(h + 16, generation_);
  put64(h + 24, capacity_);
  std::memcpy(h + 32, generationBoot_.data(), 16);
  put32(h + 60, crc32Of(h, 60));
  return file_.writeAt(0, h, sizeof h);
}

// The entry at off, or nothing where there is none (the end of the journal).
std::optional<JournalFile::Entry> JournalFile::readEntry(uint64_t off, uint64_t* length) const {
  if (off + kEntryHeader > capacity_) return std::nullopt;
  unsigned char h[kEntryHeader];
  if (!readBytes(off, h, sizeof h).ok()) return std::nullopt;
  if (std::memcmp(h, kEntryMagic, 4) != 0) return std::nullopt;
  const uint64_t len = get32(h + 4), payloadLength = get32(h + 44);
  if (get64(h + 8) != generation_ || len % 8 != 0 || len < kEntryHeader + payloadLength || off + len > capacity_)
    return std::nullopt;
  Entry e;
  e.offset = off;
  e.seq = get64(h + 16);
  std::memcpy(e.boot.data(), h + 24, 16);
  e.pid = get32(h + 40);
  e.state = static_cast<State>(h[48]);
  e.payload.resize(payloadLength);
  if (payloadLength && !readBytes(off + kEntryHeader, e.payload.data(), payloadLength).ok()) return std::nullopt;
  uint32_t crc = crc32Of(h, 48);
  crc = crc32Of(e.payload.data(), e.payload.size(), crc);
  // A torn entry (its writer died while writing it, or the machine stopped before it reached the
  // disk) ends the journal: nothing of it was carried out, since the tables are written only after.
  if (crc != get32(h + 56)) return std::nullopt;
  if (length) *length = len;
  return e;
}

Result<JournalFile::Entry> JournalFile::entryAt(uint64_t offset) {
  BAHI_TRY(readHeader());
  std::optional<Entry> e = readEntry(offset, nullptr);
  if (!e) return Status(Code::NotFound, baseName(file_.path()) + ": no entry at " + std::to_string(offset));
  return std::move(*e);
}

Result<JournalFile::Scan> JournalFile::scan(uint64_t from) {
  Scan out;
  const uint64_t generationBefore = generation_;
  BAHI_TRY(readHeader());
  if (generation_ != generationBefore || from < kHeaderSize) {
    out.restarted = generation_ != generationBefore;
    from = kHeaderSize;
  }
  uint64_t off = from, length = 0;
  while (std::optional<Entry> e = readEntry(off, &length)) {
    nextSeq_ = e->seq + 1;
    out.entries.push_back(std::move(*e));
    off += length;
  }
  out.end = off;
  tail_ = off;
  return out;
}

Result<uint64_t> JournalFile::append(const std::string& payload) {
  if (!locked_) return Status(Code::Invalid, baseName(file_.path()) + ": appended to without its lock");
  // Whatever other processes appended since this one last looked comes first.
  BAHI_ASSIGN_OR_RETURN(Scan s, scan(tail_));
  (void)s;
  const uint64_t length = roundUp8(kEntryHeader + payload.size());
  if (payload.size() > 0xFFFFFFF0u || tail_ + length > capacity_)
    return Status(Code::Overflow, baseName(file_.path()) + ": the journal is full");
  std::string bytes(static_cast<size_t>(length), '\0');
  auto* h = reinterpret_cast<unsigned char*>(bytes.data());
  std::memcpy(h, kEntryMagic, 4);
  put32(h + 4, static_cast<uint32_t>(length));
  put64(h + 8, generation_);
  put64(h + 16, nextSeq_);
  const BootId boot = currentBootId();
  std::memcpy(h + 24, boot.data(), 16);
  put32(h + 40, static_cast<uint32_t>(processId()));
  put32(h + 44, static_cast<uint32_t>(payload.size()));
  std::memcpy(h + kEntryHeader, payload.data(), payload.size());
  put32(h + 56, crc32Of(payload.data(), payload.size(), crc32Of(h, 48)));
  const uint64_t off = tail_;
  // The writer's lock byte is taken before the entry exists, so that no scan ever sees the entry
  // without a live writer while its writer lives.
  BAHI_TRY(file_.tryLock(kLockEntryBase + off, 1));
  Status st = file_.writeAt(off, bytes.data(), bytes.size());
  if (!st.ok()) {
    file_.unlock(kLockEntryBase + off, 1);
    return st;
  }
  tail_ = off + length;
  ++nextSeq_;
  return off;
}

Status JournalFile::setState(uint64_t offset, State state) {
  const uint8_t b = static_cast<uint8_t>(state);
  return file_.writeAt(offset + 48, &b, 1);
}

bool JournalFile::writerAlive(uint64_t offset) const { return file_.isLockedByOther(kLockEntryBase + offset, 1); }

Status JournalFile::claim(uint64_t offset) { return file_.tryLock(kLockEntryBase + offset, 1); }

void JournalFile::release(uint64_t offset) { file_.unlock(kLockEntryBase + offset, 1); }

Status JournalFile::restart() {
  if (!locked_) return Status(Code::Invalid, baseName(file_.path()) + ": restarted without its lock");
  ++generation_;
  generationBoot_ = currentBootId();
  BAHI_TRY(writeHeader());
  BAHI_TRY(file_.sync());
  tail_ = kHeaderSize;
  nextSeq_ = 1;
  return OkStatus();
}

bool JournalFile::alone() const { return !file_.isLockedByOther(kLockUsers, 1, true); }

}  // namespace bahi::engine
