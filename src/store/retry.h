// Waiting out what another user holds for a moment: record locks, appends and the lock bytes that
// settle codes and numbers. The engine never waits for a lock; these try again.
//
// Every helper makes a few quick tries first (other users hold these locks for a moment only, and
// waiting half a second at the first refusal would slow every busy save), then tries every half
// second for 15 seconds, then asks `ask` whether to go on (by default the question the screens
// ask). Only a lock that somebody else holds is waited for: any other failure (a damaged index, a
// disk error) is returned at once. Code::Locked means the user (or `ask`) gave up.
#pragma once

#include <cstdint>
#include <functional>

#include "base/status.h"
#include "engine/table.h"

namespace bahi {

// NETTRY: runs action until it succeeds or `seconds` have passed, waiting half a second between
// tries (0 seconds: without limit). NETTRYUI: after each failed NETTRY asks `ask` whether to go on.
bool NETTRY(double seconds, const std::function<bool()>& action);
bool NETTRYUI(double seconds, const std::function<bool()>& action, const std::function<bool()>& ask);

// The two questions the application asks: "Retry Write Operation ?" and "Retry Lock For Editing ?".
bool askRetryWrite();
bool askRetryLock();

// Runs action (a lock or an append) as described above.
Status retryWhileLocked(const std::function<Status()>& action, const std::function<bool()>& ask);

// The record locked for this user.
Status lockRecordWithRetry(engine::Table& t, uint32_t recno, const std::function<bool()>& ask = askRetryLock);
// A blank record appended, current and locked (the caller's other locks are kept).
Status appendWithRetry(engine::Table& t, const std::function<bool()>& ask = askRetryWrite);
// One of the table's lock bytes above the engine's (Table::tryLockByte).
Status lockByteWithRetry(engine::Table& t, uint64_t offset, const std::function<bool()>& ask = askRetryWrite);

// The same for the current table of the work area (DBAPPEND, DBRLOCK of the current record).
Status appendWithRetry();
Status lockWithRetry();

}  // namespace bahi
