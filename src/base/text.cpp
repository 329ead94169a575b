/*
 * Builds changed copies (upper(), padRight()) and, for trimming, views into the caller's text,
 * which must outlive them.
 */
#include "base/text.h"

namespace bahi {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upperChar(c);
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperChar(a[i]) != upperChar(b[i])) return false;
  return true;
}

std::string_view trimRightView(std::string_view s, std::string_view chars) {
  // A text made up of chars alone has no last kept character and trims to an empty view.
  size_t e = s.find_last_not_of(chars);
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

std::string_view trimLeftView(std::string_view s, std::string_view chars) {
  size_t b = s.find_first_not_of(chars);
  return b == std::string_view::npos ? std::string_view() : s.substr(b);
}

std::string padRight(std::string_view s, size_t width) {
  // Cut first, so resize() can only add blanks.
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

}  // namespace bahi
