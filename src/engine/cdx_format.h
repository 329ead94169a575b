// The .CDX compound index file (compact compound layout): byte tables and page codecs.
//
// The file is a sequence of 512-byte pages; every pointer is an absolute byte offset (a multiple of
// 512), and -1 (0xFFFFFFFF) means "none" in sibling links.
//
// Offset 0 holds the file header (1024 bytes). Its B-tree is the tag directory: an ordinary
// character index with 10-byte keys (the tag name, upper case, blank-padded) whose "record number"
// is the byte offset of that tag's own 1024-byte header. With many tags the directory grows
// interior levels like any other tree. Each tag header is followed (somewhere) by its tree.
//
// Header (file header and every tag header), 1024 bytes, little-endian unless noted:
// | off     | size | meaning                                                                   |
// |---------|------|---------------------------------------------------------------------------|
// | 0-3     | 4    | root node offset                                                          |
// | 4-7     | 4    | free-page list head; 0 or -1 = empty. Only the file header's list is used:|
// |         |      | freed pages of every tag go there (see "Free pages" below)                |
// | 8-11    | 4 BE | change counter (file header only; tag headers keep whatever is there).    |
// |         |      | Odd while a change is being written, even when the file is settled; see   |
// |         |      | "Sharing" below                                                           |
// | 12-13   | 2    | key length, 1..240 (10 for the tag directory)                             |
// | 14      | 1    | options: 0x01 unique, 0x04 candidate, 0x08 FOR clause, 0x20 compact,      |
// |         |      | 0x40 compound, 0x80 (tag directory only). We write 0xE0 for the file      |
// |         |      | header and 0x60 | flags for tags                                          |
// | 15      | 1    | signature, 1                                                              |
// | 16-501  |      | reserved; we write zeros (other writers leave values at 16-27)            |
// | 502-503 | 2    | 0 ascending, 1 descending                                                 |
// | 504-505 | 2    | total expression length: the key expression length including its NUL     |
// | 506-507 | 2    | FOR expression length including its NUL (1 when there is none)            |
// | 508-509 | 2    | reserved                                                                  |
// | 510-511 | 2    | key expression length including its NUL                                   |
// | 512-    | 512  | pool: key expression, NUL, FOR expression, NUL; text exactly as given     |
//
// Interior node, 512 bytes:
// | off     | size | meaning                                                                   |
// |---------|------|---------------------------------------------------------------------------|
// | 0-1     | 2    | attributes: bit 0x01 root; 0x02 clear (interior)                          |
// | 2-3     | 2    | number of entries, 1..floor(500 / (keylen + 8))                           |
// | 4-7     | 4    | left sibling on the same level, -1 if none                                |
// | 8-11    | 4    | right sibling on the same level, -1 if none                               |
// | 12-     |      | entries: key (keylen bytes, whole, padded with the filler), record number |
// |         |      | (4 bytes BIG-endian), child offset (4 bytes BIG-endian)                   |
// Each entry holds the highest (key, record number) of its child's subtree. To find a position,
// descend into the first entry that is >= the target (the last entry when none is).
//
// Leaf (exterior) node, 512 bytes:
// | off     | size | meaning                                                                   |
// |---------|------|---------------------------------------------------------------------------|
// | 0-1     | 2    | attributes: 0x02 leaf, 0x01 root. We write 2 and 3; 7 (another writer's    |
// |         |      | root leaf) is read like 3                                                  |
// | 2-3     | 2    | number of entries                                                         |
// | 4-7     | 4    | left sibling, -1 if none                                                  |
// | 8-11    | 4    | right sibling, -1 if none                                                 |
// | 12-13   | 2    | free bytes in the 488-byte area = 488 - n*nb - stored key bytes (exact)   |
// | 14-17   | 4    | record-number mask                                                        |
// | 18      | 1    | duplicate-count mask                                                      |
// | 19      | 1    | trailing-count mask                                                       |
// | 20      | 1    | record-number bits (rbits)                                                |
// | 21      | 1    | duplicate-count bits (dbits)                                              |
// | 22      | 1    | trailing-count bits (tbits)                                               |
// | 23      | 1    | nb: bytes per packed entry                                                |
// | 24-     |      | n packed entries of nb bytes, growing forward                             |
// |  -511   |      | key bytes, growing backward from the end of the page                      |
// A packed entry is an nb-byte little-endian integer v:
//   recno = v & rmask, dup = (v >> rbits) & dmask, trail = (v >> (rbits + dbits)) & tmask.
// Key i keeps keylen - dup - trail bytes just below those of key i-1 (key 0's bytes are the last of
// the page); the full key is prev[0, dup) + stored + filler * trail. The filler is 0x20 for
// character keys and 0x00 for binary (numeric and date) keys.
//
// Writing rules we follow (readers accept more; they use each node's own fields):
// - Widths are chosen per node from the largest record number the node holds:
//   dbits = tbits = bit_length(keylen), nb = ceil((bit_length(max recno) + dbits + tbits) / 8),
//   rbits = 8*nb - dbits - tbits, masks = (1 << bits) - 1. A node is re-packed whenever it is
//   written, so a larger record number simply widens that node.
// - Trailing blanks of character keys are compressed (trail); binary keys keep trail = 0.
// - dup <= min(keylen - trail_prev, keylen - trail_cur): a shared prefix never reaches into the
//   previous key's compressed filler, which some readers do not reconstruct. The first dup is 0.
// - The free-bytes field is exact; the unused gap between entries and key bytes is zero.
//
// Descending tags: the tree is stored ascending exactly like any other tag and the flag at bytes
// 502-503 only tells the table layer to walk it in reverse (duplicates then come in descending
// record order). The on-disk form of descending tags written by other programs is not publicly
// documented; this choice keeps every reader of ascending trees able to read ours.
//
// Free pages: a freed page is zeroed except bytes 0-3, which hold the next free page (0 = end of
// the list); the head is at bytes 4-7 of the file header. Allocation pops the list before growing
// the file. Tag headers (1024 bytes) are always placed at the end of the file; a dropped tag's two
// header pages join the list as ordinary pages. The file never shrinks (other processes may have
// it open).
//
// Index lock: one byte at 0x7FFFFFFE (Linux open-file-description lock), so that the pages stay
// below 2 GB.
//
// Sharing: locks and the change counter.
// | who                  | lock on the index byte        | counter (bytes 8-11 of the file header)      |
// |----------------------|-------------------------------|----------------------------------------------|
// | writer               | exclusive, for the whole      | made odd (c+1, or c+2 when c is odd) before  |
// |                      | change (the table holds it    | the first page of a change is written, once  |
// |                      | around all the tags of one    | per hold of the lock; made even (+1) after   |
// |                      | record)                       | the last, when the lock is released          |
// | reader, lock-free    | none                          | read before the read (c1); the read runs on  |
// |                      |                               | cached pages when c1 is even and equals the  |
// |                      |                               | counter they were cached under; read again   |
// |                      |                               | (c2) only when pages came from the file      |
// | reader, locked       | shared (readers do not        | re-read under the lock; all cached pages are |
// |                      | exclude each other)           | dropped when it moved                        |
// | exclusive open       | none (the table's exclusive   | bumped to the next even value once per       |
// |                      | open keeps everybody out)     | write-out of the changed pages               |
//
// A lock-free read is accepted when it used only cached pages of the state that c1 names, or when
// c2 == c1: a writer makes the counter odd before its first page write and leaves it at a new even
// value after its last, so no page write can fall between two equal even readings (the counter
// would have to come back to the same value, which takes 2^31 changes). Otherwise (c1 odd, c1 not
// the cached state, or c2 != c1) the reader forgets every page it cached and repeats the read under
// the shared lock, which waits for the writer. A page read torn by a concurrent write is therefore
// never used: its c2 differs. Readers look at the counter through a read-only shared mapping of
// the file's first page (the kernel's page itself, where every pwrite of a writer lands at once), so
// a read on cached pages makes no system call at all; without the mapping it is one pread of 4 bytes.
//
// After another process's change only the file header, the tag directory and, when a tag is next
// used, that tag's root (bytes 0-3 of its header) are read again: a tag's header never moves and
// nothing else in it changes (a new tag always gets new header pages).
//
// Lock-free reads rely on every process seeing the one page cache of the kernel, which holds on
// local file systems. Index files on other file systems (NFS, SMB: their clients cache file pages
// between locks) are always read under the lock. Other programs that change the file under the
// index lock but do not make the counter odd first are not seen in time by lock-free readers:
// sharing a file with them needs locked reads too.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace bahi::engine::cdx {

constexpr uint32_t kPageSize = 512;
constexpr uint32_t kHeaderSize = 1024;
constexpr uint32_t kNoPage = 0xFFFFFFFFu;
constexpr uint64_t kLockOffset = 0x7FFFFFFEull;
// Pages must end below the lock byte.
constexpr uint64_t kMaxFileSize = 0x7FFFFE00ull;
constexpr uint16_t kMaxKeyLen = 240;
constexpr uint16_t kDirectoryKeyLen = 10;
constexpr size_t kMaxTagName = 10;

// Header field offsets.
constexpr size_t kHdrRoot = 0;
constexpr size_t kHdrFreeList = 4;
constexpr size_t kHdrCounter = 8;
constexpr size_t kHdrKeyLen = 12;
constexpr size_t kHdrOptions = 14;
constexpr size_t kHdrSignature = 15;
constexpr size_t kHdrDescending = 502;
constexpr size_t kHdrTotalExprLen = 504;
constexpr size_t kHdrForLen = 506;
constexpr size_t kHdrKeyExprLen = 510;
constexpr size_t kHdrPool = 512;
constexpr size_t kHdrPoolSize = 512;

constexpr uint8_t kOptUnique = 0x01;
constexpr uint8_t kOptCandidate = 0x04;
constexpr uint8_t kOptFor = 0x08;
constexpr uint8_t kOptCompact = 0x20;
constexpr uint8_t kOptCompound = 0x40;
constexpr uint8_t kOptDirectory = 0x80;
constexpr uint8_t kTagOptionsBase = kOptCompact | kOptCompound;                    // 0x60
constexpr uint8_t kDirectoryOptions = kOptCompact | kOptCompound | kOptDirectory;  // 0xE0

// Node field offsets.
constexpr size_t kNodeAttr = 0;
constexpr size_t kNodeCount = 2;
constexpr size_t kNodeLeft = 4;
constexpr size_t kNodeRight = 8;
constexpr uint16_t kAttrRoot = 0x01;
constexpr uint16_t kAttrLeaf = 0x02;

constexpr size_t kInteriorEntries = 12;
constexpr size_t kInteriorArea = kPageSize - kInteriorEntries;  // 500

constexpr size_t kLeafFree = 12;
constexpr size_t kLeafRecMask = 14;
constexpr size_t kLeafDupMask = 18;
constexpr size_t kLeafTrailMask = 19;
constexpr size_t kLeafRecBits = 20;
constexpr size_t kLeafDupBits = 21;
constexpr size_t kLeafTrailBits = 22;
constexpr size_t kLeafEntryBytes = 23;
constexpr size_t kLeafEntries = 24;
constexpr size_t kLeafArea = kPageSize - kLeafEntries;  // 488

constexpr uint8_t kFillerChar = 0x20;
constexpr uint8_t kFillerBinary = 0x00;

inline size_t interiorCapacity(uint16_t keyLen) { return kInteriorArea / (size_t(keyLen) + 8); }

// ---- little helpers for byte order ----------------------------------------------------------

inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t get32be(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void put32be(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
inline int bitLength(uint64_t v) { return v ? 64 - __builtin_clzll(v) : 0; }

// ---- headers --------------------------------------------------------------------------------

struct Header {
  uint32_t root = 0;
  uint32_t freeList = 0;
  uint32_t counter = 0;  // big-endian on disk
  uint16_t keyLen = 0;
  uint8_t options = 0;
  uint8_t signature = 1;
  bool descending = false;
  std::string keyExpr;  // without its NUL
  std::string forExpr;
  // Raw length fields as found (for the structural check).
  uint16_t totalExprLenField = 0, forLenField = 0, keyExprLenField = 0;
};

// Parses a 1024-byte header. Returns an empty string when it is usable, otherwise what is wrong.
std::string parseHeader(const uint8_t* p, Header& h);
// Builds a 1024-byte header from h (lengths are computed from the texts).
void buildHeader(const Header& h, uint8_t* out);

// ---- packed leaf entries --------------------------------------------------------------------

struct LeafWidths {
  uint8_t rbits = 0, dbits = 0, tbits = 0, nb = 0;
  uint32_t rmask = 0;
  uint8_t dmask = 0, tmask = 0;
};

// The widths our writer uses for a node of this key length whose largest record number is maxRecno.
LeafWidths leafWidthsFor(uint16_t keyLen, uint32_t maxRecno);

// Packs one entry into nb little-endian bytes at out.
inline void packEntry(const LeafWidths& w, uint32_t recno, uint32_t dup, uint32_t trail, uint8_t* out) {
  uint64_t v = uint64_t(recno & w.rmask) | (uint64_t(dup & w.dmask) << w.rbits) |
               (uint64_t(trail & w.tmask) << (w.rbits + w.dbits));
  for (int i = 0; i < w.nb; ++i) out[i] = uint8_t(v >> (8 * i));
}
// Unpacks one entry from nb little-endian bytes (nb <= 8).
inline void unpackEntry(const LeafWidths& w, const uint8_t* in, uint32_t& recno, uint32_t& dup, uint32_t& trail) {
  uint64_t v = 0;
  for (int i = 0; i < w.nb; ++i) v |= uint64_t(in[i]) << (8 * i);
  recno = uint32_t(v & w.rmask);
  dup = uint32_t((v >> w.rbits) & w.dmask);
  trail = uint32_t((v >> (w.rbits + w.dbits)) & w.tmask);
}

// ---- decoded nodes --------------------------------------------------------------------------

// One page decoded: keys are stored whole and back to back (n * keyLen bytes).
struct Node {
  uint32_t offset = 0;
  uint16_t attr = 0;
  uint32_t left = kNoPage, right = kNoPage;
  uint16_t keyLen = 0;
  uint8_t filler = kFillerChar;
  std::string keys;
  std::vector<uint32_t> recnos;
  std::vector<uint32_t> children;  // interior nodes only

  bool leaf() const { return (attr & kAttrLeaf) != 0; }
  bool root() const { return (attr & kAttrRoot) != 0; }
  size_t size() const { return recnos.size(); }
  std::string_view key(size_t i) const { return std::string_view(keys).substr(i * keyLen, keyLen); }
  const char* keyPtr(size_t i) const { return keys.data() + i * keyLen; }
};

// Decodes a page as found. Returns an empty string on success, otherwise what is wrong with it.
// Every count, width and length is checked against the page bounds; nothing is read outside it.
std::string decodeNode(const uint8_t* page, uint32_t offset, uint16_t keyLen, uint8_t filler, Node& out);

// Stricter checks of a leaf page that our writer guarantees and that picky readers rely on:
// exact free-space field, masks matching their bit counts, r+d+t = 8*nb, the dup limit.
std::string checkLeafPage(const uint8_t* page, uint16_t keyLen, uint8_t filler);

// Trailing filler bytes our writer compresses in a key: trailing blanks of character keys, none for
// binary keys.
size_t trailCount(const char* key, uint16_t keyLen, uint8_t filler);
// Prefix bytes key cur may share with key prev, within the writing rule above.
size_t dupCount(const char* prev, size_t trailPrev, const char* cur, size_t trailCur, uint16_t keyLen);

// Bytes a leaf holding entries [from, to) of (keys, recnos) needs in its 488-byte area.
size_t leafBytes(const std::string& keys, const std::vector<uint32_t>& recnos, size_t from, size_t to,
                 uint16_t keyLen, uint8_t filler);
// Compressed cost of key i given key i-1 (or none): stored key bytes only.
size_t storedKeyBytes(const char* prev, const char* cur, uint16_t keyLen, uint8_t filler);

// Encodes a node (leaf or interior, by n.attr) into a page. Returns false when it does not fit.
bool encodeNode(const Node& n, uint8_t* page);

}  // namespace bahi::engine::cdx
