/*
 * Keeps a DBF table, with its memo file and compound index, behind a cursor: the current record
 * lies in buf_, and moves, field reads and field changes work on that copy. Opening checks the
 * header, maps the file in shared use and binds the index tags to compiled expressions. A change
 * made in buf_ waits for flush, which computes the new keys, writes the record and then moves the
 * index entries, at once or at the end of a batch. Moving, unlocking and committing flush before
 * they go on. Shared opens re-read the record count and demand a lock for a change; exclusive ones
 * gather new records in tail_ until flushTail.
 */
#include "engine/table.h"

#include "engine/os.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>

#include "base/text.h"
#include "engine/dbf_format.h"

namespace bahi::engine {

using namespace dbf;

namespace {

// The local calendar date. struct tm counts years from 1900 and months from 0, hence the
// additions: tm_year 125 with tm_mon 0 is January 2025.
Date today() {
  std::time_t t = std::time(nullptr);
  std::tm tm;
  localtime_r(&t, &tm);
  return *Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Brief internal locks (index changes) are held for a few page writes; waiting for them is the
// protocol, bounded so that a peer that hangs cannot hang us for ever.
Status lockWithin(const std::function<Status()>& tryOnce, const std::string& what) {
  // The first 100 sleeps are short, since a peer mostly needs a few page writes; the other 29,900
  // last a millisecond. Together that is 5 ms + 29.9 s, so the caller hears of a stuck lock after
  // about half a minute.
  for (int i = 0; i < 30000; ++i) {
    Status st = tryOnce();
    // Success and errors other than Locked both end the wait at once; retrying helps against a
    // held lock and nothing else.
    if (st.code() != Code::Locked) return st;
    std::this_thread::sleep_for(std::chrono::microseconds(i < 100 ? 50 : 1000));
  }
  return Status(Code::Locked, what + " is locked by another user");
}

// The read-ahead window starts at 64 KB and doubles, up to 512 KB, while records are read one
// window after another (a scan), so that a long scan makes few system calls.
constexpr size_t kWindowBytes = 64 * 1024;
constexpr size_t kMaxWindowBytes = 512 * 1024;
// When tail_ has reached this size, append writes it out before adding another record. The test
// comes before the addition, so the buffer can pass the limit by less than one record.
constexpr size_t kTailBytes = 1024 * 1024;

}  // namespace

// A dot before the last slash belongs to a directory, not to the file name: "data.d/items" with
// ".CDX" becomes "data.d/items.CDX", while "data/items.dbf" becomes "data/items.CDX". An empty ext
// strips the extension, which findCompanion uses.
std::string withExtension(const std::string& path, const std::string& ext) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

// Three direct probes answer the usual cases without listing the directory; the listing is the
// fallback for names in mixed case. The result is the name as it stands on disk, or nullopt when
// there is no such file.
std::optional<std::string> findCompanion(const std::string& path, const std::string& ext) {
  // The extension in the case of the table's own first, then upper and lower case, then any case.
  std::string base = withExtension(path, "");
  size_t dot = path.find_last_of('.');
  // The first letter of the table's extension decides for the whole of it: "items.dbf" has
  // "items.cdx" tried first, "ITEMS.DBF" has "ITEMS.CDX".
  bool lowerTable = dot != std::string::npos && dot + 1 < path.size() &&
                    std::islower(static_cast<unsigned char>(path[dot + 1]));
  std::string lowerExt = ext;
  for (char& c : lowerExt) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string upperExt = upper(ext);
  for (const std::string& c : {base + (lowerTable ? lowerExt : upperExt), base + upperExt, base + lowerExt})
    if (::access(c.c_str(), F_OK) == 0) return c;
  std::string dir = dirOf(path);
  // Stem and extension are both compared in upper case, so "Items.Cdx" is found for "ITEMS.DBF"
  // although their stems differ in case too.
  std::string want = upper(baseName(base) + ext);
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* ent = ::readdir(d)) {
      if (upper(ent->d_name) == want) {
        // Copied before closedir, because ent points into storage that belongs to the directory
        // stream.
        std::string found = dir + "/" + ent->d_name;
        ::closedir(d);
        return found;
      }
    }
    ::closedir(d);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Creating and opening

Status Table::create(const std::string& path, const std::vector<FieldDef>& defs, bool overwrite) {
  // The definitions are laid out before a file is touched, so a bad field list fails with nothing
  // on disk to clean up.
  auto laid = layoutFields(defs);
  if (!laid.ok()) return laid.status().prefixed(baseName(path));
  const std::vector<Field>& fields = *laid;
  bool memo = std::any_of(fields.begin(), fields.end(), [](const Field& f) { return f.type == 'M'; });
  // The fixed header, one descriptor for each field, and one byte for the mark that ends the
  // descriptors.
  uint32_t headerLen = kHeaderSize + kDescriptorSize * static_cast<uint32_t>(fields.size()) + 1;
  // Byte 0 of a record is its deletion flag, so the sum starts at 1: fields of 10 and 8 bytes make
  // a record of 19.
  uint32_t recLen = 1;
  for (const auto& f : fields) recLen += static_cast<uint32_t>(f.len);

  // One byte more than the header, for the end-of-file mark of a table without records. The zero
  // fill matters: bytes not set below stay 0, among them the padding after short field names.
  std::string out(headerLen + 1, '\0');
  auto* h = reinterpret_cast<unsigned char*>(out.data());
  h[0] = memo ? kVersionFptMemo : kVersionPlain;
  Date d = today();
  // The year is stored as its distance from 1900 in one byte, so 2025 is written as 125;
  // readHeader turns it back.
  h[1] = static_cast<unsigned char>(d.year() - 1900);
  h[2] = static_cast<unsigned char>(d.month());
  h[3] = static_cast<unsigned char>(d.day());
  put32(h + 4, 0);
  put16(h + 8, static_cast<uint16_t>(headerLen));
  put16(h + 10, static_cast<uint16_t>(recLen));
  h[29] = kCodePage437;
  for (size_t i = 0; i < fields.size(); ++i) {
    unsigned char* fd = h + kHeaderSize + kDescriptorSize * i;
    // Copied without a terminator. The zeros already in the buffer end the name, and readHeader
    // stops at the first of them or after 11 bytes.
    std::memcpy(fd, fields[i].name.data(), fields[i].name.size());
    fd[11] = static_cast<unsigned char>(fields[i].type);
    // Written for other readers of the format: readHeader works the offsets out from the field
    // lengths and does not look at this value.
    put32(fd + 12, static_cast<uint32_t>(fields[i].offset));
    fd[16] = static_cast<unsigned char>(fields[i].len);
    fd[17] = static_cast<unsigned char>(fields[i].dec);
  }
  h[headerLen - 1] = kHeaderEnd;
  h[headerLen] = kEndOfFile;

  // Written under a temporary name and renamed, so that a reader never sees half a header and a
  // failure leaves no broken table behind.
  if (!overwrite && ::access(path.c_str(), F_OK) == 0) return Status(Code::Exists, baseName(path) + ": already exists");
  // link and rename work within one file system, so the temporary file has to stand beside the
  // file whose name it will take.
  std::string tmp = temporaryNameBeside(path, "new");
  {
    // The inner block closes the file before it gets its final name.
    BAHI_ASSIGN_OR_RETURN(File f, File::open(tmp, File::Mode::ReadWrite, File::Create::Exclusive));
    Status st = f.writeAt(0, out.data(), out.size());
    // Synced before the rename or link, so that the final name does not come to stand for contents
    // that a crash could still lose.
    if (st.ok()) st = f.sync();
    if (!st.ok()) {
      ::unlink(tmp.c_str());
      return st;
    }
  }
  std::string fpt, tmpFpt;
  if (memo) {
    // A memo file already there under another case gives its own name, so the rename below
    // replaces it instead of leaving two files that differ in case alone.
    fpt = findCompanion(path, ".FPT").value_or(withExtension(path, ".FPT"));
    tmpFpt = temporaryNameBeside(fpt, "new");
    auto m = MemoFile::create(tmpFpt, false);
    if (!m.ok()) {
      ::unlink(tmp.c_str());
      return m.status();
    }
  }
  // A new table takes its name with link(), which fails when the name exists, so that two users
  // creating the same table at once never replace each other's; overwrite replaces on purpose.
  int rc = overwrite ? ::rename(tmp.c_str(), path.c_str()) : ::link(tmp.c_str(), path.c_str());
  // Saved at once, because the unlink that follows may set errno itself.
  int err = errno;
  // After a successful link the file has two names and this removes the temporary one; after a
  // failed link it removes the leftover file.
  if (!overwrite) ::unlink(tmp.c_str());
  if (rc != 0) {
    // A successful rename has used up the temporary name, so there is something to remove only
    // after a failure.
    if (overwrite) ::unlink(tmp.c_str());
    if (!tmpFpt.empty()) ::unlink(tmpFpt.c_str());
    // The earlier access check found the name free, yet another process can take it before the
    // link; that race ends here with the same answer as the check gives.
    if (err == EEXIST) return Status(Code::Exists, baseName(path) + ": already exists");
    return Status(Code::Io, baseName(path) + ": cannot create: " + std::strerror(err));
  }
  if (!tmpFpt.empty() && ::rename(tmpFpt.c_str(), fpt.c_str()) != 0) {
    ::unlink(tmpFpt.c_str());
    return Status(Code::Io, baseName(fpt) + ": cannot create: " + std::strerror(errno));
  }
  // An index left from an earlier table of this name describes other records, and openFiles would
  // pick it up by its name, so it goes.
  if (auto cdx = findCompanion(path, ".CDX")) ::unlink(cdx->c_str());
  return OkStatus();
}

// When openFiles fails halfway, the unique_ptr destroys the table, and the destructor's close lets
// go of what had been opened by then.
Result<std::unique_ptr<Table>> Table::open(const std::string& path, const OpenOptions& opts) {
  std::unique_ptr<Table> t(new Table(opts));
  t->path_ = path;
  BAHI_TRY(t->openFiles());
  return t;
}

// The order matters: the open-mode lock comes before the header is trusted, the header gives the
// fields that the memo and the index expressions need, and goTop comes last because it uses all of
// them.
Status Table::openFiles() {
  // An exclusive open asks for writing even when it is read-only, since it takes a write lock, and
  // POSIX grants such a lock only on a descriptor open for writing.
  File::Mode mode = (opts_.readOnly && opts_.shared) ? File::Mode::Read : File::Mode::ReadWrite;
  BAHI_ASSIGN_OR_RETURN(file_, File::open(path_, mode));
  // Shared opens hold a read lock on the open-mode byte and an exclusive open a write lock, so
  // that they keep each other out.
  Status st = file_.tryLock(kLockOpenMode, 1, !opts_.shared);
  // The file is closed here by hand, which also makes the destructor's close return at once
  // instead of flushing a table that was not set up.
  if (!st.ok()) {
    ignoreFailure(file_.close(), "nothing was written; the lock refusal is the news");
    if (st.code() == Code::Locked)
      return Status(Code::Locked, fileName() + (opts_.shared ? ": opened exclusively by another user"
                                                             : ": in use by another user"));
    return st;
  }
  BAHI_TRY(readHeader());
  if (opts_.shared && os::mayMap(file_)) {
    // Where a mapping cannot be made, reads go by system call: slower, never wrong.
    const bool writable = !opts_.readOnly && file_.writable() && os::mayWriteThroughMap(file_);
    // Covers the record count at offset 4, which refreshCount then loads without a system call.
    // Exclusive opens skip both mappings: their count is kept in count_, and their reads go
    // through the window and the tail.
    head_.mapFixed(file_, kHeaderSize);
    data_.mapGrowing(file_, writable);
  }
  if (std::any_of(fields_.begin(), fields_.end(), [](const Field& f) { return f.type == 'M'; })) {
    // The presence of an M field decides that a memo file is needed; the version byte only tells
    // which kind. The .DBT kind is opened without a request for writing.
    bool dbt = version_ == 0x83;
    const char* ext = dbt ? ".DBT" : ".FPT";
    auto memoPath = findCompanion(path_, ext);
    if (!memoPath)
      return Status(Code::NotFound, fileName() + ": its memo file " + baseName(withExtension(path_, ext)) + " is missing");
    auto m = dbt ? MemoFile::openDbt(*memoPath) : MemoFile::open(*memoPath, !opts_.readOnly);
    if (!m.ok()) return m.status();
    memo_ = std::move(*m);
  }
  if (opts_.openIndex) {
    if (auto cdx = findCompanion(path_, ".CDX")) BAHI_TRY(openIndex(*cdx));
  }
  // buf_ has the record's length from here on, which the field getters and the quick step in skip
  // rely on.
  buf_.assign(recLen_, ' ');
  return goTop();
}

// Fills the layout members from the file and refuses a header that contradicts itself or the
// file's size. Later code computes offsets from headerLen_, recLen_ and the fields without
// checking them again.
Status Table::readHeader() {
  const std::string name = fileName();
  BAHI_ASSIGN_OR_RETURN(uint64_t size, file_.size());
  unsigned char h[kHeaderSize];
  if (size < kHeaderSize) return Status(Code::Corrupt, name + ": not a table (file too short)");
  BAHI_TRY(file_.readExact(0, h, kHeaderSize));
  version_ = h[0];
  switch (version_) {
    case 0x03: case 0x83: case 0xF5: case 0x30: case 0x31: case 0x32: break;
    default: {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02X", version_);
      return Status(Code::Corrupt, name + ": not a table this program reads (version byte " + buf + ")");
    }
  }
  // Year bytes from 0 to 79 count from 2000, the others from 1900: 24 is 2024, 99 is 1999 and 125,
  // as create writes it, is 2025. An impossible date leaves an empty one and is no reason to
  // refuse the table.
  int yy = h[1];
  auto upd = Date::fromYmd(yy < 80 ? 2000 + yy : 1900 + yy, h[2], h[3]);
  lastUpdate_ = upd ? *upd : Date();
  count_ = get32(h + 4);
  headerLen_ = get16(h + 8);
  recLen_ = get16(h + 10);
  flags_ = h[28];
  // headerLen_ must lie within the file, because that many bytes are read in one piece below.
  if (headerLen_ < kHeaderSize + 2 || headerLen_ > size)
    return Status(Code::Corrupt, name + ": header length " + std::to_string(headerLen_) + " is impossible");
  // A record needs its deletion flag and at least one byte of data.
  if (recLen_ < 2) return Status(Code::Corrupt, name + ": record length " + std::to_string(recLen_) + " is impossible");
  std::string hdr(headerLen_, '\0');
  BAHI_TRY(file_.readExact(0, hdr.data(), headerLen_));
  fields_.clear();
  // Field data starts after the deletion flag at byte 0.
  int offset = 1;
  // Ends at the mark or when a whole descriptor no longer fits, so a header without the mark
  // cannot lead the loop past hdr.
  for (uint32_t p = kHeaderSize; p + kDescriptorSize <= headerLen_ && static_cast<unsigned char>(hdr[p]) != kHeaderEnd;
       p += kDescriptorSize) {
    const char* fd = hdr.data() + p;
    Field f;
    size_t n = 0;
    while (n < 11 && fd[n] != '\0') ++n;
    f.name = upper(std::string(fd, n));
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(fd[11])));
    f.len = static_cast<unsigned char>(fd[16]);
    f.dec = static_cast<unsigned char>(fd[17]);
    // With a length byte of 44 and a decimals byte of 1 the width is 44 + 256 = 300. Versions 0x30
    // to 0x32 are left out, so there the decimals byte does not widen the field.
    if (f.type == 'C' && f.dec > 0 && (version_ & 0xF0) != 0x30) {
      // Some writers keep the high byte of long character widths in the decimals byte.
      f.len += 256 * f.dec;
      // Cleared once its value has gone into the length, so that it is not taken for a number of
      // decimals later.
      f.dec = 0;
    }
    f.offset = offset;
    if (f.len == 0) return Status(Code::Corrupt, name + ": field " + f.name + " has length 0");
    offset += f.len;
    if (f.type == '0') continue;  // VFP's hidden null-flags field: skipped, but its bytes counted
    fields_.push_back(f);
  }
  if (fields_.empty()) return Status(Code::Corrupt, name + ": the table has no fields");
  // The fields must fill the record exactly. Getters read buf_ at offset and len without a range
  // check, and this equality is what keeps them inside the buffer.
  if (static_cast<uint32_t>(offset) != recLen_)
    return Status(Code::Corrupt, name + ": the fields take " + std::to_string(offset) + " bytes but a record has " +
                                     std::to_string(recLen_));
  // Widened before multiplying: 3,000,000 records of 2,000 bytes take 6,000,000,000 bytes, more
  // than 32 bits hold.
  uint64_t need = headerLen_ + static_cast<uint64_t>(count_) * recLen_;
  // Another process may have appended between our reading the size and the header. Appenders
  // write the record before the count, so a size taken after the header covers every counted record.
  if (need > size) {
    BAHI_ASSIGN_OR_RETURN(uint64_t now, file_.size());
    size = now;
  }
  // Too few bytes for the count is damage; bytes beyond the last counted record are accepted,
  // since the end-of-file mark or another user's append may stand there.
  if (need > size)
    return Status(Code::Corrupt, name + ": the header counts " + std::to_string(count_) + " records but the file holds " +
                                     std::to_string((size - headerLen_) / recLen_));
  return OkStatus();
}

Status Table::openIndex(const std::string& cdxPath) {
  auto c = CdxFile::open(cdxPath, !opts_.readOnly, opts_.shared ? CdxAccess::Shared : CdxAccess::Exclusive);
  if (!c.ok()) return c.status().prefixed(fileName());
  cdx_ = std::move(*c);
  return bindTags();
}

// Compiles a tag's expressions against this table's fields. A tag with a key function gets no
// compiled key, and its length then comes from info. With info null there is no stored tag to
// compare with.
Result<Table::Tag> Table::makeTag(const TagDef& def, const CdxTagInfo* info) const {
  Tag t;
  t.def = def;
  if (!def.keyFn) {
    auto k = KeyExpr::compile(def.keyExpr, fields_);
    if (!k.ok()) return Status(k.status().code(), fileName() + ": tag " + def.name + ": " + k.status().message());
    t.key = std::move(*k);
    t.keyLen = t.key->length();
    t.binary = t.key->binary();
  }
  if (info) {
    // The file's key length wins: the tag was built with it.
    if (t.key && t.key->length() != info->keyLen && !(t.key->type() == 'C' && info->keyLen >= 1))
      return Status(Code::Corrupt, fileName() + ": tag " + def.name + ": key length does not match its expression");
    t.keyLen = info->keyLen;
    t.binary = info->binaryKey || (t.key && t.key->binary());
  }
  if (!def.forExpr.empty()) {
    auto f = Expr::compile(def.forExpr, fields_);
    if (!f.ok()) return Status(f.status().code(), fileName() + ": tag " + def.name + ": " + f.status().message());
    // tagKeyOf takes the result as a logical, so a condition of another type has to be refused
    // here.
    if (f->type() != 'L') return Status(Code::Invalid, fileName() + ": tag " + def.name + ": the FOR condition is not logical");
    t.forCond = std::move(*f);
  }
  return t;
}

// Rebuilds the tag list from the index file. order_ and keyed_ are reset with it, since one is a
// position in tags_ and the other is worked out from the tags' expressions.
Status Table::bindTags() {
  tags_.clear();
  keyed_.clear();
  order_ = 0;
  for (const CdxTagInfo* info : cdx_->tagInfos()) {
    TagDef def;
    def.name = info->name;
    def.keyExpr = info->keyExpr;
    def.forExpr = info->forExpr;
    def.unique = info->unique;
    def.descending = info->descending;
    Result<Tag> made = makeTag(def, info);
    Tag t;
    if (made.ok()) {
      t = std::move(*made);
    } else {
      // A tag whose expression cannot be compiled stays in the list with its reason. It can be
      // named and numbered, but setOrder refuses it and checkWritable refuses changes to the table
      // while it is there.
      t.def = def;
      t.keyLen = info->keyLen;
      t.broken = made.status();
    }
    t.tag = cdx_->tag(info->name);
    // The tag must know whether its keys are binary or text before it is used; t.binary was
    // settled by makeTag, or is still its default for a broken tag.
    t.tag->setBinaryKey(t.binary);
    t.fileOrder = info->headerOffset;
    tags_.push_back(std::move(t));
  }
  // Order numbers follow the order in which the tags were created.
  std::stable_sort(tags_.begin(), tags_.end(), [](const Tag& a, const Tag& b) { return a.fileOrder < b.fileOrder; });
  return OkStatus();
}

Table::~Table() { ignoreFailure(close(), "a destructor cannot report; owners close first to hear of failures"); }

// Writes out what is pending, then lets go of locks, index, memo and file. Each step runs even
// after an earlier one failed, and the first failure is the one returned. A second call finds the
// file closed and does nothing.
Status Table::close() {
  if (!file_.isOpen()) return OkStatus();
  Status st = flush();
  // An unfinished batch ends here. With the depth at 0, the flushes inside unlockAll put their
  // keys straight into the index instead of into a list that nobody would settle any more.
  batchDepth_ = 0;
  // settleKeys runs whatever st says; the condition after the semicolon only decides whether its
  // result is kept.
  if (Status k = settleKeys(); st.ok()) st = k;
  if (st.ok()) st = flushTail();
  Status st2 = unlockAll();
  if (st.ok()) st = st2;
  if (changed_ && !opts_.readOnly) {
    // The header's date says when the table last changed.
    unsigned char d[3];
    Date t = today();
    d[0] = static_cast<unsigned char>(t.year() - 1900);
    d[1] = static_cast<unsigned char>(t.month());
    d[2] = static_cast<unsigned char>(t.day());
    // Just the three date bytes are written. The count beside them at offset 4 may have been moved
    // on by another process and must not be overwritten with ours.
    Status s3 = file_.writeAt(1, d, 3);
    if (st.ok()) st = s3;
  }
  if (cdx_) {
    Status s4 = cdx_->close();
    if (st.ok()) st = s4;
    cdx_.reset();
  }
  if (memo_) {
    Status s5 = memo_->close();
    if (st.ok()) st = s5;
    memo_.reset();
  }
  head_.unmap();
  data_.unmap();
  Status s5 = file_.close();
  if (st.ok()) st = s5;
  tags_.clear();
  return st;
}

// ---------------------------------------------------------------------------------------------
// Structure

int Table::fieldPos(std::string_view name) const {
  // Called for every field a program reads or writes by name: no copy, no locale.
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // Only the given name is folded to upper case, because readHeader stored the names that way. The
  // result is a position counted from 1, with 0 for no such field; trailing blanks in the name do
  // not count.
  auto same = [](char stored, char given) { return stored == (given >= 'a' && given <= 'z' ? given - 'a' + 'A' : given); };
  for (size_t i = 0; i < fields_.size(); ++i) {
    const std::string& f = fields_[i].name;
    if (f.size() == name.size() && std::equal(f.begin(), f.end(), name.begin(), same)) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::vector<FieldDef> Table::structure() const {
  std::vector<FieldDef> out;
  for (const auto& f : fields_) out.push_back(f.def());
  return out;
}

std::string Table::ctx() const { return fileName(); }
std::string Table::ctxRecord() const { return fileName() + ": record " + std::to_string(recno_); }

// ---------------------------------------------------------------------------------------------
// Records on disk

Status Table::refreshCount() {
  // Brings count_ up to what the header says now, which is how a shared open learns of records
  // that others appended.
  unsigned char b[4];
  if (head_.mapped()) {
    // The kernel's own page of the header: no system call for the most frequent read of shared use.
    uint32_t raw = head_.load32(4);
    // The loaded word goes back into bytes in memory order, so that get32 decodes it exactly as it
    // decodes bytes read from the file.
    std::memcpy(b, &raw, 4);
  } else {
    BAHI_TRY(file_.readExact(4, b, 4));
  }
  uint32_t c = get32(b);
  if (c < count_ && opts_.shared) {
    // Somebody packed or zapped a table we have open: that cannot happen while we hold it shared.
    return Status(Code::Corrupt, ctx() + ": the record count went down from " + std::to_string(count_) + " to " +
                                     std::to_string(c));
  }
  count_ = c;
  return OkStatus();
}

Result<uint32_t> Table::lastRec() {
  // In exclusive use the header is not asked: count_ also includes records still in tail_, which
  // the header does not count yet.
  if (opts_.shared) BAHI_TRY(refreshCount());
  return count_;
}

Status Table::writeHeaderCount(uint32_t count) {
  // Bytes 0 to 2 go to file offset 1 and bytes 3 to 6 to offset 4. That offset is a multiple of 4,
  // which lets FileMapping::write store the count in a single access.
  unsigned char h[7];
  Date t = today();
  h[0] = static_cast<unsigned char>(t.year() - 1900);
  h[1] = static_cast<unsigned char>(t.month());
  h[2] = static_cast<unsigned char>(t.day());
  put32(h + 3, count);
  // The date first, then the count in one aligned store: readers take the count alone.
  BAHI_TRY(writeBytes(1, h, 3));
  return writeBytes(4, h + 3, 4);
}

Status Table::dropWindow() {
  // In shared use the window may hold records that others have changed since, so an empty window
  // forces the next read to the file. An exclusive open keeps it, since nobody else can write.
  if (opts_.shared) windowCount_ = 0;
  return OkStatus();
}

Status Table::writeBytes(uint64_t off, const void* data, size_t n) {
  // data_ decides between a store into the mapping and a system call; with no mapping it goes by
  // system call.
  return data_.write(file_, off, data, n);
}

// Makes recno the current record. It comes from one of three places: tail_ for records not yet in
// the file, the mapping for a record reached by number, or else the window. direction is +1 or -1
// for a walk, which decides where the window lies, and 0 for a single record.
Status Table::loadRecord(uint32_t recno, int direction) {
  if (recno < 1 || recno > count_) return Status(Code::Invalid, ctx() + ": no record " + std::to_string(recno));
  // Records are numbered from 1: with a header of 97 bytes and records of 20, record 3 starts at
  // 97 + 2 * 20 = 137.
  const uint64_t at = headerLen_ + static_cast<uint64_t>(recno - 1) * recLen_;
  // Tail records are kept out because the file does not hold them yet. covers may map the file
  // again at another address, so bytes() has to be asked after it, as the body does.
  if (direction == 0 && data_.mapped() && !(tailFirst_ && recno >= tailFirst_) && data_.covers(file_, at + recLen_)) {
    // A record reached by number (go to, seek, tag order): straight from the kernel's pages of the
    // file, always what was last written, with no system call. Walks in file order read through
    // the window instead, in large reads that stream faster than page after page of a mapping.
    buf_.assign(reinterpret_cast<const char*>(data_.bytes()) + at, recLen_);
    return loaded(recno);
  }
  if (tailFirst_ && recno >= tailFirst_) {
    buf_.assign(tail_.data() + static_cast<size_t>(recno - tailFirst_) * recLen_, recLen_);
  } else if (windowCount_ == 0 || recno < windowFirst_ || recno >= windowFirst_ + windowCount_) {
    // The window is filled from the file, so it must end before the first record that exists only
    // in tail_.
    uint32_t onDisk = tailFirst_ ? tailFirst_ - 1 : count_;
    bool following = direction > 0 && windowCount_ != 0 && recno == windowFirst_ + windowCount_;
    // The window doubles when this record comes right after the last one in it, a sign of a scan;
    // a jump elsewhere starts again at 64 KB, so that scattered reads stay small.
    windowBytes_ = following ? std::min(kMaxWindowBytes, windowBytes_ * 2) : kWindowBytes;
    // Records of 200 bytes give 65,536 / 200 = 327 in the first window. The lower bound of 1
    // serves records longer than the window.
    uint32_t per = std::max<uint32_t>(1, static_cast<uint32_t>(windowBytes_ / recLen_));
    uint32_t first = recno, n = 1;
    if (direction > 0) {
      // Cut at the last record on disk: from record 990 of 1,000 the window takes 11 records, not
      // 327.
      n = std::min(per, onDisk - recno + 1);
    } else if (direction < 0) {
      // Walking backwards, the window ends at recno. With 327 to a window, record 500 gives
      // records 174 to 500, and record 100 gives 1 to 100.
      first = recno > per ? recno - per + 1 : 1;
      n = recno - first + 1;
    }
    window_.resize(static_cast<size_t>(n) * recLen_);
    Status st = file_.readExact(headerLen_ + static_cast<uint64_t>(first - 1) * recLen_, window_.data(), window_.size());
    if (!st.ok()) {
      // The buffer was resized and perhaps partly filled, so its old contents no longer match
      // windowFirst_; the window is declared empty.
      windowCount_ = 0;
      return st.prefixed("record " + std::to_string(recno));
    }
    windowFirst_ = first;
    windowCount_ = n;
  }
  if (!(tailFirst_ && recno >= tailFirst_))
    buf_.assign(window_.data() + static_cast<size_t>(recno - windowFirst_) * recLen_, recLen_);
  return loaded(recno);
}

// Puts the state that belongs to one record back to its start. dirty_ is dropped here, so a
// pending change must have been flushed before another record is loaded. curEntry_ is left to the
// callers, who know the tag entry they came by.
Status Table::loaded(uint32_t recno) {
  recno_ = recno;
  readAhead_ = false;
  eof_ = false;
  dirty_ = false;
  keysSnap_ = false;
  appended_ = false;
  oldKeys_.clear();
  return OkStatus();
}

// The place after the last record: with 10 records recno_ is 11, and the buffer holds blanks, so
// that reading a field gives an empty value. checkChangeable refuses changes here.
void Table::setEof() {
  recno_ = count_ + 1;
  eof_ = true;
  buf_.assign(recLen_, ' ');
  dirty_ = false;
  keysSnap_ = false;
  appended_ = false;
  oldKeys_.clear();
  curEntry_.reset();
}

// Judges the record now in buf_, so it has to be loaded first. The filter gets the table itself
// and can read the fields of that record.
bool Table::visible() {
  if (hideDeleted_ && buf_[0] == '*') return false;
  if (filter_ && !filter_(*this)) return false;
  return true;
}

// Reads a record without making it current and without touching the window, for work that goes on
// beside the current record, as in changeKey.
Status Table::readRaw(uint32_t recno, std::string& out) const {
  out.resize(recLen_);
  if (tailFirst_ && recno >= tailFirst_) {
    std::memcpy(out.data(), tail_.data() + static_cast<size_t>(recno - tailFirst_) * recLen_, recLen_);
    return OkStatus();
  }
  return file_.readExact(headerLen_ + static_cast<uint64_t>(recno - 1) * recLen_, out.data(), recLen_);
}

Status Table::writeRecord() {
  changed_ = true;
  if (tailFirst_ && recno_ >= tailFirst_) {
    // A record still in the tail is changed in memory alone; flushTail takes it to the file later.
    std::memcpy(tail_.data() + static_cast<size_t>(recno_ - tailFirst_) * recLen_, buf_.data(), recLen_);
    return OkStatus();
  }
  uint64_t off = headerLen_ + static_cast<uint64_t>(recno_ - 1) * recLen_;
  BAHI_TRY_CTX(writeBytes(off, buf_.data(), recLen_), "record " + std::to_string(recno_));
  // The window's copy is brought level with the file, or a later step of a scan would show the
  // record as it was before the change.
  if (windowCount_ && recno_ >= windowFirst_ && recno_ < windowFirst_ + windowCount_)
    std::memcpy(window_.data() + static_cast<size_t>(recno_ - windowFirst_) * recLen_, buf_.data(), recLen_);
  changed_ = true;
  return OkStatus();
}

// ---------------------------------------------------------------------------------------------
// Keys

Status Table::tagKey(Tag& t, std::string& out, bool& included) { return tagKeyOf(t, buf_.data(), recno_, out, included); }

Status Table::tagKeyOf(Tag& t, const char* rec, uint32_t recno, std::string& out, bool& included) {
  // included tells whether the record passes the tag's FOR condition; the key is computed either
  // way. A key function reads the table's current record and not rec, so a caller asking about
  // another record must put it into buf_ and recno_ first.
  RecordRef r{rec, recno};
  included = true;
  if (t.forCond) {
    BAHI_ASSIGN_OR_RETURN(Value v, t.forCond->eval(r));
    included = v.logical();
  }
  if (t.def.keyFn) {
    out = keyBytes(t.def.keyFn(*this), t.keyLen);
    return OkStatus();
  }
  Status st = t.key->key(r, out);
  // The index holds keys of one length. A text key "AB" in a tag of length 5 gets three blanks, a
  // binary key gets zero bytes, and a longer key is cut.
  if (out.size() != t.keyLen) out.resize(t.keyLen, t.binary ? '\0' : ' ');
  return st;
}

// One slot for each tag in the order of tags_, empty when the record is not in that tag; flush
// compares old and new slots by index. A broken tag has no key to compute, so changes must have
// passed checkWritable before this runs.
Status Table::keysOf(std::vector<std::optional<std::string>>& out) {
  out.assign(tags_.size(), std::nullopt);
  for (size_t i = 0; i < tags_.size(); ++i) {
    std::string k;
    bool inc;
    BAHI_TRY_CTX(tagKey(tags_[i], k, inc), ctxRecord() + ": tag " + tags_[i].def.name);
    if (inc) out[i] = std::move(k);
  }
  return OkStatus();
}

// Whether a change of this field can move an index entry. When it cannot, put skips the snapshot
// of the old keys and flush leaves the index alone. The answer is worked out once for the whole
// table and kept until bindTags clears it.
bool Table::fieldKeyed(int pos) {
  if (tags_.empty()) return false;
  if (keyed_.empty()) {
    keyed_.assign(fields_.size(), 0);
    // A map of the record's bytes that the tags read. A tag reading bytes 1 to 10 marks a field
    // lying there, while a field starting at byte 11 stays unmarked.
    std::vector<char> bytes(recLen_, 0);
    bool all = false;
    for (const Tag& t : tags_) {
      if (t.def.keyFn || !t.key) all = true;  // reads the record unseen (or cannot be read at all)
      auto mark = [&](const std::vector<std::pair<int, int>>& read) {
        for (auto [off, len] : read)
          for (int i = off; i < off + len && i < static_cast<int>(recLen_); ++i) bytes[static_cast<size_t>(i)] = 1;
      };
      if (t.key) mark(t.key->bytesRead());
      if (t.forCond) mark(t.forCond->bytesRead());
    }
    for (size_t f = 0; f < fields_.size(); ++f) {
      bool k = all;
      // One byte in common is enough, since an expression may read just part of a field.
      for (int i = 0; !k && i < fields_[f].len; ++i) k = bytes[static_cast<size_t>(fields_[f].offset + i)] != 0;
      keyed_[f] = k;
    }
  }
  return keyed_[static_cast<size_t>(pos - 1)] != 0;
}

// The keys before the first change of a field some tag reads, for the write that follows.
Status Table::noteKeyedChange() {
  // Must run before buf_ is altered. The flag keeps a second change from replacing the original
  // keys with those of a half-changed record. An appended record is in no tag yet, so there are no
  // old keys to take.
  if (tags_.empty() || keysSnap_) return OkStatus();
  if (!appended_) BAHI_TRY(keysOf(oldKeys_));
  keysSnap_ = true;
  return OkStatus();
}

// Held around changes of the index (and around whole-index checks); taking it also brings the
// index's cached pages up to date.
Status Table::indexLock() {
  // An exclusive open has the index to itself and needs no lock.
  if (!cdx_ || !opts_.shared) return OkStatus();
  return lockWithin([this] { return cdx_->lockIndex(); }, baseName(cdx_->path()));
}

Status Table::indexUnlock() {
  if (cdx_ && opts_.shared) return cdx_->unlockIndex();
  return OkStatus();
}

// One tag's entry of one record moved from oldKey to newKey (either may be absent: not in the tag).
Status Table::changeKey(Tag& t, const std::optional<std::string>& oldKey, const std::optional<std::string>& newKey,
                        uint32_t recno) {
  Status st;
  if (oldKey) {
    // A unique tag holds one entry for a key, whichever record owns it. If that is another record,
    // there is nothing of ours to erase.
    if (t.def.unique) {
      Result<bool> has = t.tag->contains(*oldKey, recno);
      st = has.status();
      if (st.ok() && *has) {
        st = t.tag->erase(*oldKey, recno);
        // Another record with the same key now takes this one's place: the lowest numbered.
        for (uint32_t r = 1; st.ok() && r <= count_; ++r) {
          if (r == recno) continue;
          std::string rec;
          st = readRaw(r, rec);
          if (!st.ok()) break;
          // The other record takes the place of the current one, because a key function reads the
          // table's own buffer. Buffer and number are both put back before the result is looked
          // at, so a failure in tagKey cannot leave them exchanged.
          std::swap(rec, buf_);
          uint32_t save = recno_;
          recno_ = r;
          std::string k;
          bool inc;
          st = tagKey(t, k, inc);
          recno_ = save;
          std::swap(rec, buf_);
          // Say records 3, 7 and 9 share a key and the entry is for 3: when 3 gives up the key,
          // the search stops at 7 and enters that one. Without a successor the search reads the
          // whole table.
          if (st.ok() && inc && k == *oldKey) {
            st = t.tag->insert(k, r);
            break;
          }
        }
      }
    } else {
      st = t.tag->erase(*oldKey, recno);
    }
  }
  if (st.ok() && newKey) {
    if (t.def.unique) {
      auto e = t.tag->lowerBound(*newKey);
      st = e.status();
      // The first owner of a key in a unique tag keeps it. lowerBound gives the first entry not
      // below the key, so an equal key there means the place is taken and the new record stays
      // out.
      if (st.ok() && !(*e && (*e)->key == *newKey)) st = t.tag->insert(*newKey, recno);
    } else {
      st = t.tag->insert(*newKey, recno);
    }
  }
  if (!st.ok()) {
    st = st.prefixed(ctx() + ": record " + std::to_string(recno) + ": tag " + t.def.name);
    os::noteFailure(st);  // a damaged index met by a writer: the reason its caller's work failed
  }
  return st;
}

Status Table::beginIndexBatch() {
  // Batches nest, and the depth counts them. Without an index or in exclusive use nothing is
  // counted, and the matching endIndexBatch finds 0 and returns.
  if (cdx_ && opts_.shared) ++batchDepth_;
  return OkStatus();
}

Status Table::endIndexBatch() {
  if (batchDepth_ == 0) return OkStatus();
  // Flushed while the depth still counts, so that the keys of the current record join the batch
  // and go in under the same index lock.
  Status st = flush();
  // An inner end leaves the gathered keys for the outermost one.
  if (--batchDepth_ > 0) return st;
  Status s2 = settleKeys();
  return st.ok() ? s2 : st;
}

Status Table::settleKeys() {
  if (pendingKeys_.empty()) return OkStatus();
  std::vector<PendingKey> work;
  work.swap(pendingKeys_);
  // pendingAt_ holds positions in pendingKeys_, so the two have to be emptied together.
  pendingAt_.clear();
  BAHI_TRY(indexLock());
  // Every change is tried even after one fails, so that one bad entry does not leave the others
  // out of the index; the first failure is reported.
  Status st;
  for (const PendingKey& p : work) {
    // A record changed from A to B and back to A within a batch ends with equal keys, and its
    // index entry can stay.
    if (p.oldKey == p.newKey) continue;
    Status s = changeKey(tags_[p.tag], p.oldKey, p.newKey, p.recno);
    if (st.ok()) st = s;
  }
  // The lock is given back whether or not the changes succeeded.
  Status u = indexUnlock();
  return st.ok() ? u : st;
}

// Writes the current record's pending change. The new keys come first, so an expression that fails
// leaves the file as it was; the record is written before the index, so an entry does not point at
// data that is not there. After a failure dirty_ stays set and a later flush tries again.
Status Table::flush() {
  if (!dirty_) return OkStatus();
  std::vector<std::optional<std::string>> newKeys;
  // Without a snapshot no field that a tag reads has changed; newKeys then stays empty and the
  // index is not visited.
  if (!tags_.empty() && (appended_ || keysSnap_)) BAHI_TRY(keysOf(newKeys));
  BAHI_TRY(writeRecord());
  // An appended record counts as having no old keys, so being included in one tag is enough to
  // make its keys move.
  bool keysMove = false;
  for (size_t i = 0; i < newKeys.size() && !keysMove; ++i)
    keysMove = (appended_ ? std::optional<std::string>() : oldKeys_[i]) != newKeys[i];
  if (keysMove && batchDepth_ > 0) {
    // Kept for the end of the batch; a record changed twice keeps its first old key and its last
    // new one.
    for (size_t i = 0; i < tags_.size(); ++i) {
      std::optional<std::string> oldKey = appended_ ? std::nullopt : oldKeys_[i];
      if (oldKey == newKeys[i]) continue;
      // Tag index in the upper 32 bits and record number in the lower: tag 2 and record 5 give 2 *
      // 4,294,967,296 + 5 = 8,589,934,597.
      const uint64_t at = (uint64_t(i) << 32) | recno_;
      // The map's value is the position in pendingKeys_. For a pair seen before, try_emplace
      // leaves the old position and fresh is false, so only the new key is replaced.
      auto [it, fresh] = pendingAt_.try_emplace(at, pendingKeys_.size());
      if (fresh) pendingKeys_.push_back({i, recno_, std::move(oldKey), std::move(newKeys[i])});
      else pendingKeys_[it->second].newKey = std::move(newKeys[i]);
    }
  } else if (keysMove) {
    BAHI_TRY(indexLock());
    Status st;
    for (size_t i = 0; i < tags_.size() && st.ok(); ++i) {
      const std::optional<std::string> oldKey = appended_ ? std::nullopt : oldKeys_[i];
      if (oldKey != newKeys[i]) st = changeKey(tags_[i], oldKey, newKeys[i], recno_);
    }
    // Unlocked before st is looked at, so that a failed change does not leave the index locked for
    // everybody.
    Status u = indexUnlock();
    BAHI_TRY(st);
    BAHI_TRY(u);
  }
  dirty_ = false;
  keysSnap_ = false;
  appended_ = false;
  oldKeys_.clear();
  // The change may have moved the record within the controlling tag; the next skip has to start
  // from its new key.
  if (order_ > 0) BAHI_TRY(syncTagPosition());
  return OkStatus();
}

// Takes the gathered records to the file in one write, closed by the end-of-file mark. The
// header's count follows only after that write succeeded, so it does not promise records the file
// lacks.
Status Table::flushTail() {
  if (!tailFirst_) return OkStatus();
  tail_.push_back(static_cast<char>(kEndOfFile));
  Status st = file_.writeAt(headerLen_ + static_cast<uint64_t>(tailFirst_ - 1) * recLen_, tail_);
  if (st.ok()) st = writeHeaderCount(count_);
  tail_.clear();
  tailFirst_ = 0;
  return st.prefixed(ctx());
}

// The three steps before the first sync bring what is held in memory to the files: the current
// record, the keys of a batch still open, and the tail. A sync before them would leave those
// changes out.
Status Table::commit() {
  BAHI_TRY(flush());
  BAHI_TRY(settleKeys());
  BAHI_TRY(flushTail());
  BAHI_TRY(file_.sync());
  if (memo_) BAHI_TRY(memo_->sync());
  if (cdx_) BAHI_TRY(cdx_->sync());
  return OkStatus();
}

// Commits several tables with one common sync: first each table writes out what it holds and adds
// its files to the list, then syncTogether deals with the whole list.
Status Table::commitTogether(const std::vector<Table*>& tables) {
  std::vector<File*> files;
  Status first;
  for (size_t i = 0; i < tables.size(); ++i) {
    Table* t = tables[i];
    // Null pointers are passed over, and so is a table that already stood earlier in the list; the
    // search covers just the elements before i.
    if (!t || std::find(tables.begin(), tables.begin() + static_cast<std::ptrdiff_t>(i), t) != tables.begin() + static_cast<std::ptrdiff_t>(i))
      continue;  // named twice
    Status st = t->flush();
    if (st.ok()) st = t->settleKeys();
    if (st.ok()) st = t->flushTail();
    files.push_back(&t->file_);
    if (t->memo_) files.push_back(t->memo_->fileToSync());
    if (st.ok() && t->cdx_) st = t->cdx_->writeOut(files);
    if (!st.ok() && first.ok()) first = st;
  }
  // What was written out is made durable even when another table failed: the first failure is told.
  Status synced = File::syncTogether(files);
  return first.ok() ? synced : first;
}

// ---------------------------------------------------------------------------------------------
// Natural-order navigation

Status Table::naturalFrom(uint32_t start, int direction, bool& ok) {
  // Looks for a visible record from start on. ok false is no error, but buf_ may then hold the
  // last hidden record looked at, so callers go to eof or load their record again.
  ok = false;
  uint32_t n = start;
  while (true) {
    if (direction > 0 && n > count_) {
      if (!opts_.shared) return OkStatus();
      // The end of the table may have moved: with count_ at 10 and n at 11, a fresh count of 12
      // lets a running scan go on into the records that another user has just appended.
      uint32_t before = count_;
      BAHI_TRY(refreshCount());
      if (count_ == before || n > count_) return OkStatus();
    }
    // A backward walk passes record 1 with n at 0 and stops here, as does goBottom on an empty
    // table, which starts at 0.
    if (n < 1 || n > count_) return OkStatus();
    BAHI_TRY(loadRecord(n, direction));
    if (visible()) {
      ok = true;
      return OkStatus();
    }
    n = direction > 0 ? n + 1 : n - 1;
  }
}

// ---------------------------------------------------------------------------------------------
// Tag navigation. Tags are stored ascending; a descending tag is walked in reverse.

Result<std::optional<CdxEntry>> Table::tagFirst(Tag& t, bool fromEnd) {
  // Keys held back by a batch have to be in the index before it is walked, or the walk would
  // follow old entries.
  BAHI_TRY(settleKeys());
  // The first entry of a descending tag is the last one stored: fromEnd false with descending true
  // gives last(). With both true they cancel out and it is first().
  bool last = fromEnd != t.def.descending;
  return last ? t.tag->last() : t.tag->first();
}

Result<std::optional<CdxEntry>> Table::tagStep(Tag& t, const CdxEntry& from, int direction) {
  BAHI_TRY(settleKeys());
  bool forward = (direction > 0) != t.def.descending;
  return forward ? t.tag->next(from) : t.tag->prev(from);
}

// Walks from entry e (inclusive) in direction until a visible record; eof when none.
Status Table::tagFrom(std::optional<CdxEntry> e, int direction) {
  Tag& t = tags_[static_cast<size_t>(order_ - 1)];
  while (e) {
    // The entry may belong to a record appended since the count was last read, so the count is
    // refreshed before the index is called damaged.
    if (e->recno > count_) BAHI_TRY(refreshCount());
    if (e->recno < 1 || e->recno > count_)
      return Status(Code::Corrupt, ctx() + ": tag " + t.def.name + " points at record " + std::to_string(e->recno) +
                                       " of " + std::to_string(count_));
    // Neighbours in key order lie scattered in the file, so the record is asked for by number,
    // without a read-ahead window.
    BAHI_TRY(loadRecord(e->recno, 0));
    if (visible()) {
      // The step that follows starts from this entry, so it must be the one of the record in buf_.
      curEntry_ = *e;
      return OkStatus();
    }
    BAHI_ASSIGN_OR_RETURN(e, tagStep(t, *e, direction));
  }
  setEof();
  return OkStatus();
}

Status Table::syncTagPosition() {
  // Works out the tag entry of the current record from its own fields, so that a walk can go on
  // from a record that was not reached through the tag. inc is ignored: a record outside the FOR
  // condition gets the place its key would have.
  if (order_ == 0 || eof_) {
    curEntry_.reset();
    return OkStatus();
  }
  std::string k;
  bool inc;
  BAHI_TRY(tagKey(tags_[static_cast<size_t>(order_ - 1)], k, inc));
  curEntry_ = CdxEntry{k, recno_};
  return OkStatus();
}

// ---------------------------------------------------------------------------------------------
// Moving

// In tag order the count is re-read only when an entry points past it (tagFrom): the index is
// changed after the record is written, so an entry never runs ahead of the file.
Status Table::setPosition(const Position& p) {
  if (!equalsIgnoreCase(orderName(), p.tag)) BAHI_TRY(setOrder(p.tag));
  // There is no record 0, so goTo(0) ends at eof, which is how a saved eof position is restored.
  return goTo(p.eof ? 0 : p.recno);
}

Status Table::goTop() {
  BAHI_TRY(flush());
  BAHI_TRY(dropWindow());
  if (opts_.shared && order_ == 0) BAHI_TRY(refreshCount());
  found_ = false;
  if (order_ == 0) {
    bool ok;
    BAHI_TRY(naturalFrom(1, +1, ok));
    if (!ok) setEof();
  } else {
    BAHI_ASSIGN_OR_RETURN(auto e, tagFirst(tags_[static_cast<size_t>(order_ - 1)], false));
    BAHI_TRY(tagFrom(e, +1));
  }
  // With no visible record at all the table is at its beginning and its end at once.
  bof_ = eof_;
  return OkStatus();
}

Status Table::goBottom() {
  BAHI_TRY(flush());
  BAHI_TRY(dropWindow());
  if (opts_.shared && order_ == 0) BAHI_TRY(refreshCount());
  found_ = false;
  if (order_ == 0) {
    bool ok;
    // The walk starts at count_, so the count had to be refreshed above, or records newly appended
    // by others would be passed over.
    BAHI_TRY(naturalFrom(count_, -1, ok));
    if (!ok) setEof();
  } else {
    BAHI_ASSIGN_OR_RETURN(auto e, tagFirst(tags_[static_cast<size_t>(order_ - 1)], true));
    BAHI_TRY(tagFrom(e, -1));
  }
  bof_ = eof_;
  return OkStatus();
}

// The part shared by goTo and goToAhead. A number outside the table is no error: it leaves the
// table at eof and gives false. The count is re-read just for a number beyond it, which spares the
// read in the common case.
Result<bool> Table::reach(uint32_t recno) {
  BAHI_TRY(flush());
  found_ = false;
  bof_ = false;
  if (recno > count_ && opts_.shared) BAHI_TRY(refreshCount());
  if (recno < 1 || recno > count_) {
    setEof();
    return false;
  }
  return true;
}

// Goes to the record even when it is deleted or the filter hides it. The window is dropped, so a
// shared open gets the record as the file holds it now.
Status Table::goTo(uint32_t recno) {
  BAHI_TRY(dropWindow());
  BAHI_ASSIGN_OR_RETURN(const bool there, reach(recno));
  if (!there) return OkStatus();
  BAHI_TRY(loadRecord(recno, 0));
  return syncTagPosition();
}

Result<bool> Table::goToAhead(uint32_t recno) {
  BAHI_ASSIGN_OR_RETURN(const bool there, reach(recno));
  if (!there) return false;
  // Through the window rather than the mapping: touching a new page of a mapping costs a fault, on
  // some virtual machines a dear one, and a walk over a large file would keep the pages resident.
  // The record's memo is read ahead likewise.
  BAHI_TRY(loadRecord(recno, +1));
  // Set after loadRecord, which clears it through loaded. get passes it on when it reads a memo.
  readAhead_ = true;
  if (order_ != 0) BAHI_TRY(syncTagPosition());
  return visible();
}

void Table::releaseMemory() {
  // The largest length stands for everything: release cuts the range to the length of the mapping.
  data_.release(0, UINT64_MAX);
  if (cdx_) cdx_->releaseMemory();
}

// Reads the current record again, to see what others have written to it. A change of our own is
// flushed first and so survives. The window is emptied in exclusive use too.
Status Table::refresh() {
  if (eof_) return OkStatus();
  BAHI_TRY(flush());
  uint32_t r = recno_;
  windowCount_ = 0;
  auto keep = curEntry_;
  BAHI_TRY(loadRecord(r, 0));
  // The place in the tag stays where it was, even when another user's change has given the record
  // a different key.
  curEntry_ = keep;
  return OkStatus();
}

// Moves n visible records forwards, or backwards when n is negative, in the current order. Running
// out forwards ends at eof; running out backwards stays on a record and sets bof_.
Status Table::skip(int64_t n) {
  // The step of a scan in natural order, when the next record is in the read-ahead window and
  // visible: nothing else to do than to take it.
  if (n == 1 && order_ == 0 && !dirty_ && !eof_ && !filter_ && windowCount_ != 0 && buf_.size() == recLen_) {
    uint32_t next = recno_ + 1;
    if (next >= windowFirst_ && next < windowFirst_ + windowCount_ && next <= count_ && !(tailFirst_ && next >= tailFirst_)) {
      const char* rec = window_.data() + static_cast<size_t>(next - windowFirst_) * recLen_;
      // A deleted record that must be hidden falls through to the general path, which looks for
      // the next visible one.
      if (!(hideDeleted_ && rec[0] == '*')) {
        std::memcpy(buf_.data(), rec, recLen_);
        recno_ = next;
        bof_ = found_ = appended_ = false;
        oldKeys_.clear();
        return OkStatus();
      }
    }
  }
  BAHI_TRY(flush());
  found_ = false;
  // A move by 0 clears bof_ and reads the record afresh from the file.
  if (n == 0) {
    bof_ = false;
    return eof_ ? OkStatus() : refresh();
  }
  if (n > 0) {
    bof_ = false;
    // Stops at eof however many steps are left: skip(5) with two records to go ends just after the
    // last one.
    for (int64_t i = 0; i < n && !eof_; ++i) {
      if (order_ == 0) {
        bool ok;
        BAHI_TRY(naturalFrom(recno_ + 1, +1, ok));
        if (!ok) setEof();
      } else {
        // The entry is missing after an append, for instance, and is then worked out from the
        // record itself.
        if (!curEntry_) BAHI_TRY(syncTagPosition());
        BAHI_ASSIGN_OR_RETURN(auto e, tagStep(tags_[static_cast<size_t>(order_ - 1)], *curEntry_, +1));
        BAHI_TRY(tagFrom(e, +1));
      }
    }
    return OkStatus();
  }
  // Backwards. From eof the first step lands on the last visible record.
  int64_t steps = -n;
  // goBottom counts as the first step: from eof, skip(-1) gives the last visible record and
  // skip(-3) the second one before that.
  if (eof_) {
    BAHI_TRY(goBottom());
    if (eof_) {
      bof_ = true;
      return OkStatus();
    }
    --steps;
  }
  bof_ = false;
  for (int64_t i = 0; i < steps; ++i) {
    // Remembered for the case that nothing visible lies before, since the search loads other
    // records into buf_ on its way.
    uint32_t here = recno_;
    auto hereEntry = curEntry_;
    bool ok = false;
    if (order_ == 0) {
      BAHI_TRY(naturalFrom(recno_ - 1, -1, ok));
    } else {
      if (!curEntry_) BAHI_TRY(syncTagPosition());
      Tag& t = tags_[static_cast<size_t>(order_ - 1)];
      BAHI_ASSIGN_OR_RETURN(auto e, tagStep(t, *curEntry_, -1));
      // The same walk as in tagFrom, written out because tagFrom goes to eof when the entries run
      // out, while here that means bof.
      while (e) {
        // An entry of a record that another process appended after our last look at the count.
        if (e->recno > count_) BAHI_TRY(refreshCount());
        if (e->recno < 1 || e->recno > count_)
          return Status(Code::Corrupt, ctx() + ": tag " + t.def.name + " points at record " + std::to_string(e->recno) +
                                           " of " + std::to_string(count_));
        BAHI_TRY(loadRecord(e->recno, 0));
        if (visible()) {
          curEntry_ = *e;
          ok = true;
          break;
        }
        BAHI_ASSIGN_OR_RETURN(e, tagStep(t, *e, -1));
      }
    }
    if (!ok) {
      // Nothing before: bof, staying on the record we started from (or the top when that one is
      // no longer visible).
      BAHI_TRY(loadRecord(here, 0));
      curEntry_ = hereEntry;
      if (!visible()) BAHI_TRY(goTop());
      // Set last, because goTop gives bof_ a value of its own.
      bof_ = true;
      return OkStatus();
    }
  }
  return OkStatus();
}

// ---------------------------------------------------------------------------------------------
// Indexes

std::vector<std::string> Table::tagNames() const {
  std::vector<std::string> out;
  for (const auto& t : tags_) out.push_back(t.def.name);
  return out;
}

// The pointer leads into tags_, so it holds until the tags are bound again or the table is closed.
const TagDef* Table::tagDef(const std::string& name) const {
  std::string u = upper(name);
  for (const auto& t : tags_)
    if (upper(t.def.name) == u) return &t.def;
  return nullptr;
}

Status Table::setOrder(const std::string& tag) {
  BAHI_TRY(flush());
  std::string u = upper(tag);
  while (!u.empty() && u.back() == ' ') u.pop_back();
  // A blank name chooses natural order. The current record stays the same whichever order is
  // chosen.
  if (u.empty()) {
    order_ = 0;
    curEntry_.reset();
    return OkStatus();
  }
  for (size_t i = 0; i < tags_.size(); ++i) {
    if (upper(tags_[i].def.name) == u) {
      // Without a working expression the current record's key could not be computed, and so
      // neither could its place in the tag.
      if (!tags_[i].broken.ok()) return tags_[i].broken;
      order_ = static_cast<int>(i) + 1;
      return syncTagPosition();
    }
  }
  return Status(Code::NotFound, ctx() + ": no tag named " + tag);
}

Status Table::setOrder(int number) {
  // 0 stands for natural order; tags are numbered from 1 in the order bindTags sorted them.
  if (number < 0 || number > static_cast<int>(tags_.size()))
    return Status(Code::NotFound, ctx() + ": no tag number " + std::to_string(number));
  BAHI_TRY(flush());
  if (number > 0 && !tags_[static_cast<size_t>(number - 1)].broken.ok()) return tags_[static_cast<size_t>(number - 1)].broken;
  order_ = number;
  return syncTagPosition();
}

std::string Table::orderName() const { return order_ == 0 ? "" : tags_[static_cast<size_t>(order_ - 1)].def.name; }

Status Table::seek(const Value& key, bool soft, bool last) {
  BAHI_TRY(flush());
  BAHI_TRY(dropWindow());
  if (order_ == 0) return Status(Code::Invalid, ctx() + ": seek without a controlling tag");
  Tag& t = tags_[static_cast<size_t>(order_ - 1)];
  std::string prefix;
  if (key.type() == 'C') {
    // A text key may be shorter than the tag's and then matches as a prefix, so "SMI" finds
    // "SMITH". A longer one is cut to the tag's length.
    prefix = key.str().substr(0, t.keyLen);
    if (t.binary) return Status(Code::Invalid, ctx() + ": tag " + t.def.name + " needs a number or a date to seek");
  } else {
    prefix = keyBytes(key, t.keyLen);
    // Keys other than text are compared at full length. A number or a date needs a binary tag, and
    // a binary tag takes nothing else.
    if (prefix.size() != t.keyLen || (t.binary != (key.type() == 'N' || key.type() == 'D')))
      return Status(Code::Invalid, ctx() + ": the seek value does not fit tag " + t.def.name);
  }
  // In the tag's walking order (reversed for a descending tag): the first (or last) visible entry
  // whose key begins with the prefix; failing that, the first entry after where it would be.
  auto matches = [&](const CdxEntry& x) { return x.key.compare(0, prefix.size(), prefix) == 0; };
  // Index reads need no lock of ours: the index file makes each read consistent by itself.
  auto startAt = [&](bool lowEnd) { return lowEnd ? t.tag->lowerBound(prefix) : t.tag->lastNotAfter(prefix); };
  BAHI_TRY(settleKeys());
  // An ascending tag seeking the first match starts at lowerBound and walks up. Asking for the
  // last match, or a descending tag, starts from lastNotAfter instead, and both together bring it
  // back to lowerBound.
  BAHI_ASSIGN_OR_RETURN(auto e, startAt(last == t.def.descending));
  BAHI_TRY(tagFrom(e, last ? -1 : +1));
  // tagFrom may have passed hidden records and left the group of matching keys, so the entry it
  // stopped at is compared again.
  found_ = !eof_ && curEntry_ && matches(*curEntry_);
  if (!found_ && last) {
    // A failed search for the last match starts over where a search for the first would, so that a
    // soft seek ends on the same following record in both cases.
    BAHI_ASSIGN_OR_RETURN(auto g, startAt(!t.def.descending));
    BAHI_TRY(tagFrom(g, +1));
    found_ = false;
  }
  if (!found_ && !soft) setEof();
  bof_ = false;
  return OkStatus();
}

// Lists record numbers in walking order from the index alone. The records are not loaded, so
// deleted ones and those the filter hides are listed too, and the current record does not move.
Status Table::recordsWithKey(std::string_view prefix, std::vector<uint32_t>& recnos) {
  recnos.clear();
  if (order_ == 0) return Status(Code::Invalid, ctx() + ": keys asked without a controlling tag");
  Tag& t = tags_[static_cast<size_t>(order_ - 1)];
  if (!t.broken.ok()) return t.broken;
  // Stored keys are no longer than keyLen, so the excess could not match anything.
  if (prefix.size() > t.keyLen) prefix = prefix.substr(0, t.keyLen);
  BAHI_TRY(settleKeys());
  const std::string low(prefix);
  std::optional<CdxEntry> e;
  if (t.def.descending) {
    BAHI_ASSIGN_OR_RETURN(e, t.tag->lastNotAfter(low));
  } else {
    BAHI_ASSIGN_OR_RETURN(e, t.tag->lowerBound(low));
  }
  while (e && e->key.compare(0, prefix.size(), prefix) == 0) {
    recnos.push_back(e->recno);
    BAHI_ASSIGN_OR_RETURN(e, tagStep(t, *e, +1));
  }
  return OkStatus();
}

Result<std::string> Table::currentKey(const std::string& tag) {
  std::string u = upper(tag);
  for (auto& t : tags_) {
    if (upper(t.def.name) == u) {
      if (!t.broken.ok()) return t.broken;
      std::string k;
      bool inc;
      // Computed from buf_, so a change not yet flushed already shows in it. The key is given even
      // when the tag's FOR condition leaves the record out.
      BAHI_TRY(tagKey(t, k, inc));
      return k;
    }
  }
  return Status(Code::NotFound, ctx() + ": no tag named " + tag);
}

// ---------------------------------------------------------------------------------------------
// Field access

namespace {
// For mistakes in the calling program, such as an unknown field name or the wrong getter for a
// type. They throw, while trouble with the data comes back as a Status or an empty value.
[[noreturn]] void misuse(const std::string& what) { throw std::logic_error(what); }
}  // namespace

Result<Value> Table::get(int pos) {
  if (pos < 1 || pos > fieldCount()) return Status(Code::NotFound, ctx() + ": no field number " + std::to_string(pos));
  const Field& f = fields_[static_cast<size_t>(pos - 1)];
  if (f.type == 'M') {
    uint32_t block = memoBlock(f, buf_.data());
    // The record holds the number of the block where the text starts, and 0 means that there is no
    // text, so the memo file is not asked.
    if (block == 0 || eof_) return Value(std::string());
    if (!memo_) return Status(Code::Unsupported, ctxRecord() + ": field " + f.name + ": memo file not available");
    auto text = memo_->read(block, readAhead_);
    if (!text.ok()) return text.status().prefixed(ctxRecord() + ": field " + f.name);
    return Value(std::move(*text));
  }
  auto v = decodeField(f, buf_.data());
  if (!v.ok()) return v.status().prefixed(ctxRecord());
  return v;
}

Result<Value> Table::get(std::string_view name) {
  int p = fieldPos(name);
  if (p == 0) return Status(Code::NotFound, ctx() + ": no field named " + std::string(name));
  return get(p);
}

// One tag that cannot be computed stops changes to the whole table, since its entries would no
// longer agree with the records.
Status Table::checkWritable(const char* what) const {
  if (opts_.readOnly) return Status(Code::Invalid, ctx() + ": opened read-only, cannot " + what);
  for (const auto& t : tags_)
    if (!t.broken.ok())
      return Status(Code::Unsupported, ctx() + ": cannot " + what + ": tag " + t.def.name +
                                           " cannot be kept up to date (" + t.broken.message() + ")");
  return OkStatus();
}

Status Table::checkChangeable() const {
  BAHI_TRY(checkWritable("change records"));
  if (eof_) return Status(Code::Invalid, ctx() + ": no current record to change");
  // In shared use a change needs a lock held through this object, on the record or on the whole
  // file. Exclusive use needs none.
  if (opts_.shared && !fileLocked_ && !locks_.count(recno_))
    return Status(Code::Invalid, ctxRecord() + ": the record is not locked");
  return OkStatus();
}

// Changes the field in buf_ alone; the file and the index follow at the next flush. Memo text is
// the exception and goes to the memo file right away, with its block number waiting in buf_.
Status Table::put(int pos, const Value& v) {
  BAHI_TRY(checkChangeable());
  if (pos < 1 || pos > fieldCount()) return Status(Code::NotFound, ctx() + ": no field number " + std::to_string(pos));
  const Field& f = fields_[static_cast<size_t>(pos - 1)];
  // Before the field is encoded, because the old keys can be computed only while buf_ still has
  // the old value.
  if (fieldKeyed(pos)) BAHI_TRY(noteKeyedChange());
  if (f.type == 'M') {
    if (v.type() != 'C') return Status(Code::Invalid, ctxRecord() + ": field " + f.name + ": needs text");
    if (!memo_) return Status(Code::Unsupported, ctxRecord() + ": field " + f.name + ": memo file not available");
    // Empty text is stored as block 0, which get reads back as an empty string without opening a
    // block.
    uint32_t block = 0;
    if (!v.str().empty()) {
      auto b = memo_->write(v.str(), memoBlock(f, buf_.data()));
      if (!b.ok()) return b.status().prefixed(ctxRecord() + ": field " + f.name);
      block = *b;
    }
    BAHI_TRY_CTX(encodeField(f, Value::number(block), buf_.data()), ctxRecord());
  } else {
    BAHI_TRY_CTX(encodeField(f, v, buf_.data()), ctxRecord());
  }
  // Reached only when the value was encoded, so a refused value does not by itself cause a write.
  dirty_ = true;
  return OkStatus();
}

Status Table::put(std::string_view name, const Value& v) {
  int p = fieldPos(name);
  if (p == 0) return Status(Code::NotFound, ctx() + ": no field named " + std::string(name));
  return put(p, v);
}

// Gives a text field at its full width, trailing blanks included. A memo that cannot be read comes
// back empty.
std::string Table::getStr(int pos) {
  const Field& f = field(pos);
  if (f.type == 'M') return get(pos).ok() ? get(pos)->str() : std::string();
  if (f.type != 'C') misuse(ctx() + ": field " + f.name + " is not text");
  return std::string(buf_.data() + f.offset, static_cast<size_t>(f.len));
}

Decimal Table::getNum(int pos) {
  const Field& f = field(pos);
  // Other field types may hold numbers too; they go through get, and only a result that is not a
  // number counts as misuse.
  if (f.type != 'N' && f.type != 'F') {
    auto v = get(pos);
    if (v.ok() && v->type() == 'N') return v->num();
    misuse(ctx() + ": field " + f.name + " is not a number");
  }
  auto d = Decimal::parse(std::string_view(buf_.data() + f.offset, static_cast<size_t>(f.len)));
  // Blank or unreadable digits count as zero, with the field's number of decimals as far as
  // Decimal allows.
  if (!d) return Decimal::fromUnits(0, std::min(f.dec, Decimal::kMaxScale));
  // Gives the value the decimals of its field, so "12.5" in a field with two decimals becomes
  // 12.50. When that overflows, the value stays as it was parsed.
  if (d->scale() < f.dec && f.dec <= Decimal::kMaxScale && f.dec < f.len) {
    try {
      return d->rescaled(f.dec);
    } catch (const DecimalOverflow&) {
      return *d;
    }
  }
  return *d;
}

Date Table::getDate(int pos) {
  const Field& f = field(pos);
  if (f.type != 'D') misuse(ctx() + ": field " + f.name + " is not a date");
  auto d = Date::fromDtos(std::string_view(buf_.data() + f.offset, static_cast<size_t>(f.len)));
  // A blank or impossible date becomes an empty Date, not an error.
  return d ? *d : Date();
}

// The getters by name share one rule: an unknown name or a field of another type throws, while a
// value that cannot be read gives the type's empty value.
std::string Table::getStr(std::string_view name) {
  auto v = get(name);
  if (!v.ok()) {
    if (v.status().code() == Code::NotFound) misuse(v.status().message());
    return std::string();
  }
  if (v->type() != 'C') misuse(ctx() + ": field " + std::string(name) + " is not text");
  return v->str();
}

Decimal Table::getNum(std::string_view name) {
  auto v = get(name);
  if (!v.ok()) {
    if (v.status().code() == Code::NotFound) misuse(v.status().message());
    return Decimal();
  }
  if (v->type() != 'N') misuse(ctx() + ": field " + std::string(name) + " is not a number");
  return v->num();
}

Date Table::getDate(std::string_view name) {
  auto v = get(name);
  if (!v.ok()) {
    if (v.status().code() == Code::NotFound) misuse(v.status().message());
    return Date();
  }
  if (v->type() != 'D') misuse(ctx() + ": field " + std::string(name) + " is not a date");
  return v->date();
}

bool Table::getBool(std::string_view name) {
  auto v = get(name);
  if (!v.ok()) {
    if (v.status().code() == Code::NotFound) misuse(v.status().message());
    return false;
  }
  if (v->type() != 'L') misuse(ctx() + ": field " + std::string(name) + " is not a logical");
  return v->logical();
}

// ---------------------------------------------------------------------------------------------
// Appending, deleting

Status Table::append(bool releaseLocks) {
  BAHI_TRY(checkWritable("append records"));
  // The record being left is written while its lock is still held; the locks may go right after.
  BAHI_TRY(flush());
  if (releaseLocks) BAHI_TRY(unlockAll());
  // unlockAll has used up a reservation when releaseLocks was set, so reserved records are handed
  // out just to callers who keep their locks.
  if (reservedNext_ < reservedEnd_) {
    // Appended and locked already by reserveAppends.
    becomeAppended(reservedNext_++);
    return OkStatus();
  }
  if (opts_.shared) {
    uint32_t n = 0;
    BAHI_TRY(appendRun(1, n));
    becomeAppended(n);
    return OkStatus();
  }
  // Nobody else can see the table: new records gather in memory and go to the file in large
  // writes (at commit, close, or when the buffer is full).
  const uint32_t n = count_ + 1;
  if (n > maxRecords()) return Status(Code::Overflow, ctx() + ": the table is full").prefixed("append");
  // Flushing sets tailFirst_ to 0, and the lines below then start a new tail at this record.
  if (tail_.size() >= kTailBytes) BAHI_TRY_CTX(flushTail(), "append");
  if (!tailFirst_) {
    tailFirst_ = n;
    // Room for the limit, for the record that may pass it and for the end-of-file mark, so the
    // buffer does not have to be moved while it fills.
    tail_.reserve(kTailBytes + recLen_ + 1);
  }
  tail_.append(recLen_, ' ');
  count_ = n;
  changed_ = true;
  // No system lock stands behind this entry; it lets isLocked give the same answer as after a
  // shared append.
  locks_.insert(n);
  becomeAppended(n);
  return OkStatus();
}

uint32_t Table::maxRecords() const {
  // Each record is charged one byte beyond its length. With a header of 97 bytes and records of 20
  // that is 2,147,483,547 / 21, rounded down to 102,261,121 records.
  return static_cast<uint32_t>((0x7FFFFFFEull - headerLen_ - 2) / (recLen_ + 1ull));
}

// Appends k blank records and locks them. The header lock lets one appender work at a time, and
// the count is re-read under it, so two users cannot be given the same record numbers.
Status Table::appendRun(uint32_t k, uint32_t& first) {
  Status st = file_.tryLock(kLockHeader, 1);
  if (!st.ok()) {
    if (st.code() == Code::Locked) return Status(Code::Locked, ctx() + ": cannot append, another user is appending");
    return st;
  }
  st = refreshCount();
  first = count_ + 1;
  const uint32_t last = count_ + k;
  if (st.ok() && last > maxRecords()) st = Status(Code::Overflow, ctx() + ": the table is full");
  if (st.ok()) {
    // The records and a new end-of-file mark go out in one write: three records of 20 bytes make
    // 61 bytes. The write starts where the old mark stood.
    std::string recs(static_cast<size_t>(k) * recLen_ + 1, ' ');
    recs.back() = static_cast<char>(kEndOfFile);
    st = file_.writeAt(headerLen_ + static_cast<uint64_t>(first - 1) * recLen_, recs.data(), recs.size());
    if (st.ok()) {
      // Tells the mapping that these bytes now exist, so that the flush of a new record can store
      // through it.
      data_.noteSize(headerLen_ + static_cast<uint64_t>(last) * recLen_ + 1);
      st = writeHeaderCount(last);
    }
  }
  // Neighbouring records have neighbouring lock bytes (downwards): the run is one lock.
  if (st.ok()) st = file_.tryLock(recordLockOffset(last), k);
  // Let go after the run's own locks have been taken, and also when a step failed, so that others
  // can append again.
  file_.unlock(kLockHeader, 1);
  BAHI_TRY_CTX(st, "append");
  count_ = last;
  changed_ = true;
  for (uint32_t r = first; r <= last; ++r) locks_.insert(r);
  return OkStatus();
}

void Table::becomeAppended(uint32_t n) {
  // The blank record already stands in the file or in the tail; this makes it current without
  // reading it back.
  buf_.assign(recLen_, ' ');
  recno_ = n;
  eof_ = bof_ = found_ = false;
  dirty_ = true;      // written again at the flush, with its keys
  keysSnap_ = false;
  appended_ = true;   // its keys go into the tags then
  oldKeys_.clear();
  curEntry_.reset();
}

Status Table::reserveAppends(uint32_t k) {
  // A run of one saves nothing over a plain append, and an exclusive open gathers its records in
  // the tail anyway.
  if (!opts_.shared || k < 2) return OkStatus();
  BAHI_TRY(checkWritable("append records"));
  // There is room for one reservation, so what is left of an earlier one is settled before its
  // bounds are overwritten.
  BAHI_TRY(settleReserved());
  BAHI_TRY(flush());
  uint32_t first = 0;
  BAHI_TRY(appendRun(k, first));
  reservedNext_ = first;
  // The end is exclusive: five records from 101 on are kept as 101 and 106.
  reservedEnd_ = first + k;
  return OkStatus();
}

// Reserved records that were not used are already counted in the file. Each is made current and
// flushed so that the tags get its keys, and it stays in the table as a blank record.
Status Table::settleReserved() {
  Status st;
  while (reservedNext_ < reservedEnd_) {
    becomeAppended(reservedNext_++);
    if (Status f = flush(); st.ok()) st = f;
  }
  reservedNext_ = reservedEnd_ = 0;
  return st;
}

Status Table::remove() {
  BAHI_TRY(checkChangeable());
  // Already marked: nothing is made dirty and no write follows.
  if (buf_[0] == '*') return OkStatus();
  BAHI_TRY(noteKeyedChange());  // a FOR condition may read the deletion flag
  // The record keeps its place and its number, and recall can bring it back; visible passes over
  // it while deleted records are hidden.
  buf_[0] = '*';
  dirty_ = true;
  return OkStatus();
}

Status Table::recall() {
  BAHI_TRY(checkChangeable());
  if (buf_[0] != '*') return OkStatus();
  BAHI_TRY(noteKeyedChange());
  buf_[0] = ' ';
  dirty_ = true;
  return OkStatus();
}

// ---------------------------------------------------------------------------------------------
// Locks

Status Table::lockRecord(uint32_t recno) {
  if (recno > count_) BAHI_TRY(refreshCount());
  if (recno < 1 || recno > count_) return Status(Code::Invalid, ctx() + ": no record " + std::to_string(recno) + " to lock");
  if (locks_.count(recno)) return OkStatus();
  if (opts_.shared && !fileLocked_) {
    Status st = file_.tryLock(recordLockOffset(recno), 1);
    if (!st.ok()) {
      if (st.code() == Code::Locked)
        return Status(Code::Locked, ctx() + ": record " + std::to_string(recno) + " is locked by another user");
      return st;
    }
  }
  // Under a file lock or in exclusive use the number is only noted here, without a system call.
  locks_.insert(recno);
  // What we change from now on must start from what is on disk.
  if (opts_.shared && recno == recno_ && !eof_ && !dirty_) BAHI_TRY(refresh());
  return OkStatus();
}

Status Table::unlockRecord(uint32_t recno) {
  // The pending change is written while the lock still protects the record.
  if (recno == recno_) BAHI_TRY(flush());
  if (!locks_.erase(recno)) return OkStatus();
  if (opts_.shared && !fileLocked_) file_.unlock(recordLockOffset(recno), 1);
  return OkStatus();
}

// Writes the current record and settles reserved ones while the locks still hold. The locks are
// then released even if that failed, and the failure is returned.
Status Table::unlockAll() {
  Status st = flush();
  if (Status r = settleReserved(); st.ok()) st = r;
  if (opts_.shared) {
    if (fileLocked_) {
      file_.unlock(kLockFileStart, kLockFileLength);
    } else if (!locks_.empty()) {
      // Neighbouring records have neighbouring lock bytes, and every byte between the lowest and
      // the highest record's holds a record lock or none: one call releases them all (an unlock
      // lets go of this open's own locks only, never of another user's in between).
      const uint32_t first = *locks_.begin(), last = *locks_.rbegin();
      // Lock bytes run downwards, so the range begins at the highest record: for records 5 to 9 it
      // starts at the byte of 9 and is 5 long.
      file_.unlock(recordLockOffset(last), last - first + 1);
    }
  }
  locks_.clear();
  fileLocked_ = false;
  return st;
}

// Once the whole file is locked, changes need no record locks: checkChangeable accepts either.
Status Table::lockFile() {
  if (fileLocked_) return OkStatus();
  if (opts_.shared) {
    Status st = file_.tryLock(kLockFileStart, kLockFileLength);
    if (!st.ok()) {
      if (st.code() == Code::Locked) return Status(Code::Locked, ctx() + ": locked by another user");
      return st;
    }
  }
  fileLocked_ = true;
  if (opts_.shared && !eof_ && !dirty_) BAHI_TRY(refresh());
  return OkStatus();
}

bool Table::isLocked(uint32_t recno) const { return fileLocked_ || locks_.count(recno) > 0; }

Status Table::tryLockByte(uint64_t offset) {
  // Callers may use lock bytes above kLockOpenMode for their own ends; those up to it are refused,
  // so they cannot disturb the engine's locks. unlockByte ignores the same range.
  if (offset <= kLockOpenMode) return Status(Code::Invalid, ctx() + ": lock byte " + std::to_string(offset) + " is the engine's");
  Status st = file_.tryLock(offset, 1);
  if (st.code() == Code::Locked) return Status(Code::Locked, ctx() + ": locked by another user");
  return st;
}

void Table::unlockByte(uint64_t offset) {
  if (offset > kLockOpenMode) file_.unlock(offset, 1);
}

// ---------------------------------------------------------------------------------------------
// Bulk operations

Status Table::appendFrom(Table& src) {
  BAHI_TRY(checkWritable("append records"));
  // Fields are matched by name; a field whose type differs is skipped rather than misread.
  std::vector<std::pair<int, int>> map;
  for (int i = 1; i <= fieldCount(); ++i) {
    int j = src.fieldPos(field(i).name);
    if (j && src.field(j).type == field(i).type) map.push_back({i, j});
  }
  // The source is walked in its own order with its own filter, so records it hides are not copied.
  BAHI_TRY(src.goTop());
  while (!src.eof()) {
    BAHI_TRY(append());
    for (auto [i, j] : map) {
      BAHI_ASSIGN_OR_RETURN(Value v, src.get(j));
      if (v.type() == 'N') {
        // A value that does not fit the target's width is an error, not a silent change.
        const Field& f = field(i);
        // Tested before put, so that 123456 meant for a field five wide stops the copy with both
        // the field and the source record named.
        if (!v.num().toField(f.len, f.dec))
          return Status(Code::Overflow, ctx() + ": field " + f.name + ": " + v.num().toString() + " from " +
                                            src.fileName() + " record " + std::to_string(src.recNo()) + " does not fit");
      }
      BAHI_TRY(put(i, v));
    }
    // The deletion mark is carried over last, on a record that already has its values.
    if (src.deleted()) BAHI_TRY(remove());
    BAHI_TRY(flush());
    BAHI_TRY(src.skip());
  }
  return unlockAll();
}

// Calls fn on each visible record until it gives false. The table then stays on that record;
// otherwise the walk ends at eof.
Status Table::eval(const std::function<Result<bool>(Table&)>& fn) {
  BAHI_TRY(goTop());
  while (!eof_) {
    BAHI_ASSIGN_OR_RETURN(bool more, fn(*this));
    if (!more) break;
    BAHI_TRY(skip());
  }
  return OkStatus();
}

Status Table::locate(const std::function<bool(Table&)>& pred, bool fromNext) {
  if (fromNext) BAHI_TRY(skip());
  else BAHI_TRY(goTop());
  while (!eof_) {
    if (pred(*this)) {
      // Set after the move, since goTop and skip both clear found_. A search without a match ends
      // at eof with found_ false.
      found_ = true;
      return OkStatus();
    }
    BAHI_TRY(skip());
  }
  found_ = false;
  return OkStatus();
}

}  // namespace bahi::engine
