/*
 * Turns colour strings into attribute bytes, and attribute bytes into terminal styles.
 * ColourSpec's constructor cuts its text at the commas and passes each part to parseColourPair,
 * which reads both sides of the slash through colourOfLetters. Fallbacks are not settled during
 * parsing: a pair without a usable value is only marked, and pair() picks its substitute at
 * lookup.
 */
#include "console/colour.h"

#include <cctype>

#include "base/text.h"

namespace bahi::console {

namespace {

constexpr Attr kDefaults[5] = {makeAttr(7, 0), makeAttr(0, 7), makeAttr(0, 0), makeAttr(0, 0), makeAttr(7, 0)};

// Colour number of the letters of one side of a pair ("BG", "w", "gr"), -1 when unknown.
int colourOfLetters(const std::string& letters, bool* inverse) {
  // Letters are collected as a set, so order and repeats do not matter: "GR", "RG" and "GGR" all
  // give 2 | 4 = 6.
  bool b = false, g = false, r = false, w = false, n = false, u = false, x = false, i = false;
  for (char c : letters) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'B': b = true; break;
      case 'G': g = true; break;
      case 'R': r = true; break;
      case 'W': w = true; break;
      case 'N': n = true; break;
      case 'U': u = true; break;
      case 'X': x = true; break;
      case 'I': i = true; break;
      default: return -1;
    }
  }
  if (i) {
    *inverse = true;
    return 0;
  }
  // Black cannot be mixed with a colour letter, so "NB" is refused.
  if (x || n) return (b || g || r || w) ? -1 : 0;
  if (u) return colour::BLUE;
  if (w) return colour::WHITE;
  return (b ? 1 : 0) | (g ? 2 : 0) | (r ? 4 : 0);
}

}  // namespace

ParsedPair parseColourPair(std::string_view pairText) {
  ParsedPair out;
  std::string p = trimBoth(pairText, " \t\n\r\f\v");
  if (p.empty()) {
    out.ok = true;
    return out;
  }
  out.empty = false;
  bool bright = false, blink = false;
  std::string fg, bg;
  bool inBg = false;
  for (char c : p) {
    if (c == '+') bright = true;
    else if (c == '*') blink = true;
    else if (c == '/') {
      if (inBg) return out;
      inBg = true;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      continue;
    } else {
      (inBg ? bg : fg) += c;
    }
  }
  bool invFg = false, invBg = false;
  // A blank side has its own default, so "/B" is white on blue and "+" alone is bright white on
  // black.
  int f = fg.empty() ? colour::WHITE : colourOfLetters(fg, &invFg);
  int b = bg.empty() ? colour::BLACK : colourOfLetters(bg, &invBg);
  if (f < 0 || b < 0) return out;
  if (invFg || invBg) {
    f = colour::BLACK;
    b = colour::WHITE;
  }
  if (bright) f |= colour::BRIGHT;
  if (blink) b |= colour::BRIGHT;
  out.ok = true;
  out.attr = makeAttr(f, b);
  return out;
}

std::string attrName(Attr a) {
  static const char* names[8] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};
  int f = attrFg(a), b = attrBg(a);
  std::string s = names[f & 7];
  if (f & 8) s += "+";
  s += "/";
  s += names[b & 7];
  if (b & 8) s += "*";
  return s;
}

ColourSpec::ColourSpec() = default;

ColourSpec::ColourSpec(std::string_view text) : text_(text) {
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string_view part = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    ParsedPair p = parseColourPair(part);
    if (!p.ok) valid_ = false;
    // The 0 is a placeholder that keeps later pairs at their positions; given_ tells it from a
    // written black on black, which is also 0.
    pairs_.push_back(p.ok && !p.empty ? p.attr : 0);
    given_.push_back(p.ok && !p.empty);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  written_ = static_cast<int>(pairs_.size());
  if (trimBoth(text, " \t\n\r\f\v").empty()) {
    written_ = 0;
    pairs_.clear();
    given_.clear();
  }
}

Attr ColourSpec::pair(int n) const {
  if (n >= 1 && n <= static_cast<int>(pairs_.size()) && given_[n - 1]) return pairs_[n - 1];
  // Goes through pair(2), so an unwritten enhanced pair still ends at its default.
  if (n == 5) return pair(2);
  if (n >= 1 && n <= 5) return kDefaults[n - 1];
  return pair(1);
}

namespace {
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour number to ANSI colour number
}  // namespace

TerminalStyle terminalStyle(Attr a, int colours) {
  const int fg = attrFg(a), bg = attrBg(a);
  TerminalStyle st;
  if (colours >= 16) {
    st.pair = 1 + fg + bg * 16;
    st.fg = kAnsiOf[fg & 7] + (fg & 8);
    st.bg = kAnsiOf[bg & 7] + (bg & 8);
  } else if (colours >= 8) {
    // The XOR maps white on black to (7 ^ 7) + 0 = 0 and black on white to 7 + 56 = 63.
    st.pair = ((fg & 7) ^ 7) + (bg & 7) * 8;
    st.fg = kAnsiOf[fg & 7];
    st.bg = kAnsiOf[bg & 7];
    st.bold = (fg & 8) != 0;
  } else {
    st.reverse = (bg & 7) != 0;
    st.bold = (fg & 8) != 0;
  }
  return st;
}

int terminalPairsNeeded(int colours) { return colours >= 16 ? 257 : colours >= 8 ? 64 : 0; }

}  // namespace bahi::console
