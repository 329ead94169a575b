// Serialises "settle a new code + append its record" between every copy of the program, for the
// masters and every other table whose records are added under a code of their own: an exclusive
// lock on one byte of the table file beyond the range record and file locks use. It is held for
// the few milliseconds of the append and released when the object goes.
#pragma once

#include "engine/table.h"

namespace bahi::ui {

class AllocationLock {
 public:
  explicit AllocationLock(engine::Table& t) : table_(t) {}
  ~AllocationLock();
  AllocationLock(const AllocationLock&) = delete;
  AllocationLock& operator=(const AllocationLock&) = delete;
  // Tries for 15 seconds, then asks "Retry Write Operation ?"; false (the user told of anything
  // but his own No) when not taken.
  bool acquire();

 private:
  engine::Table& table_;
  bool held_ = false;
};

}  // namespace bahi::ui
