/*
 * Reads the machine's local time anew on each call, so a date and a seconds count taken around
 * midnight can belong to different days.
 */
#include "session/clock.h"

#include <ctime>

namespace bahi {

namespace {
std::tm localNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm;
  localtime_r(&t, &tm);
  return tm;
}
}  // namespace

Date SystemClock::today() {
  std::tm tm = localNow();
  return *Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int SystemClock::secondsOfDay() {
  std::tm tm = localNow();
  return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

}  // namespace bahi
