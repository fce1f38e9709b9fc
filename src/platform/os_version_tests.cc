/*
 * Reports whether Windows has major version 6 or higher, asking the system until one answer
 * succeeds and then reusing it from gVersion, and uses that to decide whether elevation can be
 * queried at all.
 */
#include "platform/os_version_tests.h"

#include <atomic>

#include "os/debug_output.h"
#include "os/os_version.h"

namespace {

constexpr uint8_t kUnknown = 0;
constexpr uint8_t kBefore = 1;
constexpr uint8_t kVistaOrLater = 2;

// Needs no lock: threads that race on the first call compute and store the same value.
std::atomic<uint8_t> gVersion{kUnknown};

}  // namespace

uint8_t osIsVistaOrLater() {
    uint8_t known = gVersion.load(std::memory_order_acquire);
    if (known == kUnknown) {
        hlx::os::OsVersion version;
        if (!hlx::os::getVersionEx(&version)) {
            hlx::os::outputDebugString("osIsVistaOrLater: GetVersionEx failed!");
            // A failed query counts as Vista or later but is not cached, so the next call asks
            // again.
            return 1;
        }
        known = version.major >= 6 ? kVistaOrLater : kBefore;
        gVersion.store(known, std::memory_order_release);
    }
    return known == kVistaOrLater ? 1 : 0;
}

uint8_t osIsPreVista() { return osIsVistaOrLater() ? 0 : 1; }

uint8_t osIsVistaOrLaterFlag() { return osIsVistaOrLater(); }

bool osIsElevated() {
    // Elevation types do not exist before Vista, so the token is not queried there.
    if (!osIsVistaOrLater()) return false;
    uint32_t type = 0;
    if (!hlx::os::getTokenElevationType(&type)) return false;
    // TokenElevationTypeFull is 2; 3 is the limited (filtered) token of an administrator who has not
    // elevated, which is not elevated.
    return type == hlx::os::kTokenElevationTypeFull;
}

namespace hlx::platform {

void resetOsVersionCache() { gVersion.store(kUnknown, std::memory_order_release); }

}  // namespace hlx::platform
