/*
 * Keeps one mode word for the process: changes are made under a lock, plain reads use the atomic
 * alone.
 */
#include "transport/fips_mode.h"

#include <atomic>
#include <mutex>

#include "config/security_settings.h"

namespace {

constexpr uint32_t kNotFixed = 99;
std::atomic<uint32_t> gFipsMode{kNotFixed};
std::mutex gFipsLock;

}  // namespace

uint32_t fipsModeGetAndLock(uint32_t request) {
    uint32_t candidate = 0;
    // The setting is read outside the lock; of two racing first callers, the one that stores first
    // wins.
    if (gFipsMode.load() == kNotFixed) {
        if (request == 0 || request == 3) {
            // With the setting on, request 3 gives 2 and request 0 gives 1.
            candidate = !SecuritySettings().getFIPSMode() ? 0 : (request == 3 ? 2 : 1);
        } else {
            candidate = request == 1 ? 1 : 0;
        }
    }
    std::lock_guard<std::mutex> guard(gFipsLock);
    uint32_t word = gFipsMode.load();
    if (word == kNotFixed) {
        gFipsMode.store(candidate);
    } else if (request == 3 && word == 1) {
        gFipsMode.store(2);
    }
    return gFipsMode.load();
}

uint32_t fipsModeGet() { return gFipsMode.load(); }

void fipsModeReset() {
    std::lock_guard<std::mutex> guard(gFipsLock);
    gFipsMode.store(kNotFixed);
}
