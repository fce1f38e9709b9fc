/*
 * Starts detached pthreads and reports their end through a reference-counted State instead of
 * pthread_join. start gives one reference to the returned handle and one to the new thread;
 * runThread stores the result under the mutex and signals, and wait and exitCode read it under the
 * same mutex.
 */
#include "os/thread.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace hlx::os {

// Shared by the handle and the running thread; whichever lets go last frees it.
struct Thread::State {
    Procedure procedure;
    void* argument;
    std::mutex mutex;
    std::condition_variable ended;
    // A separate flag, because a procedure may itself return kStillActive; wait therefore tests
    // this and not exitCode.
    bool done = false;
    uint32_t exitCode = kStillActive;
};

namespace {

void* runThread(void* opaque) {
    std::shared_ptr<Thread::State>* held = static_cast<std::shared_ptr<Thread::State>*>(opaque);
    std::shared_ptr<Thread::State> state = std::move(*held);
    delete held;
    uint32_t code = state->procedure(state->argument);
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->exitCode = code;
        state->done = true;
    }
    state->ended.notify_all();
    return nullptr;
}

}  // namespace

uint32_t currentThreadId() { return static_cast<uint32_t>(gettid()); }

std::unique_ptr<Thread> Thread::start(Procedure procedure, void* argument, int* errorNumber) {
    if (procedure == nullptr) {
        if (errorNumber != nullptr) *errorNumber = EINVAL;
        return nullptr;
    }
    auto state = std::make_shared<State>();
    state->procedure = procedure;
    state->argument = argument;
    // pthread_create passes one raw pointer, so the thread's reference travels in a heap cell.
    // runThread frees the cell, or start does when no thread was made.
    auto* held = new std::shared_ptr<State>(state);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int result = pthread_create(&thread, &attributes, runThread, held);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete held;
        if (errorNumber != nullptr) *errorNumber = result;
        return nullptr;
    }
    return std::unique_ptr<Thread>(new Thread(std::move(state)));
}

Thread::~Thread() = default;

uint32_t Thread::wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    auto isDone = [this] { return state_->done; };
    if (timeoutMs == kInfinite) {
        state_->ended.wait(lock, isDone);
        return kWaitObject0;
    }
    // A time-out of 0 only polls. The predicate is tested again after each wake-up, so a spurious
    // one does not count as the end.
    return state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), isDone) ? kWaitObject0 : kWaitTimeout;
}

uint32_t Thread::exitCode() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->exitCode;
}

}  // namespace hlx::os
