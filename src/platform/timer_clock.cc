#include "platform/timer_clock.h"

#include "os/event.h"
#include "os/tick_count.h"
#include "os/wait.h"
#include "platform/pi_co_event.h"

namespace hlx::platform {

namespace {

class SystemTimerClock final : public TimerClock {
public:
    uint32_t now() override { return hlx::os::getTickCount(); }

    void wait(PiCoEvent& wake, uint32_t since, uint32_t timeoutMs) override {
        hlx::os::Event* event = wake.event();
        if (event == nullptr) return;  // no event to sleep on: the caller looks again at once
        uint32_t left = hlx::os::kInfinite;
        if (timeoutMs != kInfinite) {
            const uint32_t elapsed = hlx::os::tickElapsed(since, hlx::os::getTickCount());
            left = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
        }
        event->wait(left);
    }
};

}  // namespace

TimerClock& systemTimerClock() {
    // Never destroyed: a service in a static object may still use it at exit.
    static TimerClock& clock = *new SystemTimerClock;
    return clock;
}

}  // namespace hlx::platform
