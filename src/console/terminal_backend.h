// The terminal backend: the console on a real terminal through ncursesw.
//
// Cells are drawn with the Unicode forms of their code page 437 characters and with 16 foreground
// by 16 background colours (terminals with only 8 colours get bold for bright foregrounds).
// Only cells that changed since the last present are written, and ncurses sends only what differs
// from what the terminal shows. Keys are read as raw bytes and decoded by KeyDecoder. A terminal
// larger than 80x25 shows the screen centred; a smaller one is refused with a message, at start
// and, while running, until the window is made large enough again.
//
// The terminal is put back as it was when the backend is destroyed, at exit, and on SIGINT,
// SIGTERM, SIGHUP and SIGQUIT (the signal then ends the program as it would have).
//
// This is the only file that knows ncurses; its header stays free of it.
#pragma once

#include <memory>
#include <string>

#include "console/backend.h"

namespace bahi::console {

struct TerminalOptions {
  int inFd = 0;
  int outFd = 1;
  // TERM to use; empty: the environment's.
  std::string term;
  // Milliseconds to wait for the rest of an escape sequence before ESC counts as the Esc key.
  int escapeDelayMs = 60;
  bool installSignalHandlers = true;
  // Let ncurses scroll lines with the terminal's insert/delete-line and scrolling-region controls
  // when whole lines move (fewer bytes for a scrolling grid as wide as the screen).
  bool hardwareScroll = true;
};

class TerminalBackend : public Backend {
 public:
  // Takes over the terminal; nullptr and a message in *error when it cannot (not a terminal, no
  // terminal description, smaller than 80x25).
  static std::unique_ptr<TerminalBackend> open(std::string* error, const TerminalOptions& options = {});
  ~TerminalBackend() override;

  void present(const Screen& screen, const CursorState& cursor) override;
  int readKey(int timeoutMs, bool waitingForever) override;
  int64_t nowMs() override;
  void beep() override;
  void setClipboard(const std::string& utf8) override;

  // Gives the terminal back for a while (to run another program) and takes it again.
  void suspend();
  void resume();

  struct Impl;

 private:
  explicit TerminalBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace bahi::console
