// Code page 437: the character set of every cell on screen and of stored text.
//
// Screens hold single bytes; only the terminal backend (and the text dumps used by tests) turn them
// into Unicode. Box strings are the eight border characters clockwise from the top-left corner,
// optionally followed by a fill character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bahi::console::cp437 {

// Unicode code point shown for a CP437 byte (0 shows as a blank).
char32_t toUnicode(unsigned char c);
// The CP437 byte for a code point, or `fallback` when the character set has none.
unsigned char fromUnicode(char32_t cp, unsigned char fallback = '?');

// CP437 bytes to UTF-8 text and back (for messages written in source code as UTF-8 and for
// clipboard text).
std::string toUtf8(std::string_view cp437Text);
std::string fromUtf8(std::string_view utf8Text, unsigned char fallback = '?');

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t cp);

// Box strings: top-left, top, top-right, right, bottom-right, bottom, bottom-left, left.
inline constexpr std::string_view B_SINGLE = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline constexpr std::string_view B_DOUBLE = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";
inline constexpr std::string_view B_SINGLE_DOUBLE = "\xD6\xC4\xB7\xBA\xBD\xC4\xD3\xBA";  // single top/bottom
inline constexpr std::string_view B_DOUBLE_SINGLE = "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3";  // double top/bottom
// The same with a blank fill, ready for DISPBOX.
inline constexpr std::string_view B_SINGLE_FILL = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ";
inline constexpr std::string_view B_DOUBLE_FILL = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA ";

// Single characters the screens name by code.
inline constexpr unsigned char ARROW_RIGHT_SOLID = 16;  // ►
inline constexpr unsigned char ARROW_LEFT_SOLID = 17;   // ◄
inline constexpr unsigned char ARROW_UP = 24;           // ↑
inline constexpr unsigned char ARROW_DOWN = 25;         // ↓
inline constexpr unsigned char ARROW_RIGHT = 26;        // →
inline constexpr unsigned char ARROW_LEFT = 27;         // ←
inline constexpr unsigned char TRIANGLE_UP = 30;        // ▲
inline constexpr unsigned char TRIANGLE_DOWN = 31;      // ▼
inline constexpr unsigned char SHADE_LIGHT = 176;       // ░
inline constexpr unsigned char SHADE_DARK = 178;        // ▓
inline constexpr unsigned char FULL_BLOCK = 219;        // █
inline constexpr unsigned char CHECK_MARK = 251;        // √

}  // namespace bahi::console::cp437
