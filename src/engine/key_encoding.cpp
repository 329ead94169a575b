/*
 * Maps doubles to eight-byte sortable strings and back, losing only the sign of -0.
 */
#include "engine/key_encoding.h"

#include <cstring>

namespace bahi::engine {

std::string encodeDoubleKey(double v) {
  if (v == 0.0) v = 0.0;  // -0 sorts like +0
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  // -1.0 (BFF0...) becomes 400F FFFF..., below 1.0, which becomes BFF0....
  if (bits >> 63) bits = ~bits;
  else bits |= 1ull << 63;
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(bits >> (56 - 8 * i));
  return out;
}

double decodeDoubleKey(const std::string& key8) {
  uint64_t bits = 0;
  for (int i = 0; i < 8 && i < static_cast<int>(key8.size()); ++i)
    bits = (bits << 8) | static_cast<unsigned char>(key8[i]);
  // Inversion cleared a negative's top bit, so a set one means zero or positive.
  if (bits >> 63) bits &= ~(1ull << 63);
  else bits = ~bits;
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

}  // namespace bahi::engine
