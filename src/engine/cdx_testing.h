// A seam for tests of the shared read protocol: it lets a test make another process write at the
// worst moment of a lock-free read. Not for use outside tests.
#pragma once

#include <functional>

namespace bahi::engine::cdx_testing {

// fn runs once, in this thread, right after the next page (or tag root) that a lock-free read of
// any index file reads from disk, before the read goes on.
void onNextLockFreeDiskRead(std::function<void()> fn);

}  // namespace bahi::engine::cdx_testing
