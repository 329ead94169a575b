// Order-preserving byte forms of numeric and date index keys.
//
// A number is taken as an IEEE-754 double in big-endian byte order; a positive number (or zero)
// gets its sign bit set, a negative one has all its bytes inverted, so that an unsigned byte
// comparison orders the keys like the numbers. -0 is made +0 first. A date is its Julian day
// number encoded the same way; the empty date is day 0.
#pragma once

#include <cstdint>
#include <string>

namespace bahi::engine {

std::string encodeDoubleKey(double v);
double decodeDoubleKey(const std::string& key8);

}  // namespace bahi::engine
