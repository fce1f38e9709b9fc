// PiCoMutex: a mutex, unnamed (inside the process) or named (shared by every process of the user,
// see os/named_objects.h), for one owner.
//
// Both kinds are recursive and robust: a mutex whose owner (thread, or process for a named one) ended
// without releasing it is obtained as abandoned, which counts as taken. Every operation on an object
// that holds no mutex does nothing (TryLockMutex answers true). A failed creation is traced on the
// "Comm-System" stream as "picoos:CreateMutex:" (or "picoos:CreateMutexW:") and the Windows error.
// The destructor does not close the mutex: the owner calls CloseMutex.
#pragma once

#include "os/win_types.h"

#include <cstdint>


class HLX_EXPORT PiCoMutex {
public:
    class Handle;  // the mutex behind the object (opaque)

    PiCoMutex() = default;
    PiCoMutex(const PiCoMutex&) = delete;
    PiCoMutex& operator=(const PiCoMutex&) = delete;

    // Creates the mutex, not owned, or opens the existing mutex of that name; null: unnamed. A mutex
    // held before is closed first.
    bool CreateMutex(const char* name = nullptr);
    bool CreateMutexW(const char16_t* name);
    void CloseMutex();
    // Waits without time limit.
    void LockMutex();
    // True when the mutex was obtained (also abandoned) within the time-out in milliseconds, or when
    // no mutex is held; false when the wait timed out or failed (the mutex is not owned then).
    bool TryLockMutex(uint32_t timeoutMs);
    void ReleaseMutex();

    bool hasHandle() const { return handle_ != nullptr; }

private:
    bool created(Handle* handle, const char* tracePrefix);

    Handle* handle_ = nullptr;
};
