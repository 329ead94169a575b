// Field descriptors and the conversion of field values to and from their bytes in a record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "engine/value.h"

namespace bahi::engine {

// What a caller asks for when creating a table: DBCREATE's (name, type, length, decimals).
struct FieldDef {
  std::string name;
  char type = 'C';
  int len = 0;
  int dec = 0;
  bool operator==(const FieldDef&) const = default;
};

struct Field {
  std::string name;  // upper case as stored
  char type = 'C';
  int len = 0;
  int dec = 0;
  int offset = 0;  // inside the record; the deletion flag is byte 0

  FieldDef def() const { return {name, type, len, dec}; }
  // Whether values of this field can be read (C N D L M F I B Y); others are reported unsupported.
  bool readable() const;
  // Whether this program writes values of this field type (C N D L M and F like N).
  bool writable() const;
};

// Checks a field list for DBCREATE: names (1-10 characters of A-Z, 0-9, _, starting with a letter,
// no duplicates), types and sizes. Returns the normalised fields with their offsets.
Result<std::vector<Field>> layoutFields(const std::vector<FieldDef>& defs);

// The value a field holds in a record (memo fields give their block number as a number;
// the table reads the text).
Result<Value> decodeField(const Field& f, const char* rec);
// Writes v into the field's bytes; C text longer than the field is cut, a number that does not fit
// N(w,d) is Code::Overflow. Memo fields take their block number as a number (0 = blank).
Status encodeField(const Field& f, const Value& v, char* rec);
// The blank value of a field type: "" / 0 / empty date / false.
Value blankValue(const Field& f);

// Memo block number held in a memo field (0 for none); VFP tables store it as a 4-byte integer.
uint32_t memoBlock(const Field& f, const char* rec);

}  // namespace bahi::engine
