#include "platform/pi_co_timer_service.h"

#include <optional>

#include "os/thread.h"
#include "os/win_errors.h"
#include "service/trace_stream.h"

using hlx::platform::TimerClock;
using hlx::platform::TimerEntry;

namespace {

// The worker's own record of the service it runs for. A callback that destroys its own service
// marks it here, on the worker's stack, so that the worker then ends without touching the service.
struct WorkerFrame {
    const PiCoTimerService* service = nullptr;
    bool serviceGone = false;
};

thread_local WorkerFrame* tWorkerFrame = nullptr;

void traceWorker(const char* step) {
    if (dTraceComm.isActive()) {
        dTraceComm << "Timer:hlxTimerThreadProc " << step << " pid=" << hlx::os::currentThreadId() << std::endl;
    }
}

}  // namespace

PiCoTimerService::PiCoTimerService() : PiCoTimerService(hlx::platform::systemTimerClock()) {}

PiCoTimerService::PiCoTimerService(TimerClock& clock) : clock_(clock) {
    lock_.CreateMutex(nullptr);
    wake_.CreateEvent();
}

PiCoTimerService::~PiCoTimerService() {
    const bool fromOwnCallback = tWorkerFrame != nullptr && tWorkerFrame->service == this;
    lock_.LockMutex();
    closing_ = true;
    list_.clear();
    const Worker worker = workerState_;
    lock_.ReleaseMutex();
    if (fromOwnCallback) {
        // The worker is this thread: it ends by itself once the callback returns.
        tWorkerFrame->serviceGone = true;
        worker_.CloseThread();
    } else if (worker != Worker::kNone) {
        wake_.SetEvent();
        worker_.GetExitCodeThread(TimerClock::kInfinite);  // waits for it and closes the handle
    }
    lock_.CloseMutex();
    wake_.CloseEvent();
}

uint32_t PiCoTimerService::addTimer(uint32_t delayMs, PiCoTimerCallback callback, void* argument, bool rearm) {
    lock_.LockMutex();
    const uint32_t now = clock_.now();
    list_.update(now);
    const uint32_t id = nextId_++;
    list_.insert(id, delayMs, callback, argument, rearm, now);
    if (workerState_ == Worker::kExited) {
        // It marked itself ended under the lock and takes it no more: join it before starting another.
        worker_.GetExitCodeThread(TimerClock::kInfinite);
        workerState_ = Worker::kNone;
    }
    // A worker that cannot be started is traced by PiCoThread; the next addTimer tries again.
    if (workerState_ == Worker::kNone && worker_.BeginThreadEx(&hlxTimerThreadProc, this)) {
        workerState_ = Worker::kRunning;
    }
    lock_.ReleaseMutex();
    wake_.SetEvent();
    return id;
}

uint32_t PiCoTimerService::cancelTimer(uint32_t timerId) {
    lock_.LockMutex();
    const uint32_t now = clock_.now();
    list_.update(now);
    const bool removed = list_.remove(timerId, now);
    lock_.ReleaseMutex();
    wake_.SetEvent();
    return removed ? hlx::os::err::kSuccess : hlx::os::err::kInvalidHandle;
}

uint32_t PiCoTimerService::timeRemaining(uint32_t timerId, uint32_t& remainingMs) {
    lock_.LockMutex();
    list_.update(clock_.now());
    const std::optional<uint32_t> remaining = list_.remaining(timerId);
    lock_.ReleaseMutex();
    remainingMs = remaining.value_or(0);
    return remaining ? hlx::os::err::kSuccess : hlx::os::err::kInvalidHandle;
}

uint32_t PiCoTimerService::hlxTimerThreadProc(void* service) {
    return static_cast<PiCoTimerService*>(service)->runWorker();
}

uint32_t PiCoTimerService::runWorker() {
    WorkerFrame frame;
    frame.service = this;
    tWorkerFrame = &frame;
    traceWorker("Entry");
    uint32_t since = clock_.now();
    uint32_t wait = TimerClock::kInfinite;
    for (;;) {
        clock_.wait(wake_, since, wait);
        lock_.LockMutex();
        const uint32_t now = clock_.now();
        list_.update(now);
        if (list_.empty() || closing_) {
            workerState_ = Worker::kExited;
            lock_.ReleaseMutex();
            break;
        }
        since = now;
        wait = static_cast<uint32_t>(list_.head().delay);
        std::optional<TimerEntry> due;
        if (wait == 0) {
            due = list_.takeHead();
            if (due->rearm) list_.insert(due->id, due->fullDelay, due->callback, due->argument, true, now);
        }
        lock_.ReleaseMutex();
        if (due) {
            due->callback(due->id, due->argument);
            if (frame.serviceGone) break;
        }
    }
    tWorkerFrame = nullptr;
    traceWorker("Exit");
    return 0;
}
