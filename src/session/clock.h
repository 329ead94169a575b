// "Today" and the time of day, from the system or fixed (tests pin them).
#pragma once

#include <memory>

#include "base/date.h"

namespace bahi {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date today() = 0;
  // Seconds since midnight.
  virtual int secondsOfDay() = 0;
};

class SystemClock : public Clock {
 public:
  Date today() override;
  int secondsOfDay() override;
};

class FixedClock : public Clock {
 public:
  FixedClock(Date day, int secondsOfDay = 10 * 3600) : day_(day), seconds_(secondsOfDay) {}
  Date today() override { return day_; }
  int secondsOfDay() override { return seconds_; }
  void set(Date day, int secondsOfDay = 10 * 3600) {
    day_ = day;
    seconds_ = secondsOfDay;
  }

 private:
  Date day_;
  int seconds_;
};

}  // namespace bahi
