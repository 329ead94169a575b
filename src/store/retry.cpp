/*
 * Each locking helper wraps one engine call in a lambda and passes it to retryWhileLocked, which
 * makes the quick tries and then runs NETTRYUI around NETTRY. Those two see only true or false, so
 * the Status comes back through a variable the lambda captures by reference.
 */
#include "store/retry.h"

#include <chrono>
#include <thread>

#include "console/toolkit.h"
#include "session/session.h"

namespace bahi {

namespace {
// Quick tries, a millisecond apart, before the half-second retries.
constexpr int kQuickTries = 200;
}  // namespace

bool NETTRY(double seconds, const std::function<bool()>& action) {
  // Taken before the countdown, which drives an unlimited wait below zero. With 15 seconds there
  // are 31 tries and 30 waits; time spent inside action is not counted.
  bool forever = seconds <= 0;
  while (true) {
    if (action()) return true;
    if (!forever && seconds <= 0) return false;
    S().hooks().retryWait(0.5);
    seconds -= 0.5;
  }
}

bool NETTRYUI(double seconds, const std::function<bool()>& action, const std::function<bool()>& ask) {
  while (true) {
    if (NETTRY(seconds, action)) return true;
    if (!ask()) return false;
  }
}

bool askRetryWrite() {
  // With a tell hook set the answer is no without an alert, so NETTRYUI stops after one round.
  return !S().hooks().tell && console::ALERT(S().con(), "Retry Write Operation ?", {"Yes", "No"}) == 1;
}
bool askRetryLock() {
  return !S().hooks().tell && console::ALERT(S().con(), "Retry Lock For Editing ?", {"Yes", "No"}) == 1;
}

Status retryWhileLocked(const std::function<Status()>& action, const std::function<bool()>& ask) {
  Status st = action();
  for (int i = 1; i < kQuickTries && st.code() == Code::Locked; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    st = action();
  }
  if (st.code() != Code::Locked) return st;
  NETTRYUI(
      15,
      [&] {
        st = action();
        // Any result but Locked ends the waiting, failures included; st carries it to the caller.
        return st.code() != Code::Locked;
      },
      ask);
  return st;
}

Status lockRecordWithRetry(engine::Table& t, uint32_t recno, const std::function<bool()>& ask) {
  return retryWhileLocked([&] { return t.lockRecord(recno); }, ask);
}

Status appendWithRetry(engine::Table& t, const std::function<bool()>& ask) {
  return retryWhileLocked([&] { return t.append(false); }, ask);
}

Status lockByteWithRetry(engine::Table& t, uint64_t offset, const std::function<bool()>& ask) {
  return retryWhileLocked([&] { return t.tryLockByte(offset); }, ask);
}

Status appendWithRetry() {
  return retryWhileLocked([] { return S().ws().DBAPPEND(); }, askRetryWrite);
}

Status lockWithRetry() {
  return retryWhileLocked([] { return S().ws().DBRLOCK(); }, askRetryLock);
}

}  // namespace bahi
