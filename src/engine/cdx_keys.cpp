/*
 * Turns numbers, dates and integers into fixed-length byte strings and back. Dates travel through
 * the number functions, while integers have their own four-byte form. Each decoder reverses its
 * encoder's bit changes.
 */
#include "engine/cdx_keys.h"

#include <cmath>
#include <cstring>

namespace bahi::engine::cdx {

std::string encodeNumberKey(double v) {
  if (v == 0) v = 0.0;  // -0 and +0 compare equal and must give one key
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[i] = char(uint8_t(bits >> (56 - 8 * i)));
  if (!(uint8_t(out[0]) & 0x80)) {
    out[0] = char(uint8_t(out[0]) | 0x80);
  } else {
    // Among negatives a larger magnitude has larger bits, so inversion reverses them: -2.0 (C0
    // 00..) becomes 3F FF.., below -1.0 (BF F0..) at 40 0F...
    for (char& c : out) c = char(~uint8_t(c));
  }
  return out;
}

double decodeNumberKey(std::string_view key) {
  if (key.size() != 8) return 0;
  uint8_t b[8];
  std::memcpy(b, key.data(), 8);
  // In a key, a set top bit marks a value encoded with its sign bit clear.
  if (b[0] & 0x80) {
    b[0] &= 0x7F;
  } else {
    for (uint8_t& c : b) c = uint8_t(~c);
  }
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | b[i];
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::string encodeDateKey(Date d) { return encodeNumberKey(double(d.julian())); }

Date decodeDateKey(std::string_view key) {
  // A wrong-length key arrives as 0 and fails the range test, as does NaN.
  double v = decodeNumberKey(key);
  // Day numbers of the years 1..9999 only; anything else is not a date we can show.
  if (!(v >= 1721426.0 && v <= 5373484.0) || std::floor(v) != v) return Date();
  return Date::fromJulian(int32_t(v));
}

std::string encodeIntegerKey(int32_t v) {
  // Puts negatives first: -1 gives 7FFFFFFF, 0 gives 80000000.
  uint32_t u = uint32_t(v) ^ 0x80000000u;
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = char(uint8_t(u >> (24 - 8 * i)));
  return out;
}

int32_t decodeIntegerKey(std::string_view key) {
  if (key.size() != 4) return 0;
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u = (u << 8) | uint8_t(key[i]);
  return int32_t(u ^ 0x80000000u);
}

}  // namespace bahi::engine::cdx
