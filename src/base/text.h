// Small text helpers every layer uses: upper case and trimming of stored (single-byte) text.
//
// Upper case is ASCII only and does not depend on the locale: keys, tag names and codes compare
// as bytes, and bytes above 127 (CP437 letters) stay as they are, as the index files expect.
// Trimming takes blanks by default (the padding of DBF character fields); other sets of
// characters can be named.
#pragma once

#include <string>
#include <string_view>

namespace bahi {

inline char upperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string upper(std::string_view s);
// Whether two texts are equal but for the case of ASCII letters.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

std::string_view trimRightView(std::string_view s, std::string_view chars = " ");
std::string_view trimLeftView(std::string_view s, std::string_view chars = " ");
inline std::string_view trimBothView(std::string_view s, std::string_view chars = " ") {
  return trimLeftView(trimRightView(s, chars), chars);
}
inline std::string trimRight(std::string_view s, std::string_view chars = " ") {
  return std::string(trimRightView(s, chars));
}
inline std::string trimLeft(std::string_view s, std::string_view chars = " ") {
  return std::string(trimLeftView(s, chars));
}
inline std::string trimBoth(std::string_view s, std::string_view chars = " ") {
  return std::string(trimBothView(s, chars));
}

// The text cut or padded with blanks on the right to exactly `width` characters.
std::string padRight(std::string_view s, size_t width);

}  // namespace bahi
