// An unnamed event inside the process (CreateEvent without a name).
//
// A manual-reset event stays signalled until reset and releases every waiter; an auto-reset event
// releases one waiter and becomes non-signalled again, so a successful wait consumes the signal.
// Waits measure their time-out on the monotonic clock. Safe for concurrent use; the event must
// outlive its waiters.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "os/wait.h"

namespace hlx::os {

class Event {
public:
    Event(bool manualReset, bool initialState) : manualReset_(manualReset), signalled_(initialState) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    // kWaitObject0 when signalled within the time-out (milliseconds, kInfinite for no limit, 0 to
    // test), else kWaitTimeout.
    uint32_t wait(uint32_t timeoutMs);

    bool manualReset() const { return manualReset_; }

private:
    const bool manualReset_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_;
};

}  // namespace hlx::os
