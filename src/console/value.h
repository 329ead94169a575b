// The values a screen shows and edits are the program's one value type (base/value.h): character
// text (CP437 bytes), numbers (exact decimals), dates and logicals. Pictures, entry fields and
// browse columns all take a Value.
#pragma once

#include "base/value.h"

namespace bahi::console {

using Value = bahi::Value;

// 'C', 'N', 'D' or 'L', the type letters of table fields (nil shows as empty text).
inline char valueType(const Value& v) { return v.isNil() ? 'C' : v.type(); }

// A number as a Decimal; 0 for any other value.
inline Decimal asDecimal(const Value& v) { return v.isNumber() ? v.num() : Decimal(); }

}  // namespace bahi::console
