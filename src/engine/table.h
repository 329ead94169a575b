// An open table: the .DBF file, its .FPT memos and its structural .CDX index, with a record
// position, a record buffer, locks and the visibility rules (deleted records, filter).
//
// Navigation follows the controlling tag when one is set, natural (record-number) order otherwise.
// Positions: recNo() is 1..lastRec(), or lastRec()+1 when past the end (eof(); the record buffer
// then holds a blank record). bof() is set by a skip backwards from the first visible record, which
// stays current. found() reports the last seek.
//
// Changes go to the record buffer and are written when the record is left (any move), unlocked,
// flushed or committed; index keys are brought up to date at that moment. In shared use a record
// must be locked (lockRecord, or lockFile, or a fresh append) before it is changed.
//
// Shared use: every open holds a read lock on the open-mode byte, an exclusive open a write lock, so
// the two exclude each other. The record count is re-read from the header when the end is reached,
// so records appended by other processes are seen. Records are read through a read-ahead window
// (64 KB, growing to 512 KB while a scan goes on) that is dropped whenever the position is set anew
// (top, bottom, go to, seek) or a record is locked, so a reader never works from data older than its
// last repositioning. Index reads take no lock of ours (the index file checks its change counter);
// index changes are made under the index lock.
//
// Exclusive use: appended records gather in memory and go to the file in large writes, and the
// index keeps its changes in memory too (see CdxAccess::Exclusive); commit() and close() write
// everything out, commit() also makes it durable.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "base/status.h"
#include "engine/cdx.h"
#include "engine/expr.h"
#include "engine/field.h"
#include "engine/file.h"
#include "engine/memo.h"
#include "engine/os.h"
#include "engine/value.h"

namespace bahi::engine {

struct OpenOptions {
  bool shared = true;
  bool readOnly = false;
  bool openIndex = true;  // open the structural .CDX beside the table when there is one
};

// A tag as the table knows it: what the index file stores plus the compiled key.
struct TagDef {
  std::string name;
  std::string keyExpr;
  std::string forExpr;  // empty: every record
  bool unique = false;
  bool descending = false;
  // An explicit key function (ORDCREATE's callback) used instead of the compiled key text; the text
  // is still stored. It reads the table's current record.
  std::function<Value(class Table&)> keyFn;
};

class Table {
 public:
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  static Result<std::unique_ptr<Table>> open(const std::string& path, const OpenOptions& opts = {});
  // DBCREATE: a new empty table (with an empty .FPT when a field is a memo). With overwrite false an
  // existing file is Code::Exists. Any .CDX of the same name is removed, since it cannot match.
  static Status create(const std::string& path, const std::vector<FieldDef>& fields, bool overwrite = false);

  // Writes what is pending, releases locks, closes the files.
  Status close();

  // ----- identity and structure
  const std::string& path() const { return path_; }
  std::string fileName() const { return baseName(path_); }
  bool shared() const { return opts_.shared; }
  bool readOnly() const { return opts_.readOnly; }
  uint8_t version() const { return version_; }
  Date lastUpdate() const { return lastUpdate_; }
  const std::vector<Field>& fields() const { return fields_; }
  int fieldCount() const { return static_cast<int>(fields_.size()); }
  int fieldPos(std::string_view name) const;  // 1-based; 0 when there is no such field
  const Field& field(int pos) const { return fields_.at(static_cast<size_t>(pos - 1)); }
  std::string fieldName(int pos) const { return pos >= 1 && pos <= fieldCount() ? field(pos).name : ""; }
  std::vector<FieldDef> structure() const;  // DBSTRUCT
  bool hasMemo() const { return memo_.has_value(); }
  uint32_t recordLength() const { return recLen_; }
  uint32_t headerLength() const { return headerLen_; }

  // ----- visibility
  void setHideDeleted(bool hide) { hideDeleted_ = hide; }
  bool hideDeleted() const { return hideDeleted_; }
  void setFilter(std::function<bool(Table&)> pred) { filter_ = std::move(pred); }  // DBSETFILTER
  void clearFilter() { filter_ = nullptr; }                                        // DBCLEARFILTER
  bool hasFilter() const { return static_cast<bool>(filter_); }

  // ----- position
  uint32_t recNo() const { return recno_; }
  // Record count; in shared use re-read from the file.
  Result<uint32_t> lastRec();
  uint32_t knownCount() const { return count_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  bool deleted() const { return !eof_ && buf_[0] == '*'; }

  // Where the table stands (its order and record, or the end), to be put back later: the one way
  // positions are kept, by the work areas' position stack and by routines that move in a
  // caller's table.
  struct Position {
    std::string tag;
    uint32_t recno = 0;
    bool eof = true;
  };
  Position position() const { return {orderName(), recno_, eof_}; }
  // Puts the order back (when it changed) and goes to the record, or to the end.
  Status setPosition(const Position& p);

  Status goTop();
  Status goBottom();
  Status skip(int64_t n = 1);
  // Any record by number, visible or not; 0 or a number past the end leaves the table at eof.
  Status goTo(uint32_t recno);
  // Goes to a record as goTo does, but reads it through the read-ahead window rather than the
  // mapping: a walk that visits records in rising order, however sparse, then costs one large read
  // per window and leaves no pages of the file resident. The window is kept from call to call, so
  // the walker keeps writers of the records it reads away meanwhile. Says whether the record is
  // visible (not hidden as deleted, and passing the filter); false at eof.
  Result<bool> goToAhead(uint32_t recno);
  // Lets go of the pages of the table's and its index's files that reads through their mappings
  // have made resident (the kernel keeps them cached): for long runs that read much of a large
  // table, between their parts.
  void releaseMemory();
  // Reads the current record again from the file (dropping unwritten changes is not done: they are
  // written first).
  Status refresh();

  // ----- indexes
  bool hasIndex() const { return cdx_ != nullptr; }
  CdxFile* indexFile() { return cdx_.get(); }
  // Tags in the order they were created (their order numbers, from 1).
  std::vector<std::string> tagNames() const;
  const TagDef* tagDef(const std::string& name) const;
  // ORDSETFOCUS: by name (case-insensitive); "" or 0 for natural order. The position is kept.
  Status setOrder(const std::string& tag);
  Status setOrder(int number);
  std::string orderName() const;
  int orderNumber() const { return order_; }
  // DBSEEK on the controlling tag. A character key may be shorter than the tag's key: it then
  // matches every key that begins with it. With soft, a failed seek stops on the next greater key
  // (eof when there is none); otherwise a failed seek leaves the table at eof. last: position on
  // the last of the matching records instead of the first.
  Status seek(const Value& key, bool soft, bool last = false);
  // The records whose key in the controlling tag begins with prefix, in the tag's order, from the
  // index alone: nothing is read from the table and hidden records are listed too.
  Status recordsWithKey(std::string_view prefix, std::vector<uint32_t>& recnos);
  // ORDCREATE (with ORDCONDSET's FOR and unique flag): adds the tag to the structural index,
  // creating the index file when there is none, and builds it from every record. Needs exclusive use.
  Status createTag(const TagDef& def);
  Status dropTag(const std::string& name);
  // Packs nothing; rebuilds every tag from its stored key text into a new index file that replaces
  // the old one. Needs exclusive use.
  Status reindex();
  // The key of the current record in a tag (for tests and tools).
  Result<std::string> currentKey(const std::string& tag);
  // Structural check of the index plus: every live record that passes a tag's FOR condition is in
  // the tag exactly once under its current key (unique tags: its key is present), memo pointers in
  // range. Reads the whole table.
  Status check();
  // Puts the index entries of the given records right, whatever the index held for them: every
  // entry that points at one of them is removed from every tag, and each gets the keys of what
  // the record holds now. For the records a write stopped halfway (one walk of each tag, under
  // the index lock); shared use allowed.
  Status repairKeys(const std::vector<uint32_t>& recnos);

  // ----- fields of the current record
  Result<Value> get(int pos);
  Result<Value> get(std::string_view name);
  Status put(int pos, const Value& v);
  Status put(std::string_view name, const Value& v);
  // Conveniences for code that knows its fields; a missing field or a wrong type is a programming
  // error and throws std::logic_error, a damaged value gives the blank value.
  std::string getStr(std::string_view name);
  Decimal getNum(std::string_view name);
  Date getDate(std::string_view name);
  bool getBool(std::string_view name);
  // The same by field number (1-based), for loops over many records.
  std::string getStr(int pos);
  Decimal getNum(int pos);
  Date getDate(int pos);
  // The bytes of a field in the current record, as stored.
  std::string_view rawField(int pos) const {
    const Field& f = field(pos);
    return std::string_view(buf_.data() + f.offset, static_cast<size_t>(f.len));
  }

  // ----- records
  // DBAPPEND: a blank record at the end, current and locked for the caller. releaseLocks drops the
  // caller's other record locks first, as an append does unless told otherwise.
  Status append(bool releaseLocks = true);
  // Shared use: appends k blank records at once (one hold of the append lock, one write, one lock
  // of their run) and keeps them for the next k append(false) calls, which then only hand them out.
  // Until all are handed out the caller appends and writes, and moves to no other record of this
  // table; unlockAll and close make any left over blank records with their keys, as appends whose
  // fields were never filled. Elsewhere, and for k below 2, it does nothing.
  Status reserveAppends(uint32_t k);
  Status remove();  // DBDELETE
  Status recall();
  // Writes the current record if it changed (and its keys).
  Status flush();
  // Grouped index changes (shared use; elsewhere these do nothing). Between the two calls the key
  // changes of the records written are kept and made together at the end, under one hold of the
  // index lock, so that each index page they touch is written once: the keys of one voucher's rows
  // cost one page write per page instead of one per key. Records are written as usual. A read of a
  // tag of this table in between (navigation in tag order, seek, check) and commit and close make
  // the waiting changes first. Batches nest; the outermost end makes the changes and reports their
  // failure. Other processes see the records before their keys, as they do for the moment between
  // any record's write and its keys.
  Status beginIndexBatch();
  Status endIndexBatch();
  // DBCOMMIT: flush, then make the table, memo and index durable (fsync).
  Status commit();
  // Commits the tables together: each written out, then all their files made durable at once
  // (File::syncTogether), on a local disk in about the time of one file's sync.
  static Status commitTogether(const std::vector<Table*>& tables);
  // __DBPACK / __DBZAP: need exclusive use; the table is rebuilt under a temporary name and renamed
  // into place, its memos compacted and its tags rebuilt, so a failure leaves the old files intact.
  Status pack();
  Status zap();
  // Drops every record after the first `count` (exclusive use): undoes appends that must not stay.
  // The index is left as it is; rebuild it afterwards.
  Status truncateTo(uint32_t count);

  // ----- locks (fail at once with Code::Locked when somebody else holds them)
  Status lockRecord(uint32_t recno);
  Status unlockRecord(uint32_t recno);
  Status unlockAll();
  Status lockFile();
  bool isLocked(uint32_t recno) const;
  // A lock byte of the caller's own on the table's file, taken on the table's open description:
  // for protocols above the table (settling a number before a first row is written). The offset
  // lies above the bytes the engine uses (past the open-mode byte); other offsets are refused.
  Status tryLockByte(uint64_t offset);
  void unlockByte(uint64_t offset);
  bool fileLocked() const { return fileLocked_; }
  std::vector<uint32_t> lockedRecords() const { return {locks_.begin(), locks_.end()}; }

  // ----- bulk operations
  // One field of one record and its new value.
  struct FieldChange {
    uint32_t recno = 0;
    int field = 0;  // 1-based
    Value value;
  };
  // Writes many field changes in place, in file order: each stretch of neighbouring records is read
  // once and written once, so a recomputation that rewrites the running balances of a million rows
  // costs about a pass over the file. Only fields that no tag's key or FOR condition reads, and no
  // memo fields, can be changed this way; in shared use the caller holds the file lock. Anything
  // else (and a value that does not fit its field) is refused before anything is written.
  Status rewriteInPlace(std::vector<FieldChange> changes);

  // __DBAPP: appends every visible record of src, copying fields of the same name (and type).
  Status appendFrom(Table& src);
  // DBEVAL: runs fn on every visible record in the current order from the top; fn may stop the walk
  // by returning false.
  Status eval(const std::function<Result<bool>(Table&)>& fn);
  // __DBLOCATE: from the top (or, with fromNext, from the record after the current one) to the first
  // visible record for which pred holds; found() tells whether one was found (eof otherwise).
  Status locate(const std::function<bool(Table&)>& pred, bool fromNext = false);

  // The bytes of the current record buffer (deletion flag first).
  const std::string& recordBytes() const { return buf_; }

 private:
  struct Tag {
    TagDef def;
    CdxTag* tag = nullptr;
    std::optional<KeyExpr> key;
    std::optional<Expr> forCond;
    uint16_t keyLen = 0;
    bool binary = false;
    uint32_t fileOrder = 0;  // creation order
    // A tag of another writer whose key or FOR text we cannot evaluate: it can be neither used nor
    // kept up to date, so the table is read-only while it is there.
    Status broken;
  };

  explicit Table(const OpenOptions& opts) : opts_(opts) {}
  Status openFiles();
  Status readHeader();
  Status openIndex(const std::string& cdxPath);
  Status bindTags();
  Result<Tag> makeTag(const TagDef& def, const CdxTagInfo* info) const;

  Status checkWritable(const char* what) const;
  Status checkChangeable() const;
  Status refreshCount();
  Status writeHeaderCount(uint32_t count);
  Status loadRecord(uint32_t recno, int direction);
  // Before going to a record by number: unwritten changes written, the count brought up to date;
  // false (and the table at eof) when there is no such record.
  Result<bool> reach(uint32_t recno);
  // The bookkeeping of a record just read into buf_: it is current, clean and unchanged.
  Status loaded(uint32_t recno);
  void setEof();
  bool visible();
  Status dropWindow();
  Status writeRecord();
  // The stored bytes of any record (from the append buffer when not yet written).
  Status readRaw(uint32_t recno, std::string& out) const;
  Status keysOf(std::vector<std::optional<std::string>>& out);
  Status tagKey(Tag& t, std::string& out, bool& included);
  // The same for a record elsewhere; a tag with a key callback still reads the current record.
  Status tagKeyOf(Tag& t, const char* rec, uint32_t recno, std::string& out, bool& included);
  Status indexLock();
  Status indexUnlock();
  Status changeKey(Tag& t, const std::optional<std::string>& oldKey, const std::optional<std::string>& newKey,
                   uint32_t recno);
  // Makes the key changes kept by a batch.
  Status settleKeys();
  // The entries of a tag gathered from the records, sorted: entry i at flat[i * (keyLen + 4)] is
  // the key and the record number big-endian (for a unique tag only the first record of each key,
  // unless told otherwise).
  struct TagKeys {
    std::string flat;
    size_t count = 0;
    CdxFlatEntries entries() const { return {flat.data(), count, nullptr}; }
  };
  // One read of the table for all the tags given. recnoMap, when given, renumbers records (for
  // pack: 0 drops the record).
  Status gatherKeys(const std::vector<Tag*>& tags, std::vector<TagKeys>& out, const std::vector<uint32_t>* recnoMap,
                    bool reduceUnique = true);
  CdxTagInfo infoFor(const Tag& t) const;
  Status needExclusive(const char* what) const;
  Status setStructuralFlag(bool on);
  std::string cdxPathFor() const;
  void restoreKeyFns();
  Status writeIndexFile(const std::string& tmpPath, const std::vector<uint32_t>* recnoMap);
  Status reopenIndex(const std::string& cdxPath);
  Status rewrite(const std::vector<uint32_t>& keep, bool freshMemo);

  // natural and tag navigation
  Status naturalFrom(uint32_t start, int direction, bool& ok);
  Status tagFrom(std::optional<CdxEntry> e, int direction);
  Result<std::optional<CdxEntry>> tagFirst(Tag& t, bool fromEnd);
  Result<std::optional<CdxEntry>> tagStep(Tag& t, const CdxEntry& from, int direction);
  Status syncTagPosition();

  std::string ctx() const;
  std::string ctxRecord() const;

  OpenOptions opts_;
  std::string path_;
  File file_;
  std::optional<MemoFile> memo_;
  std::unique_ptr<CdxFile> cdx_;
  std::vector<Tag> tags_;
  int order_ = 0;  // 0 natural, else 1-based index into tags_

  uint8_t version_ = 0;
  uint8_t flags_ = 0;
  Date lastUpdate_;
  uint32_t headerLen_ = 0;
  uint32_t recLen_ = 0;
  uint32_t count_ = 0;
  std::vector<Field> fields_;

  uint32_t recno_ = 1;
  bool eof_ = true, bof_ = true, found_ = false;
  std::string buf_;
  bool dirty_ = false;
  bool appended_ = false;  // current record is new: its keys are not in the tags yet
  bool keysSnap_ = false;  // oldKeys_ taken: a field some tag reads has changed since the last write
  // Per field: whether a tag's key or FOR condition reads it (empty: not worked out yet). A write
  // that changes only fields no tag reads leaves every key where it was, and costs no key work.
  std::vector<char> keyed_;
  bool fieldKeyed(int pos);
  Status noteKeyedChange();
  std::vector<std::optional<std::string>> oldKeys_;  // keys before the first change
  std::optional<CdxEntry> curEntry_;                // position in the controlling tag

  // Key changes waiting for the end of a batch, in the order they were made; pendingAt_ finds the
  // change of a (tag, record) pair so that a record written twice keeps one.
  struct PendingKey {
    size_t tag;
    uint32_t recno;
    std::optional<std::string> oldKey, newKey;
  };
  int batchDepth_ = 0;
  std::vector<PendingKey> pendingKeys_;
  std::unordered_map<uint64_t, size_t> pendingAt_;

  Status flushTail();
  // exclusive use: appended records not yet written (records tailFirst_ ..)
  std::string tail_;
  uint32_t tailFirst_ = 0;

  // read-ahead window
  std::string window_;
  uint32_t windowFirst_ = 0, windowCount_ = 0;
  size_t windowBytes_ = 0;  // how far the next read-ahead reaches (grows during a scan)

  // Shared use on a local file system: the header mapped, so that the record count is read
  // without a system call, and the whole file mapped for reading records (see loadRecord) and,
  // where the file system allows it, for writing them.
  os::FileMapping head_;
  os::FileMapping data_;
  bool readAhead_ = false;  // the record was reached by goToAhead

  // Writes bytes of the file in place: through the mapping when it is writable and covers them.
  Status writeBytes(uint64_t off, const void* data, size_t n);

  std::set<uint32_t> locks_;
  uint32_t reservedNext_ = 0, reservedEnd_ = 0;  // reserveAppends: records not yet handed out
  // Makes the current record the new, locked, blank record n (append's last step).
  void becomeAppended(uint32_t n);
  // The most records the file can hold.
  uint32_t maxRecords() const;
  // Shared use: k blank records appended under the append lock and locked for this open (one lock
  // for the run); first is the first of them.
  Status appendRun(uint32_t k, uint32_t& first);
  // Hands out the records reserveAppends left over, written blank with their keys.
  Status settleReserved();
  bool fileLocked_ = false;
  bool changed_ = false;  // something was written: the header date is refreshed on close
  bool hideDeleted_ = true;
  std::function<bool(Table&)> filter_;
  std::map<std::string, std::function<Value(Table&)>> keyFns_;  // callback keys by tag name
};

// Finds FILE's companion with another extension (".CDX", ".FPT") whatever the case of its name.
std::optional<std::string> findCompanion(const std::string& path, const std::string& ext);
// The path with its extension replaced.
std::string withExtension(const std::string& path, const std::string& ext);

}  // namespace bahi::engine
