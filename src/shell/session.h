// The session: everything process-wide in one object, owned by main (or by a test).
//
// It holds the console, the work areas, the company context OCOMPANY, the table-position stack,
// the clock and the working directory. The application reaches it through S(); a SessionScope
// makes a session current for as long as it lives, so tests can build their own over a temporary
// directory, a fixed clock and the in-memory console.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/workspace.h"
#include "shell/clock.h"
#include "shell/company.h"

namespace bahi {

class Session {
 public:
  Session(std::string workDir, std::unique_ptr<console::Backend> backend, std::unique_ptr<Clock> clock);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  console::Console& con() { return console_; }
  engine::Workspace& ws() { return workspace_; }
  Clock& clock() { return *clock_; }
  Date today() { return clock_->today(); }

  // The working directory, and a file name in it.
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& fileName) const;

  // DSTKPUSH/DSTKPOP: the table-position stack. A push saves the current slot, its record and
  // controlling tag, and the soft-seek and deleted-records settings; a pop puts them back.
  void DSTKPUSH();
  void DSTKPOP();
  size_t positionDepth() const { return positions_.size(); }

  TCompany OCOMPANY;

 private:
  std::string dir_;
  std::unique_ptr<Clock> clock_;
  console::Console console_;
  engine::Workspace workspace_;
  std::vector<engine::AreaPosition> positions_;
};

// The current session.
Session& S();
bool haveSession();

class SessionScope {
 public:
  explicit SessionScope(Session& s);
  ~SessionScope();
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;

 private:
  Session* previous_;
};

// Saves the table position for the life of the object (DSTKPUSH now, DSTKPOP at the end).
class PositionGuard {
 public:
  PositionGuard() { S().DSTKPUSH(); }
  ~PositionGuard() { S().DSTKPOP(); }
  PositionGuard(const PositionGuard&) = delete;
  PositionGuard& operator=(const PositionGuard&) = delete;
};

}  // namespace bahi
