// The age test of a cached signon or key-database password: a stamp (seconds since 1970) counts as
// fresh while it is not in the future and at most 86,400 seconds old. A stamp of 0 (nothing cached) is
// therefore expired.
#pragma once

#include <cstdint>

namespace sec {

// 1 expired, 0 fresh, against the current time.
uint32_t isSignonCacheExpired(uint32_t stamp);
// The same against a given current time (64-bit seconds since 1970).
uint32_t isSignonCacheExpiredAt(uint32_t stamp, int64_t now);

}  // namespace sec
