#include "shell/startup.h"

#include <iostream>

#include "console/terminal_backend.h"
#include "shell/session.h"

namespace bahi {

const char* versionText() { return "0.1.0"; }

int runProgram(const std::string& dir) {
  std::string error;
  auto backend = console::TerminalBackend::open(&error);
  if (!backend) {
    std::cerr << "bahi: " << error << "\n";
    return 1;
  }
  Session session(dir, std::move(backend), std::make_unique<SystemClock>());
  SessionScope scope(session);
  R();
  return 0;
}

void R() {
  // Filled in by the start-up routine.
}

}  // namespace bahi
