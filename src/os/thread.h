// Threads with an exit-code slot (_beginthreadex, GetExitCodeThread, CloseHandle of a thread).
//
// A thread runs detached from its start: the Thread object is its handle, through which its end is
// awaited and its exit code read. Destroying the handle closes it and the thread runs on, as when a
// Windows thread handle is closed; nothing ever joins, so no handle can end the process.
#pragma once

#include <cstdint>
#include <memory>

#include "os/wait.h"

namespace hlx::os {

// The kernel's ID of the calling thread.
uint32_t currentThreadId();

class Thread {
public:
    struct State;  // shared by the handle and the running thread (opaque)
    using Procedure = uint32_t (*)(void* argument);

    // Starts procedure(argument) on a new thread. Null when the thread cannot be started (EINVAL for a
    // null procedure), with the error number (errno value) in *errorNumber when given.
    static std::unique_ptr<Thread> start(Procedure procedure, void* argument, int* errorNumber = nullptr);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // kWaitObject0 when the thread has ended within the time-out (milliseconds, kInfinite for no
    // limit), else kWaitTimeout.
    uint32_t wait(uint32_t timeoutMs);
    // The procedure's result once the thread has ended, kStillActive before.
    uint32_t exitCode();

private:
    explicit Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

}  // namespace hlx::os
