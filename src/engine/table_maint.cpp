// Building and rebuilding indexes, packing, zapping and checking a table.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <cctype>
#include <cstring>
#include <map>

#include "engine/dbf_format.h"

#include "base/text.h"
#include "engine/flat_sort.h"
#include "engine/table.h"

namespace bahi::engine {

using namespace dbf;

namespace {

// Whether a folder entry is a temporary file (temporaryNameBeside) of a process that is gone.
bool deadTemporary(const std::string& name) {
  if (name.size() < 6 || name[0] != '.' || name.compare(name.size() - 4, 4, ".tmp") != 0) return false;
  const std::string stem = name.substr(0, name.size() - 4);  // ...<pid>.<n>
  const size_t counter = stem.rfind('.');
  const size_t pidAt = counter == std::string::npos || counter == 0 ? std::string::npos : stem.rfind('.', counter - 1);
  if (pidAt == std::string::npos) return false;
  const std::string pidText = stem.substr(pidAt + 1, counter - pidAt - 1);
  if (pidText.empty() || pidText.find_first_not_of("0123456789") != std::string::npos || pidText.size() > 9) return false;
  const pid_t pid = static_cast<pid_t>(std::stol(pidText));
  return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes what a re-index, pack or zap of the file at path left beside it when its process died
// before renaming it into place (temporaryNameBeside names: ".<name>.<what>.<pid>.<n>.tmp"). Only
// files of processes that are gone: a live one may be writing its own.
void removeLeftoverTemporaries(const std::string& path) {
  const std::string prefix = "." + baseName(path) + ".";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dirOf(path), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0 && deadTemporary(name)) std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace

void removeDeadTemporaries(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (deadTemporary(entry.path().filename().string())) std::filesystem::remove(entry.path(), ec);
}

namespace {

Status validTagName(const std::string& name) {
  if (name.empty() || name.size() > 10 || !std::isalpha(static_cast<unsigned char>(name[0])))
    return Status(Code::Invalid, "tag name \"" + name + "\": 1 to 10 characters, starting with a letter");
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      return Status(Code::Invalid, "tag name \"" + name + "\": only letters, digits and _");
  return OkStatus();
}

Status renameInto(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return Status(Code::Io, baseName(to) + ": cannot replace: " + std::strerror(errno));
  return OkStatus();
}

}  // namespace

Status Table::gatherKeys(const std::vector<Tag*>& tags, std::vector<TagKeys>& out, const std::vector<uint32_t>* recnoMap,
                         bool reduceUnique) {
  out.clear();
  out.resize(tags.size());
  BAHI_TRY(flushTail());
  bool callbacks = false;
  for (size_t j = 0; j < tags.size(); ++j) {
    out[j].flat.reserve(static_cast<size_t>(count_) * (tags[j]->keyLen + 4u));
    callbacks = callbacks || static_cast<bool>(tags[j]->def.keyFn);
  }
  std::string saveBuf = buf_;
  uint32_t saveRec = recno_;
  const uint32_t per = std::max<uint32_t>(1, static_cast<uint32_t>((1u << 20) / recLen_));
  std::string chunk, k;
  Status st;
  for (uint32_t first = 1; first <= count_ && st.ok(); first += per) {
    uint32_t n = std::min(per, count_ - first + 1);
    chunk.resize(static_cast<size_t>(n) * recLen_);
    st = file_.readExact(headerLen_ + static_cast<uint64_t>(first - 1) * recLen_, chunk.data(), chunk.size());
    for (uint32_t i = 0; i < n && st.ok(); ++i) {
      uint32_t r = first + i;
      uint32_t target = recnoMap ? (*recnoMap)[r] : r;
      if (target == 0) continue;
      const char* rec = chunk.data() + static_cast<size_t>(i) * recLen_;
      if (callbacks) {
        // Key callbacks read the table's current record.
        buf_.assign(rec, recLen_);
        recno_ = target;
      }
      const char be[4] = {static_cast<char>(target >> 24), static_cast<char>(target >> 16), static_cast<char>(target >> 8),
                          static_cast<char>(target)};
      for (size_t j = 0; j < tags.size() && st.ok(); ++j) {
        Tag& t = *tags[j];
        bool inc;
        st = tagKeyOf(t, rec, target, k, inc);
        if (!st.ok()) {
          st = st.prefixed(ctx() + ": record " + std::to_string(r) + ": tag " + t.def.name);
        } else if (inc) {
          out[j].flat.append(k.data(), t.keyLen);
          out[j].flat.append(be, 4);
        }
      }
    }
  }
  buf_ = std::move(saveBuf);
  recno_ = saveRec;
  BAHI_TRY(st);
  std::vector<uint32_t> order;
  for (size_t j = 0; j < tags.size(); ++j) {
    TagKeys& tk = out[j];
    const size_t klen = tags[j]->keyLen, stride = klen + 4;
    const size_t n = tk.flat.size() / stride;
    sortFlatEntries(tk.flat.data(), stride, n, order);
    // Laid out again in sorted order, so that whatever reads them next reads them in sequence
    // (moving them costs one pass, with the next entries asked for ahead of time).
    const bool reduce = tags[j]->def.unique && reduceUnique;
    const char* base = tk.flat.data();
    std::string sorted(n * stride, '\0');
    size_t kept = 0;
    const char* prev = nullptr;
    for (size_t i = 0; i < n; ++i) {
      if (i + 16 < n) __builtin_prefetch(base + static_cast<size_t>(order[i + 16]) * stride);
      const char* e = base + static_cast<size_t>(order[i]) * stride;
      if (reduce && prev && std::memcmp(prev, e, klen) == 0) continue;  // only the first record of each key
      std::memcpy(sorted.data() + kept * stride, e, stride);
      prev = e;
      ++kept;
    }
    sorted.resize(kept * stride);
    tk.flat = std::move(sorted);
    tk.count = kept;
  }
  return OkStatus();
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
  return OkStatus();
}

Status Table::setStructuralFlag(bool on) {
  uint8_t f = on ? (flags_ | kFlagStructuralCdx) : (flags_ & ~kFlagStructuralCdx);
  if (f == flags_) return OkStatus();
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
      auto c = CdxFile::create(p, CdxAccess::Exclusive);  // createTag needs exclusive use
      if (!c.ok()) return c.status().prefixed(ctx());
      cdx_ = std::move(*c);
    }
  }
  std::vector<TagKeys> keys;
  BAHI_TRY(gatherKeys({&t}, keys, nullptr));
  auto added = cdx_->addTagFlat(infoFor(t), keys[0].entries());
  keys.clear();
  if (!added.ok()) return added.status().prefixed(ctx());
  std::string keepOrder = orderName();
  BAHI_TRY(bindTags());
  BAHI_TRY(setStructuralFlag(true));
  // Callbacks are not stored in the file: give them back to the tags that had them.
  for (auto& bound : tags_)
    if (upper(bound.def.name) == upper(def.name) && def.keyFn) bound.def.keyFn = def.keyFn;
  for (auto& [name, fn] : keyFns_)
    for (auto& bound : tags_)
      if (upper(bound.def.name) == name && !bound.def.keyFn) bound.def.keyFn = fn;
  keyed_.clear();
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
  keyed_.clear();  // a key callback reads the record unseen
  for (auto& [name, fn] : keyFns_)
    for (auto& bound : tags_)
      if (upper(bound.def.name) == name) bound.def.keyFn = fn;
}

// Writes a new index file at tmpPath holding every current tag, built from the records (renumbered
// by recnoMap when given).
Status Table::writeIndexFile(const std::string& tmpPath, const std::vector<uint32_t>* recnoMap) {
  auto c = CdxFile::create(tmpPath, CdxAccess::Exclusive);  // nobody knows the file yet
  if (!c.ok()) return c.status().prefixed(ctx());
  std::unique_ptr<CdxFile> fresh = std::move(*c);
  // Tags are added in their order numbers, so that the rebuilt file keeps them. The table is read
  // once for as many tags as fit the gathering budget together.
  constexpr uint64_t kGatherBudget = uint64_t(128) << 20;
  for (size_t from = 0; from < tags_.size();) {
    std::vector<Tag*> batch;
    uint64_t bytes = 0;
    for (size_t j = from; j < tags_.size(); ++j) {
      uint64_t need = static_cast<uint64_t>(count_) * (tags_[j].keyLen + 4u + 4u);
      if (!batch.empty() && bytes + need > kGatherBudget) break;
      batch.push_back(&tags_[j]);
      bytes += need;
    }
    from += batch.size();
    std::vector<TagKeys> keys;
    Status st = gatherKeys(batch, keys, recnoMap);
    for (size_t j = 0; j < batch.size() && st.ok(); ++j) {
      auto r = fresh->addTagFlat(infoFor(*batch[j]), keys[j].entries());
      st = r.status();
      keys[j] = TagKeys();  // its memory goes at once
    }
    if (!st.ok()) {
      ignoreFailure(fresh->close(), "the half-built index is thrown away; the build failure is the news");
      ::unlink(tmpPath.c_str());
      return st;
    }
  }
  Status st = fresh->sync();
  if (st.ok()) st = fresh->close();
  if (!st.ok()) ::unlink(tmpPath.c_str());
  return st;
}

Status Table::reopenIndex(const std::string& cdxPath) {
  std::string keepOrder = orderName();
  if (cdx_) {
    // The open index is the old file, already replaced on disk by the rebuilt one.
    ignoreFailure(cdx_->close(), "the old index file was replaced by the rebuilt one");
    cdx_.reset();
  }
  tags_.clear();
  keyed_.clear();
  order_ = 0;
  BAHI_TRY(openIndex(cdxPath));
  restoreKeyFns();
  Status st = setOrder(keepOrder);
  return st.code() == Code::NotFound ? OkStatus() : st;
}

Status Table::reindex() {
  BAHI_TRY(needExclusive("rebuild its index"));
  BAHI_TRY(flush());
  if (!cdx_) return OkStatus();
  std::string cdxPath = cdx_->path();
  removeLeftoverTemporaries(cdxPath);
  std::string tmp = temporaryNameBeside(cdxPath, "reindex");
  BAHI_TRY(writeIndexFile(tmp, nullptr));
  Status st = renameInto(tmp, cdxPath);
  if (!st.ok()) {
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
  removeLeftoverTemporaries(path_);
  if (cdx_) removeLeftoverTemporaries(cdx_->path());
  if (memo_) removeLeftoverTemporaries(memo_->path());
  std::string tmp = temporaryNameBeside(path_, "pack");
  auto nf = File::open(tmp, File::Mode::ReadWrite, File::Create::Exclusive);
  if (!nf.ok()) return nf.status();
  File out = std::move(*nf);
  auto fail = [&](Status st) {
    ignoreFailure(out.close(), "the unfinished copy is removed; the first failure is the news");
    ::unlink(tmp.c_str());
    return st;
  };
  // Nobody may open the new file before it is ours: lock it as the exclusive open it becomes.
  Status st = out.tryLock(kLockOpenMode, 1, true);
  if (!st.ok()) return fail(st);
  std::string header(headerLen_, '\0');
  st = file_.readExact(0, header.data(), headerLen_);
  if (!st.ok()) return fail(st);
  put32(reinterpret_cast<unsigned char*>(header.data()) + 4, static_cast<uint32_t>(keep.size()));
  st = out.writeAt(0, header);
  std::string chunk, rec(recLen_, '\0');
  uint64_t off = headerLen_;
  for (size_t i = 0; i < keep.size() && st.ok(); ++i) {
    st = file_.readExact(headerLen_ + static_cast<uint64_t>(keep[i] - 1) * recLen_, rec.data(), recLen_);
    chunk += rec;
    if (st.ok() && (chunk.size() >= (1u << 20) || i + 1 == keep.size())) {
      st = out.writeAt(off, chunk);
      off += chunk.size();
      chunk.clear();
    }
  }
  if (st.ok()) {
    char eofByte = static_cast<char>(kEndOfFile);
    st = out.writeAt(off, &eofByte, 1);
  }
  if (st.ok()) st = out.sync();
  if (!st.ok()) return fail(st);

  std::string cdxPath, tmpCdx;
  if (cdx_ && !tags_.empty()) {
    std::vector<uint32_t> map(count_ + 1, 0);
    for (size_t i = 0; i < keep.size(); ++i) map[keep[i]] = static_cast<uint32_t>(i + 1);
    cdxPath = cdx_->path();
    tmpCdx = temporaryNameBeside(cdxPath, "pack");
    st = writeIndexFile(tmpCdx, &map);
    if (!st.ok()) return fail(st);
  }
  std::string fpt, tmpFpt;
  if (freshMemo && memo_) {
    fpt = memo_->path();
    tmpFpt = temporaryNameBeside(fpt, "zap");
    auto m = MemoFile::create(tmpFpt, false, memo_->blockSize());
    if (!m.ok()) {
      if (!tmpCdx.empty()) ::unlink(tmpCdx.c_str());
      return fail(m.status());
    }
    if (Status synced = m->sync(); !synced.ok()) {
      if (!tmpCdx.empty()) ::unlink(tmpCdx.c_str());
      ::unlink(tmpFpt.c_str());
      return fail(synced);
    }
  }

  if (cdx_) {
    cdxPath = cdx_->path();
    // The old index is replaced by the packed one next: what closing it failed to write is moot.
    ignoreFailure(cdx_->close(), "the index is rebuilt from the packed records");
    cdx_.reset();
    ::unlink(cdxPath.c_str());
  }
  st = renameInto(tmp, path_);
  if (!st.ok()) return fail(st);
  if (!tmpCdx.empty()) BAHI_TRY(renameInto(tmpCdx, cdxPath));
  if (!tmpFpt.empty()) {
    // The old memo file is replaced by the empty one: nothing of it is kept.
    ignoreFailure(memo_->close(), "the memo file is replaced by a fresh one");
    memo_.reset();
    BAHI_TRY(renameInto(tmpFpt, fpt));
    auto m = MemoFile::open(fpt, true);
    if (!m.ok()) return m.status();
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
  keyed_.clear();
  order_ = 0;
  if (!tmpCdx.empty()) BAHI_TRY(reopenIndex(cdxPath));
  return OkStatus();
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
  if (!st.ok() && st.code() != Code::NotFound) return st;
  return goTop();
}

Status Table::zap() {
  BAHI_TRY(needExclusive("empty it"));
  std::string keepOrder = orderName();
  BAHI_TRY(rewrite({}, true));
  Status st = setOrder(keepOrder);
  if (!st.ok() && st.code() != Code::NotFound) return st;
  return goTop();
}

Status Table::truncateTo(uint32_t count) {
  BAHI_TRY(needExclusive("drop records"));
  dirty_ = false;
  keysSnap_ = false;
  appended_ = false;
  BAHI_TRY(flushTail());
  if (count >= count_) return OkStatus();
  uint64_t end = headerLen_ + static_cast<uint64_t>(count) * recLen_;
  BAHI_TRY(writeHeaderCount(count));
  count_ = count;
  char eofByte = static_cast<char>(kEndOfFile);
  BAHI_TRY(file_.writeAt(end, &eofByte, 1));
  BAHI_TRY(file_.truncate(end + 1));
  windowCount_ = 0;
  locks_.clear();
  setEof();
  return OkStatus();
}

Status Table::repairKeys(const std::vector<uint32_t>& recnos) {
  BAHI_TRY(checkWritable("repair its index"));
  BAHI_TRY(flush());
  BAHI_TRY(settleKeys());
  BAHI_TRY(flushTail());
  if (!cdx_) return OkStatus();
  if (opts_.shared) BAHI_TRY(refreshCount());
  std::vector<uint32_t> want;
  for (uint32_t r : recnos)
    if (r >= 1 && r <= count_) want.push_back(r);
  std::sort(want.begin(), want.end());
  want.erase(std::unique(want.begin(), want.end()), want.end());
  if (want.empty()) return OkStatus();
  BAHI_TRY(indexLock());
  Status st;
  std::string rec, key;
  for (auto& t : tags_) {
    if (!st.ok()) break;
    if (!t.broken.ok()) {
      st = Status(Code::Corrupt, ctx() + ": tag " + t.def.name + ": " + t.broken.message());
      break;
    }
    std::vector<CdxEntry> stale;
    auto e = t.tag->first();
    while (e.ok() && *e) {
      if (std::binary_search(want.begin(), want.end(), (*e)->recno)) stale.push_back(**e);
      e = t.tag->next(**e);
    }
    st = e.status().prefixed(ctx() + ": tag " + t.def.name);
    for (const CdxEntry& s : stale)
      if (st.ok()) st = t.tag->erase(s.key, s.recno);
    for (uint32_t r : want) {
      if (!st.ok()) break;
      bool included = false;
      st = readRaw(r, rec);
      if (st.ok()) {
        // The key as of the stored record (a tag's key function reads the current record).
        std::swap(rec, buf_);
        const uint32_t at = recno_;
        recno_ = r;
        st = tagKey(t, key, included);
        recno_ = at;
        std::swap(rec, buf_);
      }
      if (!st.ok() || !included) continue;
      if (t.def.unique) {
        // A unique tag lists the first record of each key: another record may hold it already.
        auto at = t.tag->lowerBound(key);
        st = at.status();
        if (st.ok() && *at && (*at)->key == key) continue;
      }
      if (st.ok()) st = t.tag->insert(key, r);
    }
  }
  Status u = indexUnlock();
  BAHI_TRY(st);
  BAHI_TRY(u);
  return goTop();
}

Status Table::check() {
  BAHI_TRY(flush());
  BAHI_TRY(settleKeys());
  BAHI_TRY(flushTail());
  if (opts_.shared) BAHI_TRY(refreshCount());
  if (cdx_) {
    BAHI_TRY(indexLock());
    Status st = cdx_->check(count_);
    Status u = indexUnlock();
    BAHI_TRY_CTX(st, ctx());
    BAHI_TRY_CTX(u, ctx());
  }
  Status unverifiable;
  for (auto& t : tags_) {
    if (!t.broken.ok()) {
      if (unverifiable.ok())
        unverifiable = Status(Code::Unsupported, ctx() + ": tag " + t.def.name + " cannot be checked: " + t.broken.message());
      continue;
    }
    // What the tag should hold, gathered from the records, against what it holds, walked under the
    // index lock so that the walk sees one state of it. Neither side is kept as a list of strings:
    // the table may be large.
    std::vector<TagKeys> keys;
    BAHI_TRY(gatherKeys({&t}, keys, nullptr, false));
    const TagKeys& tk = keys[0];
    const size_t klen = t.keyLen, stride = klen + 4;
    auto entryAt = [&](size_t i) {
      const char* e = tk.flat.data() + i * stride;
      const auto* u = reinterpret_cast<const unsigned char*>(e + klen);
      uint32_t recno = (static_cast<uint32_t>(u[0]) << 24) | (static_cast<uint32_t>(u[1]) << 16) |
                       (static_cast<uint32_t>(u[2]) << 8) | u[3];
      return std::pair<std::string_view, uint32_t>(std::string_view(e, klen), recno);
    };
    std::vector<uint32_t> expected;  // entries in tag order (a unique tag: the first of each key)
    for (size_t i = 0; i < tk.count; ++i)
      if (!t.def.unique || i == 0 || entryAt(i - 1).first != entryAt(i).first) expected.push_back(static_cast<uint32_t>(i));
    const std::string where = ctx() + ": tag " + t.def.name + ": ";
    BAHI_TRY(indexLock());
    Status found;
    if (t.def.unique) {
      // Each key once, each entry's record carrying that key, and every key of the table present.
      std::vector<uint32_t> keyOfRecord(static_cast<size_t>(count_) + 1, UINT32_MAX);
      for (size_t i = 0; i < tk.count; ++i) keyOfRecord[entryAt(i).second] = static_cast<uint32_t>(i);
      size_t next = 0;  // expected keys below this one are accounted for
      std::optional<uint32_t> missing;
      std::string prev;
      auto e = t.tag->first();
      for (size_t i = 0; e.ok() && *e && found.ok(); ++i) {
        const CdxEntry& a = **e;
        if (i > 0 && a.key == prev) {
          found = Status(Code::Corrupt, where + "a key is present twice");
          break;
        }
        prev = a.key;
        if (a.recno >= keyOfRecord.size() || keyOfRecord[a.recno] == UINT32_MAX ||
            entryAt(keyOfRecord[a.recno]).first != a.key) {
          found = Status(Code::Corrupt, where + "record " + std::to_string(a.recno) + " is listed under a key it does not have");
          break;
        }
        while (next < expected.size() && entryAt(expected[next]).first < std::string_view(a.key)) {
          if (!missing) missing = entryAt(expected[next]).second;
          ++next;
        }
        if (next < expected.size() && entryAt(expected[next]).first == std::string_view(a.key)) ++next;
        e = t.tag->next(a);
      }
      if (found.ok()) found = e.status().prefixed(ctx() + ": tag " + t.def.name);
      if (found.ok() && !missing && next < expected.size()) missing = entryAt(expected[next]).second;
      if (found.ok() && missing) found = Status(Code::Corrupt, where + "record " + std::to_string(*missing) + " is missing");
    } else {
      size_t i = 0;
      std::optional<CdxEntry> differing;
      auto e = t.tag->first();
      while (e.ok() && *e) {
        const CdxEntry& a = **e;
        if (i < expected.size()) {
          auto [k, r] = entryAt(expected[i]);
          if (k == std::string_view(a.key) && r == a.recno) {
            ++i;
            e = t.tag->next(a);
            continue;
          }
        }
        differing = a;
        break;
      }
      found = e.status().prefixed(ctx() + ": tag " + t.def.name);
      if (found.ok() && (differing || i < expected.size())) {
        // Name the first difference.
        bool elsewhere = false;
        if (i < expected.size()) {
          auto [k, r] = entryAt(expected[i]);
          auto has = t.tag->contains(std::string(k), r);
          found = has.status().prefixed(ctx() + ": tag " + t.def.name);
          elsewhere = has.ok() && *has;
          if (found.ok() && !elsewhere)
            found = Status(Code::Corrupt, where + "record " + std::to_string(r) + " is missing or under a wrong key");
        }
        if (found.ok() && differing)
          found = Status(Code::Corrupt, where + "record " + std::to_string(differing->recno) + " is listed wrongly or twice");
        else if (found.ok())
          found = Status(Code::Corrupt, where + "entries out of order");
      }
    }
    Status u = indexUnlock();
    BAHI_TRY(found);
    BAHI_TRY(u);
  }
  // Every stored value readable as its type (a number, a date, a logical), the deletion flag one of
  // its two values, memo pointers inside the memo file.
  const bool memos = memo_ && !memo_->isDbt();
  uint32_t next = 0;
  if (memos) {
    BAHI_ASSIGN_OR_RETURN(next, memo_->nextFree());
  }
  std::string rec(recLen_, '\0');
  for (uint32_t r = 1; r <= count_; ++r) {
    BAHI_TRY(file_.readExact(headerLen_ + static_cast<uint64_t>(r - 1) * recLen_, rec.data(), recLen_));
    const std::string at = ctx() + ": record " + std::to_string(r) + ": ";
    if (rec[0] != ' ' && rec[0] != '*')
      return Status(Code::Corrupt, at + "deletion flag " + std::to_string(static_cast<unsigned char>(rec[0])) + " is neither blank nor *");
    for (const auto& f : fields_) {
      if (f.type == 'L') {
        const char c = rec[static_cast<size_t>(f.offset)];
        if (std::string_view("TtFfYyNn? ").find(c) == std::string_view::npos)
          return Status(Code::Corrupt, at + "field " + f.name + ": \"" + std::string(1, c) + "\" is not a logical value");
        continue;
      }
      if (f.type == 'N' || f.type == 'F' || f.type == 'D' || f.type == 'I' || f.type == 'Y') {
        if (auto v = decodeField(f, rec.data()); !v.ok()) return Status(Code::Corrupt, at + v.status().message());
        continue;
      }
      if (f.type != 'M' || !memos) continue;
      uint32_t b = memoBlock(f, rec.data());
      if (b == 0) continue;
      std::string where = at + "field " + f.name + ": ";
      if (b >= next) return Status(Code::Corrupt, where + "memo block " + std::to_string(b) + " lies beyond the memo file's end");
      auto text = memo_->read(b);
      if (!text.ok()) return Status(Code::Corrupt, where + text.status().message());
    }
  }
  return unverifiable;
}

}  // namespace bahi::engine

namespace bahi::engine {

Status Table::rewriteInPlace(std::vector<FieldChange> changes) {
  BAHI_TRY(checkWritable("rewrite records"));
  if (changes.empty()) return OkStatus();
  if (opts_.shared && !fileLocked_) return Status(Code::Invalid, ctx() + ": rewriting in place needs the file lock");
  BAHI_TRY(flush());
  BAHI_TRY(flushTail());
  if (opts_.shared) BAHI_TRY(refreshCount());
  auto byRecno = [](const FieldChange& a, const FieldChange& b) { return a.recno < b.recno; };
  if (!std::is_sorted(changes.begin(), changes.end(), byRecno)) std::stable_sort(changes.begin(), changes.end(), byRecno);
  // Every value is encoded before anything is written, so that one that does not fit stops the
  // whole rewrite before it starts.
  std::string encoded;
  std::vector<size_t> at(changes.size() + 1, 0);
  for (size_t i = 0; i < changes.size(); ++i) {
    const FieldChange& c = changes[i];
    if (c.recno < 1 || c.recno > count_) return Status(Code::Invalid, ctx() + ": no record " + std::to_string(c.recno));
    if (c.field < 1 || c.field > fieldCount()) return Status(Code::NotFound, ctx() + ": no field number " + std::to_string(c.field));
    const Field& f = field(c.field);
    // A field some tag reads would move keys, which this path does not do.
    if (f.type == 'M' || fieldKeyed(c.field))
      return Status(Code::Invalid, ctx() + ": field " + f.name + " cannot be rewritten in place");
    Field alone = f;
    alone.offset = 0;
    encoded.resize(encoded.size() + static_cast<size_t>(f.len));
    BAHI_TRY_CTX(encodeField(alone, c.value, encoded.data() + at[i]), ctx() + ": record " + std::to_string(c.recno));
    at[i + 1] = at[i] + static_cast<size_t>(f.len);
  }
  // Stretches of at most 1 MB; a gap of more than 64 KB between changed records starts a new one.
  const uint32_t maxRecs = std::max<uint32_t>(1, static_cast<uint32_t>((1u << 20) / recLen_));
  const uint32_t maxGap = std::max<uint32_t>(1, static_cast<uint32_t>((64u << 10) / recLen_));
  std::string chunk;
  for (size_t i = 0; i < changes.size();) {
    const uint32_t first = changes[i].recno;
    size_t j = i;
    uint32_t last = first;
    while (j < changes.size() && changes[j].recno - first < maxRecs && changes[j].recno - last <= maxGap) last = changes[j++].recno;
    const uint64_t off = headerLen_ + static_cast<uint64_t>(first - 1) * recLen_;
    chunk.resize(static_cast<size_t>(last - first + 1) * recLen_);
    BAHI_TRY_CTX(file_.readExact(off, chunk.data(), chunk.size()), ctx());
    for (; i < j; ++i) {
      const Field& f = field(changes[i].field);
      std::memcpy(chunk.data() + static_cast<size_t>(changes[i].recno - first) * recLen_ + f.offset, encoded.data() + at[i],
                  static_cast<size_t>(f.len));
    }
    BAHI_TRY_CTX(file_.writeAt(off, chunk.data(), chunk.size()), ctx());
  }
  changed_ = true;
  windowCount_ = 0;
  if (!eof_) {
    auto keep = curEntry_;
    BAHI_TRY(loadRecord(recno_, 0));
    curEntry_ = keep;
  }
  return OkStatus();
}

}  // namespace bahi::engine
