/*
 * Lays out the fields of a new table and converts single field values to and from their bytes in a
 * record. Field definitions are first turned into upper-case names, settled widths and byte
 * offsets, and the other functions rely on those offsets to find a field inside the record buffer
 * they are given. Decoding and encoding each choose by type letter, and a memo travels through
 * both as its block number. Problems come back as a Status that names the field. No state is kept
 * between calls.
 */
#include "engine/field.h"

#include <cctype>
#include <cstring>
#include <set>

#include "engine/dbf_format.h"

namespace bahi::engine {

bool Field::readable() const { return std::strchr("CNDLMFIBY", type) != nullptr; }
// I, B and Y are decoded but have no case in encodeField, so this list and the one above must
// change together with the two switches.
bool Field::writable() const { return std::strchr("CNDLMF", type) != nullptr; }

// Checks each definition in turn and stops at the first bad one, so the caller gets either the
// whole layout or one error.
Result<std::vector<Field>> layoutFields(const std::vector<FieldDef>& defs) {
  if (defs.empty()) return Status(Code::Invalid, "a table needs at least one field");
  if (defs.size() > dbf::kMaxFields) return Status(Code::Invalid, "too many fields");
  std::vector<Field> out;
  std::set<std::string> seen;
  // Byte 0 is the deletion flag, so fields start at 1: widths 10, 8 and 1 get offsets 1, 11 and
  // 19, and the running offset ends at 20, the full record length.
  int offset = 1;
  for (const auto& d : defs) {
    Field f;
    // The cast to unsigned char matters because toupper and isalpha are undefined for negative
    // values, which a byte above 127 gives where char is signed.
    for (char c : d.name) f.name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string where = "field " + (f.name.empty() ? std::string("(unnamed)") : f.name);
    if (f.name.empty() || f.name.size() > dbf::kMaxFieldName || !std::isalpha(static_cast<unsigned char>(f.name[0])))
      return Status(Code::Invalid, where + ": a name has 1 to 10 characters and starts with a letter");
    for (char c : f.name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
        return Status(Code::Invalid, where + ": a name holds only letters, digits and _");
    // The set holds upper-cased names, so "Name" and "NAME" collide here.
    if (!seen.insert(f.name).second) return Status(Code::Invalid, where + ": the name is used twice");
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(d.type)));
    f.len = d.len;
    f.dec = d.dec;
    switch (f.type) {
      case 'C':
        if (f.len < 1 || f.len > 254) return Status(Code::Invalid, where + ": character width must be 1 to 254");
        // Decimals passed for a text field are dropped, not refused.
        f.dec = 0;
        break;
      case 'N':
      case 'F':
        if (f.len < 1 || f.len > 20) return Status(Code::Invalid, where + ": numeric width must be 1 to 20");
        // One place goes to the point and one to a digit before it: N(5,3) passes since 3 is not
        // above 5 - 2, while N(5,4) is refused. With no decimals the whole width may hold digits.
        if (f.dec < 0 || f.dec > 15 || (f.dec > 0 && f.dec > f.len - 2))
          return Status(Code::Invalid, where + ": decimals must leave room for the point and a digit");
        break;
      // D, L and M have one fixed width each, so a caller's length is overwritten. The 10 for a
      // memo selects the digit form in memoBlock and encodeField; a width of 4 selects the binary
      // form.
      case 'D': f.len = 8; f.dec = 0; break;
      case 'L': f.len = 1; f.dec = 0; break;
      case 'M': f.len = 10; f.dec = 0; break;
      // I, B and Y end up here too: such fields can be read from a record but not laid out for a
      // new table.
      default:
        return Status(Code::Invalid, where + ": type " + std::string(1, f.type) + " is not one of C N D L M");
    }
    f.offset = offset;
    offset += f.len;
    out.push_back(f);
  }
  // The offset now equals the record length with the flag byte, so the limit is on the whole
  // record.
  if (offset > 65535) return Status(Code::Invalid, "record too long");
  return out;
}

// Width alone decides the form: 4 bytes are a binary integer, other widths are decimal digits.
// Blanks and NULs are skipped, so "       123" gives 123 and an all-blank field gives 0. Another
// character makes the result 0, the same as no memo.
uint32_t memoBlock(const Field& f, const char* rec) {
  const char* p = rec + f.offset;
  if (f.len == 4) return dbf::get32(reinterpret_cast<const unsigned char*>(p));
  uint32_t v = 0;
  for (int i = 0; i < f.len; ++i) {
    char c = p[i];
    if (c >= '0' && c <= '9') v = v * 10 + static_cast<uint32_t>(c - '0');
    else if (c != ' ' && c != '\0') return 0;
  }
  return v;
}

// A memo's blank is empty text, although decodeField returns a number for it. Numeric types get a
// zero that carries the field's decimals.
Value blankValue(const Field& f) {
  switch (f.type) {
    case 'C': case 'M': return Value(std::string());
    case 'D': return Value(Date());
    case 'L': return Value(false);
    default: return Value(Decimal::fromUnits(0, f.dec));
  }
}

// Does not check the record's length: rec must reach at least to offset + len.
Result<Value> decodeField(const Field& f, const char* rec) {
  const char* p = rec + f.offset;
  std::string_view raw(p, static_cast<size_t>(f.len));
  switch (f.type) {
    // Trailing blanks stay in the value: "AB" stored in C(5) comes back as five characters.
    case 'C': return Value(std::string(raw));
    case 'N':
    case 'F': {
      auto d = Decimal::parse(raw);
      if (!d) return Status(Code::Corrupt, "field " + f.name + ": \"" + std::string(raw) + "\" is not a number");
      // Keep the field's own scale so that amounts print with their decimals.
      if (d->scale() < f.dec) {
        // layoutFields lets no field through with decimals that fill its width, so such a field
        // came from elsewhere. It is refused before rescaling is tried.
        if (f.dec > Decimal::kMaxScale || f.dec >= f.len)
          return Status(Code::Corrupt, "field " + f.name + ": " + std::to_string(f.dec) + " decimals in a width of " + std::to_string(f.len));
        // "12.5" in N(8,2) becomes 12.50. Rescaling can overflow, and the exception is turned into
        // a Status so that it does not leave this function.
        try {
          return Value(d->rescaled(f.dec));
        } catch (const DecimalOverflow&) {
          return Status(Code::Corrupt, "field " + f.name + ": \"" + std::string(raw) + "\" is out of range");
        }
      }
      // A number stored with more decimals than the field declares is returned as it stands,
      // without rounding.
      return Value(*d);
    }
    case 'D': {
      auto d = Date::fromDtos(raw);
      if (!d) {
        // Some writers leave NULs or zeros in an empty date.
        bool zero = true;
        for (char c : raw)
          if (c != '0' && c != '\0' && c != ' ') zero = false;
        // Reached when parsing failed: a field of only zeros, NULs or blanks is an empty date, and
        // one other character makes it an error.
        if (zero) return Value(Date());
        return Status(Code::Corrupt, "field " + f.name + ": \"" + std::string(raw) + "\" is not a date");
      }
      return Value(*d);
    }
    case 'L': {
      char c = raw.empty() ? ' ' : raw[0];
      // Anything else, such as a blank or "?", reads as false, so an unset logical cannot be told
      // from a stored F.
      return Value(c == 'T' || c == 't' || c == 'Y' || c == 'y');
    }
    case 'M': return Value(Decimal::fromInt(memoBlock(f, rec)));
    case 'I': {
      if (f.len != 4) return Status(Code::Corrupt, "field " + f.name + ": integer field is not 4 bytes");
      // The cast restores the sign: the bits 0xFFFFFFFF become -1.
      int32_t v = static_cast<int32_t>(dbf::get32(reinterpret_cast<const unsigned char*>(p)));
      return Value(Decimal::fromInt(v));
    }
    case 'Y': {
      if (f.len != 8) return Status(Code::Corrupt, "field " + f.name + ": currency field is not 8 bytes");
      uint64_t lo = dbf::get32(reinterpret_cast<const unsigned char*>(p));
      uint64_t hi = dbf::get32(reinterpret_cast<const unsigned char*>(p + 4));
      // The low half is stored first. The 64-bit integer counts ten-thousandths, so 12345 means
      // 1.2345.
      return Value(Decimal::fromUnits(static_cast<int64_t>(lo | (hi << 32)), 4));
    }
    case 'B': {
      if (f.len != 8) return Status(Code::Corrupt, "field " + f.name + ": double field is not 8 bytes");
      double d;
      // Copied because a field may start at an address that is not aligned for a double.
      std::memcpy(&d, p, 8);
      char buf[64];
      // Going through text rounds to the field's decimals and gives the result that scale: 2.5
      // with two decimals becomes "2.50".
      std::snprintf(buf, sizeof buf, "%.*f", f.dec, d);
      auto v = Decimal::parse(buf);
      if (!v) return Status(Code::Overflow, "field " + f.name + ": value out of range");
      return Value(*v);
    }
    default:
      return Status(Code::Unsupported, "field " + f.name + " has type " + std::string(1, f.type) +
                                           ", which this program does not read");
  }
}

// Each refusal returns before a byte is written, so a failed call leaves the record as it was. The
// value's type must match the field; nothing is converted.
Status encodeField(const Field& f, const Value& v, char* rec) {
  char* p = rec + f.offset;
  auto typeError = [&](const char* want) {
    return Status(Code::Invalid, "field " + f.name + ": needs " + want + ", got " +
                                     (v.isNil() ? std::string("nothing") : std::string(1, v.type())));
  };
  switch (f.type) {
    case 'C': {
      if (v.type() != 'C') return typeError("text");
      const std::string& s = v.str();
      size_t n = std::min(s.size(), static_cast<size_t>(f.len));
      std::memcpy(p, s.data(), n);
      // The padding overwrites what a longer earlier value left behind.
      std::memset(p + n, ' ', static_cast<size_t>(f.len) - n);
      return OkStatus();
    }
    case 'N':
    case 'F': {
      if (v.type() != 'N') return typeError("a number");
      auto text = v.num().toField(f.len, f.dec);
      if (!text)
        return Status(Code::Overflow, "field " + f.name + ": " + v.num().toString() + " does not fit N(" +
                                          std::to_string(f.len) + "," + std::to_string(f.dec) + ")");
      std::memcpy(p, text->data(), static_cast<size_t>(f.len));
      return OkStatus();
    }
    case 'D': {
      if (v.type() != 'D') return typeError("a date");
      std::string s = v.date().dtos();
      std::memcpy(p, s.data(), 8);
      return OkStatus();
    }
    case 'L':
      if (v.type() != 'L') return typeError("a logical");
      *p = v.logical() ? 'T' : 'F';
      return OkStatus();
    case 'M': {
      if (v.type() != 'N') return typeError("a memo block");
      int64_t block = v.num().truncated();
      if (f.len == 4) {
        dbf::put32(reinterpret_cast<unsigned char*>(p), static_cast<uint32_t>(block));
        return OkStatus();
      }
      // Zero is written as blanks, which memoBlock reads back as 0. The 4-byte form above stores a
      // binary zero instead.
      if (block == 0) {
        std::memset(p, ' ', static_cast<size_t>(f.len));
        return OkStatus();
      }
      auto text = Decimal::fromInt(block).toField(f.len, 0);
      if (!text) return Status(Code::Overflow, "field " + f.name + ": memo block number too large");
      std::memcpy(p, text->data(), static_cast<size_t>(f.len));
      return OkStatus();
    }
    default:
      return Status(Code::Unsupported, "field " + f.name + " has type " + std::string(1, f.type) +
                                           ", which this program does not write");
  }
}

}  // namespace bahi::engine
