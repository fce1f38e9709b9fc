// PiCoThread: a thread started with the run-time library's thread start (_beginthreadex), held by its
// handle.
//
// Closing the handle (CloseThread, or GetExitCodeThread, which always closes it) leaves the thread
// running on its own. Operations on an object without a handle do nothing. A failed start is traced
// on the "Comm-System" stream as "picoos:BeginThreadEx:" and the error number.
#pragma once

#include "os/win_types.h"

#include <cstdint>


namespace hlx::os {
class Thread;
}

class HLX_EXPORT PiCoThread {
public:
    using ThreadProcedure = uint32_t (*)(void* argument);

    PiCoThread() = default;
    PiCoThread(const PiCoThread&) = delete;
    PiCoThread& operator=(const PiCoThread&) = delete;

    // Starts procedure(argument) at once (a handle held before is closed first).
    bool BeginThreadEx(ThreadProcedure procedure, void* argument);
    // Waits up to the time-out (milliseconds) for the thread to end, then closes the handle. Returns
    // the thread's exit code, 259 (still active) when it has not ended, 0 when no handle was held.
    uint32_t GetExitCodeThread(uint32_t timeoutMs);
    void CloseThread();

    bool hasHandle() const { return handle_ != nullptr; }

private:
    hlx::os::Thread* handle_ = nullptr;
};
