/*
 * Keeps a flag under a mutex and wakes waiters through a condition variable. The flag outlasts the
 * notification, so a set with nobody waiting satisfies a later wait.
 */
#include "os/event.h"

#include <chrono>

namespace hlx::os {

void Event::set() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    if (manualReset_) {
        changed_.notify_all();
    } else {
        changed_.notify_one();
    }
}

void Event::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

uint32_t Event::wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto isSignalled = [this] { return signalled_; };
    if (timeoutMs == kInfinite) {
        changed_.wait(lock, isSignalled);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSignalled)) {
        return kWaitTimeout;
    }
    // Still under the lock, so one auto-reset signal cannot release two waiters; two sets before a
    // wait count as one.
    if (!manualReset_) signalled_ = false;
    return kWaitObject0;
}

}  // namespace hlx::os
