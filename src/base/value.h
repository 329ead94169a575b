// A value of a table field, of an expression or of an entry field: character text (CP437 bytes),
// an exact number, a date or a logical; or nil, the value of nothing (an expression without one).
//
// The table engine and the screen toolkit both speak it, so a field read from a table goes into an
// entry form and back unchanged. Whole numbers are numbers of scale 0; there is no separate integer.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "base/date.h"
#include "base/decimal.h"

namespace bahi {

class Value {
 public:
  Value() = default;  // nil
  // Implicit, so that call sites stay short: Value("   12"), Value(amount), Value(date).
  Value(std::string s) : v_(std::move(s)) {}  // NOLINT
  Value(const char* s) : v_(std::string(s)) {}  // NOLINT
  Value(Decimal d) : v_(d) {}                   // NOLINT
  Value(Date d) : v_(d) {}                      // NOLINT
  Value(bool b) : v_(b) {}                      // NOLINT
  Value(int n) : v_(Decimal::fromInt(n)) {}     // NOLINT
  Value(long n) : v_(Decimal::fromInt(n)) {}    // NOLINT
  Value(long long n) : v_(Decimal::fromInt(n)) {}  // NOLINT
  static Value number(int64_t n) { return Value(Decimal::fromInt(n)); }

  // 'C', 'N', 'D', 'L', or 'U' for nil.
  char type() const {
    switch (v_.index()) {
      case 1: return 'C';
      case 2: return 'N';
      case 3: return 'D';
      case 4: return 'L';
      default: return 'U';
    }
  }
  bool isNil() const { return v_.index() == 0; }
  bool isText() const { return v_.index() == 1; }
  bool isNumber() const { return v_.index() == 2; }
  bool isDate() const { return v_.index() == 3; }
  bool isLogical() const { return v_.index() == 4; }
  // The contents; asking for another type than the value's is a programming error (it throws).
  const std::string& str() const { return std::get<std::string>(v_); }
  Decimal num() const { return std::get<Decimal>(v_); }
  Date date() const { return std::get<Date>(v_); }
  bool logical() const { return std::get<bool>(v_); }

  bool operator==(const Value& o) const = default;

  // A readable form for messages and tools: text as is, numbers plain, dates dd/mm/yyyy, T/F.
  std::string display() const;

 private:
  std::variant<std::monostate, std::string, Decimal, Date, bool> v_;
};

}  // namespace bahi
