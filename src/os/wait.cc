/*
 * Turns a relative time-out into an absolute CLOCK_MONOTONIC time, which setting the wall clock
 * does not move.
 */
#include "os/wait.h"

namespace hlx::os {

timespec monotonicDeadline(uint32_t timeoutMs) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    // Keeps tv_nsec below one second: 0.9 s plus 300 ms carries to 1 s and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

}  // namespace hlx::os
