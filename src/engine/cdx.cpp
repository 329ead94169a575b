// Compound index files: the B-tree over the page layer (cdx_pager.h): the cache of decoded nodes,
// tree reading and writing, the tag directory, bulk loading and the check.
//
// Every tree (the tag directory and each tag) is handled by the same code, described by a Tree:
// where its header is, its key length, its filler byte and its root. Pages are read through a
// bounded cache of decoded nodes shared by all open files of a thread (clock replacement within a
// byte budget). A change copies the cached node into an editable Node, edits it, encodes it and
// caches the result. In shared use the page is written at once (write-through); in exclusive use
// the encoded page waits in the file's write-back set until it is written out in file order (sync,
// close, or the thread's write-back limit), and a page that left the cache meanwhile is decoded
// again from there. Cached nodes are never changed in place, so a node a caller still holds stays as
// it was read; a file that another process changed forgets all its cached nodes at once by taking a
// new instance number.
//
// Shared reads follow the counter protocol described in cdx_format.h: readConsistent() runs a read
// on the cached pages when the change counter on disk is even and unchanged, checks the counter
// again when pages had to be read from disk, and otherwise repeats the read under the index lock.
//
// Reading is tuned for random seeks in large tags, where nearly every step misses the processor
// cache: a cached node is one block (fields, then entries with key, record number and child side
// by side), its lines are prefetched together, and interior nodes remember their cached children
// so that a descent does not go through the hash table at every level.
#include "engine/cdx.h"

#include "base/text.h"

#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/cdx_format.h"
#include "engine/cdx_pager.h"
#include "engine/cdx_testing.h"
#include "engine/file.h"
#include "engine/flat_sort.h"
#include "engine/os.h"

namespace bahi::engine {
namespace {

using namespace cdx;
constexpr int kMaxDepth = 40;  // a 2-GB file of 2-entry interior nodes is about 22 levels deep

// ---- cached nodes ---------------------------------------------------------------------------
//
// A page as kept in the cache: one block holding the fields and then the entries, each entry its
// whole key followed by its record number (and, in interior nodes, the child offset), so that a
// search touches as few cache lines as possible. Cached nodes are never changed: a change works on
// an editable Node copy and caches a new CNode.

struct alignas(8) CNode {
  mutable std::atomic<uint32_t> refs{0};
  uint32_t offset = 0, left = kNoPage, right = kNoPage, count = 0;
  uint16_t attr = 0, keyLen = 0;
  uint32_t stride = 0;  // bytes per entry
  uint8_t filler = kFillerChar;

  bool leaf() const { return (attr & kAttrLeaf) != 0; }
  bool root() const { return (attr & kAttrRoot) != 0; }
  size_t size() const { return count; }
  const char* base() const { return reinterpret_cast<const char*>(this + 1); }
  const char* keyPtr(size_t i) const { return base() + i * stride; }
  std::string_view key(size_t i) const { return std::string_view(keyPtr(i), keyLen); }
  uint32_t recno(size_t i) const {
    uint32_t r;
    std::memcpy(&r, keyPtr(i) + keyLen, 4);
    return r;
  }
  uint32_t child(size_t i) const {
    uint32_t c;
    std::memcpy(&c, keyPtr(i) + keyLen + 4, 4);
    return c;
  }

  // Interior entries also remember where their cached child is (beside the child offset, on the
  // same cache lines as the key just compared), so that a descent through cached pages skips the
  // cache's hash lookups. A remembered pointer is trusted only while no page has left the cache
  // since it was noted (the cache's removal epoch has not moved).
  struct ChildLink {
    const CNode* node;
    uint64_t epochAndLines;  // removal epoch << 16 | the child's size in 64-byte lines
  };
  ChildLink link(size_t i) const {
    ChildLink l;
    std::memcpy(&l, keyPtr(i) + keyLen + 8, sizeof l);
    return l;
  }
  void setLink(size_t i, ChildLink l) const { std::memcpy(const_cast<char*>(keyPtr(i)) + keyLen + 8, &l, sizeof l); }
};

size_t nodeBytes(size_t count, size_t stride) { return sizeof(CNode) + count * stride; }
uint16_t nodeLines(const CNode& n) { return uint16_t(std::min<size_t>(64, (nodeBytes(n.count, n.stride) + 63) / 64)); }

// A counted reference to a cached node (the count lives in the node: no separate control block
// to miss in the processor cache).
class NodePtr {
 public:
  NodePtr() = default;
  NodePtr(std::nullptr_t) {}  // NOLINT: like a null pointer
  explicit NodePtr(const CNode* p) : p_(p) {
    if (p_) p_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  NodePtr(const NodePtr& o) : NodePtr(o.p_) {}
  NodePtr(NodePtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  NodePtr& operator=(NodePtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~NodePtr() {
    if (p_ && p_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      p_->~CNode();
      ::operator delete(const_cast<CNode*>(p_));
    }
  }
  const CNode* get() const { return p_; }
  const CNode* operator->() const { return p_; }
  const CNode& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  const CNode* p_ = nullptr;
};

NodePtr cachedFrom(const Node& n) {
  uint32_t stride = n.keyLen + (n.leaf() ? 4 : 8 + sizeof(CNode::ChildLink));
  size_t cnt = n.size();
  void* mem = ::operator new(nodeBytes(cnt, stride));
  CNode* c = new (mem) CNode;
  c->offset = n.offset;
  c->left = n.left;
  c->right = n.right;
  c->count = uint32_t(cnt);
  c->attr = n.attr;
  c->keyLen = n.keyLen;
  c->stride = stride;
  c->filler = n.filler;
  char* out = reinterpret_cast<char*>(c + 1);
  for (size_t i = 0; i < cnt; ++i, out += stride) {
    std::memcpy(out, n.keyPtr(i), n.keyLen);
    std::memcpy(out + n.keyLen, &n.recnos[i], 4);
    if (!n.leaf()) {
      std::memcpy(out + n.keyLen + 4, &n.children[i], 4);
      c->setLink(i, CNode::ChildLink{nullptr, 0});
    }
  }
  return NodePtr(c);
}

// An editable copy.
Node editable(const CNode& c) {
  Node n;
  n.offset = c.offset;
  n.attr = c.attr;
  n.left = c.left;
  n.right = c.right;
  n.keyLen = c.keyLen;
  n.filler = c.filler;
  size_t cnt = c.size();
  n.keys.resize(cnt * c.keyLen);
  n.recnos.resize(cnt);
  if (!c.leaf()) n.children.resize(cnt);
  for (size_t i = 0; i < cnt; ++i) {
    std::memcpy(n.keys.data() + i * c.keyLen, c.keyPtr(i), c.keyLen);
    n.recnos[i] = c.recno(i);
    if (!c.leaf()) n.children[i] = c.child(i);
  }
  return n;
}

// ---- page cache -----------------------------------------------------------------------------
//
// One cache per thread serves every open index file, so that memory stays bounded however many
// files are open and however large they are. Entries are keyed by (file instance, page offset);
// a file that must forget its pages (another process changed it, or it was closed) takes a new
// instance number, and its old entries simply age out. Replacement is the clock algorithm, run
// over the hash table itself, within a byte budget (decoded pages differ in size: a leaf of highly
// compressed long keys takes much more than 512 bytes). Open addressing keeps a lookup to about
// one cache line.

class PageCache {
 public:
  static PageCache& instance() {
    static thread_local PageCache cache;
    return cache;
  }

  // The cached node, or null. The pointer stays valid until the next put() or erase(). The
  // node's first lines are requested from memory at once, before the search walks them.
  const CNode* find(uint64_t key) {
    Entry* e = lookup(key);
    if (!e) return nullptr;
    e->key |= kRef;
    prefetch(e->node.get(), e->lines);
    return e->node.get();
  }
  NodePtr findShared(uint64_t key) {
    Entry* e = lookup(key);
    if (!e) return nullptr;
    e->key |= kRef;
    return e->node;
  }

  void put(uint64_t key, NodePtr n) {
    erase(key);
    size_t bytes = footprint(*n);
    while (count_ > 0 && bytes_ + bytes > budget_) evictOne();
    if ((count_ + 1) * 4 > table_.size() * 3) rehash(std::max<size_t>(64, table_.size() * 2));
    size_t i = hash(key) & mask_;
    while (table_[i].key != 0) i = (i + 1) & mask_;
    // A new page starts without its reference bit: pages read only once (a scan) go first.
    table_[i].key = key;
    table_[i].lines = nodeLines(*n);
    table_[i].node = std::move(n);
    ++count_;
    bytes_ += bytes;
  }

  void erase(uint64_t key) {
    if (count_ == 0) return;
    size_t i = hash(key) & mask_;
    for (;; i = (i + 1) & mask_) {
      if (table_[i].key == 0) return;
      if ((table_[i].key & ~kRef) == key) break;
    }
    bytes_ -= footprint(*table_[i].node);
    --count_;
    ++epoch_;
    // Backward-shift deletion keeps every probe sequence unbroken without tombstones.
    size_t j = i;
    for (;;) {
      j = (j + 1) & mask_;
      if (table_[j].key == 0) break;
      size_t k = hash(table_[j].key & ~kRef) & mask_;
      bool movable = i <= j ? (k <= i || k > j) : (k <= i && k > j);
      if (movable) {
        table_[i] = std::move(table_[j]);
        i = j;
      }
    }
    table_[i] = Entry{};
  }

  size_t budget() const { return budget_; }
  void setBudget(size_t bytes) {
    budget_ = std::max<size_t>(bytes, 64 * 1024);
    while (count_ > 0 && bytes_ > budget_) evictOne();
  }

  // Counts removals: a node pointer noted at one epoch is still cached while the epoch is unchanged.
  uint64_t epoch() const { return epoch_; }
  // Asks for the first lines of a node all at once, before a search walks them.
  static void prefetch(const CNode* n, unsigned lines) {
    const char* p = reinterpret_cast<const char*>(n);
    for (unsigned i = 0; i < lines; ++i) __builtin_prefetch(p + 64 * i);
  }

 private:
  static constexpr uint64_t kRef = uint64_t(1) << 63;  // the clock's reference bit, kept in the key
  struct Entry {
    uint64_t key = 0;  // 0 = empty (instance numbers start at 1)
    NodePtr node;
    uint16_t lines = 0;
  };

  static size_t footprint(const CNode& n) { return nodeBytes(n.count, n.stride) + 48; }
  static size_t hash(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return size_t(k);
  }

  Entry* lookup(uint64_t key) {
    if (count_ == 0) return nullptr;
    for (size_t i = hash(key) & mask_;; i = (i + 1) & mask_) {
      Entry& e = table_[i];
      if ((e.key & ~kRef) == key) return &e;
      if (e.key == 0) return nullptr;
    }
  }

  void evictOne() {
    for (;;) {
      if (hand_ >= table_.size()) hand_ = 0;
      Entry& e = table_[hand_++];
      if (e.key == 0) continue;
      if (e.key & kRef) {
        e.key &= ~kRef;
        continue;
      }
      erase(e.key);
      return;
    }
  }

  void rehash(size_t cap) {
    std::vector<Entry> old = std::move(table_);
    table_.clear();
    table_.resize(cap);
    mask_ = cap - 1;
    hand_ = 0;
    for (Entry& e : old) {
      if (e.key == 0) continue;
      size_t j = hash(e.key & ~kRef) & mask_;
      while (table_[j].key != 0) j = (j + 1) & mask_;
      table_[j] = std::move(e);
    }
  }

  size_t budget_ = kDefaultCacheBytes;
  uint64_t epoch_ = 1;
  size_t bytes_ = 0;
  size_t count_ = 0;
  size_t hand_ = 0;
  size_t mask_ = 0;
  std::vector<Entry> table_;
};


// ---- trees, positions and predicates --------------------------------------------------------

struct Tree {
  uint32_t headerOff = 0;
  uint16_t keyLen = 0;
  uint8_t filler = kFillerChar;
  uint32_t root = 0;
  std::string label;  // "tag NAME" or "tag directory", for messages
  bool rootKnown = true;  // false: read it from the header before use
};

struct Pos {
  NodePtr leaf;
  size_t slot = 0;  // may equal leaf->size(): just past this leaf's last entry
};

struct PathStep {
  uint32_t off;
  size_t idx;
};

inline int cmpEntry(const char* k, uint32_t r, std::string_view key, uint32_t recno, uint16_t kl) {
  int c = std::memcmp(k, key.data(), kl);
  if (c) return c;
  return r < recno ? -1 : (r > recno ? 1 : 0);
}

// key[0, prefix.size()) compared with prefix; a prefix longer than the key compares greater when
// the key is equal to its start.
inline int cmpPrefix(const char* k, uint16_t kl, std::string_view prefix) {
  size_t m = std::min<size_t>(kl, prefix.size());
  int c = m ? std::memcmp(k, prefix.data(), m) : 0;
  if (c) return c;
  return prefix.size() > kl ? -1 : 0;
}

// Monotone predicates over the entry order (false ... false true ... true).
struct AtLeast {  // (key, recno) >= target
  std::string_view key;
  uint32_t recno;
  uint16_t kl;
  bool operator()(const char* k, uint32_t r) const { return cmpEntry(k, r, key, recno, kl) >= 0; }
};
struct After {  // (key, recno) > target
  std::string_view key;
  uint32_t recno;
  uint16_t kl;
  bool operator()(const char* k, uint32_t r) const { return cmpEntry(k, r, key, recno, kl) > 0; }
};
struct PrefixAtLeast {
  std::string_view prefix;
  uint16_t kl;
  bool operator()(const char* k, uint32_t) const { return cmpPrefix(k, kl, prefix) >= 0; }
};
struct PrefixAfter {
  std::string_view prefix;
  uint16_t kl;
  bool operator()(const char* k, uint32_t) const { return cmpPrefix(k, kl, prefix) > 0; }
};

template <class Pred>
size_t firstMatching(const CNode& n, const Pred& pred) {
  size_t lo = 0, hi = n.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (pred(n.keyPtr(mid), n.recno(mid)))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

bool sameLast(const CNode& child, const CNode& parent, size_t idx) {
  size_t n = child.size();
  return n > 0 && child.recno(n - 1) == parent.recno(idx) &&
         std::memcmp(child.keyPtr(n - 1), parent.keyPtr(idx), child.keyLen) == 0;
}

std::string trimName(std::string_view k) {
  size_t e = k.size();
  while (e > 0 && (k[e - 1] == ' ' || k[e - 1] == '\0')) --e;
  return std::string(k.substr(0, e));
}

class CdxFileImpl;

// ---- tags -----------------------------------------------------------------------------------

class TagImpl final : public CdxTag {
 public:
  TagImpl(CdxFileImpl* file, CdxTagInfo info, Tree tree) : file_(file), info_(std::move(info)), tree_(std::move(tree)) {}

  const CdxTagInfo& info() const override { return info_; }
  Status ready();
  Status checkKey(const std::string& key) const;
  Status insert(const std::string& key, uint32_t recno) override;
  Status erase(const std::string& key, uint32_t recno) override;
  void setBinaryKey(bool binary) override;
  Result<std::optional<CdxEntry>> first() override;
  Result<std::optional<CdxEntry>> last() override;
  Result<std::optional<CdxEntry>> next(const CdxEntry& from) override;
  Result<std::optional<CdxEntry>> prev(const CdxEntry& from) override;
  Result<std::optional<CdxEntry>> lowerBound(const std::string& prefix) override;
  Result<std::optional<CdxEntry>> lastNotAfter(const std::string& prefix) override;
  Result<bool> contains(const std::string& key, uint32_t recno) override;
  Result<uint64_t> count() override;

  // Exclusive use: inserted entries not yet in the tree (flat: key, then the record number
  // big-endian). They go in, in key order, before anything else reads or changes the tag.
  Status applyPending();
  size_t pendingBytes() const { return pending_.size(); }
  void discardPending();

  CdxFileImpl* file_;
  CdxTagInfo info_;
  Tree tree_;
  bool dropped_ = false;
  // Where the last answer came from, so that a walk does not descend the tree at every step.
  Pos hint_;
  uint64_t hintGen_ = ~uint64_t(0);
  std::string pending_;

 private:
  Status usable() const;
  Result<std::optional<CdxEntry>> answer(Result<std::optional<Pos>> pos);
  bool hintAt(const CdxEntry& e) const;
};

// ---- the file -------------------------------------------------------------------------------

class CdxFileImpl final : public CdxFile, public CdxPager {
 public:
  CdxFileImpl(File file, bool writable, CdxAccess access)
      : CdxPager(std::move(file), writable, access == CdxAccess::Exclusive) {}
  ~CdxFileImpl() override;

  Status load();
  Status initNew();

  const std::string& path() const override { return file_.path(); }
  std::vector<const CdxTagInfo*> tagInfos() const override;
  CdxTag* tag(const std::string& name) override;
  Result<CdxTag*> addTagFlat(const CdxTagInfo& info, const CdxFlatEntries& sortedEntries) override;
  Status dropTag(const std::string& name) override;
  Status lockIndex() override;
  Status unlockIndex() override;
  Status refresh() override;
  Status sync() override;
  Status writeOut(std::vector<File*>& files) override;
  Status close() override;
  void releaseMemory() override { releaseMapped(); }
  Status check(uint32_t maxRecno) override;

  // ---- used by the tags ----
  Status corrupt(const Tree& t, uint32_t page, const std::string& what) const {
    return Status(Code::Corrupt, fileName() + ": " + t.label + ": page at " + std::to_string(page) + ": " + what);
  }
  uint64_t gen() const { return gen_; }
  // After a failed change: in shared use the cache may hold pages whose writing failed, so they are
  // forgotten and read again from the file; in exclusive use cache and write-back set agree.
  void discardAfterFailure() {
    if (exclusive_) ++gen_;
    else forgetPages();
  }

  // Runs a read so that it sees one consistent state of the file (see cdx_format.h).
  template <class Fn>
  auto readConsistent(Fn&& fn) -> decltype(fn());
  // Makes sure a tag's root is known (it is re-read lazily after another process changed the file).
  Status ensureRoot(Tree& t);

  // Reading.
  Result<NodePtr> loadNode(const Tree& t, uint32_t off);
  // The node without taking a reference: valid only until the cache changes (the next load).
  Result<const CNode*> peekNode(const Tree& t, uint32_t off);
  template <class Pred>
  Result<Pos> seek(const Tree& t, const Pred& pred, std::vector<PathStep>* path);
  Result<std::optional<Pos>> forward(const Tree& t, Pos p);  // p, or the first entry after it
  Result<std::optional<Pos>> before(const Tree& t, Pos p);   // the entry before p
  Result<std::optional<Pos>> firstPos(const Tree& t);
  Result<std::optional<Pos>> lastPos(const Tree& t);
  Result<uint64_t> countEntries(const Tree& t);

  // Changing. Every public change runs between beginChange() and endChange().
  // duplicate, when given, is set when the entry was there already (nothing is changed then).
  Status insertEntry(Tree& t, std::string_view key, uint32_t recno, bool* duplicate = nullptr);
  // Sorted entries (flat: key, record number big-endian; at data + order[i] * (keyLen + 4)) from
  // `from` on, as many as belong in the leaf where the first one goes, put in with one change of
  // that leaf. Returns how many were taken; entries that were there already are left out and noted
  // in duplicate.
  Result<size_t> insertRun(Tree& t, const char* data, const uint32_t* order, size_t from, size_t count, Status& duplicate);
  // found=false (and Ok) when the entry is not there.
  Status eraseEntry(Tree& t, std::string_view key, uint32_t recno, bool& found);
  // Shared use: unless the caller holds the index lock (then its release does it), makes the counter
  // even again: the change is complete.
  Status endChange(Status st);

  // Exclusive use: writes every waiting page in file order, then the header fields.
  Status writeBack();
  // Exclusive use: inserts wait (see TagImpl::pending_) until a read or another change of their
  // tag, sync, close, or until the waiting changes pass the write-back limit.
  // In shared use they wait likewise while the lock is held, and go in at its release.
  bool defersInserts() const { return exclusive_ || lockDepth_ > 0; }
  Status notePending(size_t bytes);
  void pendingDropped(size_t bytes);
  Status applyAllPending();
  bool applying() const { return applying_; }
  // Marks that waiting inserts are being applied (the write-back limit then writes pages out
  // instead of applying more); returns the previous mark.
  bool setApplying(bool on) { return std::exchange(applying_, on); }
  Status writeOutForBudget() override {
    // Waiting inserts go into the tree first (unless that is what is happening now), then the pages.
    if (!applying_) BAHI_TRY(applyAllPending());
    return writeBack();
  }

 private:
  // Pages.
  Result<uint32_t> allocPage();
  Result<uint32_t> allocHeader();
  Status freePage(uint32_t off);
  Status writeFreeHead();
  Status writeRoot(const Tree& t);
  Result<NodePtr> writeNode(const Tree& t, Node&& n, const uint8_t* encoded);
  Result<NodePtr> writeNode(const Tree& t, Node&& n);
  Status lockForRead();

  // Structure changes.
  Result<std::vector<NodePtr>> settle(Tree& t, Node n, bool append);
  Status unlink(const Tree& t, const Node& n);
  Status propagate(Tree& t, const std::vector<PathStep>& path, std::vector<NodePtr> pieces, bool append, bool erased);
  Status mergeChild(Tree& t, Node& parent, size_t idx, bool& merged);
  Status fixRoot(Tree& t, std::vector<NodePtr> pieces);
  std::vector<std::pair<size_t, size_t>> splitLeaf(const Node& n, bool append) const;
  std::vector<std::pair<size_t, size_t>> splitInterior(const Node& n, bool append) const;
  bool underfull(const CNode& n) const;

  // Tags and the directory.
  Status readDirectory(std::vector<std::pair<std::string, uint32_t>>& out);
  Status readTagHeader(const std::string& name, uint32_t off, Header& h);
  Status reloadAll();
  Result<uint32_t> bulkBuild(Tree& t, const CdxFlatEntries& entries);
  Status collectPages(const Tree& t, std::vector<uint32_t>& pages);
  Status dropTagInternal(TagImpl& tag);
  TagImpl* findLive(const std::string& name);

  // Check.
  Status checkTree(const Tree& t, bool directory, uint32_t maxRecno, bool unique, std::unordered_set<uint32_t>& used,
                   std::vector<std::pair<std::string, uint32_t>>* entries);

  uint32_t freeHead_ = 0;
  Tree dir_;
  std::vector<std::unique_ptr<TagImpl>> tags_;  // live ones in directory order, then dropped ones
  // Header fields that changed (exclusive use: written at the write-out).
  std::unordered_map<uint32_t, uint32_t> pendingRoots_;  // tag header offset -> root
  bool headerDirty_ = false;
  size_t pendingBytes_ = 0;  // inserts waiting in the tags
  bool applying_ = false;
};

// ---- reading --------------------------------------------------------------------------------

Result<NodePtr> CdxFileImpl::loadNode(const Tree& t, uint32_t off) {
  if (!pageInFile(off)) {
    if (off == kNoPage) return corrupt(t, off, "missing page pointer");
    return corrupt(t, off, off % kPageSize ? "page pointer not on a page boundary" : "page pointer outside the file");
  }
  if (NodePtr n = PageCache::instance().findShared(cacheKey(off))) {
    if (n->keyLen != t.keyLen || n->filler != t.filler) return corrupt(t, off, "page is shared with another tag");
    return n;
  }
  uint8_t buf[kPageSize];
  Status s = readPageBytes(off, buf, kPageSize);
  if (!s.ok()) return s.code() == Code::Corrupt ? corrupt(t, off, "unexpected end of file") : s;
  Node n;
  std::string why = decodeNode(buf, off, t.keyLen, t.filler, n);
  if (!why.empty()) return corrupt(t, off, why);
  NodePtr p = cachedFrom(n);
  PageCache::instance().put(cacheKey(off), p);
  return p;
}

Result<const CNode*> CdxFileImpl::peekNode(const Tree& t, uint32_t off) {
  if (pageInFile(off)) {
    if (const CNode* n = PageCache::instance().find(cacheKey(off))) {
      if (n->keyLen != t.keyLen || n->filler != t.filler) return corrupt(t, off, "page is shared with another tag");
      return n;
    }
  }
  BAHI_ASSIGN_OR_RETURN(NodePtr n, loadNode(t, off));
  return n.get();  // the cache keeps it alive
}

template <class Pred>
Result<Pos> CdxFileImpl::seek(const Tree& t, const Pred& pred, std::vector<PathStep>* path) {
  // Interior nodes are looked at in the cache without taking a reference (nothing leaves the cache
  // between finding a node and stepping down from it); only the leaf is held.
  PageCache& cache = PageCache::instance();
  BAHI_ASSIGN_OR_RETURN(const CNode* n, peekNode(t, t.root));
  for (int depth = 0; !n->leaf(); ++depth) {
    if (depth >= kMaxDepth) return corrupt(t, n->offset, "tree deeper than any index can be (a loop of pages?)");
    size_t cnt = n->size();
    if (cnt == 0) return corrupt(t, n->offset, "empty interior node");
    size_t idx = firstMatching(*n, pred);
    if (idx == cnt) idx = cnt - 1;
    if (path) path->push_back({n->offset, idx});
    CNode::ChildLink link = n->link(idx);
    const CNode* c = (link.epochAndLines >> 16) == cache.epoch() ? link.node : nullptr;
    if (c) {
      PageCache::prefetch(c, unsigned(link.epochAndLines & 0xFFFF));
    } else {
      uint64_t epoch = cache.epoch();
      BAHI_ASSIGN_OR_RETURN(c, peekNode(t, n->child(idx)));
      // Reading the child may have evicted pages, this parent among them: note the link only
      // when nothing left the cache meanwhile.
      if (cache.epoch() == epoch) n->setLink(idx, CNode::ChildLink{c, (epoch << 16) | nodeLines(*c)});
    }
    n = c;
  }
  return Pos{NodePtr(n), firstMatching(*n, pred)};
}

Result<std::optional<Pos>> CdxFileImpl::forward(const Tree& t, Pos p) {
  uint64_t steps = fileSize_ / kPageSize + 1;
  while (p.slot >= p.leaf->size()) {
    uint32_t r = p.leaf->right;
    if (r == kNoPage) return std::optional<Pos>();
    if (steps-- == 0) return corrupt(t, r, "sibling links form a loop");
    BAHI_ASSIGN_OR_RETURN(NodePtr n, loadNode(t, r));
    if (!n->leaf()) return corrupt(t, r, "right sibling of a leaf is not a leaf");
    p = Pos{n, 0};
  }
  return std::optional<Pos>(p);
}

Result<std::optional<Pos>> CdxFileImpl::before(const Tree& t, Pos p) {
  if (p.slot > p.leaf->size()) p.slot = p.leaf->size();
  uint64_t steps = fileSize_ / kPageSize + 1;
  while (p.slot == 0) {
    uint32_t l = p.leaf->left;
    if (l == kNoPage) return std::optional<Pos>();
    if (steps-- == 0) return corrupt(t, l, "sibling links form a loop");
    BAHI_ASSIGN_OR_RETURN(NodePtr n, loadNode(t, l));
    if (!n->leaf()) return corrupt(t, l, "left sibling of a leaf is not a leaf");
    p = Pos{n, n->size()};
  }
  --p.slot;
  return std::optional<Pos>(p);
}

Result<std::optional<Pos>> CdxFileImpl::firstPos(const Tree& t) {
  BAHI_ASSIGN_OR_RETURN(NodePtr n, loadNode(t, t.root));
  for (int depth = 0; !n->leaf(); ++depth) {
    if (depth >= kMaxDepth) return corrupt(t, n->offset, "tree deeper than any index can be (a loop of pages?)");
    if (n->size() == 0) return corrupt(t, n->offset, "empty interior node");
    BAHI_ASSIGN_OR_RETURN(n, loadNode(t, n->child(0)));
  }
  return forward(t, Pos{n, 0});
}

Result<std::optional<Pos>> CdxFileImpl::lastPos(const Tree& t) {
  BAHI_ASSIGN_OR_RETURN(NodePtr n, loadNode(t, t.root));
  for (int depth = 0; !n->leaf(); ++depth) {
    if (depth >= kMaxDepth) return corrupt(t, n->offset, "tree deeper than any index can be (a loop of pages?)");
    if (n->size() == 0) return corrupt(t, n->offset, "empty interior node");
    BAHI_ASSIGN_OR_RETURN(n, loadNode(t, n->child(n->size() - 1)));
  }
  return before(t, Pos{n, n->size()});
}

Result<uint64_t> CdxFileImpl::countEntries(const Tree& t) {
  BAHI_ASSIGN_OR_RETURN(std::optional<Pos> p, firstPos(t));
  if (!p) return uint64_t(0);
  NodePtr n = p->leaf;
  uint64_t total = n->size();
  uint64_t steps = fileSize_ / kPageSize + 1;
  while (n->right != kNoPage) {
    if (steps-- == 0) return corrupt(t, n->right, "sibling links form a loop");
    BAHI_ASSIGN_OR_RETURN(n, loadNode(t, n->right));
    if (!n->leaf()) return corrupt(t, n->offset, "right sibling of a leaf is not a leaf");
    total += n->size();
  }
  return total;
}

// ---- pages ----------------------------------------------------------------------------------

Status CdxFileImpl::writeFreeHead() {
  if (exclusive_) {
    headerDirty_ = true;
    return OkStatus();
  }
  uint8_t b[4];
  put32(b, freeHead_);
  return file_.writeAt(kHdrFreeList, b, 4);
}

Status CdxFileImpl::writeRoot(const Tree& t) {
  if (exclusive_) {
    if (t.headerOff == 0) headerDirty_ = true;
    else pendingRoots_[t.headerOff] = t.root;
    return OkStatus();
  }
  uint8_t b[4];
  put32(b, t.root);
  return file_.writeAt(t.headerOff + kHdrRoot, b, 4);
}

Status CdxFileImpl::endChange(Status st) {
  if (!st.ok()) discardAfterFailure();
  if (exclusive_ || lockDepth_ > 0) return st;
  Status c = closeSession();
  return st.ok() ? c : st;
}

Status CdxFileImpl::writeBack() {
  WriteBackLedger& ledger = WriteBackLedger::instance();
  if (!exclusive_ || !file_.isOpen()) {
    ledger.done(this);
    // Shared use: what a hold of the lock has changed so far (sync or close inside the hold).
    return file_.isOpen() ? writePages() : OkStatus();
  }
  forgetAhead();
  BAHI_TRY(writePages());
  for (auto [hdr, root] : pendingRoots_) {
    uint8_t b[4];
    put32(b, root);
    BAHI_TRY(file_.writeAt(hdr + kHdrRoot, b, 4));
  }
  pendingRoots_.clear();
  if (headerDirty_ || bumpDue_) {
    // Once per write-out: the next even value, so that anybody who opens the file later and kept
    // nothing from before sees a settled file.
    uint32_t next = bumpDue_ ? (counter_ | 1) + 1 : counter_;
    uint8_t b[12];
    put32(b + kHdrRoot, dir_.root);
    put32(b + kHdrFreeList, freeHead_);
    put32be(b + kHdrCounter, next);
    BAHI_TRY(file_.writeAt(0, b, sizeof b));
    counter_ = next;
    headerDirty_ = bumpDue_ = false;
  }
  if (pendingBytes_ == 0) ledger.done(this);
  return OkStatus();
}

Status CdxFileImpl::notePending(size_t bytes) {
  pendingBytes_ += bytes;
  if (!exclusive_) return OkStatus();  // one hold's inserts: few, and gone at its release
  WriteBackLedger& ledger = WriteBackLedger::instance();
  ledger.added(this, bytes);
  return ledger.enforce(this);
}

void CdxFileImpl::pendingDropped(size_t bytes) {
  pendingBytes_ -= std::min(pendingBytes_, bytes);
  if (exclusive_) WriteBackLedger::instance().removed(bytes);
}

Status CdxFileImpl::applyAllPending() {
  if (pendingBytes_ == 0 || applying_) return OkStatus();
  Status first;
  for (auto& t : tags_) {
    if (t->pendingBytes() == 0) continue;
    Status st;
    if (t->dropped_) t->discardPending();
    else st = t->applyPending();
    if (first.ok()) first = st;
  }
  return first;
}

Result<uint32_t> CdxFileImpl::allocPage() {
  while (freeHead_ != 0 && freeHead_ != kNoPage) {
    uint32_t off = freeHead_;
    if (!pageInFile(off)) {  // a damaged list is abandoned (its pages leak), never followed
      freeHead_ = 0;
      break;
    }
    uint8_t b[4];
    BAHI_TRY(readPageBytes(off, b, 4));
    uint32_t next = get32(b);
    if (next != 0 && next != kNoPage && !pageInFile(next)) next = 0;
    freeHead_ = next;
    BAHI_TRY(writeFreeHead());
    PageCache::instance().erase(cacheKey(off));
    // The caller writes the page (perhaps directly, as bulk loading does): its free-list form must
    // not be written over it later.
    dropWaitingPage(off);
    return off;
  }
  uint64_t end = (fileSize_ + kPageSize - 1) / kPageSize * kPageSize;
  if (end + kPageSize > kMaxFileSize) return Status(Code::Overflow, fileName() + ": index file is full (2 GB)");
  fileSize_ = end + kPageSize;
  return uint32_t(end);
}

Result<uint32_t> CdxFileImpl::allocHeader() {
  uint64_t end = (fileSize_ + kPageSize - 1) / kPageSize * kPageSize;
  if (end + kHeaderSize > kMaxFileSize) return Status(Code::Overflow, fileName() + ": index file is full (2 GB)");
  fileSize_ = end + kHeaderSize;
  return uint32_t(end);
}

Status CdxFileImpl::freePage(uint32_t off) {
  uint8_t b[kPageSize] = {};
  put32(b, freeHead_ == kNoPage ? 0 : freeHead_);
  PageCache::instance().erase(cacheKey(off));
  ++gen_;
  BAHI_TRY(putPage(off, b));
  freeHead_ = off;
  return writeFreeHead();
}

Result<NodePtr> CdxFileImpl::writeNode(const Tree&, Node&& n, const uint8_t* encoded) {
  ++gen_;
  PageCache::instance().erase(cacheKey(n.offset));
  BAHI_TRY(putPage(n.offset, encoded));
  if (uint64_t(n.offset) + kPageSize > fileSize_) fileSize_ = uint64_t(n.offset) + kPageSize;
  NodePtr p = cachedFrom(n);
  PageCache::instance().put(cacheKey(n.offset), p);
  return p;
}

Result<NodePtr> CdxFileImpl::writeNode(const Tree& t, Node&& n) {
  uint8_t buf[kPageSize];
  if (!encodeNode(n, buf)) return corrupt(t, n.offset, "internal error: node does not fit its page");
  return writeNode(t, std::move(n), buf);
}

// ---- changing the tree ----------------------------------------------------------------------

bool CdxFileImpl::underfull(const CNode& n) const {
  if (n.size() <= 1) return true;
  if (!n.leaf()) return n.size() * 3 <= interiorCapacity(n.keyLen);
  uint32_t maxRecno = 0;
  size_t stored = 0, trailPrev = 0;
  for (size_t i = 0; i < n.size(); ++i) {
    maxRecno = std::max(maxRecno, n.recno(i));
    size_t tr = trailCount(n.keyPtr(i), n.keyLen, n.filler);
    size_t dup = i ? dupCount(n.keyPtr(i - 1), trailPrev, n.keyPtr(i), tr, n.keyLen) : 0;
    stored += n.keyLen - dup - tr;
    trailPrev = tr;
  }
  return (n.size() * leafWidthsFor(n.keyLen, maxRecno).nb + stored) * 3 < kLeafArea;
}

std::vector<std::pair<size_t, size_t>> CdxFileImpl::splitLeaf(const Node& n, bool append) const {
  const size_t cnt = n.size();
  const uint16_t kl = n.keyLen;
  std::vector<std::pair<size_t, size_t>> out;
  std::vector<size_t> trail(cnt), cost(cnt), prefStored(cnt + 1, 0);
  std::vector<uint32_t> prefMax(cnt), sufMax(cnt);
  for (size_t i = 0; i < cnt; ++i) {
    trail[i] = trailCount(n.keyPtr(i), kl, n.filler);
    size_t dup = i == 0 ? 0 : dupCount(n.keyPtr(i - 1), trail[i - 1], n.keyPtr(i), trail[i], kl);
    cost[i] = kl - dup - trail[i];
    prefStored[i + 1] = prefStored[i] + cost[i];
    prefMax[i] = std::max(i ? prefMax[i - 1] : 0u, n.recnos[i]);
  }
  for (size_t i = cnt; i-- > 0;) sufMax[i] = std::max(i + 1 < cnt ? sufMax[i + 1] : 0u, n.recnos[i]);
  size_t best = 0, bestDiff = SIZE_MAX;
  // Appending at the far right (keys arriving in order): pages are filled from the left, so that
  // they stay full rather than half empty (below: the greedy fill).
  for (size_t s = 1; s < cnt && !append; ++s) {
    size_t left = s * leafWidthsFor(kl, prefMax[s - 1]).nb + prefStored[s];
    size_t right = (cnt - s) * leafWidthsFor(kl, sufMax[s]).nb + (kl - trail[s]) + (prefStored[cnt] - prefStored[s + 1]);
    if (left > kLeafArea || right > kLeafArea) continue;
    size_t diff = left > right ? left - right : right - left;
    if (diff < bestDiff) {
      bestDiff = diff;
      best = s;
    }
  }
  if (best) {
    out = {{0, best}, {best, cnt}};
    return out;
  }
  // No two-way split fits (a node that grew a lot at once): fill pages greedily.
  size_t start = 0;
  while (start < cnt) {
    size_t end = start + 1;
    uint32_t mx = n.recnos[start];
    size_t stored = kl - trail[start];
    while (end < cnt) {
      uint32_t mx2 = std::max(mx, n.recnos[end]);
      size_t need = (end - start + 1) * leafWidthsFor(kl, mx2).nb + stored + cost[end];
      if (need > kLeafArea) break;
      mx = mx2;
      stored += cost[end];
      ++end;
    }
    out.push_back({start, end});
    start = end;
  }
  return out;
}

std::vector<std::pair<size_t, size_t>> CdxFileImpl::splitInterior(const Node& n, bool append) const {
  const size_t cnt = n.size();
  const size_t cap = interiorCapacity(n.keyLen);
  std::vector<std::pair<size_t, size_t>> out;
  if (append) {  // as full as they go, from the left
    for (size_t start = 0; start < cnt; start += cap) out.push_back({start, std::min(cnt, start + cap)});
    return out;
  }
  size_t parts = (cnt + cap - 1) / cap;
  if (parts < 2) parts = 2;
  size_t start = 0;
  for (size_t i = 0; i < parts; ++i) {
    size_t end = start + (cnt - start) / (parts - i);
    out.push_back({start, end});
    start = end;
  }
  return out;
}

Status CdxFileImpl::unlink(const Tree& t, const Node& n) {
  if (n.left != kNoPage) {
    BAHI_ASSIGN_OR_RETURN(NodePtr l, loadNode(t, n.left));
    if (l->leaf() != n.leaf() || l->right != n.offset) return corrupt(t, n.left, "sibling links do not agree");
    Node c = editable(*l);
    c.right = n.right;
    BAHI_TRY(writeNode(t, std::move(c)).status());
  }
  if (n.right != kNoPage) {
    BAHI_ASSIGN_OR_RETURN(NodePtr r, loadNode(t, n.right));
    if (r->leaf() != n.leaf() || r->left != n.offset) return corrupt(t, n.right, "sibling links do not agree");
    Node c = editable(*r);
    c.left = n.left;
    BAHI_TRY(writeNode(t, std::move(c)).status());
  }
  return OkStatus();
}

// Writes a changed node: as it is when it fits, split over several pages when it does not, freed
// when it became empty (the root is kept, as an empty leaf). Returns the nodes that now stand where
// it stood, left to right.
Result<std::vector<NodePtr>> CdxFileImpl::settle(Tree& t, Node n, bool append) {
  std::vector<NodePtr> out;
  if (n.size() == 0) {
    if (n.root()) {
      n.attr = kAttrRoot | kAttrLeaf;
      n.children.clear();
      n.left = n.right = kNoPage;
      BAHI_ASSIGN_OR_RETURN(NodePtr p, writeNode(t, std::move(n)));
      out.push_back(p);
      return out;
    }
    BAHI_TRY(unlink(t, n));
    BAHI_TRY(freePage(n.offset));
    return out;
  }
  uint8_t buf[kPageSize];
  if (encodeNode(n, buf)) {
    BAHI_ASSIGN_OR_RETURN(NodePtr p, writeNode(t, std::move(n), buf));
    out.push_back(p);
    return out;
  }
  auto ranges = n.leaf() ? splitLeaf(n, append) : splitInterior(n, append);
  std::vector<uint32_t> offs(ranges.size());
  offs[0] = n.offset;
  for (size_t i = 1; i < ranges.size(); ++i) {
    BAHI_ASSIGN_OR_RETURN(offs[i], allocPage());
  }
  const uint16_t kl = n.keyLen;
  for (size_t i = 0; i < ranges.size(); ++i) {
    auto [from, to] = ranges[i];
    Node part;
    part.offset = offs[i];
    part.attr = uint16_t(n.attr & ~kAttrRoot);
    part.keyLen = kl;
    part.filler = n.filler;
    part.left = i == 0 ? n.left : offs[i - 1];
    part.right = i + 1 < ranges.size() ? offs[i + 1] : n.right;
    part.keys.assign(n.keys, from * kl, (to - from) * kl);
    part.recnos.assign(n.recnos.begin() + from, n.recnos.begin() + to);
    if (!n.leaf()) part.children.assign(n.children.begin() + from, n.children.begin() + to);
    BAHI_ASSIGN_OR_RETURN(NodePtr p, writeNode(t, std::move(part)));
    out.push_back(p);
  }
  if (n.right != kNoPage) {
    BAHI_ASSIGN_OR_RETURN(NodePtr r, loadNode(t, n.right));
    if (r->leaf() != n.leaf()) return corrupt(t, n.right, "sibling is on another level");
    Node c = editable(*r);
    c.left = offs.back();
    BAHI_TRY(writeNode(t, std::move(c)).status());
  }
  return out;
}

// Joins the child at idx of parent with a neighbour under the same parent when both fit one page.
Status CdxFileImpl::mergeChild(Tree& t, Node& parent, size_t idx, bool& merged) {
  merged = false;
  size_t li, ri;
  if (idx > 0) {
    li = idx - 1;
    ri = idx;
  } else if (idx + 1 < parent.size()) {
    li = idx;
    ri = idx + 1;
  } else {
    return OkStatus();
  }
  BAHI_ASSIGN_OR_RETURN(NodePtr a, loadNode(t, parent.children[li]));
  BAHI_ASSIGN_OR_RETURN(NodePtr b, loadNode(t, parent.children[ri]));
  if (a->leaf() != b->leaf() || a->right != b->offset || b->left != a->offset)
    return corrupt(t, a->offset, "neighbouring children are not linked as siblings");
  Node m = editable(*a);
  Node bn = editable(*b);
  m.keys += bn.keys;
  m.recnos.insert(m.recnos.end(), bn.recnos.begin(), bn.recnos.end());
  if (!m.leaf()) m.children.insert(m.children.end(), bn.children.begin(), bn.children.end());
  m.right = b->right;
  uint8_t buf[kPageSize];
  if (!encodeNode(m, buf)) return OkStatus();
  uint32_t bOff = b->offset, bRight = b->right;
  BAHI_TRY(writeNode(t, std::move(m), buf).status());
  if (bRight != kNoPage) {
    BAHI_ASSIGN_OR_RETURN(NodePtr r, loadNode(t, bRight));
    Node c = editable(*r);
    c.left = a->offset;
    BAHI_TRY(writeNode(t, std::move(c)).status());
  }
  BAHI_TRY(freePage(bOff));
  // The left entry now covers both children: it takes the right one's last entry.
  const uint16_t kl = parent.keyLen;
  std::memcpy(parent.keys.data() + li * kl, parent.keyPtr(ri), kl);
  parent.recnos[li] = parent.recnos[ri];
  parent.keys.erase(ri * kl, kl);
  parent.recnos.erase(parent.recnos.begin() + ri);
  parent.children.erase(parent.children.begin() + ri);
  merged = true;
  return OkStatus();
}

Status CdxFileImpl::propagate(Tree& t, const std::vector<PathStep>& path, std::vector<NodePtr> pieces, bool append,
                              bool erased) {
  for (size_t lv = path.size(); lv-- > 0;) {
    BAHI_ASSIGN_OR_RETURN(NodePtr parent, loadNode(t, path[lv].off));
    size_t idx = path[lv].idx;
    if (parent->leaf() || idx >= parent->size()) return corrupt(t, parent->offset, "interior node changed under a change");
    bool unchanged = pieces.size() == 1 && pieces[0]->offset == parent->child(idx) && sameLast(*pieces[0], *parent, idx);
    bool tryMerge = erased && pieces.size() == 1 && underfull(*pieces[0]);
    if (unchanged && !tryMerge) return OkStatus();
    Node p = editable(*parent);
    const uint16_t kl = p.keyLen;
    bool wasLast = idx + 1 == p.size();
    std::string keys;
    std::vector<uint32_t> recnos, children;
    for (const NodePtr& c : pieces) {
      keys.append(c->keyPtr(c->size() - 1), kl);
      recnos.push_back(c->recno(c->size() - 1));
      children.push_back(c->offset);
    }
    p.keys.replace(idx * kl, kl, keys);
    p.recnos.erase(p.recnos.begin() + idx);
    p.recnos.insert(p.recnos.begin() + idx, recnos.begin(), recnos.end());
    p.children.erase(p.children.begin() + idx);
    p.children.insert(p.children.begin() + idx, children.begin(), children.end());
    if (tryMerge) {
      bool merged = false;
      BAHI_TRY(mergeChild(t, p, idx, merged));
      if (!merged && unchanged) return OkStatus();
    }
    bool appendHere = append && wasLast && p.right == kNoPage && pieces.size() > 1;
    BAHI_ASSIGN_OR_RETURN(pieces, settle(t, std::move(p), appendHere));
    append = appendHere;
  }
  return fixRoot(t, std::move(pieces));
}

Status CdxFileImpl::fixRoot(Tree& t, std::vector<NodePtr> pieces) {
  while (pieces.size() > 1) {  // the root split: a new level on top
    Node r;
    BAHI_ASSIGN_OR_RETURN(r.offset, allocPage());
    r.attr = kAttrRoot;
    r.keyLen = t.keyLen;
    r.filler = t.filler;
    for (const NodePtr& c : pieces) {
      r.keys.append(c->keyPtr(c->size() - 1), t.keyLen);
      r.recnos.push_back(c->recno(c->size() - 1));
      r.children.push_back(c->offset);
    }
    BAHI_ASSIGN_OR_RETURN(pieces, settle(t, std::move(r), false));
  }
  if (pieces.empty()) return corrupt(t, t.root, "internal error: the root was freed");
  NodePtr root = pieces[0];
  int guard = 0;
  while (!root->leaf() && root->size() == 1) {  // a root with one child gives way to it
    if (++guard > kMaxDepth) return corrupt(t, root->offset, "tree deeper than any index can be");
    BAHI_ASSIGN_OR_RETURN(NodePtr child, loadNode(t, root->child(0)));
    Node c = editable(*child);
    c.attr |= kAttrRoot;
    c.left = c.right = kNoPage;
    uint32_t old = root->offset;
    BAHI_ASSIGN_OR_RETURN(root, writeNode(t, std::move(c)));
    BAHI_TRY(freePage(old));
  }
  if (!root->root()) {
    Node c = editable(*root);
    c.attr |= kAttrRoot;
    BAHI_ASSIGN_OR_RETURN(root, writeNode(t, std::move(c)));
  }
  if (root->offset != t.root) {
    t.root = root->offset;
    BAHI_TRY(writeRoot(t));
  }
  return OkStatus();
}

Status CdxFileImpl::insertEntry(Tree& t, std::string_view key, uint32_t recno, bool* duplicate) {
  std::vector<PathStep> path;
  BAHI_ASSIGN_OR_RETURN(Pos pos, seek(t, AtLeast{key, recno, t.keyLen}, &path));
  const CNode& leaf = *pos.leaf;
  if (pos.slot < leaf.size() && cmpEntry(leaf.keyPtr(pos.slot), leaf.recno(pos.slot), key, recno, t.keyLen) == 0) {
    if (duplicate) *duplicate = true;
    return Status(Code::Corrupt, fileName() + ": " + t.label + ": the entry for record " + std::to_string(recno) +
                                     " is already there");
  }
  bool append = pos.slot == leaf.size() && leaf.right == kNoPage;
  Node n = editable(leaf);
  n.keys.insert(pos.slot * t.keyLen, key.data(), t.keyLen);
  n.recnos.insert(n.recnos.begin() + pos.slot, recno);
  BAHI_ASSIGN_OR_RETURN(std::vector<NodePtr> pieces, settle(t, std::move(n), append));
  return propagate(t, path, std::move(pieces), append, false);
}

Result<size_t> CdxFileImpl::insertRun(Tree& t, const char* data, const uint32_t* order, size_t from, size_t count,
                                      Status& duplicate) {
  const uint16_t kl = t.keyLen;
  const size_t stride = size_t(kl) + 4;
  auto entryAt = [&](size_t i) { return data + size_t(order[i]) * stride; };
  auto recnoOf = [&](const char* e) { return get32be(reinterpret_cast<const uint8_t*>(e) + kl); };
  const char* first = entryAt(from);
  std::vector<PathStep> path;
  BAHI_ASSIGN_OR_RETURN(Pos pos, seek(t, AtLeast{std::string_view(first, kl), recnoOf(first), kl}, &path));
  const CNode& leaf = *pos.leaf;
  const size_t old = leaf.size();
  const bool rightmost = leaf.right == kNoPage;
  if (old == 0 && !rightmost) return corrupt(t, leaf.offset, "empty page below the root");
  if (!rightmost && cmpEntry(leaf.keyPtr(old - 1), leaf.recno(old - 1), std::string_view(first, kl), recnoOf(first), kl) < 0) {
    // Only a tree whose separators disagree with its leaves leads here: one entry the plain way.
    BAHI_TRY(insertEntry(t, std::string_view(first, kl), recnoOf(first)));
    return size_t(1);
  }
  // The leaf takes what sorts up to its last entry; the rightmost leaf takes the rest, a few
  // pages' worth at a time, so that nodes stay small.
  const size_t cap = rightmost ? 4 * kLeafArea : SIZE_MAX;
  Node n;
  n.offset = leaf.offset;
  n.attr = leaf.attr;
  n.left = leaf.left;
  n.right = leaf.right;
  n.keyLen = kl;
  n.filler = leaf.filler;
  n.keys.reserve((old + 16) * kl);
  n.recnos.reserve(old + 16);
  size_t i = from, j = 0, added = 0;
  const char* prevNew = nullptr;
  while (i < count && added < cap) {
    const char* e = entryAt(i);
    uint32_t r = recnoOf(e);
    if (!rightmost && cmpEntry(leaf.keyPtr(old - 1), leaf.recno(old - 1), std::string_view(e, kl), r, kl) < 0) break;
    // Old entries before this one first.
    while (j < old && cmpEntry(leaf.keyPtr(j), leaf.recno(j), std::string_view(e, kl), r, kl) < 0) {
      n.keys.append(leaf.keyPtr(j), kl);
      n.recnos.push_back(leaf.recno(j));
      ++j;
    }
    bool dup = (j < old && cmpEntry(leaf.keyPtr(j), leaf.recno(j), std::string_view(e, kl), r, kl) == 0) ||
               (prevNew && std::memcmp(prevNew, e, stride) == 0);
    if (dup) {
      if (duplicate.ok())
        duplicate = Status(Code::Corrupt, fileName() + ": " + t.label + ": the entry for record " + std::to_string(r) +
                                              " is already there");
    } else {
      n.keys.append(e, kl);
      n.recnos.push_back(r);
      ++added;
    }
    prevNew = e;
    ++i;
  }
  for (; j < old; ++j) {
    n.keys.append(leaf.keyPtr(j), kl);
    n.recnos.push_back(leaf.recno(j));
  }
  if (added == 0) return i - from;
  // Everything new past the old last entry of the rightmost leaf: an append.
  bool append = rightmost && (old == 0 || cmpEntry(leaf.keyPtr(old - 1), leaf.recno(old - 1),
                                                    std::string_view(n.keys.data() + old * kl, kl), n.recnos[old], kl) < 0);
  BAHI_ASSIGN_OR_RETURN(std::vector<NodePtr> pieces, settle(t, std::move(n), append));
  BAHI_TRY(propagate(t, path, std::move(pieces), append, false));
  return i - from;
}

Status CdxFileImpl::eraseEntry(Tree& t, std::string_view key, uint32_t recno, bool& found) {
  std::vector<PathStep> path;
  BAHI_ASSIGN_OR_RETURN(Pos pos, seek(t, AtLeast{key, recno, t.keyLen}, &path));
  const CNode& leaf = *pos.leaf;
  found = pos.slot < leaf.size() && cmpEntry(leaf.keyPtr(pos.slot), leaf.recno(pos.slot), key, recno, t.keyLen) == 0;
  if (!found) return OkStatus();
  Node n = editable(leaf);
  n.keys.erase(pos.slot * t.keyLen, t.keyLen);
  n.recnos.erase(n.recnos.begin() + pos.slot);
  BAHI_ASSIGN_OR_RETURN(std::vector<NodePtr> pieces, settle(t, std::move(n), false));
  return propagate(t, path, std::move(pieces), false, true);
}

// ---- bulk loading ---------------------------------------------------------------------------

// Collects pages that are written one after another and writes runs of them at once.
class PageWriter {
 public:
  explicit PageWriter(File& f) : f_(f) {}
  Status add(uint32_t off, const uint8_t* page) {
    if (!buf_.empty() && (off != start_ + buf_.size() || buf_.size() >= kRun)) BAHI_TRY(flush());
    if (buf_.empty()) start_ = off;
    buf_.insert(buf_.end(), page, page + kPageSize);
    return OkStatus();
  }
  Status flush() {
    if (buf_.empty()) return OkStatus();
    Status s = f_.writeAt(start_, buf_.data(), buf_.size());
    buf_.clear();
    return s;
  }

 private:
  static constexpr size_t kRun = 512 * kPageSize;
  File& f_;
  uint64_t start_ = 0;
  std::vector<uint8_t> buf_;
};

Result<uint32_t> CdxFileImpl::bulkBuild(Tree& t, const CdxFlatEntries& entries) {
  const uint16_t kl = t.keyLen;
  const size_t stride = size_t(kl) + 4;
  auto keyAt = [&](size_t i) { return entries.data + size_t(entries.order ? entries.order[i] : i) * stride; };
  auto recnoOf = [&](const char* k) { return get32be(reinterpret_cast<const uint8_t*>(k) + kl); };
  PageWriter writer(file_);
  uint8_t page[kPageSize];
  ++gen_;
  forgetAhead();
  if (entries.count == 0) {
    Node n;
    BAHI_ASSIGN_OR_RETURN(n.offset, allocPage());
    n.attr = kAttrRoot | kAttrLeaf;
    n.keyLen = kl;
    n.filler = t.filler;
    encodeNode(n, page);
    PageCache::instance().erase(cacheKey(n.offset));
    BAHI_TRY(file_.writeAt(n.offset, page, kPageSize));
    return n.offset;
  }
  struct Up {
    uint32_t off;
    size_t lastEntry;  // index (in load order) of the subtree's last entry
  };
  std::vector<Up> level;
  // Leaves, each filled as far as it goes, left to right.
  const size_t total = entries.count;
  size_t i = 0;
  uint32_t prevOff = kNoPage;
  BAHI_ASSIGN_OR_RETURN(uint32_t curOff, allocPage());
  Node n;
  n.keyLen = kl;
  n.filler = t.filler;
  n.attr = kAttrLeaf;
  size_t prevTrail = 0;
  const char* prevKey = nullptr;
  while (i < total) {
    size_t start = i;
    uint32_t mx = 0;
    size_t nb = 0;  // entry width for the largest record number so far
    size_t stored = 0;
    n.keys.clear();
    n.recnos.clear();
    while (i < total) {
      const char* k = keyAt(i);
      uint32_t r = recnoOf(k);
      size_t tr = trailCount(k, kl, t.filler);
      size_t cost = i == start ? kl - tr : kl - dupCount(prevKey, prevTrail, k, tr, kl) - tr;
      size_t nb2 = r > mx || nb == 0 ? leafWidthsFor(kl, std::max(mx, r)).nb : nb;
      size_t need = (i - start + 1) * nb2 + stored + cost;
      if (need > kLeafArea) break;
      mx = std::max(mx, r);
      nb = nb2;
      stored += cost;
      prevTrail = tr;
      prevKey = k;
      n.keys.append(k, kl);
      n.recnos.push_back(r);
      ++i;
    }
    uint32_t nextOff = kNoPage;
    if (i < total) {
      BAHI_ASSIGN_OR_RETURN(nextOff, allocPage());
    }
    n.offset = curOff;
    n.left = prevOff;
    n.right = nextOff;
    n.attr = (start == 0 && i == total) ? (kAttrRoot | kAttrLeaf) : kAttrLeaf;
    if (!encodeNode(n, page)) return corrupt(t, curOff, "internal error: leaf does not fit");
    PageCache::instance().erase(cacheKey(curOff));
    BAHI_TRY(writer.add(curOff, page));
    level.push_back({curOff, i - 1});
    prevOff = curOff;
    curOff = nextOff;
  }
  // Interior levels, bottom-up, each node as full as it goes.
  const size_t cap = interiorCapacity(kl);
  while (level.size() > 1) {
    std::vector<Up> upper;
    size_t groups = (level.size() + cap - 1) / cap;
    std::vector<uint32_t> offs(groups);
    for (size_t g = 0; g < groups; ++g) {
      BAHI_ASSIGN_OR_RETURN(offs[g], allocPage());
    }
    for (size_t g = 0; g < groups; ++g) {
      Node in;
      in.offset = offs[g];
      in.keyLen = kl;
      in.filler = t.filler;
      in.attr = groups == 1 ? kAttrRoot : 0;
      in.left = g ? offs[g - 1] : kNoPage;
      in.right = g + 1 < groups ? offs[g + 1] : kNoPage;
      size_t from = g * cap, to = std::min(level.size(), from + cap);
      for (size_t j = from; j < to; ++j) {
        const char* k = keyAt(level[j].lastEntry);
        in.keys.append(k, kl);
        in.recnos.push_back(recnoOf(k));
        in.children.push_back(level[j].off);
      }
      encodeNode(in, page);
      PageCache::instance().erase(cacheKey(in.offset));
      BAHI_TRY(writer.add(in.offset, page));
      upper.push_back({in.offset, level[to - 1].lastEntry});
    }
    level = std::move(upper);
  }
  BAHI_TRY(writer.flush());
  return level[0].off;
}

// ---- tags and the directory -----------------------------------------------------------------

Status CdxFileImpl::readDirectory(std::vector<std::pair<std::string, uint32_t>>& out) {
  out.clear();
  BAHI_ASSIGN_OR_RETURN(std::optional<Pos> p, firstPos(dir_));
  std::string prevKey;
  uint32_t prevRec = 0;
  while (p) {
    const CNode& n = *p->leaf;
    std::string_view k = n.key(p->slot);
    uint32_t r = n.recno(p->slot);
    if (!out.empty() && cmpEntry(k.data(), r, prevKey, prevRec, dir_.keyLen) <= 0)
      return corrupt(dir_, n.offset, "tag names out of order");
    out.push_back({trimName(k), r});
    prevKey.assign(k);
    prevRec = r;
    BAHI_ASSIGN_OR_RETURN(p, forward(dir_, Pos{p->leaf, p->slot + 1}));
  }
  return OkStatus();
}

Status CdxFileImpl::readTagHeader(const std::string& name, uint32_t off, Header& h) {
  auto bad = [&](const std::string& what) {
    return Status(Code::Corrupt, fileName() + ": tag " + name + ": header at " + std::to_string(off) + ": " + what);
  };
  if (name.empty()) return bad("tag without a name");
  if (off % kPageSize || off < kHeaderSize || uint64_t(off) + kHeaderSize > fileSize_) return bad("header outside the file");
  uint8_t buf[kHeaderSize];
  Status s = file_.readExact(off, buf, kHeaderSize);
  if (!s.ok()) return s.code() == Code::Corrupt ? bad("unexpected end of file") : s;
  std::string why = parseHeader(buf, h);
  if (!why.empty()) return bad(why);
  if (h.keyExpr.empty()) return bad("no key expression");
  return OkStatus();
}

TagImpl* CdxFileImpl::findLive(const std::string& name) {
  // Names are compared without regard to case (other writers may have stored lower case).
  std::string want = upper(name);
  for (auto& t : tags_)
    if (!t->dropped_ && upper(t->info_.name) == want) return t.get();
  return nullptr;
}

// Reads the file header, the directory and every tag header again; tag objects keep their
// identity by name (pointers handed out stay valid; a vanished tag is marked dropped).
Status CdxFileImpl::reloadAll() {
  BAHI_TRY(writeBack());
  forgetPages();
  BAHI_ASSIGN_OR_RETURN(fileSize_, file_.size());
  if (fileSize_ < kHeaderSize) return Status(Code::Corrupt, fileName() + ": too short to be an index file");
  uint8_t buf[kHeaderSize];
  BAHI_TRY(file_.readExact(0, buf, kHeaderSize));
  Header h;
  std::string why = parseHeader(buf, h);
  if (!why.empty()) return Status(Code::Corrupt, fileName() + ": file header: " + why);
  if (!(h.options & kOptCompound)) return Status(Code::Unsupported, fileName() + ": not a compound index file");
  counter_ = h.counter;
  freeHead_ = h.freeList == kNoPage ? 0 : h.freeList;
  dir_ = Tree{0, h.keyLen, kFillerChar, h.root, "tag directory"};
  std::vector<std::pair<std::string, uint32_t>> dir;
  BAHI_TRY(readDirectory(dir));
  std::vector<std::unique_ptr<TagImpl>> old = std::move(tags_);
  tags_.clear();
  for (auto& [name, off] : dir) {
    std::unique_ptr<TagImpl> tag;
    for (auto& o : old)
      if (o && !o->dropped_ && o->info_.name == name) tag = std::move(o);
    if (tag && tag->info_.headerOffset == off) {
      // The same tag: a header never moves and only its root changes (new tags get new header
      // pages), so the root is all there is to read, and only when the tag is used.
      tag->tree_.rootKnown = false;
      tag->hintGen_ = ~uint64_t(0);
      tags_.push_back(std::move(tag));
      continue;
    }
    Header th;
    BAHI_TRY(readTagHeader(name, off, th));
    bool binary = tag ? tag->info_.binaryKey : false;
    CdxTagInfo info;
    info.name = name;
    info.keyExpr = th.keyExpr;
    info.forExpr = th.forExpr;
    info.keyLen = th.keyLen;
    info.binaryKey = binary;
    info.unique = th.options & kOptUnique;
    info.candidate = th.options & kOptCandidate;
    info.descending = th.descending;
    info.headerOffset = off;
    Tree tree{off, th.keyLen, binary ? kFillerBinary : kFillerChar, th.root, "tag " + name};
    if (tag) {
      tag->info_ = std::move(info);
      tag->tree_ = std::move(tree);
      tag->hintGen_ = ~uint64_t(0);
    } else {
      tag = std::make_unique<TagImpl>(this, std::move(info), std::move(tree));
    }
    tags_.push_back(std::move(tag));
  }
  for (auto& o : old)
    if (o) {
      o->dropped_ = true;
      tags_.push_back(std::move(o));
    }
  return OkStatus();
}

Status CdxFileImpl::load() {
  // Lock-free reads only where every process sees the one page cache of the kernel.
  lockFree_ = !exclusive_ && os::mayMap(file_);
  BAHI_TRY(reloadAll());
  if (lockFree_) mapForSharing();
  return OkStatus();
}

CdxFileImpl::~CdxFileImpl() {
  ignoreFailure(close(), "a destructor cannot report; owners close first to hear of failures");
}

Status CdxFileImpl::ensureRoot(Tree& t) {
  if (t.rootKnown) return OkStatus();
  uint8_t b[4];
  Status s = file_.readExact(t.headerOff + kHdrRoot, b, 4);
  noteDiskRead();
  if (!s.ok()) return s.code() == Code::Corrupt ? Status(Code::Corrupt, fileName() + ": " + t.label + ": header at " + std::to_string(t.headerOff) + " is missing") : s;
  t.root = get32(b);
  t.rootKnown = true;
  return OkStatus();
}

Status CdxFileImpl::initNew() {
  Header h;
  h.root = kHeaderSize;
  h.keyLen = kDirectoryKeyLen;
  h.options = kDirectoryOptions;
  uint8_t buf[kHeaderSize + kPageSize];
  buildHeader(h, buf);
  Node root;
  root.offset = kHeaderSize;
  root.attr = kAttrRoot | kAttrLeaf;
  root.keyLen = kDirectoryKeyLen;
  encodeNode(root, buf + kHeaderSize);
  BAHI_TRY(file_.writeAt(0, buf, sizeof buf));
  return reloadAll();
}

std::vector<const CdxTagInfo*> CdxFileImpl::tagInfos() const {
  std::vector<const CdxTagInfo*> out;
  for (auto& t : tags_)
    if (!t->dropped_) out.push_back(&t->info_);
  return out;
}

CdxTag* CdxFileImpl::tag(const std::string& name) { return findLive(upper(name)); }

Status CdxFileImpl::collectPages(const Tree& t, std::vector<uint32_t>& pages) {
  std::unordered_set<uint32_t> seen;
  std::vector<uint32_t> level{t.root};
  for (int depth = 0; !level.empty(); ++depth) {
    if (depth >= kMaxDepth) return corrupt(t, level[0], "tree deeper than any index can be");
    std::vector<uint32_t> next;
    for (uint32_t off : level) {
      if (!seen.insert(off).second) return corrupt(t, off, "page used twice");
      BAHI_ASSIGN_OR_RETURN(NodePtr n, loadNode(t, off));
      pages.push_back(off);
      if (!n->leaf())
        for (size_t i = 0; i < n->size(); ++i) next.push_back(n->child(i));
    }
    level = std::move(next);
  }
  return OkStatus();
}

Status CdxFileImpl::dropTagInternal(TagImpl& tag) {
  tag.discardPending();
  bool found = false;
  std::string key = tag.info_.name;
  key.resize(dir_.keyLen, ' ');
  BAHI_TRY(eraseEntry(dir_, key, tag.tree_.headerOff, found));
  if (!found) return Status(Code::Corrupt, fileName() + ": tag " + tag.info_.name + " is missing from the tag directory");
  // Free the pages only when the whole tree could be walked; a damaged tree is left alone (its
  // pages leak) rather than risk freeing pages that something else uses.
  std::vector<uint32_t> pages;
  if (collectPages(tag.tree_, pages).ok()) {
    for (uint32_t off : pages) BAHI_TRY(freePage(off));
    BAHI_TRY(freePage(tag.tree_.headerOff + kPageSize));
    BAHI_TRY(freePage(tag.tree_.headerOff));
  }
  tag.dropped_ = true;
  tag.hintGen_ = ~uint64_t(0);
  return OkStatus();
}

Result<CdxTag*> CdxFileImpl::addTagFlat(const CdxTagInfo& infoIn, const CdxFlatEntries& entries) {
  BAHI_TRY(writeCheck());
  CdxTagInfo info = infoIn;
  info.name = upper(info.name);
  auto invalid = [&](const std::string& what) {
    return Status(Code::Invalid, fileName() + ": tag " + info.name + ": " + what);
  };
  if (info.name.empty() || info.name.size() > kMaxTagName || std::isdigit(static_cast<unsigned char>(info.name[0])))
    return invalid("a tag name has 1 to 10 letters, digits or underscores and does not start with a digit");
  for (char c : info.name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
      return invalid("a tag name has 1 to 10 letters, digits or underscores and does not start with a digit");
  if (info.keyLen < 1 || info.keyLen > kMaxKeyLen) return invalid("key length must be 1 to 240");
  if (info.keyExpr.empty()) return invalid("no key expression");
  if (info.keyExpr.find('\0') != std::string::npos || info.forExpr.find('\0') != std::string::npos)
    return invalid("expression text contains a NUL byte");
  if (info.keyExpr.size() + info.forExpr.size() + 2 > kHdrPoolSize) return invalid("key and FOR texts are too long");
  const uint16_t kl = info.keyLen;
  const size_t stride = size_t(kl) + 4;
  const char* prev = nullptr;
  for (size_t i = 0; i < entries.count; ++i) {
    const char* e = entries.data + size_t(entries.order ? entries.order[i] : i) * stride;
    if (get32be(reinterpret_cast<const uint8_t*>(e) + kl) == 0) return invalid("record number 0 in entry " + std::to_string(i + 1));
    if (prev) {
      // Key and big-endian record number side by side: one compare orders the entries.
      int c = std::memcmp(prev, e, stride);
      if (c >= 0) return invalid("entries not sorted at entry " + std::to_string(i + 1));
      if (info.unique && std::memcmp(prev, e, kl) == 0)
        return invalid("duplicate key in a unique tag at entry " + std::to_string(i + 1));
    }
    prev = e;
  }
  BAHI_TRY(beginChange());
  TagImpl* existing = findLive(info.name);
  Status st = [&]() -> Status {
    if (existing) BAHI_TRY(dropTagInternal(*existing));
    Tree tree;
    BAHI_ASSIGN_OR_RETURN(tree.headerOff, allocHeader());
    tree.keyLen = kl;
    tree.filler = info.binaryKey ? kFillerBinary : kFillerChar;
    tree.label = "tag " + info.name;
    BAHI_ASSIGN_OR_RETURN(tree.root, bulkBuild(tree, entries));
    Header h;
    h.root = tree.root;
    h.keyLen = kl;
    h.options = uint8_t(kTagOptionsBase | (info.unique ? kOptUnique : 0) | (info.candidate ? kOptCandidate : 0) |
                        (info.forExpr.empty() ? 0 : kOptFor));
    h.descending = info.descending;
    h.keyExpr = info.keyExpr;
    h.forExpr = info.forExpr;
    uint8_t buf[kHeaderSize];
    buildHeader(h, buf);
    BAHI_TRY(file_.writeAt(tree.headerOff, buf, kHeaderSize));
    std::string key = info.name;
    key.resize(dir_.keyLen, ' ');
    BAHI_TRY(insertEntry(dir_, key, tree.headerOff));
    info.headerOffset = tree.headerOff;
    if (existing) {
      existing->info_ = info;
      existing->tree_ = std::move(tree);
      existing->dropped_ = false;
      existing->hintGen_ = ~uint64_t(0);
    } else {
      tags_.push_back(std::make_unique<TagImpl>(this, info, std::move(tree)));
      existing = tags_.back().get();
    }
    // Keep live tags in directory (name) order.
    std::stable_sort(tags_.begin(), tags_.end(), [](const auto& a, const auto& b) {
      if (a->dropped_ != b->dropped_) return !a->dropped_;
      return a->info_.name < b->info_.name;
    });
    return OkStatus();
  }();
  BAHI_TRY(endChange(st));
  return static_cast<CdxTag*>(existing);
}

Status CdxFileImpl::dropTag(const std::string& name) {
  BAHI_TRY(writeCheck());
  TagImpl* t = findLive(upper(name));
  if (!t) return Status(Code::NotFound, fileName() + ": no tag " + upper(name));
  BAHI_TRY(beginChange());
  return endChange(dropTagInternal(*t));
}

// ---- sharing --------------------------------------------------------------------------------

Status CdxFileImpl::lockIndex() {
  BAHI_TRY(openCheck());
  if (lockDepth_ > 0) {
    ++lockDepth_;
    return OkStatus();
  }
  BAHI_TRY(file_.tryLock(kLockOffset, 1, writable_));
  lockDepth_ = 1;
  Status s = refresh();
  if (!s.ok()) {
    file_.unlock(kLockOffset, 1);
    lockDepth_ = 0;
  }
  return s;
}

Status CdxFileImpl::unlockIndex() {
  if (lockDepth_ == 0) return OkStatus();
  if (lockDepth_ > 1 || !file_.isOpen()) {
    --lockDepth_;
    return OkStatus();
  }
  // The waiting inserts go in and the pages of the hold go out first (still under the hold, so
  // that they are gathered); only then does the counter say the change is complete. When a write
  // fails the counter stays odd, which only sends readers through the lock, and the cached pages
  // are forgotten so that they are read again from the file.
  Status st = OkStatus();
  if (!exclusive_) {
    st = applyAllPending();
    if (Status w = writePages(); st.ok()) st = w;
  }
  lockDepth_ = 0;
  if (st.ok()) {
    st = closeSession();
  } else {
    dirty_.clear();
    forgetPages();
  }
  file_.unlock(kLockOffset, 1);
  return st;
}

Status CdxFileImpl::lockForRead() {
  // Writers hold the lock for a few page writes; waiting for them is the protocol, bounded so that
  // a peer that hangs cannot hang us for ever. A read lock: readers do not exclude each other.
  for (int i = 0;; ++i) {
    Status st = file_.tryLock(kLockOffset, 1, false);
    if (st.ok()) break;
    if (st.code() != Code::Locked) return st;
    if (i >= 30000) return Status(Code::Locked, fileName() + ": the index is locked by another user");
    std::this_thread::sleep_for(std::chrono::microseconds(i < 100 ? 50 : 1000));
  }
  lockDepth_ = 1;
  Status s = refresh();
  if (!s.ok()) {
    file_.unlock(kLockOffset, 1);
    lockDepth_ = 0;
  }
  return s;
}

template <class Fn>
auto CdxFileImpl::readConsistent(Fn&& fn) -> decltype(fn()) {
  if (exclusive_ || lockDepth_ > 0) return fn();
  if (lockFree_) {
    BAHI_ASSIGN_OR_RETURN(uint32_t c1, readCounter());
    if ((c1 & 1) == 0 && c1 == counter_) {
      uint64_t reads = diskReads_;
      lockFreeRead_ = true;
      auto r = fn();
      lockFreeRead_ = false;
      if (diskReads_ == reads) return r;  // all from pages of the state the counter names
      BAHI_ASSIGN_OR_RETURN(uint32_t c2, readCounter());
      if (c2 == c1) return r;  // what was read belongs to that same state
      // A writer was at work meanwhile: forget what was read and read again under the lock (which
      // reloads, since the counter has moved on).
      forgetPages();
    }
  }
  BAHI_TRY(lockForRead());
  auto r = fn();
  lockDepth_ = 0;
  file_.unlock(kLockOffset, 1);
  return r;
}

Status CdxFileImpl::refresh() {
  BAHI_TRY(openCheck());
  if (exclusive_) return OkStatus();  // nobody else changes the file
  BAHI_ASSIGN_OR_RETURN(uint32_t c, readCounter());
  if (c == counter_) return OkStatus();
  return reloadAll();
}

Status CdxFileImpl::sync() {
  BAHI_TRY(openCheck());
  BAHI_TRY(applyAllPending());
  BAHI_TRY(writeBack());
  return file_.sync();
}

Status CdxFileImpl::writeOut(std::vector<File*>& files) {
  BAHI_TRY(openCheck());
  BAHI_TRY(applyAllPending());
  BAHI_TRY(writeBack());
  files.push_back(&file_);
  return OkStatus();
}

Status CdxFileImpl::close() {
  if (!file_.isOpen()) return OkStatus();
  Status st = applyAllPending();
  Status wb = writeBack();
  if (st.ok()) st = wb;
  Status c = closeSession();
  if (st.ok()) st = c;
  if (lockDepth_ > 0) {
    file_.unlock(kLockOffset, 1);
    lockDepth_ = 0;
  }
  forgetPages();
  if (!dirty_.empty()) {
    WriteBackLedger::instance().removed(dirty_.size() * kDirtyCost);
    dirty_.clear();
  }
  for (auto& t : tags_) t->discardPending();  // only after a failure: they were applied above
  WriteBackLedger::instance().done(this);
  unmapAll();
  Status f = file_.close();
  return st.ok() ? f : st;
}

// ---- structural check -----------------------------------------------------------------------

Status CdxFileImpl::checkTree(const Tree& t, bool directory, uint32_t maxRecno, bool unique,
                              std::unordered_set<uint32_t>& used, std::vector<std::pair<std::string, uint32_t>>* entries) {
  std::vector<uint32_t> level{t.root};
  std::vector<std::pair<std::string, uint32_t>> expect;  // the parent's entry for each node of the level
  std::string prevKey;
  uint32_t prevRec = 0;
  bool havePrev = false;
  uint8_t raw[kPageSize];
  Node n;
  const uint16_t kl = t.keyLen;
  for (int depth = 0;; ++depth) {
    if (depth >= kMaxDepth) return corrupt(t, level[0], "tree deeper than any index can be (a loop of pages?)");
    std::vector<uint32_t> nextLevel;
    std::vector<std::pair<std::string, uint32_t>> nextExpect;
    int leafLevel = -1;
    for (size_t i = 0; i < level.size(); ++i) {
      uint32_t off = level[i];
      if (!pageInFile(off)) return corrupt(t, off, "page pointer outside the file or not on a page boundary");
      if (!used.insert(off).second) return corrupt(t, off, "page is used twice");
      Status s = file_.readExact(off, raw, kPageSize);
      if (!s.ok()) return s.code() == Code::Corrupt ? corrupt(t, off, "unexpected end of file") : s;
      std::string why = decodeNode(raw, off, kl, t.filler, n);
      if (!why.empty()) return corrupt(t, off, why);
      if (n.root() != (depth == 0))
        return corrupt(t, off, depth == 0 ? "root page lacks the root attribute" : "page below the root has the root attribute");
      if (leafLevel >= 0 && leafLevel != int(n.leaf())) return corrupt(t, off, "leaves at different depths");
      leafLevel = int(n.leaf());
      uint32_t wantLeft = i == 0 ? kNoPage : level[i - 1];
      uint32_t wantRight = i + 1 < level.size() ? level[i + 1] : kNoPage;
      if (n.left != wantLeft)
        return corrupt(t, off, "left sibling " + std::to_string(n.left) + ", expected " + std::to_string(wantLeft));
      if (n.right != wantRight)
        return corrupt(t, off, "right sibling " + std::to_string(n.right) + ", expected " + std::to_string(wantRight));
      size_t cnt = n.size();
      if (depth > 0) {
        if (cnt == 0) return corrupt(t, off, "empty page below the root");
        if (std::memcmp(n.keyPtr(cnt - 1), expect[i].first.data(), kl) != 0 || n.recnos[cnt - 1] != expect[i].second)
          return corrupt(t, off, "last entry differs from the parent's entry for this page");
      }
      if (!n.leaf()) {
        if (cnt == 0) return corrupt(t, off, "empty interior node");
        for (size_t j = 0; j < cnt; ++j) {
          if (j > 0 && cmpEntry(n.keyPtr(j - 1), n.recnos[j - 1], n.key(j), n.recnos[j], kl) >= 0)
            return corrupt(t, off, "interior entries out of order");
          nextLevel.push_back(n.children[j]);
          nextExpect.push_back({std::string(n.key(j)), n.recnos[j]});
        }
        if (used.size() + nextLevel.size() > fileSize_ / kPageSize) return corrupt(t, off, "more pages than the file holds");
        continue;
      }
      why = checkLeafPage(raw, kl, t.filler);
      if (!why.empty()) return corrupt(t, off, why);
      for (size_t j = 0; j < cnt; ++j) {
        std::string_view k = n.key(j);
        uint32_t r = n.recnos[j];
        if (directory) {
          if (r % kPageSize || r < kHeaderSize || uint64_t(r) + kHeaderSize > fileSize_)
            return corrupt(t, off, "tag " + trimName(k) + " has its header outside the file");
        } else if (r < 1 || r > maxRecno) {
          return corrupt(t, off, "record number " + std::to_string(r) + " out of range 1.." + std::to_string(maxRecno));
        }
        if (havePrev) {
          int c = std::memcmp(prevKey.data(), k.data(), kl);
          if (c > 0 || (c == 0 && prevRec >= r)) return corrupt(t, off, "entries out of order");
          if (c == 0 && (unique || directory)) return corrupt(t, off, "duplicate key in a unique tag");
        }
        prevKey.assign(k);
        prevRec = r;
        havePrev = true;
        if (entries) entries->push_back({trimName(k), r});
      }
    }
    if (leafLevel == 1) break;
    level = std::move(nextLevel);
    expect = std::move(nextExpect);
  }
  return OkStatus();
}

Status CdxFileImpl::check(uint32_t maxRecno) {
  BAHI_TRY(openCheck());
  BAHI_TRY(applyAllPending());
  BAHI_TRY(writeBack());  // the check reads the file itself
  BAHI_ASSIGN_OR_RETURN(uint64_t size, file_.size());
  fileSize_ = std::max(fileSize_, size);
  std::unordered_set<uint32_t> used{0, kPageSize};
  std::vector<std::pair<std::string, uint32_t>> dir;
  BAHI_TRY(checkTree(dir_, true, 0, false, used, &dir));
  for (auto& [name, off] : dir) {
    Header h;
    BAHI_TRY(readTagHeader(name, off, h));
    auto bad = [&, n = name, o = off](const std::string& what) {
      return Status(Code::Corrupt, fileName() + ": tag " + n + ": header at " + std::to_string(o) + ": " + what);
    };
    if (!used.insert(off).second || !used.insert(off + kPageSize).second) return bad("header overlaps another page");
    if (h.keyExprLenField != h.keyExpr.size() + 1) return bad("key expression length field is wrong");
    if (h.forLenField != h.forExpr.size() + 1) return bad("FOR expression length field is wrong");
    if (bool(h.options & kOptFor) != !h.forExpr.empty()) return bad("FOR flag does not match the FOR text");
    TagImpl* live = findLive(name);
    Tree t{off, h.keyLen, live && live->info_.binaryKey ? kFillerBinary : kFillerChar, h.root, "tag " + name};
    BAHI_TRY(checkTree(t, false, maxRecno, h.options & kOptUnique, used, nullptr));
  }
  // Free list: inside the file, no loops, no page that a tree uses.
  uint32_t off = freeHead_;
  std::unordered_set<uint32_t> freeSeen;
  while (off != 0 && off != kNoPage) {
    auto bad = [&](const std::string& what) {
      return Status(Code::Corrupt, fileName() + ": free page list: page at " + std::to_string(off) + ": " + what);
    };
    if (!pageInFile(off)) return bad("outside the file or not on a page boundary");
    if (used.count(off)) return bad("page is also in use");
    if (!freeSeen.insert(off).second) return bad("the list loops");
    uint8_t b[4];
    BAHI_TRY(file_.readExact(off, b, 4));
    off = get32(b);
  }
  return OkStatus();
}

// ---- tag operations -------------------------------------------------------------------------

Status TagImpl::usable() const {
  BAHI_TRY(file_->openCheck());
  if (dropped_) return Status(Code::NotFound, file_->fileName() + ": tag " + info_.name + " no longer exists");
  return OkStatus();
}

Status TagImpl::ready() {
  BAHI_TRY(usable());
  BAHI_TRY(file_->ensureRoot(tree_));
  return applyPending();
}

void TagImpl::discardPending() {
  file_->pendingDropped(pending_.size());
  pending_.clear();
  pending_.shrink_to_fit();
}

Status TagImpl::applyPending() {
  if (pending_.empty()) return OkStatus();
  // Sorted, the inserts walk the tree from left to right: each leaf is read (mostly with its
  // neighbours, by the read-ahead) and changed while it is at hand, and the changed pages are
  // written out in runs.
  std::string batch = std::move(pending_);
  pending_.clear();
  file_->pendingDropped(batch.size());
  const uint16_t kl = tree_.keyLen;
  const size_t stride = size_t(kl) + 4, n = batch.size() / stride;
  std::vector<uint32_t> order;
  sortFlatEntries(batch.data(), stride, n, order);
  BAHI_TRY(file_->ensureRoot(tree_));
  bool was = file_->setApplying(true);
  // Entries that were there already are reported, as an immediate insert would have; the others
  // still go in.
  Status st, duplicate;
  for (size_t i = 0; i < n && st.ok();) {
    Result<size_t> took = file_->insertRun(tree_, batch.data(), order.data(), i, n, duplicate);
    st = took.status();
    if (st.ok()) i += *took;
  }
  file_->setApplying(was);
  // After any other error the rest of the batch is dropped: the tag no longer matches the table,
  // and the error (a damaged page, a failed read) says so.
  if (!st.ok()) file_->discardAfterFailure();
  return st.ok() ? duplicate : st;
}

void TagImpl::setBinaryKey(bool binary) {
  if (info_.binaryKey == binary) return;
  // Pending inserts go in under the filler they were made with. (Tags are bound to their key type
  // right after opening, before any change.)
  ignoreFailure(applyPending(), "a failed insert stays pending and fails again at the next read or sync, which report it");
  info_.binaryKey = binary;
  tree_.filler = binary ? kFillerBinary : kFillerChar;
  file_->forgetPages();
}

Status TagImpl::checkKey(const std::string& key) const {
  if (key.size() != tree_.keyLen)
    return Status(Code::Invalid, file_->fileName() + ": tag " + info_.name + ": key of " + std::to_string(key.size()) +
                                     " bytes, the tag's keys have " + std::to_string(tree_.keyLen));
  return OkStatus();
}

Status TagImpl::insert(const std::string& key, uint32_t recno) {
  BAHI_TRY(file_->writeCheck());
  BAHI_TRY(usable());
  BAHI_TRY(checkKey(key));
  if (recno == 0) return Status(Code::Invalid, file_->fileName() + ": tag " + info_.name + ": record number 0");
  if (file_->defersInserts() && !info_.unique) {
    BAHI_TRY(file_->beginChange());
    uint8_t be[4];
    put32be(be, recno);
    pending_.append(key);
    pending_.append(reinterpret_cast<const char*>(be), 4);
    return file_->notePending(key.size() + 4);
  }
  BAHI_TRY(ready());
  const uint16_t kl = tree_.keyLen;
  if (info_.unique) {
    BAHI_ASSIGN_OR_RETURN(Pos p, file_->seek(tree_, PrefixAtLeast{key, kl}, nullptr));
    BAHI_ASSIGN_OR_RETURN(std::optional<Pos> f, file_->forward(tree_, p));
    if (f && std::memcmp(f->leaf->keyPtr(f->slot), key.data(), kl) == 0 && f->leaf->recno(f->slot) != recno)
      return OkStatus();  // the key already has its record
  }
  BAHI_TRY(file_->beginChange());
  return file_->endChange(file_->insertEntry(tree_, key, recno));
}

Status TagImpl::erase(const std::string& key, uint32_t recno) {
  BAHI_TRY(file_->writeCheck());
  BAHI_TRY(ready());
  BAHI_TRY(checkKey(key));
  const uint16_t kl = tree_.keyLen;
  BAHI_TRY(file_->beginChange());
  bool found = false;
  BAHI_TRY(file_->endChange(file_->eraseEntry(tree_, key, recno, found)));
  if (found) return OkStatus();
  if (info_.unique) {
    BAHI_ASSIGN_OR_RETURN(Pos p, file_->seek(tree_, PrefixAtLeast{key, kl}, nullptr));
    BAHI_ASSIGN_OR_RETURN(std::optional<Pos> f, file_->forward(tree_, p));
    if (f && std::memcmp(f->leaf->keyPtr(f->slot), key.data(), kl) == 0) return OkStatus();  // never indexed
  }
  return Status(Code::Corrupt, file_->fileName() + ": tag " + info_.name + ": no entry for record " + std::to_string(recno) +
                                   " (the index does not match the table)");
}

Result<std::optional<CdxEntry>> TagImpl::answer(Result<std::optional<Pos>> r) {
  if (!r.ok()) {
    hintGen_ = ~uint64_t(0);
    return r.status();
  }
  const std::optional<Pos>& p = r.value();
  if (!p) {
    hintGen_ = ~uint64_t(0);
    return std::optional<CdxEntry>();
  }
  hint_ = *p;
  hintGen_ = file_->gen();
  return std::optional<CdxEntry>(CdxEntry{std::string(p->leaf->key(p->slot)), p->leaf->recno(p->slot)});
}

bool TagImpl::hintAt(const CdxEntry& e) const {
  return hintGen_ == file_->gen() && hint_.leaf && hint_.slot < hint_.leaf->size() && hint_.leaf->recno(hint_.slot) == e.recno &&
         std::memcmp(hint_.leaf->keyPtr(hint_.slot), e.key.data(), tree_.keyLen) == 0;
}

Result<std::optional<CdxEntry>> TagImpl::first() {
  return file_->readConsistent([&]() -> Result<std::optional<CdxEntry>> {
    BAHI_TRY(ready());
    return answer(file_->firstPos(tree_));
  });
}

Result<std::optional<CdxEntry>> TagImpl::last() {
  return file_->readConsistent([&]() -> Result<std::optional<CdxEntry>> {
    BAHI_TRY(ready());
    return answer(file_->lastPos(tree_));
  });
}

Result<std::optional<CdxEntry>> TagImpl::next(const CdxEntry& from) {
  if (from.key.size() != tree_.keyLen)
    return Status(Code::Invalid, file_->fileName() + ": tag " + info_.name + ": position key of the wrong length");
  return file_->readConsistent([&]() -> Result<std::optional<CdxEntry>> {
    BAHI_TRY(ready());
    Result<std::optional<Pos>> r = std::optional<Pos>();
    if (hintAt(from)) {
      r = file_->forward(tree_, Pos{hint_.leaf, hint_.slot + 1});
    } else {
      BAHI_ASSIGN_OR_RETURN(Pos p, file_->seek(tree_, After{from.key, from.recno, tree_.keyLen}, nullptr));
      r = file_->forward(tree_, p);
    }
    if (r.ok() && r.value()) {
      const Pos& p = *r.value();
      if (cmpEntry(p.leaf->keyPtr(p.slot), p.leaf->recno(p.slot), from.key, from.recno, tree_.keyLen) <= 0)
        return file_->corrupt(tree_, p.leaf->offset, "entries out of order");
    }
    return answer(std::move(r));
  });
}

Result<std::optional<CdxEntry>> TagImpl::prev(const CdxEntry& from) {
  if (from.key.size() != tree_.keyLen)
    return Status(Code::Invalid, file_->fileName() + ": tag " + info_.name + ": position key of the wrong length");
  return file_->readConsistent([&]() -> Result<std::optional<CdxEntry>> {
    BAHI_TRY(ready());
    Result<std::optional<Pos>> r = std::optional<Pos>();
    if (hintAt(from)) {
      r = file_->before(tree_, hint_);
    } else {
      BAHI_ASSIGN_OR_RETURN(Pos p, file_->seek(tree_, AtLeast{from.key, from.recno, tree_.keyLen}, nullptr));
      r = file_->before(tree_, p);
    }
    if (r.ok() && r.value()) {
      const Pos& p = *r.value();
      if (cmpEntry(p.leaf->keyPtr(p.slot), p.leaf->recno(p.slot), from.key, from.recno, tree_.keyLen) >= 0)
        return file_->corrupt(tree_, p.leaf->offset, "entries out of order");
    }
    return answer(std::move(r));
  });
}

Result<std::optional<CdxEntry>> TagImpl::lowerBound(const std::string& prefix) {
  return file_->readConsistent([&]() -> Result<std::optional<CdxEntry>> {
    BAHI_TRY(ready());
    BAHI_ASSIGN_OR_RETURN(Pos p, file_->seek(tree_, PrefixAtLeast{prefix, tree_.keyLen}, nullptr));
    return answer(file_->forward(tree_, p));
  });
}

Result<std::optional<CdxEntry>> TagImpl::lastNotAfter(const std::string& prefix) {
  return file_->readConsistent([&]() -> Result<std::optional<CdxEntry>> {
    BAHI_TRY(ready());
    BAHI_ASSIGN_OR_RETURN(Pos p, file_->seek(tree_, PrefixAfter{prefix, tree_.keyLen}, nullptr));
    return answer(file_->before(tree_, p));
  });
}

Result<bool> TagImpl::contains(const std::string& key, uint32_t recno) {
  return file_->readConsistent([&]() -> Result<bool> {
    BAHI_TRY(ready());
    if (key.size() != tree_.keyLen) return false;
    BAHI_ASSIGN_OR_RETURN(Pos p, file_->seek(tree_, AtLeast{key, recno, tree_.keyLen}, nullptr));
    BAHI_ASSIGN_OR_RETURN(std::optional<Pos> f, file_->forward(tree_, p));
    return f && f->leaf->recno(f->slot) == recno && std::memcmp(f->leaf->keyPtr(f->slot), key.data(), tree_.keyLen) == 0;
  });
}

Result<uint64_t> TagImpl::count() {
  return file_->readConsistent([&]() -> Result<uint64_t> {
    BAHI_TRY(ready());
    return file_->countEntries(tree_);
  });
}

}  // namespace

Result<CdxTag*> CdxFile::addTag(const CdxTagInfo& info, const std::vector<CdxEntry>& sortedEntries) {
  // One flat copy; a key of the wrong length is refused here, since the flat form cannot show it.
  const size_t stride = size_t(info.keyLen) + 4;
  std::string flat;
  flat.reserve(sortedEntries.size() * stride);
  for (size_t i = 0; i < sortedEntries.size(); ++i) {
    const CdxEntry& e = sortedEntries[i];
    if (e.key.size() != info.keyLen)
      return Status(Code::Invalid, baseName(path()) + ": tag " + upper(info.name) + ": entry " + std::to_string(i + 1) + " has a key of " +
                                       std::to_string(e.key.size()) + " bytes, not " + std::to_string(info.keyLen));
    flat.append(e.key);
    uint8_t be[4];
    cdx::put32be(be, e.recno);
    flat.append(reinterpret_cast<const char*>(be), 4);
  }
  return addTagFlat(info, CdxFlatEntries{flat.data(), sortedEntries.size(), nullptr});
}

namespace cdx_testing {
void onNextLockFreeDiskRead(std::function<void()> fn) { gLockFreeReadHook = std::move(fn); }
}  // namespace cdx_testing

void CdxFile::setCacheLimit(size_t bytes) {
  PageCache::instance().setBudget(bytes);
  WriteBackLedger::instance().setLimit(std::max<size_t>(bytes, 64 * 1024) / kWriteBackShare);
}

size_t CdxFile::cacheLimit() { return PageCache::instance().budget(); }

Result<std::unique_ptr<CdxFile>> CdxFile::open(const std::string& path, bool writable, CdxAccess access) {
  BAHI_ASSIGN_OR_RETURN(File f, File::open(path, writable ? File::Mode::ReadWrite : File::Mode::Read));
  auto impl = std::make_unique<CdxFileImpl>(std::move(f), writable, access);
  BAHI_TRY(impl->load());
  return std::unique_ptr<CdxFile>(std::move(impl));
}

Result<std::unique_ptr<CdxFile>> CdxFile::create(const std::string& path, CdxAccess access) {
  BAHI_ASSIGN_OR_RETURN(File f, File::open(path, File::Mode::ReadWrite, File::Create::Exclusive));
  auto impl = std::make_unique<CdxFileImpl>(std::move(f), true, access);
  Status st = impl->initNew();
  if (!st.ok()) {
    (void)impl->close();
    ::unlink(path.c_str());
    return st;
  }
  return std::unique_ptr<CdxFile>(std::move(impl));
}

}  // namespace bahi::engine
