#include "os/critical_section.h"

namespace hlx::os {

void CriticalSection::enter() {
    std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex_);
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return;
    }
    released_.wait(lock, [this] { return depth_ == 0; });
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
}

bool CriticalSection::tryEnter() {
    std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(mutex_);
    if (depth_ != 0 && owner_.load(std::memory_order_relaxed) != self) return false;
    owner_.store(self, std::memory_order_relaxed);
    ++depth_;
    return true;
}

bool CriticalSection::leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (depth_ == 0 || owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return false;
    if (--depth_ == 0) {
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        released_.notify_one();
    }
    return true;
}

bool CriticalSection::ownedByCurrentThread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

uint32_t CriticalSection::depth() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return depth_;
}

}  // namespace hlx::os
