/*
 * Keeps one process-wide atomic count that a start-up raises and a clean-up lowers, stopping at
 * zero.
 */
#include "os/sockets.h"

#include <atomic>

namespace hlx::os {

namespace {
std::atomic<uint32_t> gStartups{0};
constexpr uint32_t kWsaNotInitialised = 10093;
}  // namespace

uint32_t socketsStartup() {
    gStartups.fetch_add(1);
    return 0;
}

uint32_t socketsCleanup() {
    uint32_t current = gStartups.load();
    while (current != 0) {
        // A failed exchange reloads `current`, so the zero test is repeated before another try.
        if (gStartups.compare_exchange_weak(current, current - 1)) return 0;
    }
    return kWsaNotInitialised;
}

uint32_t socketsStartupCount() { return gStartups.load(); }

const char* socketsDescription() { return "BSD sockets 2.2"; }

}  // namespace hlx::os
