/*
 * Converts between raw file bytes and the structures used in memory: 1024-byte headers to and from
 * Header, 512-byte pages to and from Node. The functions keep no state between calls. Parsing and
 * checking report a problem as text, with an empty string for success, while encodeNode answers
 * false when a node does not fit. leafBytes predicts what encodeNode will use because both take
 * their sizes from leafWidthsFor, trailCount and dupCount; a change to the packing rule in one
 * must be made in the other. Decoding instead follows the widths stored in each page, so it also
 * reads leaves packed differently.
 */
#include "engine/cdx_format.h"

#include <algorithm>
#include <bit>

namespace bahi::engine::cdx {

// Fields are stored into h before they are checked, so after an error h is partly filled and
// should not be used.
std::string parseHeader(const uint8_t* p, Header& h) {
  h.root = get32(p + kHdrRoot);
  h.freeList = get32(p + kHdrFreeList);
  h.counter = get32be(p + kHdrCounter);
  h.keyLen = get16(p + kHdrKeyLen);
  h.options = p[kHdrOptions];
  h.signature = p[kHdrSignature];
  h.descending = get16(p + kHdrDescending) != 0;
  h.totalExprLenField = get16(p + kHdrTotalExprLen);
  h.forLenField = get16(p + kHdrForLen);
  h.keyExprLenField = get16(p + kHdrKeyExprLen);
  if (h.keyLen < 1 || h.keyLen > kMaxKeyLen) return "key length " + std::to_string(h.keyLen) + " out of range";
  if (!(h.options & kOptCompact)) return "not a compact index (options " + std::to_string(h.options) + ")";
  const uint8_t* pool = p + kHdrPool;
  const uint8_t* end = pool + kHdrPoolSize;
  // The texts are located by their NULs; the three length fields read above are only kept and play
  // no part here.
  const uint8_t* nul = std::find(pool, end, uint8_t(0));
  if (nul == end) return "key expression is not terminated";
  h.keyExpr.assign(reinterpret_cast<const char*>(pool), size_t(nul - pool));
  // When the key expression's NUL is the last pool byte, forStart equals end, so the search finds
  // nothing and reads nothing.
  const uint8_t* forStart = nul + 1;
  const uint8_t* forNul = std::find(forStart, end, uint8_t(0));
  if (forNul == end) {
    // Some writers leave no second NUL when the pool is full; an absent FOR text is the only sane
    // reading when the FOR flag is clear.
    if (h.options & kOptFor) return "FOR expression is not terminated";
    h.forExpr.clear();
  } else {
    h.forExpr.assign(reinterpret_cast<const char*>(forStart), size_t(forNul - forStart));
  }
  return "";
}

void buildHeader(const Header& h, uint8_t* out) {
  // This zeroing also supplies the NUL after each text, which the copies below leave out, and
  // clears the reserved bytes.
  std::memset(out, 0, kHeaderSize);
  put32(out + kHdrRoot, h.root);
  put32(out + kHdrFreeList, h.freeList);
  put32be(out + kHdrCounter, h.counter);
  put16(out + kHdrKeyLen, h.keyLen);
  out[kHdrOptions] = h.options;
  out[kHdrSignature] = h.signature;
  put16(out + kHdrDescending, h.descending ? 1 : 0);
  put16(out + kHdrTotalExprLen, uint16_t(h.keyExpr.size() + 1));
  put16(out + kHdrForLen, uint16_t(h.forExpr.size() + 1));
  put16(out + kHdrKeyExprLen, uint16_t(h.keyExpr.size() + 1));
  // Callers keep both texts and their NULs within the pool; cut rather than overrun if not.
  size_t k = std::min(h.keyExpr.size(), kHdrPoolSize - 2);
  std::memcpy(out + kHdrPool, h.keyExpr.data(), k);
  // k is at most 510, so the subtraction cannot wrap. With a 4-byte key expression the FOR text
  // starts at pool byte 5 and may take up to 506 bytes.
  size_t f = std::min(h.forExpr.size(), kHdrPoolSize - k - 2);
  std::memcpy(out + kHdrPool + k + 1, h.forExpr.data(), f);
}

// Rounds the entry up to whole bytes and gives the spare bits to the record number. For key length
// 10 and record 1000, the counts take 4 bits each and the record 10, so nb is 3 and rbits becomes
// 16.
LeafWidths leafWidthsFor(uint16_t keyLen, uint32_t maxRecno) {
  LeafWidths w;
  int d = bitLength(keyLen), t = d;
  // An empty leaf arrives with maxRecno 0 and still gets at least one record bit.
  int need = std::max(1, bitLength(maxRecno));
  int nb = (need + d + t + 7) / 8;
  int r = 8 * nb - d - t;
  if (r > 32) {  // the record mask is 32 bits wide: give the spare bits to the counts
    int extra = r - 32;
    r = 32;
    // The duplicate count grows to 8 bits first, as its mask is one byte, and the rest goes to the
    // trailing count. Key length 20 with a 32-bit record number gives nb 6 and r 38; the 6 extra
    // bits turn 5/5 into 8/8.
    int dd = std::min(extra, 8 - d);
    d += dd;
    t += extra - dd;
  }
  w.rbits = uint8_t(r);
  w.dbits = uint8_t(d);
  w.tbits = uint8_t(t);
  w.nb = uint8_t(nb);
  // Shifting a 32-bit value by 32 is undefined, so the full mask is written out.
  w.rmask = r >= 32 ? 0xFFFFFFFFu : ((1u << r) - 1);
  w.dmask = uint8_t((1u << d) - 1);
  w.tmask = uint8_t((1u << t) - 1);
  return w;
}

// Both counts are taken for every key of every leaf written: eight bytes at a time where they can.
size_t trailCount(const char* k, uint16_t keyLen, uint8_t filler) {
  if (filler != kFillerChar) return 0;  // binary keys are never trail-compressed by us
  constexpr uint64_t kBlanks = 0x2020202020202020ull;
  size_t t = 0;
  // Works back from the end of the key. With 15 trailing blanks in 20 bytes, one step takes 8, the
  // next word holds a non-blank and stops the loop, and the byte loop adds the other 7.
  while (t + 8 <= keyLen) {
    uint64_t w;
    std::memcpy(&w, k + keyLen - t - 8, 8);
    if (w != kBlanks) break;
    t += 8;
  }
  while (t < keyLen && uint8_t(k[keyLen - 1 - t]) == kFillerChar) ++t;
  return t;
}

size_t dupCount(const char* prev, size_t trailPrev, const char* cur, size_t trailCur, uint16_t keyLen) {
  // Stops at whichever key's trailing blanks begin first. With key length 10, "AB" followed by "AB
  // C" shares 2 bytes, although the third byte is a blank in both.
  size_t limit = std::min(keyLen - trailPrev, keyLen - trailCur);
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    while (i + 8 <= limit) {
      uint64_t a, b;
      std::memcpy(&a, prev + i, 8);
      std::memcpy(&b, cur + i, 8);
      // On a little-endian machine the lowest differing bit lies in the first differing byte: bit
      // 19 means byte 2 of this word.
      if (a != b) return i + static_cast<size_t>(std::countr_zero(a ^ b) / 8);
      i += 8;
    }
  }
  while (i < limit && prev[i] == cur[i]) ++i;
  return i;
}

namespace {

std::string readLeafWidths(const uint8_t* page, LeafWidths& w) {
  w.rmask = get32(page + kLeafRecMask);
  w.dmask = page[kLeafDupMask];
  w.tmask = page[kLeafTrailMask];
  w.rbits = page[kLeafRecBits];
  w.dbits = page[kLeafDupBits];
  w.tbits = page[kLeafTrailBits];
  w.nb = page[kLeafEntryBytes];
  if (w.nb < 1 || w.nb > 8) return "bad packed entry size " + std::to_string(w.nb);
  // These limits keep the shifts in unpackEntry below 64. Whether the masks agree with the bit
  // counts is left to checkLeafPage.
  if (w.rbits + w.dbits + w.tbits > 8 * w.nb || w.rbits + w.dbits >= 64)
    return "bit widths " + std::to_string(w.rbits) + "/" + std::to_string(w.dbits) + "/" + std::to_string(w.tbits) +
           " do not fit " + std::to_string(w.nb) + "-byte entries";
  return "";
}

}  // namespace

size_t storedKeyBytes(const char* prev, const char* cur, uint16_t keyLen, uint8_t filler) {
  size_t trailCur = trailCount(cur, keyLen, filler);
  if (!prev) return keyLen - trailCur;
  size_t trailPrev = trailCount(prev, keyLen, filler);
  return keyLen - dupCount(prev, trailPrev, cur, trailCur, keyLen) - trailCur;
}

// The cost is not a sum of fixed entry costs. The largest record number sets nb for the whole
// range: with key length 10, going from 65535 to 65536 raises nb from 3 to 4, one byte more for
// each entry. The first key also shares nothing, so a range starting elsewhere must be measured
// anew.
size_t leafBytes(const std::string& keys, const std::vector<uint32_t>& recnos, size_t from, size_t to,
                 uint16_t keyLen, uint8_t filler) {
  if (from >= to) return 0;
  uint32_t maxRecno = 0;
  for (size_t i = from; i < to; ++i) maxRecno = std::max(maxRecno, recnos[i]);
  LeafWidths w = leafWidthsFor(keyLen, maxRecno);
  size_t total = (to - from) * w.nb;
  size_t trailPrev = 0;
  for (size_t i = from; i < to; ++i) {
    const char* cur = keys.data() + i * keyLen;
    size_t trailCur = trailCount(cur, keyLen, filler);
    size_t dup = i == from ? 0 : dupCount(cur - keyLen, trailPrev, cur, trailCur, keyLen);
    total += keyLen - dup - trailCur;
    trailPrev = trailCur;
  }
  return total;
}

std::string decodeNode(const uint8_t* page, uint32_t offset, uint16_t keyLen, uint8_t filler, Node& out) {
  out.offset = offset;
  out.attr = get16(page + kNodeAttr);
  out.left = get32(page + kNodeLeft);
  out.right = get32(page + kNodeRight);
  out.keyLen = keyLen;
  out.filler = filler;
  out.keys.clear();
  out.recnos.clear();
  out.children.clear();
  if (out.attr > 7) return "unknown node attributes " + std::to_string(out.attr);
  size_t n = get16(page + kNodeCount);
  if (!out.leaf()) {
    size_t cap = interiorCapacity(keyLen);
    if (n > cap) return "interior node holds " + std::to_string(n) + " entries, more than its capacity " + std::to_string(cap);
    out.keys.resize(n * keyLen);
    out.recnos.resize(n);
    out.children.resize(n);
    const uint8_t* e = page + kInteriorEntries;
    for (size_t i = 0; i < n; ++i, e += keyLen + 8) {
      std::memcpy(out.keys.data() + i * keyLen, e, keyLen);
      out.recnos[i] = get32be(e + keyLen);
      out.children[i] = get32be(e + keyLen + 4);
    }
    return "";
  }
  LeafWidths w;
  std::string why = readLeafWidths(page, w);
  if (!why.empty()) return why;
  // Must come before the loop: it keeps the packed entries inside the page for unpackEntry.
  if (n * w.nb > kLeafArea) return "leaf holds " + std::to_string(n) + " entries, more than fit in the page";
  out.keys.resize(n * keyLen);
  out.recnos.resize(n);
  size_t keyEnd = kPageSize;  // key bytes of the next entry end here
  size_t entriesEnd = kLeafEntries + n * w.nb;
  char* prev = nullptr;
  for (size_t i = 0; i < n; ++i) {
    uint32_t recno, dup, trail;
    unpackEntry(w, page + kLeafEntries + i * w.nb, recno, dup, trail);
    if (dup + trail > keyLen)
      return "entry " + std::to_string(i + 1) + ": duplicate and trailing counts exceed the key length";
    // prev is still null here, so a shared prefix would have nothing to copy from.
    if (i == 0 && dup != 0) return "first entry shares bytes with a key before it";
    size_t stored = keyLen - dup - trail;
    // Compared as a sum because keyEnd - stored could wrap below zero.
    if (keyEnd < entriesEnd + stored) return "key bytes overlap the packed entries";
    keyEnd -= stored;
    char* k = out.keys.data() + i * keyLen;
    // prev points at the previous key already restored in out.keys, which was sized beforehand and
    // does not move. A prefix reaching into that key's filler therefore decodes here, though
    // checkLeafPage rejects it.
    if (dup) std::memcpy(k, prev, dup);
    std::memcpy(k + dup, page + keyEnd, stored);
    std::memset(k + dup + stored, filler, trail);
    out.recnos[i] = recno;
    prev = k;
  }
  return "";
}

std::string checkLeafPage(const uint8_t* page, uint16_t keyLen, uint8_t filler) {
  LeafWidths w;
  std::string why = readLeafWidths(page, w);
  if (!why.empty()) return why;
  size_t n = get16(page + kNodeCount);
  // Tested first so that the shift on the next line stays within range.
  if (w.rbits > 32) return "record-number bits exceed the 32-bit mask";
  uint32_t rmask = w.rbits >= 32 ? 0xFFFFFFFFu : ((1u << w.rbits) - 1);
  if (w.rmask != rmask || w.dbits > 8 || w.tbits > 8 || w.dmask != uint8_t((1u << w.dbits) - 1) ||
      w.tmask != uint8_t((1u << w.tbits) - 1))
    return "masks do not match their bit counts";
  if (w.rbits + w.dbits + w.tbits != 8 * w.nb) return "bit counts do not fill the packed entries";
  // Either count can be as large as the key length itself, as the trailing count is for an
  // all-blank key.
  if ((1u << w.dbits) - 1 < keyLen || (1u << w.tbits) - 1 < keyLen) return "count widths too small for the key length";
  if (n * w.nb > kLeafArea) return "too many entries";
  size_t storedTotal = 0;
  size_t trailPrev = 0;
  for (size_t i = 0; i < n; ++i) {
    uint32_t recno, dup, trail;
    unpackEntry(w, page + kLeafEntries + i * w.nb, recno, dup, trail);
    if (dup + trail > keyLen) return "entry " + std::to_string(i + 1) + ": counts exceed the key length";
    if (i > 0 && (dup > keyLen - trailPrev)) return "entry " + std::to_string(i + 1) + ": shared prefix reaches into the previous key's filler";
    if (i == 0 && dup) return "first entry has a shared prefix";
    // Only the counts are needed to add up the stored bytes, so no key is rebuilt.
    storedTotal += keyLen - dup - trail;
    trailPrev = trail;
  }
  (void)filler;
  if (n * w.nb + storedTotal > kLeafArea) return "key bytes overlap the packed entries";
  size_t freeBytes = kLeafArea - n * w.nb - storedTotal;
  if (get16(page + kLeafFree) != freeBytes)
    return "free-space field " + std::to_string(get16(page + kLeafFree)) + " should be " + std::to_string(freeBytes);
  return "";
}

// The page is cleared and filled as the work proceeds, so after a false return its contents are
// incomplete and must not be written.
bool encodeNode(const Node& n, uint8_t* page) {
  std::memset(page, 0, kPageSize);
  size_t cnt = n.size();
  put16(page + kNodeAttr, n.attr);
  put16(page + kNodeCount, uint16_t(cnt));
  put32(page + kNodeLeft, n.left);
  put32(page + kNodeRight, n.right);
  const uint16_t kl = n.keyLen;
  if (!n.leaf()) {
    if (cnt > interiorCapacity(kl)) return false;
    uint8_t* e = page + kInteriorEntries;
    for (size_t i = 0; i < cnt; ++i, e += kl + 8) {
      std::memcpy(e, n.keyPtr(i), kl);
      put32be(e + kl, n.recnos[i]);
      put32be(e + kl + 4, n.children[i]);
    }
    return true;
  }
  uint32_t maxRecno = 0;
  for (uint32_t r : n.recnos) maxRecno = std::max(maxRecno, r);
  LeafWidths w = leafWidthsFor(kl, maxRecno);
  if (cnt * w.nb > kLeafArea) return false;
  size_t keyEnd = kPageSize;
  size_t entriesEnd = kLeafEntries + cnt * w.nb;
  size_t trailPrev = 0;
  for (size_t i = 0; i < cnt; ++i) {
    const char* cur = n.keyPtr(i);
    size_t trail = trailCount(cur, kl, n.filler);
    size_t dup = i == 0 ? 0 : dupCount(cur - kl, trailPrev, cur, trail, kl);
    size_t stored = kl - dup - trail;
    // entriesEnd already covers the slots of all entries, including those not yet packed, so key
    // bytes can never land on a later slot.
    if (keyEnd < entriesEnd + stored) return false;
    keyEnd -= stored;
    std::memcpy(page + keyEnd, cur + dup, stored);
    uint8_t* at = page + kLeafEntries + i * w.nb;
    // The bound also protects key bytes already copied, which may begin right at entriesEnd. With
    // five 3-byte entries, the first three use the wide store and the last two are packed
    // bytewise.
    if (std::endian::native == std::endian::little && at + 8 <= page + entriesEnd) {
      // Every leaf written goes through here: the entry as one 8-byte store, whose bytes past
      // its own width land in the slots of the entries after it, written next. (The last entries,
      // whose store would reach past the entries, are packed a byte at a time.)
      const uint64_t v = uint64_t(n.recnos[i] & w.rmask) | (uint64_t(dup & w.dmask) << w.rbits) |
                         (uint64_t(trail & w.tmask) << (w.rbits + w.dbits));
      std::memcpy(at, &v, 8);
    } else {
      packEntry(w, n.recnos[i], uint32_t(dup), uint32_t(trail), at);
    }
    trailPrev = trail;
  }
  // For "SMITH" and "SMITHSON" as records 1 and 2 with key length 10, nb is 2 and 5 + 3 key bytes
  // are stored: 504 - 28 leaves 476 free.
  put16(page + kLeafFree, uint16_t(keyEnd - entriesEnd));
  put32(page + kLeafRecMask, w.rmask);
  page[kLeafDupMask] = w.dmask;
  page[kLeafTrailMask] = w.tmask;
  page[kLeafRecBits] = w.rbits;
  page[kLeafDupBits] = w.dbits;
  page[kLeafTrailBits] = w.tbits;
  page[kLeafEntryBytes] = w.nb;
  return true;
}

}  // namespace bahi::engine::cdx
