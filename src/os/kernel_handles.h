// The handles of this process to kernel objects (the Windows handle table): named and unnamed events,
// mutexes and mappings, started processes, and the mappings that other processes handed over.
//
// A handle is a 32-bit value from a counter (multiples of 4, never 0 and never the current-process
// pseudo-handle 0xFFFFFFFF) looked up in the table of live handles; a closed value is not reused until
// the counter has gone round. Looking a handle up gives a shared reference, so an object stays alive
// while a thread uses it even if another thread closes the handle meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <variant>

#include "os/last_error.h"
#include "os/named_objects.h"
#include "os/process.h"
#include "os/win_errors.h"

namespace hlx::os {

inline constexpr uint32_t kCurrentProcessHandle = 0xFFFFFFFFu;

struct OpenFile;  // a file handle's object (file_handles.h)

class KernelHandles {
public:
    using Object = std::variant<std::shared_ptr<NamedEvent>, std::shared_ptr<NamedMutex>,
                                std::shared_ptr<NamedMapping>, std::shared_ptr<Process>,
                                std::shared_ptr<OpenFile>>;

    // The table of this process.
    static KernelHandles& process();

    // A new handle to the object; 0 with the last error 4 when no value is free.
    uint32_t add(Object object);

    // The object of a handle of kind T; null with the last error 6 when the value is no such handle.
    template <typename T>
    std::shared_ptr<T> get(uint32_t handle) const {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = objects_.find(handle);
        if (it != objects_.end()) {
            if (auto* object = std::get_if<std::shared_ptr<T>>(&it->second)) return *object;
        }
        setLastError(err::kInvalidHandle);
        return nullptr;
    }

    // Closes the handle (CloseHandle); false with the last error 6 when it is none.
    bool close(uint32_t handle);

    size_t size() const;

private:
    mutable std::mutex lock_;
    std::unordered_map<uint32_t, Object> objects_;
    uint32_t next_ = 4;
};

}  // namespace hlx::os
