// PiCoTimerService: runs callbacks after a delay on one worker thread of its own.
//
// Timers live in a delta list ordered by deadline (platform/timer_delta_list.h). The first timer
// starts the worker; it sleeps on the wake event until the head is due, runs at most one due callback
// per pass without the list lock held, and ends by itself when it finds the list empty; the next
// addTimer starts a new worker. Any thread may add, cancel and query timers, callbacks included, and
// a callback may destroy its own service. A re-armed timer is back in the list with its full delay
// before its callback runs and keeps its ID; IDs start at 1000 and are never reused within one
// service. Cancelling a timer whose callback is running does not stop that run. Time is the
// millisecond tick count, read through a TimerClock (the process's unless one is given).
#pragma once

#include <cstdint>

#include "os/win_types.h"
#include "platform/pi_co_event.h"
#include "platform/pi_co_mutex.h"
#include "platform/pi_co_thread.h"
#include "platform/timer_clock.h"
#include "platform/timer_delta_list.h"

class HLX_EXPORT PiCoTimerService {
public:
    PiCoTimerService();
    // A service on the given clock, which must outlive it.
    explicit PiCoTimerService(hlx::platform::TimerClock& clock);
    PiCoTimerService(const PiCoTimerService&) = delete;
    PiCoTimerService& operator=(const PiCoTimerService&) = delete;
    // Empties the list and waits for the worker to end (when called from a callback of this service,
    // it lets the worker end by itself after that callback).
    ~PiCoTimerService();

    // Adds a timer that runs callback(ID, argument) delayMs from now (at most 0x7FFFFFFF ms, about
    // 24.8 days; longer delays are taken as that) and, when rearm is set, every delayMs after that
    // until it is cancelled. Returns the timer's ID.
    uint32_t addTimer(uint32_t delayMs, PiCoTimerCallback callback, void* argument, bool rearm);
    // 0 when the timer was removed, 6 when no timer has that ID.
    uint32_t cancelTimer(uint32_t timerId);
    // 0 and the milliseconds until the timer is due; 6 and 0 ms when no timer has that ID.
    uint32_t timeRemaining(uint32_t timerId, uint32_t& remainingMs);

private:
    enum class Worker { kNone, kRunning, kExited };

    static uint32_t hlxTimerThreadProc(void* service);
    uint32_t runWorker();

    hlx::platform::TimerDeltaList list_;
    PiCoThread worker_;
    PiCoEvent wake_;
    PiCoMutex lock_;
    uint32_t nextId_ = 1000;
    Worker workerState_ = Worker::kNone;  // under lock_
    bool closing_ = false;                // under lock_
    hlx::platform::TimerClock& clock_;
};
