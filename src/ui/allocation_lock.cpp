#include "ui/allocation_lock.h"

#include "store/retry.h"
#include "ui/values.h"

namespace bahi::ui {

namespace {
// Beyond the open-mode byte (0x80000000): no record, file or header lock reaches it.
constexpr uint64_t kAllocationByte = 0x80000010ull;
}  // namespace

AllocationLock::~AllocationLock() {
  if (held_) table_.unlockByte(kAllocationByte);
}

bool AllocationLock::acquire() {
  if (!held_) held_ = reportRetried(lockByteWithRetry(table_, kAllocationByte));
  return held_;
}

}  // namespace bahi::ui
