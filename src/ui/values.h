// Small helpers the screens share: empty values, code normalisation, the exact seek of a code in a
// tag, reading fields and expressions, telling failures to the user.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "base/text.h"
#include "console/value.h"
#include "engine/expr.h"
#include "engine/table.h"
#include "engine/value.h"

namespace bahi::ui {

// Whether a value is empty: blank text, zero, empty date, false, nil.
bool isEmptyValue(const Value& v);


// A master code as the tables hold it: the number that the entry holds (a number, or text whose
// leading digits form one, as VAL reads it) right-aligned in `width` characters; zero, empty or
// non-numeric entries give `width` blanks. "12" and 12 both give "   12" for width 5.
std::string normaliseCode(const console::Value& entry, int width);
// Whether a typed numeric code is digits alone (blanks around them aside): "5 344" or "12AB" is
// not a code, though normaliseCode would read a number from it.
bool isDigitsCode(const console::Value& entry);
inline constexpr const char* kCodeDigitsOnly = "Code Should Contain Digits Only";

// Length of a tag's key in bytes, 0 when the table has no such tag.
int keyLength(engine::Table& t, const std::string& tag);

// Seek of a whole key: character keys are blank-padded to the key's length, so that "12 " does not
// stop on "123". Leaves the table at eof when nothing matches. The tag must be the controlling one.
Status seekExact(engine::Table& t, const engine::Value& key);

// A field name or an expression compiled once against a table's fields, read on its current
// record (memo fields give their text). An expression that does not compile gives nil values.
class FieldReader {
 public:
  FieldReader(engine::Table& t, const std::string& expression);
  engine::Value operator()(engine::Table& t) const;
  bool ok() const { return pos_ > 0 || expr_.has_value(); }
  // Type of what it reads: 'C', 'N', 'D', 'L', or 'U' when it cannot be read.
  char type() const { return type_; }

 private:
  int pos_ = 0;
  std::optional<engine::Expr> expr_;
  char type_ = 'U';
};

// FieldReader for one read.
engine::Value evalOn(engine::Table& t, const std::string& expression);

// Shows a failure to the user (an ALERT with the status text); answers whether it succeeded, so
// that a screen can show and stop in one line: `if (!reportFailure(t.goTo(r))) return;`.
bool reportFailure(const Status& st);
// The same for the answer of a retried lock or append (store/retry.h), except that a lock the user
// gave up on is not shown again: he was asked already.
bool reportRetried(const Status& st);

// The save-and-restore around work in another table: selects the alias and pushes its position
// on the table-position stack; at the end pops it and selects the area that was current before.
// When the alias is not open nothing is pushed and table() is nullptr.
class AliasScope {
 public:
  explicit AliasScope(const std::string& alias);
  ~AliasScope();
  AliasScope(const AliasScope&) = delete;
  AliasScope& operator=(const AliasScope&) = delete;
  engine::Table* table() const { return table_; }
  explicit operator bool() const { return table_ != nullptr; }

 private:
  int previous_;
  engine::Table* table_ = nullptr;
};

}  // namespace bahi::ui
