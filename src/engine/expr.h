// Compiled xBase expressions over the fields of one table: index keys, FOR conditions and the
// conditions of tools.
//
// The grammar is the expression subset that key texts use:
//   or      := and { ".OR." and }
//   and     := not { ".AND." not }
//   not     := (".NOT." | "!") not | compare
//   compare := sum [ ("=" | "==" | "!=" | "<>" | "#" | "<" | "<=" | ">" | ">=" | "$") sum ]
//   sum     := unary { ("+" | "-") unary }
//   unary   := ["-"] primary
//   primary := number | "text" | 'text' | [text] | .T. | .F. | field | name "(" [args] ")" | "(" or ")"
// Field names and function names are case-insensitive, blanks may stand between any tokens
// ("Str (BillNo,5)"). Functions: UPPER LOWER DTOS DTOC STR SUBSTR LEFT RIGHT TRIM RTRIM LTRIM
// ALLTRIM PADL PADR SPACE REPLICATE VAL IIF EMPTY DESCEND DELETED RECNO CTOD YEAR MONTH DAY.
// "+" joins texts, adds numbers and adds days to a date; "-" on texts joins them with the blanks
// of the left text moved to the end. "=" compares texts over the length of the right text
// (xBase EXACT off); "==" compares them whole.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "engine/field.h"
#include "engine/value.h"

namespace bahi::engine {

// What an expression reads: the bytes of one record and its number.
struct RecordRef {
  const char* rec = nullptr;
  uint32_t recno = 0;
};

class ExprNode;

class Expr {
 public:
  // Compiles text against a table's fields. A text outside the subset, an unknown field or function,
  // or mismatched types give Code::Invalid with a message naming the text.
  static Result<Expr> compile(const std::string& text, const std::vector<Field>& fields);

  Expr();
  ~Expr();
  Expr(Expr&&) noexcept;
  Expr& operator=(Expr&&) noexcept;

  const std::string& text() const { return text_; }
  // 'C', 'N', 'D' or 'L': the type of the result.
  char type() const { return type_; }
  Result<Value> eval(const RecordRef& r) const;
  // The record bytes the expression reads, as (offset, length) of each field it names; the deletion
  // flag and the record number are not among them.
  const std::vector<std::pair<int, int>>& bytesRead() const { return read_; }

 private:
  friend class KeyExpr;
  std::string text_;
  char type_ = 'U';
  std::vector<std::pair<int, int>> read_;
  std::unique_ptr<ExprNode> root_;
};

// A compiled index key: the key bytes of a record, keyLen long.
class KeyExpr {
 public:
  static Result<KeyExpr> compile(const std::string& text, const std::vector<Field>& fields);
  const std::string& text() const { return expr_.text(); }
  char type() const { return expr_.type(); }
  const std::vector<std::pair<int, int>>& bytesRead() const { return expr_.bytesRead(); }
  uint16_t length() const { return len_; }
  // A binary key (numbers and dates) pads with 0x00, a character key with blanks.
  bool binary() const { return intKey_ || type() == 'N' || type() == 'D'; }
  Status key(const RecordRef& r, std::string& out) const;

  struct Op {
    enum Kind { Copy, Upper, Dtos, Str, Int } kind;
    int offset, len, width, dec;
  };

 private:
  Expr expr_;
  uint16_t len_ = 0;
  bool fast_ = false;
  bool intKey_ = false;
  std::vector<Op> ops_;
};

// Encodes a value as index key bytes: text blank-padded (or cut) to keyLen; numbers and dates as
// the order-preserving 8-byte form; logicals as "T"/"F".
std::string keyBytes(const Value& v, size_t keyLen);
// STR(n, len, dec): right-aligned, rounded half away from zero; asterisks when too wide.
std::string strOf(const Decimal& n, int len, int dec);

}  // namespace bahi::engine
