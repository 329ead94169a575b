// The session: everything process-wide in one object, owned by main (or by a test).
//
// It holds the console, the work areas, the company context OCOMPANY, the table-position stack,
// the clock, the working directory, the program's hooks and the objects the folders above keep for
// the whole run. The application reaches it through S(); a SessionScope makes a session current
// for as long as it lives, so tests can build their own over a temporary directory, a fixed clock
// and the in-memory console, and get a clean program each time: nothing of a run is kept outside
// the session.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/workspace.h"
#include "session/clock.h"
#include "session/company.h"

namespace bahi {

namespace console {
class Backend;
class Console;
}  // namespace console

// How the start-up and the lower folders reach screens of the folders above them. The program's
// wiring (src/wiring.cpp) fills them once; a test fills what it needs. Until then each does
// nothing.
struct ProgramHooks {
  std::function<void()> loadMacros = [] {};                   // SET_MACRO, after a company is opened
  // After a company's tables are opened, before anything reads them: saves another copy left
  // unfinished are rolled back. A failure is returned to the opener, which closes the company.
  std::function<Status()> booksOpened = [] { return OkStatus(); };
  std::function<void()> menuBar = [] {};                      // UIMENU
  std::function<void()> utilities = [] {};                    // UTILITY
  std::function<void()> calculator = [] {};                   // F10, also inside the report viewer
  std::function<void()> quickQuery = [] {};                   // F5
  std::function<void()> stopClock = [] {};                    // while a report is shown in the viewer
  std::function<void()> startClock = [] {};
  // Batch tools (no screen): set, messages the store layer would show in an alert come here, and its
  // questions are answered no.
  std::function<void(const std::string&)> tell;
  // The wait between two tries of a lock or an append (half a second); tests make it shorter.
  std::function<void(double seconds)> retryWait;
};

class Session {
 public:
  Session(std::string workDir, std::unique_ptr<console::Backend> backend, std::unique_ptr<Clock> clock);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The screen and keyboard. Code that uses it includes the console's headers itself: the posting
  // core, for one, never does.
  console::Console& con() { return *console_; }
  engine::Workspace& ws() { return workspace_; }
  Clock& clock() { return *clock_; }
  Date today() { return clock_->today(); }
  ProgramHooks& hooks() { return hooks_; }

  // The working directory, and a file name in it.
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& fileName) const;

  // DSTKPUSH/DSTKPOP: the table-position stack. A push saves the current slot, its record and
  // controlling tag, and the soft-seek and deleted-records settings; a pop puts them back.
  void DSTKPUSH();
  void DSTKPOP();
  size_t positionDepth() const { return positions_.size(); }

  // Objects that a folder above keeps for the whole run (the calculator's memory, the commands of
  // the menus, the forms of the look-ups, ...): one of each type, owned by the session and gone
  // with it. part<T>() makes a default one on first use; install() puts one in (replacing any);
  // find() answers nullptr when there is none.
  template <class T>
  T& part() {
    if (T* p = find<T>()) return *p;
    return install(std::make_unique<T>());
  }
  template <class T>
  T& install(std::unique_ptr<T> p) {
    T& ref = *p;
    parts_[std::type_index(typeid(T))] = std::shared_ptr<void>(std::move(p));
    return ref;
  }
  template <class T>
  T* find() {
    auto it = parts_.find(std::type_index(typeid(T)));
    return it == parts_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  TCompany OCOMPANY;

 private:
  std::string dir_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<console::Console> console_;
  engine::Workspace workspace_;
  std::vector<engine::AreaPosition> positions_;
  ProgramHooks hooks_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> parts_;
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
