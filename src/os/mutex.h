// An unnamed mutex inside the process (CreateMutex without a name): recursive, owned by a thread,
// and robust: when its owning thread ends without releasing it, the next wait obtains it with
// kWaitAbandoned, as on Windows, and it is usable from then on.
//
// Safe for concurrent use. Destroying it releases what the destroying thread holds; a mutex still
// held by another thread at that moment is left allocated (that thread may still release it).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "os/wait.h"

namespace hlx::os {

class Mutex {
public:
    struct State;  // the pthread mutex (opaque)

    // A new mutex, owned once by the calling thread when initialOwner is set; null with the last error
    // set when the system refuses one.
    static std::unique_ptr<Mutex> create(bool initialOwner = false);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Obtains the mutex (once more when the caller owns it already) within the time-out (milliseconds,
    // kInfinite for no limit, 0 to try): kWaitObject0, kWaitAbandoned (obtained from a thread that
    // ended holding it), kWaitTimeout, or kWaitFailed with the last error set.
    uint32_t wait(uint32_t timeoutMs);
    // Releases one ownership; false with the last error 288 when the caller does not own the mutex.
    bool release();

    bool ownedByCurrentThread() const;

    // Tests: the calling thread's next wait on any unnamed mutex fails with that Windows error
    // (kWaitFailed), leaving the mutex as it was.
    static void failNextWaitForTest(uint32_t error);

private:
    explicit Mutex(State* state) : state_(state) {}
    uint32_t obtained(int result);

    State* state_;
    std::atomic<int32_t> owner_{0};  // thread ID of the owner, 0 when free
    uint32_t depth_ = 0;             // ownerships of the owner; touched by the owner only
};

}  // namespace hlx::os
