/*
 * Subtracts in signed 64 bits, so a stamp ahead of the clock gives a negative age and expires.
 */
#include "platform/signon_cache_age.h"

#include "os/clock.h"

namespace sec {

uint32_t isSignonCacheExpiredAt(uint32_t stamp, int64_t now) {
    const int64_t age = now - static_cast<int64_t>(stamp);
    return age < 0 || age > 86400 ? 1 : 0;
}

uint32_t isSignonCacheExpired(uint32_t stamp) {
    return isSignonCacheExpiredAt(stamp, hlx::os::wallSeconds());
}

}  // namespace sec
