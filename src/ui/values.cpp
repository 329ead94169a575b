/*
 * Holds the value and table helpers behind the entry screens. Typed codes go through isDigitsCode
 * and normaliseCode to reach the form the tables store, and seekExact then pads them to the
 * controlling tag's key length. FieldReader decides once between a plain field and a compiled
 * expression and repeats the cheap read per record. AliasScope brackets work in another table and
 * relies on its scopes ending in reverse order of their creation.
 */
#include "ui/values.h"

#include <cctype>

#include "console/menu.h"
#include "session/session.h"

namespace bahi::ui {

bool isEmptyValue(const Value& v) {
  switch (v.type()) {
    case 'C': return trimBoth(v.str()).empty();
    case 'N': return v.num().isZero();
    case 'D': return v.date().empty();
    case 'L': return !v.logical();
    default: return true;
  }
}


namespace {

std::string rightAligned(int64_t n, int width) {
  if (n == 0) return std::string(static_cast<size_t>(width), ' ');
  std::string digits = std::to_string(n);
  // A number wider than the field is returned whole instead of being cut: 123456 for width 5 stays
  // six characters, so it cannot pass for another code.
  if (static_cast<int>(digits.size()) >= width) return digits;
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

// The number VAL() reads from text: leading blanks, then digits (a sign and anything after the
// digits are ignored, so "12AB" is 12 and "AB" is 0).
int64_t leadingNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  int64_t n = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    // The test comes before the multiplication, so n stops at 15 digits at most, well inside
    // int64_t.
    if (n > 99999999999999LL) break;  // far wider than any code; stop before overflowing
    n = n * 10 + (s[i] - '0');
  }
  return n;
}

}  // namespace

std::string normaliseCode(const console::Value& entry, int width) {
  switch (entry.type()) {
    case 'C': return rightAligned(leadingNumber(entry.str()), width);
    case 'N': return rightAligned(entry.num().abs().truncated(), width);
    default: return std::string(static_cast<size_t>(width), ' ');
  }
}

bool isDigitsCode(const console::Value& entry) {
  if (entry.type() == 'N') return !entry.num().isNegative();
  if (entry.type() != 'C') return true;
  std::string t = trimBoth(entry.str());
  return t.find_first_not_of("0123456789") == std::string::npos;
}

int keyLength(engine::Table& t, const std::string& tag) {
  const engine::TagDef* def = t.tagDef(tag);
  if (!def) return 0;
  auto k = engine::KeyExpr::compile(def->keyExpr, t.fields());
  return k.ok() ? k->length() : 0;
}

Status seekExact(engine::Table& t, const engine::Value& key) {
  if (key.type() == 'C') {
    // Length 0 means no usable tag or key expression; the key is then sought as given.
    int len = keyLength(t, t.orderName());
    if (len > 0 && static_cast<int>(key.str().size()) < len) return t.seek(engine::Value(padRight(key.str(), static_cast<size_t>(len))), false);
  }
  return t.seek(key, false);
}

FieldReader::FieldReader(engine::Table& t, const std::string& expression) {
  std::string name = trimBoth(expression);
  pos_ = t.fieldPos(name);
  if (pos_ > 0) {
    // Memo fields report 'C', because reading one yields its text.
    type_ = t.field(pos_).type == 'M' ? 'C' : t.field(pos_).type;
    return;
  }
  auto e = engine::Expr::compile(name, t.fields());
  if (e.ok()) {
    type_ = e->type();
    expr_ = std::move(*e);
  }
}

engine::Value FieldReader::operator()(engine::Table& t) const {
  // The position and the compiled expression belong to the field layout given to the constructor,
  // so `t` must have that same layout.
  if (pos_ > 0) {
    auto v = t.get(pos_);
    return v.ok() ? *v : engine::Value();
  }
  if (!expr_) return engine::Value();
  auto v = expr_->eval(engine::RecordRef{t.recordBytes().data(), t.recNo()});
  return v.ok() ? *v : engine::Value();
}

engine::Value evalOn(engine::Table& t, const std::string& expression) { return FieldReader(t, expression)(t); }

bool reportFailure(const Status& st) {
  if (st.ok()) return true;
  if (haveSession()) console::ALERT(S().con(), st.message(), {" OK "});
  return false;
}

bool reportRetried(const Status& st) { return st.code() == Code::Locked ? false : reportFailure(st); }

AliasScope::AliasScope(const std::string& alias) : previous_(S().ws().SELECT()) {
  if (!S().ws().DBSELECTAREA(alias).ok()) return;
  table_ = S().ws().current();
  if (table_) S().DSTKPUSH();
}

AliasScope::~AliasScope() {
  // The position is popped only if it was pushed; an unbalanced pop would take an outer scope's
  // entry. The previous area is selected again in either case.
  if (table_) S().DSTKPOP();
  ignoreFailure(S().ws().DBSELECTAREA(previous_), "the caller's area can only be gone when it was closed meanwhile");
}

}  // namespace bahi::ui
