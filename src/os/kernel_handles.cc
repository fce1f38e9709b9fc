#include "os/kernel_handles.h"

#if defined(__SANITIZE_ADDRESS__)
#define HLX_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HLX_LEAK_CHECKED 1
#endif
#endif
#if HLX_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace hlx::os {

KernelHandles& KernelHandles::process() {
    // Never destroyed: handles stay usable by every static destructor, and what is still open at
    // exit is closed by the kernel (the store takes such objects as absent).
    static KernelHandles* table = [] {
        auto* created = new KernelHandles();
#if HLX_LEAK_CHECKED
        // Left behind on purpose, also when the library is unloaded (it is used from the load hook on).
        __lsan_ignore_object(created);
#endif
        return created;
    }();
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
