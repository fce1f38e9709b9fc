// TimerClock: what the timer service measures time with, the millisecond tick and the timed wait on
// its wake event, so that tests can run the service on a tick of their own.
//
// The tick is the 32-bit count of os/tick_count.h or one with the same rule: it wraps at 2^32 and
// spans are unsigned differences (hlx::os::tickElapsed).
#pragma once

#include <cstdint>

class PiCoEvent;

namespace hlx::platform {

class TimerClock {
public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFF;

    virtual ~TimerClock() = default;
    virtual uint32_t now() = 0;
    // Returns when `wake` is signalled (taking the signal of the auto-reset event) or when timeoutMs
    // have passed since tick `since`; kInfinite waits for the signal alone. It may return early: the
    // service then looks at its list again.
    virtual void wait(PiCoEvent& wake, uint32_t since, uint32_t timeoutMs) = 0;
};

// The clock of the process: os/tick_count.h and a timed wait on the event.
TimerClock& systemTimerClock();

}  // namespace hlx::platform
