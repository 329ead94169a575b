/*
 * Keeps one session pointer per thread, which S() hands out and SessionScope swaps in and puts
 * back, and gives the session its directory, its position stack and the closing of its tables.
 */
#include "shell/session.h"

#include <stdexcept>

namespace bahi {

namespace {
thread_local Session* current = nullptr;
}

Session::Session(std::string workDir, std::unique_ptr<console::Backend> backend, std::unique_ptr<Clock> clock)
    : dir_(std::move(workDir)), clock_(std::move(clock)), console_(std::move(backend)) {
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
  // An empty name becomes ".", so that path("X") gives "./X" and not "/X" in the root.
  if (dir_.empty()) dir_.assign(1, '.');
}

Session::~Session() { uncheckedFailure(workspace_.DBCLOSEALL()); }

std::string Session::path(const std::string& fileName) const { return dir_ + "/" + fileName; }

void Session::DSTKPUSH() { positions_.push_back(workspace_.savePosition()); }

void Session::DSTKPOP() {
  if (positions_.empty()) return;
  engine::AreaPosition p = positions_.back();
  positions_.pop_back();
  // A table closed meanwhile leaves nothing to restore but the settings and the slot.
  uncheckedFailure(workspace_.restorePosition(p));
}

Session& S() {
  if (!current) throw std::logic_error("no session");
  return *current;
}

bool haveSession() { return current != nullptr; }

// Scopes may nest; they must end in reverse order, as each puts back the pointer it found.
SessionScope::SessionScope(Session& s) : previous_(current) { current = &s; }
SessionScope::~SessionScope() { current = previous_; }

}  // namespace bahi
