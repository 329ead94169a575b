// The values a screen shows and edits: character text, numbers, dates and logicals.
//
// Text is CP437 bytes. Numbers are exact decimals (plain integers are a Decimal at scale 0 or an
// int64_t). Pictures, entry fields and browse columns all take a Value.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "base/date.h"
#include "base/decimal.h"

namespace bahi::console {

using Value = std::variant<std::string, Decimal, int64_t, Date, bool>;

// 'C', 'N', 'D' or 'L', the type letters of table fields.
inline char valueType(const Value& v) {
  switch (v.index()) {
    case 0: return 'C';
    case 1:
    case 2: return 'N';
    case 3: return 'D';
    default: return 'L';
  }
}

// Any number as a Decimal.
inline Decimal asDecimal(const Value& v) {
  if (auto d = std::get_if<Decimal>(&v)) return *d;
  if (auto i = std::get_if<int64_t>(&v)) return Decimal::fromInt(*i);
  return Decimal();
}

}  // namespace bahi::console
