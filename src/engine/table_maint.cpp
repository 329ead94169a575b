// Building and rebuilding indexes, packing, zapping and checking a table.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "engine/dbf_format.h"
#include "engine/table.h"

namespace bahi::engine {

using namespace dbf;

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string dirOf(const std::string& path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? "." : path.substr(0, p);
}

std::string tempName(const std::string& path, const char* what) {
  static int counter = 0;
  return dirOf(path) + "/." + baseName(path) + "." + what + "." + std::to_string(::getpid()) + "." +
         std::to_string(++counter) + ".tmp";
}

Status validTagName(const std::string& name) {
  if (name.empty() || name.size() > 10 || !std::isalpha(static_cast<unsigned char>(name[0])))
    return Status(Code::Invalid, "tag name \"" + name + "\": 1 to 10 characters, starting with a letter");
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      return Status(Code::Invalid, "tag name \"" + name + "\": only letters, digits and _");
  return Status::ok();
}

Status renameInto(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return Status(Code::Io, baseName(to) + ": cannot replace: " + std::strerror(errno));
  return Status::ok();
}

}  // namespace

// Collects the (key, record) entries of one tag from every record of the table, sorted, unique
// keys reduced to their first record. recnoMap, when given, renumbers records (for pack: 0 drops).
// Keys are gathered into one flat buffer of key + big-endian record number, so that a single
// memcmp orders two entries and the sort moves only 4-byte indexes.
Status Table::collectEntries(Tag& t, std::vector<CdxEntry>& out, const std::vector<uint32_t>* recnoMap,
                             bool reduceUnique) {
  out.clear();
  BAHI_TRY(flushTail());
  const size_t klen = t.keyLen, stride = klen + 4;
  std::string flat;
  flat.reserve(static_cast<size_t>(count_) * stride);
  std::string saveBuf = buf_;
  uint32_t saveRec = recno_;
  const uint32_t per = std::max<uint32_t>(1, static_cast<uint32_t>((1u << 20) / recLen_));
  std::string chunk, k;
  Status st;
  for (uint32_t first = 1; first <= count_ && st.isOk(); first += per) {
    uint32_t n = std::min(per, count_ - first + 1);
    chunk.resize(static_cast<size_t>(n) * recLen_);
    st = file_.readExact(headerLen_ + static_cast<uint64_t>(first - 1) * recLen_, chunk.data(), chunk.size());
    for (uint32_t i = 0; i < n && st.isOk(); ++i) {
      uint32_t r = first + i;
      uint32_t target = recnoMap ? (*recnoMap)[r] : r;
      if (target == 0) continue;
      buf_.assign(chunk.data() + static_cast<size_t>(i) * recLen_, recLen_);
      recno_ = target;
      bool inc;
      st = tagKey(t, k, inc);
      if (!st.isOk()) {
        st = st.prefixed(ctx() + ": record " + std::to_string(r) + ": tag " + t.def.name);
      } else if (inc) {
        flat.append(k.data(), klen);
        char be[4] = {static_cast<char>(target >> 24), static_cast<char>(target >> 16), static_cast<char>(target >> 8),
                      static_cast<char>(target)};
        flat.append(be, 4);
      }
    }
  }
  buf_ = std::move(saveBuf);
  recno_ = saveRec;
  BAHI_TRY(st);
  const size_t n = flat.size() / stride;
  const char* base = flat.data();
  std::vector<uint32_t> idx(n);
  for (size_t i = 0; i < n; ++i) idx[i] = static_cast<uint32_t>(i);
  bool sorted = true;
  for (size_t i = 1; i < n && sorted; ++i) sorted = std::memcmp(base + (i - 1) * stride, base + i * stride, stride) < 0;
  if (!sorted)
    std::sort(idx.begin(), idx.end(), [&](uint32_t a, uint32_t b) {
      return std::memcmp(base + a * stride, base + b * stride, stride) < 0;
    });
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const char* e = base + static_cast<size_t>(idx[i]) * stride;
    if (t.def.unique && reduceUnique && !out.empty() && std::memcmp(out.back().key.data(), e, klen) == 0) continue;
    const auto* u = reinterpret_cast<const unsigned char*>(e + klen);
    uint32_t recno = (static_cast<uint32_t>(u[0]) << 24) | (static_cast<uint32_t>(u[1]) << 16) |
                     (static_cast<uint32_t>(u[2]) << 8) | u[3];
    out.push_back({std::string(e, klen), recno});
  }
  return Status::ok();
}

CdxTagInfo Table::infoFor(const Tag& t) const {
  CdxTagInfo info;
  info.name = upper(t.def.name);
  info.keyExpr = t.def.keyExpr;
  info.forExpr = t.def.forExpr;
  info.keyLen = t.keyLen;
  info.binaryKey = t.binary;
  info.unique = t.def.unique;
  info.descending = t.def.descending;
  return info;
}

Status Table::needExclusive(const char* what) const {
  BAHI_TRY(checkWritable(what));
  if (opts_.shared) return Status(Code::Invalid, ctx() + ": needs exclusive use to " + what);
  return Status::ok();
}

Status Table::setStructuralFlag(bool on) {
  uint8_t f = on ? (flags_ | kFlagStructuralCdx) : (flags_ & ~kFlagStructuralCdx);
  if (f == flags_) return Status::ok();
  flags_ = f;
  return file_.writeAt(28, &flags_, 1);
}

std::string Table::cdxPathFor() const {
  if (auto c = findCompanion(path_, ".CDX")) return *c;
  size_t dot = path_.find_last_of('.');
  bool lowerTable = dot != std::string::npos && dot + 1 < path_.size() &&
                    std::islower(static_cast<unsigned char>(path_[dot + 1]));
  return withExtension(path_, lowerTable ? ".cdx" : ".CDX");
}

Status Table::createTag(const TagDef& def) {
  BAHI_TRY(needExclusive("create a tag"));
  BAHI_TRY_CTX(validTagName(def.name), ctx());
  BAHI_TRY(flush());
  BAHI_ASSIGN_OR_RETURN(Tag t, makeTag(def, nullptr));
  if (def.keyFn && !t.key) {
    // Only a callback: the key length is that of a blank record's key.
    std::string save = buf_;
    buf_.assign(recLen_, ' ');
    Value v = def.keyFn(*this);
    buf_ = std::move(save);
    t.binary = v.type() == 'N' || v.type() == 'D';
    t.keyLen = static_cast<uint16_t>(v.type() == 'C' ? v.str().size() : v.type() == 'L' ? 1 : 8);
    if (t.keyLen == 0 || t.keyLen > 240)
      return Status(Code::Invalid, ctx() + ": tag " + def.name + ": the key must be 1 to 240 characters long");
  }
  if (!cdx_) {
    std::string p = cdxPathFor();
    if (::access(p.c_str(), F_OK) == 0) {
      // An index file we did not open: open it and add to it.
      BAHI_TRY(openIndex(p));
    } else {
      auto c = CdxFile::create(p);
      if (!c.isOk()) return c.status().prefixed(ctx());
      cdx_ = std::move(*c);
    }
  }
  std::vector<CdxEntry> entries;
  BAHI_TRY(collectEntries(t, entries, nullptr));
  auto added = cdx_->addTag(infoFor(t), entries);
  if (!added.isOk()) return added.status().prefixed(ctx());
  std::string keepOrder = orderName();
  BAHI_TRY(bindTags());
  BAHI_TRY(setStructuralFlag(true));
  // Callbacks are not stored in the file: give them back to the tags that had them.
  for (auto& bound : tags_)
    if (upper(bound.def.name) == upper(def.name) && def.keyFn) bound.def.keyFn = def.keyFn;
  for (auto& [name, fn] : keyFns_)
    for (auto& bound : tags_)
      if (upper(bound.def.name) == name && !bound.def.keyFn) bound.def.keyFn = fn;
  if (def.keyFn) keyFns_[upper(def.name)] = def.keyFn;
  return setOrder(keepOrder);
}

Status Table::dropTag(const std::string& name) {
  BAHI_TRY(needExclusive("remove a tag"));
  if (!cdx_) return Status(Code::NotFound, ctx() + ": no tag named " + name);
  std::string keepOrder = upper(orderName()) == upper(name) ? "" : orderName();
  BAHI_TRY_CTX(cdx_->dropTag(name), ctx());
  keyFns_.erase(upper(name));
  BAHI_TRY(bindTags());
  restoreKeyFns();
  return setOrder(keepOrder);
}

void Table::restoreKeyFns() {
  for (auto& [name, fn] : keyFns_)
    for (auto& bound : tags_)
      if (upper(bound.def.name) == name) bound.def.keyFn = fn;
}

// Writes a new index file at tmpPath holding every current tag, built from the records (renumbered
// by recnoMap when given).
Status Table::writeIndexFile(const std::string& tmpPath, const std::vector<uint32_t>* recnoMap) {
  auto c = CdxFile::create(tmpPath);
  if (!c.isOk()) return c.status().prefixed(ctx());
  std::unique_ptr<CdxFile> fresh = std::move(*c);
  std::vector<CdxEntry> entries;
  // Tags are added in their order numbers, so that the rebuilt file keeps them.
  for (auto& t : tags_) {
    Status st = collectEntries(t, entries, recnoMap);
    if (st.isOk()) {
      auto r = fresh->addTag(infoFor(t), entries);
      st = r.status();
    }
    if (!st.isOk()) {
      fresh->close().isOk();
      ::unlink(tmpPath.c_str());
      return st;
    }
  }
  Status st = fresh->sync();
  if (st.isOk()) st = fresh->close();
  if (!st.isOk()) ::unlink(tmpPath.c_str());
  return st;
}

Status Table::reopenIndex(const std::string& cdxPath) {
  std::string keepOrder = orderName();
  if (cdx_) {
    cdx_->close().isOk();
    cdx_.reset();
  }
  tags_.clear();
  order_ = 0;
  BAHI_TRY(openIndex(cdxPath));
  restoreKeyFns();
  Status st = setOrder(keepOrder);
  return st.code() == Code::NotFound ? Status::ok() : st;
}

Status Table::reindex() {
  BAHI_TRY(needExclusive("rebuild its index"));
  BAHI_TRY(flush());
  if (!cdx_) return Status::ok();
  std::string cdxPath = cdx_->path();
  std::string tmp = tempName(cdxPath, "reindex");
  BAHI_TRY(writeIndexFile(tmp, nullptr));
  Status st = renameInto(tmp, cdxPath);
  if (!st.isOk()) {
    ::unlink(tmp.c_str());
    return st;
  }
  BAHI_TRY(reopenIndex(cdxPath));
  return goTop();
}

// Replaces the table's file by a new one holding `keep` records (a list of record numbers), built
// under a temporary name: the new file and its index are complete and synced before anything is
// renamed. The index file goes first, so that a crash in between leaves a table without an index
// (rebuilt on the next opening), never a table with an index of other record numbers.
Status Table::rewrite(const std::vector<uint32_t>& keep, bool freshMemo) {
  BAHI_TRY(flush());
  BAHI_TRY(flushTail());
  std::string tmp = tempName(path_, "pack");
  auto nf = File::open(tmp, File::Mode::ReadWrite, File::Create::Exclusive);
  if (!nf.isOk()) return nf.status();
  File out = std::move(*nf);
  auto fail = [&](Status st) {
    out.close().isOk();
    ::unlink(tmp.c_str());
    return st;
  };
  // Nobody may open the new file before it is ours: lock it as the exclusive open it becomes.
  Status st = out.tryLock(kLockOpenMode, 1, true);
  if (!st.isOk()) return fail(st);
  std::string header(headerLen_, '\0');
  st = file_.readExact(0, header.data(), headerLen_);
  if (!st.isOk()) return fail(st);
  put32(reinterpret_cast<unsigned char*>(header.data()) + 4, static_cast<uint32_t>(keep.size()));
  st = out.writeAt(0, header);
  std::string chunk, rec(recLen_, '\0');
  uint64_t off = headerLen_;
  for (size_t i = 0; i < keep.size() && st.isOk(); ++i) {
    st = file_.readExact(headerLen_ + static_cast<uint64_t>(keep[i] - 1) * recLen_, rec.data(), recLen_);
    chunk += rec;
    if (st.isOk() && (chunk.size() >= (1u << 20) || i + 1 == keep.size())) {
      st = out.writeAt(off, chunk);
      off += chunk.size();
      chunk.clear();
    }
  }
  if (st.isOk()) {
    char eofByte = static_cast<char>(kEndOfFile);
    st = out.writeAt(off, &eofByte, 1);
  }
  if (st.isOk()) st = out.sync();
  if (!st.isOk()) return fail(st);

  std::string cdxPath, tmpCdx;
  if (cdx_ && !tags_.empty()) {
    std::vector<uint32_t> map(count_ + 1, 0);
    for (size_t i = 0; i < keep.size(); ++i) map[keep[i]] = static_cast<uint32_t>(i + 1);
    cdxPath = cdx_->path();
    tmpCdx = tempName(cdxPath, "pack");
    st = writeIndexFile(tmpCdx, &map);
    if (!st.isOk()) return fail(st);
  }
  std::string fpt, tmpFpt;
  if (freshMemo && memo_) {
    fpt = memo_->path();
    tmpFpt = tempName(fpt, "zap");
    auto m = MemoFile::create(tmpFpt, false, memo_->blockSize());
    if (!m.isOk()) {
      if (!tmpCdx.empty()) ::unlink(tmpCdx.c_str());
      return fail(m.status());
    }
    m->sync().isOk();
  }

  if (cdx_) {
    cdxPath = cdx_->path();
    cdx_->close().isOk();
    cdx_.reset();
    ::unlink(cdxPath.c_str());
  }
  st = renameInto(tmp, path_);
  if (!st.isOk()) return fail(st);
  if (!tmpCdx.empty()) BAHI_TRY(renameInto(tmpCdx, cdxPath));
  if (!tmpFpt.empty()) {
    memo_->close().isOk();
    memo_.reset();
    BAHI_TRY(renameInto(tmpFpt, fpt));
    auto m = MemoFile::open(fpt, true);
    if (!m.isOk()) return m.status();
    memo_ = std::move(*m);
  }
  // The old file (now unlinked) goes, with its lock; the new one already holds ours.
  file_ = std::move(out);
  file_.setPath(path_);
  windowCount_ = 0;
  locks_.clear();
  fileLocked_ = false;
  changed_ = true;
  BAHI_TRY(readHeader());
  tags_.clear();
  order_ = 0;
  if (!tmpCdx.empty()) BAHI_TRY(reopenIndex(cdxPath));
  return Status::ok();
}

Status Table::pack() {
  BAHI_TRY(needExclusive("pack it"));
  BAHI_TRY(flush());
  BAHI_TRY(flushTail());
  std::string keepOrder = orderName();
  std::vector<uint32_t> keep;
  std::string chunk;
  const uint32_t per = std::max<uint32_t>(1, static_cast<uint32_t>((1u << 20) / recLen_));
  for (uint32_t first = 1; first <= count_; first += per) {
    uint32_t n = std::min(per, count_ - first + 1);
    chunk.resize(static_cast<size_t>(n) * recLen_);
    BAHI_TRY(file_.readExact(headerLen_ + static_cast<uint64_t>(first - 1) * recLen_, chunk.data(), chunk.size()));
    for (uint32_t i = 0; i < n; ++i)
      if (chunk[static_cast<size_t>(i) * recLen_] != '*') keep.push_back(first + i);
  }
  BAHI_TRY(rewrite(keep, false));
  Status st = setOrder(keepOrder);
  if (!st.isOk() && st.code() != Code::NotFound) return st;
  return goTop();
}

Status Table::zap() {
  BAHI_TRY(needExclusive("empty it"));
  std::string keepOrder = orderName();
  BAHI_TRY(rewrite({}, true));
  Status st = setOrder(keepOrder);
  if (!st.isOk() && st.code() != Code::NotFound) return st;
  return goTop();
}

Status Table::truncateTo(uint32_t count) {
  BAHI_TRY(needExclusive("drop records"));
  dirty_ = false;
  appended_ = false;
  BAHI_TRY(flushTail());
  if (count >= count_) return Status::ok();
  uint64_t end = headerLen_ + static_cast<uint64_t>(count) * recLen_;
  BAHI_TRY(writeHeaderCount(count));
  count_ = count;
  char eofByte = static_cast<char>(kEndOfFile);
  BAHI_TRY(file_.writeAt(end, &eofByte, 1));
  BAHI_TRY(file_.truncate(end + 1));
  windowCount_ = 0;
  locks_.clear();
  setEof();
  return Status::ok();
}

Status Table::check() {
  BAHI_TRY(flush());
  BAHI_TRY(flushTail());
  if (opts_.shared) BAHI_TRY(refreshCount());
  if (cdx_) {
    BAHI_TRY(indexLock());
    Status st = cdx_->check(count_);
    indexUnlock();
    BAHI_TRY_CTX(st, ctx());
  }
  Status unverifiable;
  for (auto& t : tags_) {
    if (!t.broken.isOk()) {
      if (unverifiable.isOk())
        unverifiable = Status(Code::Unsupported, ctx() + ": tag " + t.def.name + " cannot be checked: " + t.broken.message());
      continue;
    }
    std::vector<CdxEntry> expected, actual;
    BAHI_TRY(collectEntries(t, expected, nullptr));
    BAHI_TRY(indexLock());
    Status st;
    auto e = t.tag->first();
    while (e.isOk() && *e) {
      actual.push_back(**e);
      e = t.tag->next(**e);
    }
    indexUnlock();
    BAHI_TRY_CTX(e.status(), ctx() + ": tag " + t.def.name);
    const std::string where = ctx() + ": tag " + t.def.name + ": ";
    if (t.def.unique) {
      // Each key once, each entry's record carrying that key, and every key of the table present.
      std::map<std::string, uint32_t> want;
      for (const auto& x : expected) want.emplace(x.key, x.recno);
      std::map<uint32_t, std::string> keyOfRecord;
      std::vector<CdxEntry> all;
      BAHI_TRY(collectEntries(t, all, nullptr, false));
      for (const auto& x : all) keyOfRecord[x.recno] = x.key;
      std::string prev;
      for (size_t i = 0; i < actual.size(); ++i) {
        if (i > 0 && actual[i].key == prev) return Status(Code::Corrupt, where + "a key is present twice");
        prev = actual[i].key;
        auto k = keyOfRecord.find(actual[i].recno);
        if (k == keyOfRecord.end() || k->second != actual[i].key)
          return Status(Code::Corrupt, where + "record " + std::to_string(actual[i].recno) + " is listed under a key it does not have");
        want.erase(actual[i].key);
      }
      if (!want.empty())
        return Status(Code::Corrupt, where + "record " + std::to_string(want.begin()->second) + " is missing");
      continue;
    }
    if (actual == expected) continue;
    // Name the first difference.
    size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
    if (i < expected.size() &&
        std::find(actual.begin(), actual.end(), expected[i]) == actual.end())
      return Status(Code::Corrupt, where + "record " + std::to_string(expected[i].recno) + " is missing or under a wrong key");
    if (i < actual.size())
      return Status(Code::Corrupt, where + "record " + std::to_string(actual[i].recno) + " is listed wrongly or twice");
    return Status(Code::Corrupt, where + "entries out of order");
  }
  if (memo_ && !memo_->isDbt()) {
    BAHI_ASSIGN_OR_RETURN(uint32_t next, memo_->nextFree());
    std::string rec(recLen_, '\0');
    for (uint32_t r = 1; r <= count_; ++r) {
      BAHI_TRY(file_.readExact(headerLen_ + static_cast<uint64_t>(r - 1) * recLen_, rec.data(), recLen_));
      for (const auto& f : fields_) {
        if (f.type != 'M') continue;
        uint32_t b = memoBlock(f, rec.data());
        if (b == 0) continue;
        std::string where = ctx() + ": record " + std::to_string(r) + ": field " + f.name + ": ";
        if (b >= next) return Status(Code::Corrupt, where + "memo block " + std::to_string(b) + " lies beyond the memo file's end");
        auto text = memo_->read(b);
        if (!text.isOk()) return Status(Code::Corrupt, where + text.status().message());
      }
    }
  }
  return unverifiable;
}

}  // namespace bahi::engine
