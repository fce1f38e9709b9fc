// Results and time-outs of the waits on the kernel-object stand-ins (events, mutexes, threads,
// processes), with the values of the Windows wait functions.
#pragma once

#include <time.h>

#include <cstdint>

namespace hlx::os {

// 0 signalled or obtained, 128 abandoned (the mutex is obtained), 258 time-out, 0xFFFFFFFF failed
// (the last error is set).
inline constexpr uint32_t kWaitObject0 = 0, kWaitAbandoned = 128, kWaitTimeout = 258, kWaitFailed = 0xFFFFFFFFu;
// A time-out of no limit.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
// The exit code of a thread or process that has not ended (STILL_ACTIVE).
inline constexpr uint32_t kStillActive = 259;

// The CLOCK_MONOTONIC time timeoutMs from now: the absolute deadline of a timed pthread or futex wait.
timespec monotonicDeadline(uint32_t timeoutMs);

}  // namespace hlx::os
