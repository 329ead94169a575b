// Sorting fixed-length byte strings that lie side by side in one buffer (index entries being
// gathered for a tag build: key bytes, then the record number big-endian).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bahi::engine {

// Fills order with the indexes 0..count-1 of the entries at base + i * stride, sorted by an unsigned
// byte compare of their stride bytes (memcmp order); equal entries keep their original order.
// An already sorted buffer costs one pass. Otherwise a most-significant-digit radix sort, eight bytes
// at a time, so that each pass reads a compact prefix instead of the entries themselves.
void sortFlatEntries(const char* base, size_t stride, size_t count, std::vector<uint32_t>& order);

}  // namespace bahi::engine
