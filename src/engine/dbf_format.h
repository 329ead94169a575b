// The .DBF table file (dBASE III PLUS layout, with the FoxPro 2.x memo flag).
//
// Header, 32 bytes, integers little-endian:
// | off   | size | meaning                                                                   |
// |-------|------|---------------------------------------------------------------------------|
// | 0     | 1    | version: 0x03 no memo, 0xF5 with an .FPT memo file (written by us);        |
// |       |      | 0x83 (.DBT memo), 0x30/0x31/0x32 (VFP) are read as well                    |
// | 1-3   | 3    | last update: year - 1900, month, day                                      |
// | 4-7   | 4    | record count                                                              |
// | 8-9   | 2    | header length = offset of record 1 (32 + 32 * fields + 1 for ours)        |
// | 10-11 | 2    | record length, including the deletion flag                                |
// | 12-27 | 16   | zero                                                                      |
// | 28    | 1    | flags: 0x01 a structural .CDX exists, 0x02 memo (VFP), 0x04 database      |
// | 29    | 1    | code page mark (0x01 = code page 437, what we write)                      |
// | 30-31 | 2    | zero                                                                      |
//
// Field descriptors follow, 32 bytes each, ended by 0x0D (VFP adds a 263-byte backlink after it):
// | off   | size | meaning                                                                   |
// |-------|------|---------------------------------------------------------------------------|
// | 0-10  | 11   | name, up to 10 characters, NUL-padded, upper case                         |
// | 11    | 1    | type C N D L M (read also: F, I, B, Y; others are reported unsupported)   |
// | 12-15 | 4    | offset of the field inside the record (1 for the first field)             |
// | 16    | 1    | length (C up to 254, N up to 20, D 8, L 1, M 10 or 4 in VFP tables)      |
// | 17    | 1    | decimals (N)                                                              |
// | 18    | 1    | VFP field flags                                                           |
// | 19-31 | 13   | zero                                                                      |
//
// Records: byte 0 is ' ' (live) or '*' (deleted), then the fields in order without separators.
// C is blank-padded text, N right-aligned ASCII (all blanks = empty), D "yyyymmdd" (blanks = empty),
// L 'T'/'F' ('?' or blank = not set), M the first memo block as right-aligned digits (blank = none).
// The byte 0x1A follows the last record; readers trust the header count, not the end byte.
//
// Lock bytes (Linux open-file-description locks, all beyond the data so that reads never block):
// | lock                          | offset                         | length     |
// |-------------------------------|--------------------------------|------------|
// | header / append               | 0x7FFFFFFE                     | 1          |
// | record n                      | 0x7FFFFFFE - n                 | 1          |
// | whole file                    | 0x40000000                     | 0x3FFFFFFF |
// | open mode (ours only)         | 0x80000000: shared opens hold a read lock, an exclusive open a |
// |                               | write lock, so exclusive and shared opens exclude each other   |
// | voucher number (application)  | 0x80000001 of a voucher table: held while a voucher or an      |
// |                               | opening bill is given its number and its first row             |
// | code allocation (application) | 0x80000010 of a master table: held while a new master's code   |
// |                               | is settled and its record appended                             |
#pragma once

#include <cstdint>

namespace bahi::engine::dbf {

constexpr uint8_t kVersionPlain = 0x03;
constexpr uint8_t kVersionFptMemo = 0xF5;
constexpr uint8_t kFlagStructuralCdx = 0x01;
constexpr uint8_t kCodePage437 = 0x01;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kHeaderEnd = 0x0D;
constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr int kMaxFieldName = 10;
constexpr int kMaxFields = 255;

constexpr uint64_t kLockHeader = 0x7FFFFFFEull;
constexpr uint64_t kLockFileStart = 0x40000000ull;
constexpr uint64_t kLockFileLength = 0x3FFFFFFFull;
constexpr uint64_t kLockOpenMode = 0x80000000ull;
inline uint64_t recordLockOffset(uint32_t recno) { return kLockHeader - recno; }

inline uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace bahi::engine::dbf
