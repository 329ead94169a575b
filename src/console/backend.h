// What the console needs from a display: show a screen, read keys, tell the time, beep.
//
// Two backends exist: the terminal (terminal_backend.h, the only code that knows ncurses) and the
// in-memory one (memory_backend.h) that tests and benchmarks drive with a key script.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen.h"

namespace bahi::console {

// Cursor shapes: SETCURSOR values.
constexpr int SC_NONE = 0;
constexpr int SC_NORMAL = 1;
constexpr int SC_INSERT = 2;

struct CursorState {
  int row = 0;
  int col = 0;
  int shape = SC_NONE;
  bool operator==(const CursorState&) const = default;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Makes the display show `screen` with the cursor; called only when something changed.
  virtual void present(const Screen& screen, const CursorState& cursor) = 0;
  // Waits at most timeoutMs (0 = just look) for a key and returns its code, or 0 when none came.
  // `waitingForever` tells that the caller will keep asking until a key comes (a scripted backend
  // that has run out of keys uses it to stop instead of spinning).
  virtual int readKey(int timeoutMs, bool waitingForever) = 0;
  // Milliseconds of a monotonic clock (time-outs of key waits are measured with it).
  virtual int64_t nowMs() = 0;
  // Sounds the bell.
  virtual void beep() = 0;
  // Offers text (UTF-8) to the system clipboard; best effort.
  virtual void setClipboard(const std::string& /*utf8*/) {}
};

}  // namespace bahi::console
