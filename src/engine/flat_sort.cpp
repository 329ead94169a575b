#include "engine/flat_sort.h"

#include <algorithm>
#include <cstring>

namespace bahi::engine {
namespace {

// An entry while it is sorted: eight bytes of it from the current offset on, as a big-endian
// number (so that comparing numbers compares the bytes), and where it lies.
struct Item {
  uint64_t prefix;
  uint32_t index;
};

inline uint64_t loadPrefix(const char* p, size_t avail) {
  uint64_t v = 0;
  if (avail >= 8) {
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
  }
  for (size_t i = 0; i < avail; ++i) v |= uint64_t(static_cast<unsigned char>(p[i])) << (56 - 8 * i);
  return v;
}

class Sorter {
 public:
  Sorter(const char* base, size_t stride) : base_(base), stride_(stride) {}

  // a[0, n) agree on their first off bytes, and each prefix holds bytes [off, off + 8).
  void sortRange(Item* a, Item* tmp, size_t n, size_t off) {
    if (n < 2) return;
    const size_t restOff = off + 8;
    const size_t rest = stride_ > restOff ? stride_ - restOff : 0;
    if (n <= 32) {
      // Small ranges: insertion sort; ties on the prefix are settled by the remaining bytes, then by
      // position, which keeps equal entries in their original order.
      for (size_t i = 1; i < n; ++i) {
        Item x = a[i];
        size_t j = i;
        while (j > 0 && less(x, a[j - 1], restOff, rest)) {
          a[j] = a[j - 1];
          --j;
        }
        a[j] = x;
      }
      return;
    }
    // Least-significant-byte radix passes over the eight prefix bytes (each pass is stable), skipping
    // the bytes on which the whole range agrees.
    uint32_t counts[8][256];
    std::memset(counts, 0, sizeof counts);
    for (size_t i = 0; i < n; ++i) {
      uint64_t p = a[i].prefix;
      for (int b = 0; b < 8; ++b) ++counts[b][(p >> (8 * b)) & 0xFF];
    }
    Item* src = a;
    Item* dst = tmp;
    for (int b = 0; b < 8; ++b) {
      uint32_t* c = counts[b];
      if (c[(src[0].prefix >> (8 * b)) & 0xFF] == n) continue;
      uint32_t sum = 0;
      for (int v = 0; v < 256; ++v) {
        uint32_t k = c[v];
        c[v] = sum;
        sum += k;
      }
      for (size_t i = 0; i < n; ++i) dst[c[(src[i].prefix >> (8 * b)) & 0xFF]++] = src[i];
      std::swap(src, dst);
    }
    if (src != a) std::memcpy(a, src, n * sizeof(Item));
    if (rest == 0) return;  // the prefixes covered whole entries
    // Runs of equal prefixes are ordered by the next eight bytes.
    for (size_t i = 0; i < n;) {
      size_t j = i + 1;
      while (j < n && a[j].prefix == a[i].prefix) ++j;
      if (j - i > 1) {
        for (size_t k = i; k < j; ++k) {
          if (k + 8 < j) __builtin_prefetch(entry(a[k + 8].index) + restOff);
          a[k].prefix = loadPrefix(entry(a[k].index) + restOff, rest);
        }
        sortRange(a + i, tmp + i, j - i, restOff);
      }
      i = j;
    }
  }

 private:
  const char* entry(uint32_t index) const { return base_ + size_t(index) * stride_; }
  bool less(const Item& x, const Item& y, size_t restOff, size_t rest) const {
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    if (rest) {
      int c = std::memcmp(entry(x.index) + restOff, entry(y.index) + restOff, rest);
      if (c) return c < 0;
    }
    return x.index < y.index;
  }

  const char* base_;
  size_t stride_;
};

}  // namespace

void sortFlatEntries(const char* base, size_t stride, size_t count, std::vector<uint32_t>& order) {
  order.resize(count);
  for (size_t i = 0; i < count; ++i) order[i] = uint32_t(i);
  if (count < 2 || stride == 0) return;
  // Entries gathered in record order are often in key order already (dates of a journal).
  bool sorted = true;
  for (size_t i = 1; i < count && sorted; ++i) sorted = std::memcmp(base + (i - 1) * stride, base + i * stride, stride) <= 0;
  if (sorted) return;
  std::vector<Item> items(count), tmp(count);
  for (size_t i = 0; i < count; ++i) items[i] = Item{loadPrefix(base + i * stride, stride), uint32_t(i)};
  Sorter(base, stride).sortRange(items.data(), tmp.data(), count, 0);
  for (size_t i = 0; i < count; ++i) order[i] = items[i].index;
}

}  // namespace bahi::engine
