// The one session fixture of the application's tests: a session over a fresh temporary folder
// (or a given one), a fixed clock and the in-memory console, made current for the life of the
// object. Everything a run keeps lives in the session, so each fixture starts a clean program.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/memory_backend.h"
#include "session/session.h"
#include "support/test_support.h"

namespace bahi::test {

class AppFixture {
 public:
  explicit AppFixture(Date today = *Date::fromYmd(2026, 12, 15), std::string_view keys = {}, int secondsOfDay = 10 * 3600)
      : AppFixture(std::string(), today, keys, secondsOfDay) {}
  // Over an existing folder (a forked user of the same company, say); the folder is not removed.
  AppFixture(const std::string& folder, Date today, std::string_view keys = {}, int secondsOfDay = 10 * 3600)
      : folder_(folder),
        backend_(new console::MemoryBackend(keys)),
        clock_(new FixedClock(today, secondsOfDay)),
        session_(folder_.empty() ? dir_.emplace().path() : folder_, std::unique_ptr<console::Backend>(backend_),
                 std::unique_ptr<Clock>(clock_)),
        scope_(session_) {
    session_.con().setToneMode(console::ToneMode::Silent);
  }

  Session& session() { return session_; }
  console::MemoryBackend& keys() { return *backend_; }
  void addKeys(std::string_view script) { backend_->addScript(script); }
  FixedClock& clock() { return *clock_; }
  const std::string& dir() const { return folder_.empty() ? dir_->path() : folder_; }
  std::string file(const std::string& name) const { return dir() + "/" + name; }
  std::string screen(bool attributes = false) { return session_.con().snapshot(attributes); }
  // Lock and append retries try again at once instead of after half a second.
  void noRetryWait() {
    session_.hooks().retryWait = [](double) {};
  }

 private:
  // Made only when no folder is given: a forked user that is killed never removes one.
  std::optional<TempDir> dir_;
  std::string folder_;
  console::MemoryBackend* backend_;
  FixedClock* clock_;
  Session session_;
  SessionScope scope_;
};

// Pictures of the screen taken whenever F12 is pressed at a key wait (a script puts "{F12}" where
// it wants one).
struct ScreenShots {
  std::vector<std::string> shots;
  ScreenShots() {
    S().con().SETKEY(console::K_F12, [this] { shots.push_back(S().con().snapshot()); });
  }
  bool saw(const std::string& text) const {
    for (const auto& s : shots)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
};

// Row r of a screen picture ("|" + 80 cells + "|").
inline std::string screenRow(const std::string& screen, int r) {
  size_t at = 0;
  for (int i = 0; i < r; ++i) at = screen.find('\n', at) + 1;
  return screen.substr(at, screen.find('\n', at) - at);
}

// Runs a screen routine until its key script runs out (the in-memory console then throws
// console::ScriptExhausted from the key wait); true when it ran out, false when the routine
// returned first. Any other exception is a fault and goes on to the test.
inline bool runUntilKeysRunOut(const std::function<void()>& routine) {
  try {
    routine();
  } catch (const console::ScriptExhausted&) {
    return true;
  }
  return false;
}

}  // namespace bahi::test
