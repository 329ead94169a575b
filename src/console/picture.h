// Pictures: formatting values for display (TRANSFORM) and cutting memo text into lines (MEMOLINE,
// MLCOUNT).
//
// A picture is an optional function part "@<letters>" and a template, separated by one blank
// ("@Z 99,99,99,999.99"); a picture without "@" is all template. Functions:
//   Z      a number that shows as zero is all blanks
//   !      letters are upper case
//   S<n>   entry fields show an n-column window that scrolls over a longer value; TRANSFORM
//          shows the first n characters
//   B      numbers are left-justified
//   R      literal template characters are inserted into character values instead of standing
//          for a character of the value (entry fields keep them out of the variable)
//   K      an entry field is cleared by the first character typed
//   A      entry fields take letters only
// Template characters for numbers: "9" and "#" are digit positions; the first "." is the decimal
// point; "," shows only when a digit stands somewhere to its left (otherwise a blank), so Indian
// grouping is written straight into the template ("99,99,99,999.99"); everything else is copied
// as it stands ("99,99,99,999.99 |"). A negative number puts "-" just left of its first digit,
// which takes one position. A number that does not fit shows asterisks in every digit and comma
// position. Template characters for text: "9" "#" "X" "A" "N" "L" "Y" "!" each take one character
// of the value ("!" upper-cases it); other characters are literals that stand in the place of a
// value character (with "R": are inserted). Dates show "dd/mm/yyyy" ("  /  /    " when empty);
// logicals "T"/"F", or "Y"/"N" with a "Y" template.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/value.h"

namespace bahi::console {

struct Picture {
  std::string functions;  // function letters, upper case, without the S width
  int scrollWidth = 0;    // n of "@S<n>", 0 when absent
  std::string tmpl;       // the template

  static Picture parse(std::string_view picture);
  bool has(char function) const { return functions.find(function) != std::string::npos; }
  // Whether a template character takes a character of a text value.
  static bool isMaskChar(char c);
};

std::string TRANSFORM(const Value& value, std::string_view picture);
inline std::string TRANSFORM(const std::string& text, std::string_view picture) { return TRANSFORM(Value(text), picture); }
inline std::string TRANSFORM(const char* text, std::string_view picture) { return TRANSFORM(Value(std::string(text)), picture); }
inline std::string TRANSFORM(const Decimal& number, std::string_view picture) { return TRANSFORM(Value(number), picture); }
inline std::string TRANSFORM(int64_t number, std::string_view picture) { return TRANSFORM(Value::number(number), picture); }
inline std::string TRANSFORM(int number, std::string_view picture) { return TRANSFORM(Value::number(number), picture); }
inline std::string TRANSFORM(Date date, std::string_view picture) { return TRANSFORM(Value(date), picture); }
inline std::string TRANSFORM(bool flag, std::string_view picture) { return TRANSFORM(Value(flag), picture); }

// Memo text: lines end with CR LF (or a lone LF or CR); a "soft" break CHR(141)+LF, which the memo
// editor leaves where it wrapped a line, is not a line end. Lines longer than the width wrap at the
// last blank that fits (the blanks stay at the end of the line they follow and do not show), or are
// cut at the width when a word is longer than a line. Tabs expand to the next multiple of tabSize.
//
// Number of lines of the text at this width (0 for an empty text; a final line end does not start
// another line).
int MLCOUNT(std::string_view text, int width = 79, int tabSize = 4, bool wrap = true);
// Line n (1-based) padded with blanks to the width; all blanks past the last line.
std::string MEMOLINE(std::string_view text, int width = 79, int line = 1, int tabSize = 4, bool wrap = true);

namespace memo {
// Where the lines of one paragraph (a line of text without its line end) begin and end when
// wrapped at `width`: [begin, end) spans that cover the paragraph without gaps (the blanks at a
// wrap stay in the span they follow). An empty paragraph is one empty span.
std::vector<std::pair<size_t, size_t>> wrapSpans(std::string_view paragraph, int width);
// The paragraphs of a memo text, soft breaks removed and tabs expanded.
std::vector<std::string> paragraphs(std::string_view text, int tabSize = 4);
// The soft line break written by the memo editor.
inline constexpr std::string_view kSoftBreak = "\x8D\n";
}  // namespace memo

}  // namespace bahi::console
