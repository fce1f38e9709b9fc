// A signon on the cache path (a fresh cached password, signon data stored, the host VRM known: no
// host exchange) beside, in the same run, what it cannot do without: the same registry reads (the
// cached password and its stamp, the signon date, the host VRM) and the named mutex's lock and
// unlock, done directly. The goal is at most 1.2 times the direct sum.
#include <benchmark/benchmark.h>

#include "bench_ratios.h"
#include "config/pi_co_comm_cfg.h"
#include "platform/pi_co_mutex.h"
#include "security/pi_sy_sec.h"
#include "support/bench_root.h"

namespace {

constexpr const char16_t* kSystem = u"SYS1";
constexpr const char16_t* kUser = u"USER1";
constexpr const char16_t* kPassword = u"a password of some length";

struct Root {
    hlx::test::BenchRoot place{"signon-cache"};
    Root() {
        PiCoCommCfg cfg;
        cfg.setCachedPasswordW(kSystem, kUser, kPassword, 1);
        const uint8_t date[8] = {0xE8, 0x07, 5, 2, 9, 30, 0, 0};
        cfg.setCurrentSignonTimestampW(kSystem, kUser, date);
        cfg.setHostVRMW(kSystem, 0x00050300);
    }
};

Root& root() {
    static Root instance;
    return instance;
}

void BM_SignonOnTheCachePath(benchmark::State& state) {
    root();
    PiSySec security;
    security.setSystemNameW(kSystem);
    security.setHostVRM(0x00050300);
    security.setUserIDW(kUser);
    security.setPasswordW(kPassword);
    for (auto _ : state) {
        security.forceValidate();
        security.setForceValidation(0);
        security.setValidateState(0);
        benchmark::DoNotOptimize(security.signon());
    }
    if (security.getValidateState() != 1) state.SkipWithError("the signon did not take the cache path");
}
BENCHMARK(BM_SignonOnTheCachePath);

void BM_DirectReadsAndMutex(benchmark::State& state) {
    root();
    PiCoMutex mutex;
    mutex.CreateMutexW(u"HLXCO::PiSySec@SYS1-direct");
    char16_t password[PiCoCommCfg::kPasswordCapacity];
    uint8_t date[8];
    for (auto _ : state) {
        mutex.LockMutex();
        PiCoCommCfg cfg;
        uint32_t stamp = 0, vrm = 0;
        benchmark::DoNotOptimize(cfg.getCachedPasswordW(kSystem, kUser, password, &stamp));
        benchmark::DoNotOptimize(cfg.getCurrentSignonTimestampW(kSystem, kUser, date));
        benchmark::DoNotOptimize(cfg.getHostVRMW(kSystem, &vrm));
        mutex.ReleaseMutex();
    }
    mutex.CloseMutex();
}
BENCHMARK(BM_DirectReadsAndMutex);

}  // namespace

int main(int argc, char** argv) {
    return hlx::bench::runWithRatios(argc, argv, "signon on the cache path / its reads and lock done directly",
                                     {{"BM_SignonOnTheCachePath", "BM_DirectReadsAndMutex", 1.2}});
}
