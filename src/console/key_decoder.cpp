/*
 * Turns the raw byte stream of a terminal into the console's key codes. KeyDecoder::next takes
 * keys off the front of buf_: it asks decode for one unit, erases the bytes that unit used and
 * repeats until a key comes out or more bytes are needed. decode only looks at the buffer, so a
 * half-received sequence stays there whole and is parsed again from its first byte on the next
 * call. Escape sequences go through finalKey or tildeKey, which split off the modifiers and pick
 * the code.
 */
#include "console/key_decoder.h"

#include <vector>

#include "console/cp437.h"
#include "console/keys.h"

namespace bahi::console {

namespace {

// The order must match the rows of the table in navKey, which is indexed by these values.
enum class Nav { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del };

int navKey(Nav n, bool shift, bool ctrl, bool alt) {
  (void)shift;  // Shift adds nothing to these keys
  struct Codes {
    int plain, ctrl, alt;
  };
  // Ins and Del repeat their plain code in the alt column, so Alt changes nothing for them.
  static const Codes codes[] = {
      {K_UP, K_CTRL_UP, K_ALT_UP},       {K_DOWN, K_CTRL_DOWN, K_ALT_DOWN}, {K_LEFT, K_CTRL_LEFT, K_ALT_LEFT},
      {K_RIGHT, K_CTRL_RIGHT, K_ALT_RIGHT}, {K_HOME, K_CTRL_HOME, K_ALT_HOME}, {K_END, K_CTRL_END, K_ALT_END},
      {K_PGUP, K_CTRL_PGUP, K_ALT_PGUP}, {K_PGDN, K_CTRL_PGDN, K_ALT_PGDN}, {K_INS, K_CTRL_INS, K_INS},
      {K_DEL, K_CTRL_DEL, K_DEL},
  };
  const Codes& c = codes[static_cast<int>(n)];
  // Ctrl is tested first, so Ctrl+Alt+Up gives K_CTRL_UP.
  if (ctrl) return c.ctrl;
  if (alt) return c.alt;
  return c.plain;
}

// The xterm modifier parameter: 1 + (shift 1 | alt 2 | ctrl 4).
void modifiers(int m, bool* shift, bool* alt, bool* ctrl) {
  // A parameter of 5 gives bits 4, Ctrl alone; 0 or 1 means no modifier.
  int bits = m > 1 ? m - 1 : 0;
  *shift = bits & 1;
  *alt = bits & 2;
  *ctrl = bits & 4;
}

// Serves both the ESC [ and the ESC O forms; 0 means the sequence has no key and is dropped.
int finalKey(char final, int mod) {
  bool shift, alt, ctrl;
  modifiers(mod, &shift, &alt, &ctrl);
  switch (final) {
    case 'A': return navKey(Nav::Up, shift, ctrl, alt);
    case 'B': return navKey(Nav::Down, shift, ctrl, alt);
    case 'C': return navKey(Nav::Right, shift, ctrl, alt);
    case 'D': return navKey(Nav::Left, shift, ctrl, alt);
    case 'H': return navKey(Nav::Home, shift, ctrl, alt);
    case 'F': return navKey(Nav::End, shift, ctrl, alt);
    case 'P': return functionKey(1, shift, ctrl, alt);
    case 'Q': return functionKey(2, shift, ctrl, alt);
    case 'R': return functionKey(3, shift, ctrl, alt);
    case 'S': return functionKey(4, shift, ctrl, alt);
    case 'Z': return K_SH_TAB;
    case 'M': return K_ENTER;  // keypad Enter in application mode
    default: return 0;
  }
}

// The numbers have gaps, so each run of function keys needs its own offset: 15 is F5 (15 - 10), 17
// is F6 (17 - 11) and 23 is F11 (23 - 12).
int tildeKey(int n, int mod) {
  bool shift, alt, ctrl;
  modifiers(mod, &shift, &alt, &ctrl);
  switch (n) {
    case 1: case 7: return navKey(Nav::Home, shift, ctrl, alt);
    case 4: case 8: return navKey(Nav::End, shift, ctrl, alt);
    case 2: return navKey(Nav::Ins, shift, ctrl, alt);
    case 3: return navKey(Nav::Del, shift, ctrl, alt);
    case 5: return navKey(Nav::PgUp, shift, ctrl, alt);
    case 6: return navKey(Nav::PgDn, shift, ctrl, alt);
    case 11: case 12: case 13: case 14: case 15: return functionKey(n - 10, shift, ctrl, alt);
    case 17: case 18: case 19: case 20: case 21: return functionKey(n - 11, shift, ctrl, alt);
    case 23: case 24: return functionKey(n - 12, shift, ctrl, alt);
    // rxvt sends Shift+F3..F10 as 25..34
    case 25: case 26: return functionKey(n - 22, true, ctrl, alt);
    case 28: case 29: return functionKey(n - 23, true, ctrl, alt);
    case 31: case 32: case 33: case 34: return functionKey(n - 24, true, ctrl, alt);
    default: return 0;
  }
}

// Backspace may arrive as either 0x7F or 0x08, so Ctrl+H cannot be told from it; likewise Ctrl+J
// reads as Ctrl+Enter.
int plainByte(unsigned char b) {
  switch (b) {
    case 0x7F:
    case 0x08: return K_BS;
    case '\r': return K_ENTER;
    case '\n': return K_CTRL_ENTER;
    case '\t': return K_TAB;
    case 0x1B: return K_ESC;
    case 0: return 0;
    default: return b;  // Ctrl+letter and ASCII characters
  }
}

}  // namespace

// Returns the number of bytes used, or 0 to wait for more; a nonzero count with *key 0 means bytes
// dropped without a key. The buffer must not be empty. With flush set the result is never 0, since
// whatever is incomplete gets settled at once.
size_t KeyDecoder::decode(bool flush, int* key) const {
  *key = 0;
  const std::string& b = buf_;
  const unsigned char c0 = static_cast<unsigned char>(b[0]);
  if (c0 >= 0x80) {
    // The lead byte alone gives the length of the UTF-8 character: 0xC3 announces 2 bytes, 0xE2
    // announces 3.
    size_t len = c0 >= 0xF0 ? 4 : c0 >= 0xE0 ? 3 : c0 >= 0xC0 ? 2 : 1;
    if (len == 1) return 1;  // a stray continuation byte
    if (b.size() < len) return flush ? b.size() : 0;
    std::string cp = cp437::fromUtf8(std::string_view(b).substr(0, len), 0);
    if (!cp.empty() && cp[0] != 0) *key = static_cast<unsigned char>(cp[0]);
    return len;
  }
  if (c0 != 0x1B) {
    *key = plainByte(c0);
    return 1;
  }
  // A lone ESC may be the Esc key or the start of a sequence; only flush decides for the key.
  if (b.size() == 1) {
    if (!flush) return 0;
    *key = K_ESC;
    return 1;
  }
  const unsigned char c1 = static_cast<unsigned char>(b[1]);
  if (c1 == '[') {
    // Linux console function keys: ESC [ [ A .. ESC [ [ E
    if (b.size() >= 3 && b[2] == '[') {
      if (b.size() < 4) return flush ? 3 : 0;
      char f = b[3];
      if (f >= 'A' && f <= 'E') *key = functionKey(f - 'A' + 1);
      return 4;
    }
    // Mouse reports: ESC [ M and three bytes.
    if (b.size() >= 3 && b[2] == 'M') return b.size() >= 6 ? 6 : (flush ? b.size() : 0);
    size_t i = 2;
    std::vector<int> params;
    // -1 means no digit seen yet, which keeps an omitted parameter apart from a typed 0.
    int cur = -1;
    while (i < b.size()) {
      unsigned char ch = static_cast<unsigned char>(b[i]);
      if (ch >= '0' && ch <= '9') {
        cur = (cur < 0 ? 0 : cur) * 10 + (ch - '0');
        // The cap keeps a long run of digits from overflowing the int.
        if (cur > 100000) cur = 100000;
      } else if (ch == ';') {
        params.push_back(cur < 0 ? 1 : cur);
        cur = -1;
      } else if (ch >= 0x20 && ch < 0x40) {
        // other parameter or intermediate bytes ("?", ">"...): part of a sequence we ignore
      } else if (ch >= 0x40 && ch <= 0x7E) {
        // Pushing here even without digits ensures params[0] exists. ESC [ 1 ; 5 A gives {1, 5},
        // so mod is 5 and the key Ctrl+Up; ESC [ A gives {1}, plain Up.
        params.push_back(cur < 0 ? 1 : cur);
        int mod = params.size() >= 2 ? params[1] : 1;
        if (ch == '~')
          *key = tildeKey(params[0], mod);
        else
          *key = finalKey(static_cast<char>(ch), mod);
        return i + 1;
      } else {
        // a control byte inside a sequence: the sequence was broken off; drop what came so far
        return i;
      }
      ++i;
    }
    if (!flush) return 0;
    // an unfinished sequence at the flush is dropped
    return b.size();
  }
  // ESC O starts a function or keypad key but is also what Alt+O sends; with no third byte at the
  // flush it is taken as Alt+O.
  if (c1 == 'O') {
    if (b.size() < 3) {
      if (!flush) return 0;
      *key = altKey('O');
      return 2;
    }
    size_t i = 2;
    int mod = 1;
    // An optional digit before the final letter is the modifier: ESC O 5 P is Ctrl+F1.
    while (i < b.size() && b[i] >= '0' && b[i] <= '9') {
      mod = b[i] - '0';
      ++i;
    }
    if (i >= b.size()) return flush ? b.size() : 0;
    *key = finalKey(b[i], mod);
    return i + 1;
  }
  if (c1 == 0x1B) {
    // ESC ESC: the first is an Esc key of its own (Alt+Esc on some terminals).
    *key = K_ESC;
    return 1;
  }
  if (c1 == '\r') {
    *key = K_ALT_ENTER;
    return 2;
  }
  if (c1 == 0x7F || c1 == 0x08) {
    *key = K_ALT_BS;
    return 2;
  }
  // Must come after the tests for "[" and "O", which would otherwise be taken for Alt keys here.
  if (c1 >= 0x20 && c1 < 0x7F) {
    *key = altKey(static_cast<char>(c1));
    return 2;
  }
  // ESC followed by a control byte or a UTF-8 character: Esc, then that key on its own.
  *key = K_ESC;
  return 1;
}

int KeyDecoder::next(bool flush) {
  // Units without a key are erased and skipped, so an ignored sequence never hides the key behind
  // it.
  while (!buf_.empty()) {
    int key = 0;
    size_t used = decode(flush, &key);
    if (used == 0) return 0;
    buf_.erase(0, used);
    if (key != 0) return key;
  }
  return 0;
}

}  // namespace bahi::console
