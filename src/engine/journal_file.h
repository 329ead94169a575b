// The file of a write-ahead journal: entries appended one after another by every process that
// writes the tables it guards, each with a checksum, a state byte written in place, and a lock byte
// that its writer holds while the entry is being carried out (see journal.h for what the entries
// mean). This layer knows only bytes: appending, finding the entries, telling live writers from
// dead ones, starting the file afresh.
//
// The file has a fixed capacity and is filled with zeros when made, so that appending an entry
// writes over blocks the file already has: a sync then makes data durable without a change of the
// file's size to journal. Entries are found by reading from the front until the first place that
// holds no valid entry; a checkpoint starts the file afresh by raising its generation in the header,
// which makes every older entry invalid at once.
//
// All integers little-endian.
//
// Header (bytes 0-4095; only the first 64 are used):
// | off | size | meaning                                                            |
// |-----|------|--------------------------------------------------------------------|
// | 0   | 8    | "BAHIJNL1"                                                         |
// | 8   | 4    | format version (1)                                                 |
// | 12  | 4    | offset of the first entry (4096)                                   |
// | 16  | 8    | generation: entries of another generation are not entries          |
// | 24  | 8    | capacity: the file's size                                          |
// | 32  | 16   | boot id of the machine when the generation began                   |
// | 48  | 12   | zero                                                               |
// | 60  | 4    | CRC-32 of bytes 0-59                                               |
//
// Entry (at an offset that is a multiple of 8):
// | off | size | meaning                                                            |
// |-----|------|--------------------------------------------------------------------|
// | 0   | 4    | "ENTR"                                                             |
// | 4   | 4    | length of the whole entry, header and payload, a multiple of 8     |
// | 8   | 8    | generation (as the header's)                                       |
// | 16  | 8    | sequence number, counting from 1 in each generation                |
// | 24  | 16   | boot id of the machine the entry was written on                    |
// | 40  | 4    | process id of the writer (for messages only)                       |
// | 44  | 4    | length of the payload                                              |
// | 48  | 1    | state: 0 open, 1 done, 2 being undone, 3 undone                    |
// | 49  | 7    | zero                                                               |
// | 56  | 4    | CRC-32 of bytes 0-47 and of the payload                            |
// | 60  | 4    | zero                                                               |
// | 64  | n    | payload, then zeros to the entry's length                          |
//
// Lock bytes (on the file, beyond its end; the engine's lock table lists them):
// | offset                   | held                                                         |
// |--------------------------|--------------------------------------------------------------|
// | 0x100000000              | exclusively while appending, finding entries, recovering or  |
// |                          | starting afresh: the journal's mutex                         |
// | 0x100000001              | shared by every process that has the journal open            |
// | 0x200000000 + entry off  | exclusively by an entry's writer until it is done or undone  |
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "engine/file.h"
#include "engine/os.h"

namespace bahi::engine {

using BootId = std::array<uint8_t, 16>;
// The id of this boot of the machine (tests may set BAHI_BOOT_ID to 32 hex digits).
BootId currentBootId();

class JournalFile {
 public:
  enum class State : uint8_t { Open = 0, Done = 1, Undoing = 2, Undone = 3 };

  static constexpr uint64_t kHeaderSize = 4096;
  static constexpr uint64_t kDefaultCapacity = 8u << 20;
  static constexpr uint64_t kLockMutex = 0x100000000ull;
  static constexpr uint64_t kLockUsers = 0x100000001ull;
  static constexpr uint64_t kLockEntryBase = 0x200000000ull;

  struct Entry {
    uint64_t offset = 0;
    uint64_t seq = 0;
    BootId boot{};
    uint32_t pid = 0;
    State state = State::Open;
    std::string payload;
  };

  // Opens the journal at path, making it (zero-filled, of the capacity) when it is missing or
  // empty. Holds the users' lock byte shared until closed.
  static Result<JournalFile> open(const std::string& path, uint64_t capacity = kDefaultCapacity);
  JournalFile() = default;
  JournalFile(JournalFile&&) noexcept = default;
  JournalFile& operator=(JournalFile&&) noexcept = default;
  ~JournalFile();

  const std::string& path() const { return file_.path(); }
  uint64_t generation() const { return generation_; }
  const BootId& generationBoot() const { return generationBoot_; }

  // The mutex (waits: it is held for the moment of an append or a scan, longer only while a dead
  // writer's entry is carried out). Everything below needs it held but sync(), and setState()
  // by the writer of the entry (who holds its lock byte).
  Status lock();
  void unlock();

  // The valid entries from `from` (an entry's offset, or kHeaderSize for all) to the end, in order,
  // with their payloads. Re-reads the header first: when another process has started the file
  // afresh since (restarted), they are read from the front whatever `from` says.
  struct Scan {
    bool restarted = false;
    std::vector<Entry> entries;
    uint64_t end = kHeaderSize;  // the offset after the last one: where the next entry goes
  };
  Result<Scan> scan(uint64_t from);
  // Appends an entry (state open) and takes its writer's lock byte; returns its offset. Code::Overflow
  // when it does not fit in what is left of the capacity (a checkpoint makes room).
  Result<uint64_t> append(const std::string& payload);
  // The entry at an offset (from a scan), read again as it is now.
  Result<Entry> entryAt(uint64_t offset);
  // The state byte of the entry at offset, written in place (one byte: readers see old or new).
  Status setState(uint64_t offset, State state);
  // Whether a live writer (this process's included) holds the entry's lock byte.
  bool writerAlive(uint64_t offset) const;
  // Takes the lock byte of a dead writer's entry, so that no other recoverer takes it on too.
  Status claim(uint64_t offset);
  void release(uint64_t offset);
  // Starts afresh: a new generation, no entries. The caller has made the tables durable first.
  Status restart();
  // Whether this process is the only one with the journal open.
  bool alone() const;
  // Where the entry after this process's last append or scan goes.
  uint64_t end() const { return tail_; }
  // A look without the mutex and without a system call (where the file can be mapped): true when
  // the journal was not started afresh since this process last read its header and no entry of
  // its generation begins at `from`, i.e. nobody appended there since. False whenever that cannot
  // be told so cheaply: the caller then looks properly, under the mutex.
  bool quietSince(uint64_t from) const;

  // Makes what was appended durable (needs no mutex).
  Status sync() { return file_.sync(); }
  Status close();

 private:
  Status readHeader();
  Status writeHeader();
  bool unmade() const;
  std::optional<Entry> readEntry(uint64_t off, uint64_t* length) const;
  // Reads bytes of the file: from the mapping when it holds them, by system call otherwise.
  Status readBytes(uint64_t off, void* buf, size_t n) const;
  File file_;
  // The file mapped for reading (local file systems): the kernel's own pages, so that the header
  // and the entries are read without system calls, and what others write is seen at once.
  os::FileMapping map_;
  uint64_t mapped_ = 0;  // bytes of the file the mapping holds
  uint64_t capacity_ = 0;
  uint64_t generation_ = 0;
  BootId generationBoot_{};
  uint64_t tail_ = kHeaderSize;  // where the next entry goes, as far as this process has read
  uint64_t nextSeq_ = 1;
  bool locked_ = false;
};

// CRC-32 (the zlib polynomial) of bytes, continuing from `crc`.
uint32_t crc32Of(const void* data, size_t n, uint32_t crc = 0);

}  // namespace bahi::engine
