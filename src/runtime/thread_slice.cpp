#include "runtime/thread_slice.hpp"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace quorvane {

namespace {

// sched_setattr(2)'s argument, as the kernel defines it (glibc has no wrapper): its first version, which
// leaves the utilisation clamps alone.
struct SchedAttr {
  std::uint32_t size;
  std::uint32_t sched_policy;
  std::uint64_t sched_flags;
  std::int32_t sched_nice;
  std::uint32_t sched_priority;
  std::uint64_t sched_runtime;  // for a normal or batch thread: its slice, in nanoseconds
  std::uint64_t sched_deadline;
  std::uint64_t sched_period;
};

constexpr std::uint64_t kResetOnFork = 0x01;  // SCHED_FLAG_RESET_ON_FORK

}  // namespace

bool request_short_slices(std::chrono::microseconds slice) {
#if defined(SYS_sched_setattr) && defined(SYS_sched_getattr)
  // sched_setattr sets the policy and the nice value along with the slice, so both are read first and given
  // back as they are: a program started under `chrt --batch` keeps a batch thread, a niced one its nice value.
  SchedAttr attr{};
  if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return false;
  // Only the fair policies have a slice; an idle, real-time or deadline thread is left as it is.
  if (attr.sched_policy != SCHED_OTHER && attr.sched_policy != SCHED_BATCH) return false;
  attr.size = sizeof attr;
  attr.sched_flags &= kResetOnFork;
  attr.sched_priority = 0;
  attr.sched_runtime = static_cast<std::uint64_t>(std::chrono::nanoseconds(slice).count());
  attr.sched_deadline = 0;
  attr.sched_period = 0;
  return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
#else
  (void)slice;
  return false;
#endif
}

}  // namespace quorvane
