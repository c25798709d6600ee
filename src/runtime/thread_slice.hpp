#pragma once

#include <chrono>

namespace quorvane {

// Asks the scheduler to run the calling thread in slices of at most `slice` (Linux's EEVDF scheduler, 6.12
// and later). A thread with a short slice that wakes on a core where a thread with a longer one is running
// gets the core at once instead of waiting out that thread's slice, whatever their shares of the CPU. For a
// thread that wakes often, runs briefly and whose waits matter; no privilege is needed. The thread keeps its
// policy (normal or batch) and its nice value; a thread of any other policy (idle, real-time) has no slice
// and is left untouched. False where the request is not made or not taken (older kernels accept it and keep
// their own rule).
bool request_short_slices(std::chrono::microseconds slice);

}  // namespace quorvane
