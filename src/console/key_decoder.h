// Turns the bytes a terminal sends into key codes (keys.h).
//
// Understands what xterm and its relatives (tmux, screen, the Linux console, rxvt) send: CSI and
// SS3 sequences for cursor, editing and function keys with the xterm modifier parameter
// ("ESC [ 6 ; 5 ~" is Ctrl+PgDn), ESC before a key for Alt, DEL and BS for Backspace, CR for Enter,
// LF for Ctrl+Enter, and UTF-8 characters, which become their code page 437 byte (characters that
// CP437 lacks are dropped). Sequences it does not know are swallowed whole, never typed.
//
// Bytes may arrive in pieces: next() returns 0 while a sequence is incomplete; when no more bytes
// came within the escape delay the caller asks again with flush = true, and a lone ESC is then the
// Esc key.
#pragma once

#include <string>
#include <string_view>

namespace bahi::console {

class KeyDecoder {
 public:
  void feed(std::string_view bytes) { buf_.append(bytes); }
  // The next key, or 0 when the buffered bytes do not (yet) make one.
  int next(bool flush = false);
  bool pending() const { return !buf_.empty(); }
  void clear() { buf_.clear(); }

 private:
  // Decodes one key from the front; returns the bytes it takes (0: incomplete) and the key in
  // *key (0 for bytes that give no key).
  size_t decode(bool flush, int* key) const;
  std::string buf_;
};

}  // namespace bahi::console
