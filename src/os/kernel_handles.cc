#include "os/kernel_handles.h"

#include "os/leak_check.h"

namespace hlx::os {

KernelHandles& KernelHandles::process() {
    // Never destroyed: handles stay usable by every static destructor, and what is still open at
    // exit is closed by the kernel (the store takes such objects as absent).
    static KernelHandles* table = keepForever(new KernelHandles());
    return *table;
}

uint32_t KernelHandles::add(Object object) {
    std::lock_guard<std::mutex> guard(lock_);
    for (uint32_t tries = 0; tries < 0x40000000u; ++tries) {
        uint32_t value = next_;
        next_ = next_ >= 0xFFFFFFF8u ? 4 : next_ + 4;
        if (objects_.emplace(value, object).second) return value;
    }
    setLastError(err::kTooManyOpenFiles);
    return 0;
}

bool KernelHandles::close(uint32_t handle) {
    Object closing;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = objects_.find(handle);
        if (it == objects_.end()) {
            setLastError(err::kInvalidHandle);
            return false;
        }
        closing = std::move(it->second);
        objects_.erase(it);
    }
    return true;  // the object goes outside the lock (closing a store file touches the disk)
}

size_t KernelHandles::size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return objects_.size();
}

}  // namespace hlx::os
