#include "service/sv_ope_env.h"

#include <atomic>
#include <mutex>

#include "platform/ope_layer.h"

namespace {

// The record is written only while the environment is closed, under gEnvLock, and published by
// gEnvOpen: a reader that sees the flag set reads a complete record without the lock.
std::mutex gEnvLock;
opeProcessInfo gSvOpeEnv;
std::atomic<hlx::os::BOOL> gSvOpeEnvOpen{0};

}  // namespace

hlx::os::BOOL openSvOpeEnv() {
    if (gSvOpeEnvOpen.load(std::memory_order_acquire) != 0) return 1;
    std::lock_guard<std::mutex> guard(gEnvLock);
    if (gSvOpeEnvOpen.load(std::memory_order_relaxed) != 0) return 1;
    opeProcessInfo env;
    if (opeInitProcess(&env, hlx::service::kServiceApplication) != 0) return 0;
    gSvOpeEnv = env;
    gSvOpeEnvOpen.store(1, std::memory_order_release);
    return 1;
}

hlx::os::BOOL closeSvOpeEnv() {
    std::lock_guard<std::mutex> guard(gEnvLock);
    if (gSvOpeEnvOpen.load(std::memory_order_relaxed) == 0) return 1;
    if (opeTermProcess(gSvOpeEnv) != 0) return 0;
    gSvOpeEnvOpen.store(0, std::memory_order_release);
    return 1;
}

hlx::os::BOOL getSvOpeEnv(opeProcessInfo* env) {
    if (env == nullptr || openSvOpeEnv() == 0) return 0;
    *env = gSvOpeEnv;
    return 1;
}

hlx::os::BOOL isSvOpeEnvOpen() { return gSvOpeEnvOpen.load(std::memory_order_acquire); }
