// A field or expression value: character text, exact number, date or logical.
#pragma once

#include <string>
#include <variant>

#include "base/date.h"
#include "base/decimal.h"

namespace bahi::engine {

class Value {
 public:
  Value() = default;  // nil
  Value(std::string s) : v_(std::move(s)) {}  // NOLINT: implicit conversions keep call sites short
  Value(const char* s) : v_(std::string(s)) {}  // NOLINT
  Value(Decimal d) : v_(d) {}                   // NOLINT
  Value(Date d) : v_(d) {}                      // NOLINT
  Value(bool b) : v_(b) {}                      // NOLINT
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

}  // namespace bahi::engine
