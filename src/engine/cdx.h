// Compound index files (.CDX, compact compound layout).
//
// A CdxFile holds named tags; each tag is a B-tree of (key bytes, record number) entries in
// ascending unsigned byte order of the key, duplicates in ascending record order. This layer knows
// keys only as byte strings of the tag's key length: the table layer computes them from records
// (key expressions, numeric and date encodings) and decides what a descending tag means for
// navigation (tags are stored ascending; a descending tag is walked in reverse).
//
// File layout: see the tables in cdx_format.h.
//
// Sharing (CdxAccess::Shared, the default): every change is made while the caller holds the index
// lock (lockIndex), and the change counter in the file header tells other processes that their cached
// pages are out of date. Reads need no lock from the caller: each read checks the counter itself and
// falls back to taking the lock when a writer is at work (the protocol is described beside the lock
// table in cdx_format.h).
//
// Exclusive use (CdxAccess::Exclusive): the caller guarantees that no other process has the file open
// (the table layer holds the table's exclusive open lock). Changed pages then stay in memory and are
// written, in file order, by sync(), close(), or when they pass the write-back limit; the counter is
// bumped once per such write-out. Inserts into tags that are not unique wait too, and go into the
// tree sorted, a leaf at a time, before anything else reads or changes that tag (and at sync and
// close): a run of appends then touches each page once instead of once per key. A crash loses the
// changes not yet written, as it loses the records the table has not yet written; sync() (the
// table's commit) leaves the file complete.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"

namespace bahi::engine {

struct CdxTagInfo {
  std::string name;         // up to 10 characters, stored upper case
  std::string keyExpr;      // key expression text exactly as given (case and blanks kept)
  std::string forExpr;      // FOR condition text exactly as given; empty when none
  uint16_t keyLen = 0;      // 1..240
  bool binaryKey = false;   // numeric/date keys: trailing filler is 0x00, not 0x20
  bool unique = false;      // 0x01: only the first record of each key value is in the tag
  bool candidate = false;   // 0x04, read from foreign files and kept
  bool descending = false;  // header bytes 502-503 = 1
  uint32_t headerOffset = 0;  // where the tag's header lies: tags created later lie further on
};

struct CdxEntry {
  std::string key;  // exactly keyLen bytes
  uint32_t recno = 0;
  auto operator<=>(const CdxEntry&) const = default;
};

// Entries of a tag in one flat buffer, as the table gathers them for a build: entry i is the key
// (keyLen bytes) followed by the record number as 4 bytes big-endian, at data + i * (keyLen + 4), so
// that one memcmp over keyLen + 4 bytes orders two entries. order, when given, lists the entries to
// load (indexes into data) in sorted order; otherwise the entries are loaded as they lie.
struct CdxFlatEntries {
  const char* data = nullptr;
  size_t count = 0;                // entries to load (the length of order when it is given)
  const uint32_t* order = nullptr;
};

enum class CdxAccess { Shared, Exclusive };

class CdxFile;
class File;

class CdxTag {
 public:
  virtual ~CdxTag() = default;
  virtual const CdxTagInfo& info() const = 0;

  // Changes (caller holds the index lock in shared use). The key must be keyLen bytes and the
  // record number at least 1. Inserting an entry that is already there is Code::Corrupt; in
  // exclusive use, where inserts wait (see above), the call that puts them in reports it (the next
  // read or other change of the tag, sync or close), and the other waiting entries still go in.
  // In a unique tag a key keeps the entry it already has: inserting another record with that key
  // adds nothing, and erasing such a record (whose entry was never added) is accepted.
  virtual Status insert(const std::string& key, uint32_t recno) = 0;
  // Removing an entry that is not there is Code::Corrupt (the index no longer matches the table).
  virtual Status erase(const std::string& key, uint32_t recno) = 0;

  // The file does not say whether keys are binary; a tag read from disk starts as a character
  // tag. The table layer, which knows the key expression's type, sets it (it decides the filler
  // that compressed trailing bytes are restored with when reading files of other writers).
  virtual void setBinaryKey(bool binary) = 0;

  // Reading. Each returns nullopt when there is no such entry.
  virtual Result<std::optional<CdxEntry>> first() = 0;
  virtual Result<std::optional<CdxEntry>> last() = 0;
  // The entry right after / before the given (key, recno) position; the position itself need not
  // be in the tag any more (another process may have removed it).
  virtual Result<std::optional<CdxEntry>> next(const CdxEntry& from) = 0;
  virtual Result<std::optional<CdxEntry>> prev(const CdxEntry& from) = 0;
  // First entry whose key, compared over the first prefix.size() bytes only, is >= prefix.
  // (A partial key seeks the way an inexact seek does; prefix may be the whole key.)
  virtual Result<std::optional<CdxEntry>> lowerBound(const std::string& prefix) = 0;
  // Last entry whose key, compared over prefix.size() bytes, is <= prefix.
  virtual Result<std::optional<CdxEntry>> lastNotAfter(const std::string& prefix) = 0;
  // Whether the exact (key, recno) entry is present.
  virtual Result<bool> contains(const std::string& key, uint32_t recno) = 0;
  // Number of entries (walks the leaves).
  virtual Result<uint64_t> count() = 0;
};

class CdxFile {
 public:
  virtual ~CdxFile() = default;

  // Opens an existing file. writable=false refuses every change.
  static Result<std::unique_ptr<CdxFile>> open(const std::string& path, bool writable,
                                               CdxAccess access = CdxAccess::Shared);
  // Creates a new file holding only an empty tag directory; Code::Exists if the file exists.
  static Result<std::unique_ptr<CdxFile>> create(const std::string& path, CdxAccess access = CdxAccess::Shared);

  virtual const std::string& path() const = 0;
  // Tags in the order of the tag directory (sorted by name).
  virtual std::vector<const CdxTagInfo*> tagInfos() const = 0;
  // Case-insensitive; nullptr when absent.
  virtual CdxTag* tag(const std::string& name) = 0;

  // Adds a tag and fills it from entries that the caller has already sorted by (key, recno) and,
  // for a unique tag, reduced to the first record of each key. A tag of the same name is replaced.
  // Bulk loading writes full leaves left to right (much faster than single inserts).
  Result<CdxTag*> addTag(const CdxTagInfo& info, const std::vector<CdxEntry>& sortedEntries);
  // The same from a flat buffer (no string per entry; what the table's builds use).
  virtual Result<CdxTag*> addTagFlat(const CdxTagInfo& info, const CdxFlatEntries& sortedEntries) = 0;
  virtual Status dropTag(const std::string& name) = 0;

  // Index lock: one byte at 0x7FFFFFFE of the .CDX (OFD lock), taken and released around changes in
  // shared use (reads take it themselves when they must). Fails at once with Code::Locked when
  // somebody else has it. Taking it also refreshes (see refresh()). Calls nest: only the outermost
  // unlock releases it, and ends the change (the counter becomes even again). A file opened
  // read-only takes a shared lock, which excludes writers but not other readers. The pages changed
  // while the lock is held are written when it is released (each once, in file order), so
  // changes grouped under one hold cost one write per page; the release reports a failed write.
  virtual Status lockIndex() = 0;
  virtual Status unlockIndex() = 0;
  // Re-reads the change counter and drops every cached page if another process changed the file.
  virtual Status refresh() = 0;
  // Writes changed pages out (exclusive use) and fsyncs.
  virtual Status sync() = 0;
  // Writes changed pages out and adds the file to those a caller syncs together (File::syncTogether).
  virtual Status writeOut(std::vector<File*>& files) = 0;
  // Writes changed pages out, releases the lock, closes. Also done by the destructor (whose errors
  // are lost: call close() to see them).
  virtual Status close() = 0;
  // Lets go of the file's pages that reads through its mapping made resident.
  virtual void releaseMemory() = 0;

  // Decoded pages of all open index files share one cache per thread, bounded by this many bytes
  // (default 32 MB); memory does not grow with the size or number of index files beyond it. Pages
  // changed in exclusive use and not yet written are held besides, up to half as many bytes again
  // for all files of the thread together; past that they are written out.
  static void setCacheLimit(size_t bytes);
  static size_t cacheLimit();

  // Structural check of every tag and of the directory: pages inside the file and 512-aligned,
  // levels complete, sibling links symmetric, leaf free-space fields exact, masks and bit widths
  // consistent, keys ascending over the leaf chain ((key, recno) strictly increasing), each interior
  // entry equal to its child's last entry, counts within capacity, record numbers in 1..maxRecno,
  // unique tags without duplicate keys. The message names the tag and page of the first fault.
  virtual Status check(uint32_t maxRecno) = 0;
};

}  // namespace bahi::engine
