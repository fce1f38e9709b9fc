// PiNamedLock: a lock by name shared by every process of the user that uses the same name (the ope
// lock "@ope@lock@Velmorix@<name>" of theOpeProcess), for the client's other programs through four
// calls that take the caller's holder, the word that holds the lock's pointer.
//
// The mutex is opened, or created when no process has it, by the first lock call; a lock that could
// not be opened is tried again by the next one. A process that loses the race to create it opens the
// winner's. The mutex is recursive, and one whose holder ended without releasing it counts as
// obtained (the caller then holds it). Every unexpected ope status is logged (opeLogFailure). One
// object is meant for one thread at a time.
#pragma once

#include <cstdint>

#include "os/win_types.h"
#include "platform/ope_lock.h"
#include "platform/pi_string.h"

class HLX_EXPORT PiNamedLock {
public:
    explicit PiNamedLock(const PiString& name);
    // When opened, closes the lock handle (its status ignored); deletes the OpeLock.
    ~PiNamedLock();
    PiNamedLock(const PiNamedLock&) = delete;
    PiNamedLock& operator=(const PiNamedLock&) = delete;

    // *holder receives a new lock of that name, not opened (null when it cannot be allocated or
    // holder is null).
    static void create(PiNamedLock** holder, const PiString& name);
    // Destroys and frees the lock; a null holder does nothing.
    static void destroy(PiNamedLock* holder);
    // 1 when the lock was obtained (waiting without time limit), 0 otherwise or for a null holder.
    static hlx::os::BOOL lock(PiNamedLock* holder);
    // 1 when released, 0 otherwise (also before any lock, and for a null holder).
    static hlx::os::BOOL unlock(PiNamedLock* holder);

    bool isOpened() const { return opened_ != 0; }

private:
    bool obtain();
    bool release();
    bool openOrCreate();

    PiString name_;
    uint32_t opened_ = 0;
    OpeLock* lock_ = nullptr;
};

namespace hlx::platform {

// Test hook: runs after an open that found no lock and before the create (null: nothing), so that a
// test can make another process create the lock in between.
using NamedLockRaceHook = void (*)();
void setNamedLockRaceHookForTesting(NamedLockRaceHook hook);

}  // namespace hlx::platform
