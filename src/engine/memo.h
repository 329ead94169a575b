// The .FPT memo file that goes with a table holding memo fields.
//
// All integers big-endian. Header, 512 bytes:
// | off   | size | meaning                                                       |
// |-------|------|---------------------------------------------------------------|
// | 0-3   | 4    | next free block                                               |
// | 4-5   | 2    | unused                                                        |
// | 6-7   | 2    | block size in bytes (64 in the files we write)               |
// | 8-511 | 504  | zero                                                          |
// Block n starts at byte n * blocksize. A memo is: type (4 bytes: 1 = text, 0 = binary),
// length (4 bytes), then the data; it takes ceil((8 + length) / blocksize) consecutive blocks,
// the rest of the last block being filler. There is no free list: a memo that still fits its
// blocks is rewritten in place, otherwise it goes to the next free block and the old blocks stay
// unused until the table is packed. Allocation happens under a lock on byte 0x40000000 of the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/file.h"

namespace bahi::engine {

class MemoFile {
 public:
  static constexpr uint32_t kDefaultBlockSize = 64;
  static constexpr uint64_t kLockAlloc = 0x40000000ull;

  static Result<MemoFile> open(const std::string& path, bool writable);
  // A dBASE III .DBT memo file (512-byte blocks, text ended by 0x1A): read only.
  static Result<MemoFile> openDbt(const std::string& path);
  bool isDbt() const { return dbt_; }
  // Creates (or replaces when overwrite) an empty memo file.
  static Result<MemoFile> create(const std::string& path, bool overwrite, uint32_t blockSize = kDefaultBlockSize);

  const std::string& path() const { return file_.path(); }
  uint32_t blockSize() const { return blockSize_; }

  // The text of the memo starting at `block`; Code::Corrupt when the block lies outside the file.
  // ahead: read through a window of the file kept from call to call, for a walk whose memos lie
  // further on one after another and that keeps writers away meanwhile (see Table::goToAhead).
  Result<std::string> read(uint32_t block, bool ahead = false) const;
  // Stores text for a record whose memo is now at oldBlock (0 for none) and returns the block that
  // holds it: oldBlock itself when the text still fits there, a newly allocated block otherwise.
  Result<uint32_t> write(std::string_view text, uint32_t oldBlock);
  // Next free block as the header says now (re-read from the file).
  Result<uint32_t> nextFree() const;
  Status sync() { return file_.sync(); }
  // For File::syncTogether.
  File* fileToSync() { return &file_; }
  Status close() { return file_.close(); }

 private:
  uint32_t blocksFor(uint64_t length) const {
    return static_cast<uint32_t>((8 + length + blockSize_ - 1) / blockSize_);
  }
  Status writeBlock(uint32_t block, std::string_view text);
  File file_;
  uint32_t blockSize_ = kDefaultBlockSize;
  bool dbt_ = false;
  mutable std::string window_;    // the file's bytes from windowAt_ on, for reads ahead
  mutable uint64_t windowAt_ = 0;
};

}  // namespace bahi::engine
