// A session over a fresh temporary folder, a fixed clock and the in-memory console, made current
// for the life of the object.
#pragma once

#include <memory>
#include <string>

#include "console/memory_backend.h"
#include "shell/session.h"
#include "support/test_support.h"

namespace bahi::test {

class AppFixture {
 public:
  explicit AppFixture(Date today = *Date::fromYmd(2026, 12, 15), const std::string& keys = "")
      : backend_(new console::MemoryBackend(keys)),
        clock_(new FixedClock(today)),
        session_(dir_.path(), std::unique_ptr<console::Backend>(backend_), std::unique_ptr<Clock>(clock_)),
        scope_(session_) {}

  Session& session() { return session_; }
  console::MemoryBackend& keys() { return *backend_; }
  FixedClock& clock() { return *clock_; }
  const std::string& dir() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string screen() { return session_.con().snapshot(); }

 private:
  TempDir dir_;
  console::MemoryBackend* backend_;
  FixedClock* clock_;
  Session session_;
  SessionScope scope_;
};

}  // namespace bahi::test
