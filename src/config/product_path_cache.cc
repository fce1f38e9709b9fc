#include "config/product_path_cache.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "os/debug_output.h"
#include "os/environment.h"
#include "os/init_order.h"
#include "os/leak_check.h"
#include "platform/pi_string.h"

hlx::os::CriticalSection pathCacheLock __attribute__((init_priority(hlx::init::kPathCacheLock)));

namespace hlx::config {

namespace {

constexpr uint32_t kMaxPath = 260;

// Filled once (under pathCacheLock) while caching is on; constant-initialised, so usable at any time.
struct CommonPathCache {
    char16_t path[kCommonPathCacheSize] = {};
    std::atomic<uint32_t> filled{0};
};
CommonPathCache commonPathCache;

// The per-user paths by user id. Built on first use and never destroyed, so that code running in
// other destructors at unload still finds it (and marked so for the leak checker).
std::map<uint32_t, PiWString>& userPathCache() {
    static auto* cache = hlx::os::keepForever(new std::map<uint32_t, PiWString>());
    return *cache;
}

// The caching decision, made once. Kept in an optional so that the test hook can start it afresh.
struct CachingDecision {
    std::once_flag once;
    std::atomic<uint32_t> disabled{0};
};
std::optional<CachingDecision>& cachingDecision() {
    static std::optional<CachingDecision> decision(std::in_place);
    return decision;
}

void copyPath(char16_t* target, const char16_t* source, uint32_t capacity) {
    uint32_t i = 0;
    for (; i + 1 < capacity && source[i] != u'\0'; ++i) target[i] = source[i];
    target[i] = u'\0';
}

}  // namespace

bool readCachedCommonPath(char16_t* buffer) {
    if (commonPathCache.filled.load(std::memory_order_acquire) == 0 || pathCachingDisabled() != 0) return false;
    copyPath(buffer, commonPathCache.path, kMaxPath);
    return true;
}

void storeCommonPath(const char16_t* path) {
    copyPath(commonPathCache.path, path, kCommonPathCacheSize);
    commonPathCache.filled.store(1, std::memory_order_release);
}

bool readCachedUserPath(uint32_t userId, char16_t* buffer) {
    auto& cache = userPathCache();
    auto found = cache.find(userId);
    if (found == cache.end() || pathCachingDisabled() != 0) return false;
    copyPath(buffer, found->second.c_str(), kMaxPath);
    return true;
}

void storeUserPath(uint32_t userId, const char16_t* path) { userPathCache()[userId] = PiWString(path); }

void resetPathCachesForTest() {
    hlx::os::CriticalSectionGuard guard(pathCacheLock);
    commonPathCache.filled.store(0);
    commonPathCache.path[0] = u'\0';
    userPathCache().clear();
    cachingDecision().emplace();
}

}  // namespace hlx::config

uint32_t pathCachingDisabled() {
    auto& decision = *hlx::config::cachingDecision();
    std::call_once(decision.once, [&decision] {
        const std::optional<std::string> value = hlx::os::environmentVariable("HLX_DISABLE_PATH_CACHING");
        uint32_t disabled = value && !value->empty() ? 1 : 0;
        decision.disabled.store(disabled, std::memory_order_release);
        hlx::os::outputDebugString(disabled != 0 ? "Path caching is OFF" : "Path caching is ON");
    });
    return decision.disabled.load(std::memory_order_acquire);
}
