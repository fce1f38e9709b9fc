#include "os/critical_section.h"

namespace hlx::os {

// The owner's entries are counted by the owner alone; only the first entry and the last leave touch
// the mutex. A thread compares the owner with itself only: it never sees its own id there unless it
// stored it, so the relaxed loads are enough.

void CriticalSection::enter() {
    const std::thread::id self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return;
    }
    mutex_.lock();
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
}

bool CriticalSection::tryEnter() {
    const std::thread::id self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return true;
    }
    if (!mutex_.try_lock()) return false;
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
}

bool CriticalSection::leave() {
    if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return false;
    if (--depth_ == 0) {
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }
    return true;
}

bool CriticalSection::ownedByCurrentThread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

uint32_t CriticalSection::depth() const { return ownedByCurrentThread() ? depth_ : 0; }

}  // namespace hlx::os
