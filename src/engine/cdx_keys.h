// Binary key encodings of compound index tags: numbers, dates and integers as byte strings whose
// unsigned byte order (memcmp) is the order of the values.
//
// Numbers (N/F fields): the IEEE-754 double in big-endian byte order; when the sign bit is clear it
// is set, otherwise all eight bytes are inverted. -0 is taken as +0 first so that the two zeros
// share one key. Dates: the Julian day number (2000-01-01 = 2451545) as such a double; the empty
// date is day 0 and sorts before every real date. Integer (I) fields: four big-endian bytes of
// two's complement with the top bit flipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/date.h"

namespace bahi::engine::cdx {

constexpr uint16_t kNumberKeyLen = 8;
constexpr uint16_t kIntegerKeyLen = 4;

std::string encodeNumberKey(double v);
// The value of an 8-byte number key; a key of another length gives 0.
double decodeNumberKey(std::string_view key);

std::string encodeDateKey(Date d);
// The date of an 8-byte date key; a key that is not a whole day number in range gives the empty date.
Date decodeDateKey(std::string_view key);

std::string encodeIntegerKey(int32_t v);
int32_t decodeIntegerKey(std::string_view key);

}  // namespace bahi::engine::cdx
