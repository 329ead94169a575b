// The in-memory console backend for tests, benchmarks and headless runs.
//
// Keys come from a script; time is a fake clock that moves only when a key wait waits, so time-outs
// are tested without sleeping. Script text: plain characters stand for themselves (UTF-8, turned
// into CP437), "{Name}" is a named key ("{Enter}", "{F2}", "{Alt+E}", "{Ctrl+PgDn}", "{274}"),
// "{wait 1500}" lets 1.5 seconds pass without a key, "{{" is a literal "{".
//
// A key wait that would wait forever after the script has run out throws ScriptExhausted, so a test
// that forgets a key fails instead of hanging.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"

namespace bahi::console {

class ScriptExhausted : public std::runtime_error {
 public:
  ScriptExhausted() : std::runtime_error("the key script has run out while the screen waits for a key") {}
};

struct ScriptItem {
  int key = 0;       // a key, or 0 for a pause
  int delayMs = 0;   // length of the pause
};

// Parses script text as described above; throws std::invalid_argument on an unknown key name.
std::vector<ScriptItem> parseKeyScript(std::string_view script);

class MemoryBackend : public Backend {
 public:
  MemoryBackend() = default;
  explicit MemoryBackend(std::string_view script) { addScript(script); }

  void addScript(std::string_view script);
  void addKey(int key) { script_.push_back({key, 0}); }
  void addPause(int ms) { script_.push_back({0, ms}); }
  size_t pendingItems() const { return script_.size(); }

  void present(const Screen& screen, const CursorState& cursor) override;
  int readKey(int timeoutMs, bool waitingForever) override;
  int64_t nowMs() override { return clockMs_; }
  void beep() override { ++beeps_; }
  void setClipboard(const std::string& utf8) override { clipboardWrites_.push_back(utf8); }

  // Lets fake time pass.
  void advance(int64_t ms) { clockMs_ += ms; }

  int presents() const { return presents_; }
  int beeps() const { return beeps_; }
  const std::vector<std::string>& clipboardWrites() const { return clipboardWrites_; }
  // The screen as last presented (what a user would see).
  const Screen& presented() const { return presented_; }
  const CursorState& presentedCursor() const { return presentedCursor_; }

 private:
  std::deque<ScriptItem> script_;
  int64_t clockMs_ = 0;
  int presents_ = 0;
  int beeps_ = 0;
  std::vector<std::string> clipboardWrites_;
  Screen presented_;
  CursorState presentedCursor_;
};

}  // namespace bahi::console
