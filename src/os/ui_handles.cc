#include "os/ui_handles.h"

#include <atomic>

namespace hlx::os::ui {

uint32_t newUiHandle() {
    static std::atomic<uint32_t> next{0x10000};  // small numbers are left to control ids and constants
    uint32_t id = next.fetch_add(1, std::memory_order_relaxed);
    while (id == 0) id = next.fetch_add(1, std::memory_order_relaxed);
    return id;
}

}  // namespace hlx::os::ui
