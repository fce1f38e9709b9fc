// The process-wide state of the product paths, shared by every ProductConfig: the lock that
// serialises each recomputation, the cached common writable path (CWP), the cached per-user writable
// paths (UWP), and whether caching is on.
//
// pathCacheLock guards both caches and the updates of the stored paths that they cause. The CWP may be
// read without the lock: its text is written before it is marked filled, and it is written once while
// caching is on (while caching is off the unlocked read is never taken). The UWP cache is keyed by the
// user's identity, never by a token handle value (handle values are reused for other users).
#pragma once

#include <cstdint>

#include "os/critical_section.h"

extern hlx::os::CriticalSection pathCacheLock;

// 1 when path caching is off (HLX_DISABLE_PATH_CACHING set to any non-empty value), else 0; settled on
// the first call, which writes "Path caching is OFF" or "Path caching is ON" to the debugger output.
uint32_t pathCachingDisabled();

namespace hlx::config {

// Characters of the cached CWP, terminator included.
inline constexpr uint32_t kCommonPathCacheSize = 262;

// The cached CWP into `buffer` (260 characters) when it is filled and caching is on; no lock needed.
bool readCachedCommonPath(char16_t* buffer);
// Caller holds pathCacheLock. Stores the CWP (cut to the cache size) and marks it filled.
void storeCommonPath(const char16_t* path);

// Caller holds pathCacheLock. The UWP cached for the user into `buffer` (260 characters).
bool readCachedUserPath(uint32_t userId, char16_t* buffer);
void storeUserPath(uint32_t userId, const char16_t* path);

// Tests: empties both caches and forgets the caching decision. Not while other threads use them.
void resetPathCachesForTest();

}  // namespace hlx::config
