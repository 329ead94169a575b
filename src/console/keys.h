// Key codes of the console.
//
// Every key the program reads is one int. Printable characters are their code page 437 byte
// (32..255); the rest use the long-established PC numbering that the stored keyboard macros also
// hold: Ctrl+letter is 1..26, Alt+letter is 256 + the PC scan code of the letter (Alt+Q 272 ..
// Alt+M 306), F1 is 28 and F2..F10 are -1..-9, and so on. Several keys share a code on purpose
// (Ctrl+W and Ctrl+End are both 23, Ctrl+C and PgDn both 3, Ctrl+H and Backspace both 8): screens
// only ever see the number.
//
// keyName() and keyFromName() turn codes into readable names ("F2", "Alt+E", "Ctrl+PgDn") and
// back; key scripts of the in-memory console and the demo's status line use them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bahi::console {

// Cursor and editing keys.
constexpr int K_UP = 5;
constexpr int K_DOWN = 24;
constexpr int K_LEFT = 19;
constexpr int K_RIGHT = 4;
constexpr int K_HOME = 1;
constexpr int K_END = 6;
constexpr int K_PGUP = 18;
constexpr int K_PGDN = 3;
constexpr int K_CTRL_UP = 397;
constexpr int K_CTRL_DOWN = 401;
constexpr int K_CTRL_LEFT = 26;
constexpr int K_CTRL_RIGHT = 2;
constexpr int K_CTRL_HOME = 29;
constexpr int K_CTRL_END = 23;
constexpr int K_CTRL_PGUP = 31;
constexpr int K_CTRL_PGDN = 30;
constexpr int K_ALT_UP = 408;
constexpr int K_ALT_DOWN = 416;
constexpr int K_ALT_LEFT = 411;
constexpr int K_ALT_RIGHT = 413;
constexpr int K_ALT_HOME = 407;
constexpr int K_ALT_END = 415;
constexpr int K_ALT_PGUP = 409;
constexpr int K_ALT_PGDN = 417;

constexpr int K_ENTER = 13;
constexpr int K_RETURN = 13;
constexpr int K_CTRL_ENTER = 10;
constexpr int K_ALT_ENTER = 284;
constexpr int K_ESC = 27;
constexpr int K_ALT_ESC = 257;
constexpr int K_SPACE = 32;
constexpr int K_INS = 22;
constexpr int K_DEL = 7;
constexpr int K_BS = 8;
constexpr int K_TAB = 9;
constexpr int K_SH_TAB = 271;
constexpr int K_CTRL_INS = 402;
constexpr int K_CTRL_DEL = 403;
constexpr int K_CTRL_BS = 127;
constexpr int K_ALT_BS = 270;

// Ctrl+letter.
constexpr int K_CTRL_A = 1;
constexpr int K_CTRL_B = 2;
constexpr int K_CTRL_C = 3;
constexpr int K_CTRL_D = 4;
constexpr int K_CTRL_E = 5;
constexpr int K_CTRL_F = 6;
constexpr int K_CTRL_G = 7;
constexpr int K_CTRL_H = 8;
constexpr int K_CTRL_I = 9;
constexpr int K_CTRL_J = 10;
constexpr int K_CTRL_K = 11;
constexpr int K_CTRL_L = 12;
constexpr int K_CTRL_M = 13;
constexpr int K_CTRL_N = 14;
constexpr int K_CTRL_O = 15;
constexpr int K_CTRL_P = 16;
constexpr int K_CTRL_Q = 17;
constexpr int K_CTRL_R = 18;
constexpr int K_CTRL_S = 19;
constexpr int K_CTRL_T = 20;
constexpr int K_CTRL_U = 21;
constexpr int K_CTRL_V = 22;
constexpr int K_CTRL_W = 23;
constexpr int K_CTRL_X = 24;
constexpr int K_CTRL_Y = 25;
constexpr int K_CTRL_Z = 26;

// Alt+letter: 256 + the PC keyboard scan code, so the letters follow the keyboard rows.
constexpr int K_ALT_Q = 272;
constexpr int K_ALT_W = 273;
constexpr int K_ALT_E = 274;
constexpr int K_ALT_R = 275;
constexpr int K_ALT_T = 276;
constexpr int K_ALT_Y = 277;
constexpr int K_ALT_U = 278;
constexpr int K_ALT_I = 279;
constexpr int K_ALT_O = 280;
constexpr int K_ALT_P = 281;
constexpr int K_ALT_A = 286;
constexpr int K_ALT_S = 287;
constexpr int K_ALT_D = 288;
constexpr int K_ALT_F = 289;
constexpr int K_ALT_G = 290;
constexpr int K_ALT_H = 291;
constexpr int K_ALT_J = 292;
constexpr int K_ALT_K = 293;
constexpr int K_ALT_L = 294;
constexpr int K_ALT_Z = 300;
constexpr int K_ALT_X = 301;
constexpr int K_ALT_C = 302;
constexpr int K_ALT_V = 303;
constexpr int K_ALT_B = 304;
constexpr int K_ALT_N = 305;
constexpr int K_ALT_M = 306;

// Alt+digit: Alt+1..Alt+9 are 376..384, Alt+0 is 385.
constexpr int K_ALT_1 = 376;
constexpr int K_ALT_2 = 377;
constexpr int K_ALT_3 = 378;
constexpr int K_ALT_4 = 379;
constexpr int K_ALT_5 = 380;
constexpr int K_ALT_6 = 381;
constexpr int K_ALT_7 = 382;
constexpr int K_ALT_8 = 383;
constexpr int K_ALT_9 = 384;
constexpr int K_ALT_0 = 385;

// Function keys. F1 is 28 (a control code) and F2..F10 are negative; F11/F12 come after the
// Alt+F range.
constexpr int K_F1 = 28;
constexpr int K_F2 = -1;
constexpr int K_F3 = -2;
constexpr int K_F4 = -3;
constexpr int K_F5 = -4;
constexpr int K_F6 = -5;
constexpr int K_F7 = -6;
constexpr int K_F8 = -7;
constexpr int K_F9 = -8;
constexpr int K_F10 = -9;
constexpr int K_F11 = -40;
constexpr int K_F12 = -41;
// Shift+F1..F10 are -10..-19, Ctrl+F1..F10 -20..-29, Alt+F1..F10 -30..-39.
constexpr int K_SH_F1 = -10;
constexpr int K_CTRL_F1 = -20;
constexpr int K_ALT_F1 = -30;
constexpr int K_SH_F11 = -42;
constexpr int K_SH_F12 = -43;
constexpr int K_CTRL_F11 = -44;
constexpr int K_CTRL_F12 = -45;
constexpr int K_ALT_F11 = -46;
constexpr int K_ALT_F12 = -47;

// Fn(n) for n in 1..12 gives the code of that function key; modifiers as above.
int functionKey(int n, bool shift = false, bool ctrl = false, bool alt = false);
// Alt+<c> for a letter (either case) or a digit; 0 when c has no Alt code.
int altKey(char c);
// The letter or digit of an Alt key code, 0 for other codes.
char altKeyChar(int key);

// True for the codes of typed characters (32..255).
inline bool isCharKey(int key) { return key >= 32 && key <= 255; }

// "Enter", "F2", "Alt+E", "Ctrl+PgDn", "A", "Space", or the number for codes without a name.
std::string keyName(int key);
// The inverse of keyName (case-insensitive); also accepts "Esc", "PageDown" and the like.
std::optional<int> keyFromName(std::string_view name);

}  // namespace bahi::console
