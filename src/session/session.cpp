/*
 * Builds and tears down the session, and keeps the pointer through which S() finds the current
 * one.
 */
#include "session/session.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "console/console.h"

namespace bahi {

namespace {
// Each thread has its own pointer: a new thread has no session until it opens a SessionScope.
thread_local Session* current = nullptr;
}

Session::Session(std::string workDir, std::unique_ptr<console::Backend> backend, std::unique_ptr<Clock> clock)
    : dir_(std::move(workDir)), clock_(std::move(clock)), console_(std::make_unique<console::Console>(std::move(backend))) {
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
  // Without the dot, path("X") would give "/X", a file in the root directory.
  if (dir_.empty()) dir_.assign(1, '.');
  hooks_.retryWait = [](double seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
  };
}

Session::~Session() {
  // The parts go first: some keep tables of the work areas open.
  parts_.clear();
  ignoreFailure(workspace_.DBCLOSEALL(), "the session ends: a table that cannot be closed cleanly is told nobody");
}

std::string Session::path(const std::string& fileName) const { return dir_ + "/" + fileName; }

void Session::DSTKPUSH() { positions_.push_back(workspace_.savePosition()); }

void Session::DSTKPOP() {
  if (positions_.empty()) return;
  // Copied first, because pop_back destroys the element.
  engine::AreaPosition p = positions_.back();
  positions_.pop_back();
  ignoreFailure(workspace_.restorePosition(p),
                "a table closed meanwhile leaves nothing to restore but the settings and the slot");
}

Session& S() {
  if (!current) throw std::logic_error("no session");
  return *current;
}

bool haveSession() { return current != nullptr; }

// Remembering the previous session lets scopes nest; they must end in the reverse order of their
// creation, or an older pointer is put back.
SessionScope::SessionScope(Session& s) : previous_(current) { current = &s; }
SessionScope::~SessionScope() { current = previous_; }

}  // namespace bahi
