#include "os/mutex.h"

#include <pthread.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "os/last_error.h"
#include "os/thread.h"
#include "os/win_errors.h"

namespace hlx::os {

// The pthread mutex lives apart from the object: a robust mutex that a thread holds is linked into
// that thread's robust list, so its storage must stay valid until that thread lets go of it.
struct Mutex::State {
    pthread_mutex_t mutex;
};

namespace {

// Keeps the storage of mutexes destroyed while another thread held them (rare: a fault of the
// caller). They stay reachable here for the life of the process.
void park(Mutex::State* state) {
    static std::mutex lock;
    static auto* parked = new std::vector<Mutex::State*>;
    std::lock_guard<std::mutex> guard(lock);
    parked->push_back(state);
}

thread_local uint32_t tInjectedWaitError = 0;

}  // namespace

std::unique_ptr<Mutex> Mutex::create(bool initialOwner) {
    auto* state = new State;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    int result = pthread_mutex_init(&state->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (result != 0) {
        delete state;
        setLastError(winErrorFromErrno(result));
        return nullptr;
    }
    std::unique_ptr<Mutex> mutex(new Mutex(state));
    if (initialOwner) mutex->wait(0);
    return mutex;
}

Mutex::~Mutex() {
    if (ownedByCurrentThread()) {
        while (depth_ > 0) release();
    } else {
        int result = pthread_mutex_trylock(&state_->mutex);
        if (result == EOWNERDEAD) {
            pthread_mutex_consistent(&state_->mutex);
            result = 0;
        }
        if (result != 0) {
            park(state_);  // another thread holds it
            return;
        }
        pthread_mutex_unlock(&state_->mutex);
    }
    pthread_mutex_destroy(&state_->mutex);
    delete state_;
}

uint32_t Mutex::obtained(int result) {
    int32_t self = static_cast<int32_t>(currentThreadId());
    switch (result) {
        case 0:
            if (owner_.load(std::memory_order_relaxed) == self) {
                ++depth_;
            } else {
                owner_.store(self, std::memory_order_relaxed);
                depth_ = 1;
            }
            return kWaitObject0;
        case EOWNERDEAD:
            // The owner ended holding it: ours now, once, whatever the dead owner's count was.
            pthread_mutex_consistent(&state_->mutex);
            owner_.store(self, std::memory_order_relaxed);
            depth_ = 1;
            return kWaitAbandoned;
        case EBUSY:
        case ETIMEDOUT:
            return kWaitTimeout;
        default:
            setLastError(winErrorFromErrno(result));
            return kWaitFailed;
    }
}

void Mutex::failNextWaitForTest(uint32_t error) { tInjectedWaitError = error; }

uint32_t Mutex::wait(uint32_t timeoutMs) {
    if (tInjectedWaitError != 0) {
        setLastError(tInjectedWaitError);
        tInjectedWaitError = 0;
        return kWaitFailed;
    }
    if (timeoutMs == 0) return obtained(pthread_mutex_trylock(&state_->mutex));
    if (timeoutMs == kInfinite) return obtained(pthread_mutex_lock(&state_->mutex));
    timespec deadline = monotonicDeadline(timeoutMs);
    return obtained(pthread_mutex_clocklock(&state_->mutex, CLOCK_MONOTONIC, &deadline));
}

bool Mutex::release() {
    if (!ownedByCurrentThread()) {
        setLastError(err::kNotOwner);
        return false;
    }
    uint32_t depth = depth_;
    if (--depth_ == 0) owner_.store(0, std::memory_order_relaxed);
    if (pthread_mutex_unlock(&state_->mutex) != 0) {
        // Not ours after all: the owner ended and this thread got its ID again.
        if (depth > 1) owner_.store(0, std::memory_order_relaxed);
        depth_ = 0;
        setLastError(err::kNotOwner);
        return false;
    }
    return true;
}

bool Mutex::ownedByCurrentThread() const {
    return owner_.load(std::memory_order_relaxed) == static_cast<int32_t>(currentThreadId());
}

}  // namespace hlx::os
