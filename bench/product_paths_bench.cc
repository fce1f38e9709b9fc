// The writable paths: a cached common writable path (one flag test and a copy, no lock) and a cached
// per-user path (the lock and a map lookup) beside a computation anew (shell folder, registry reads and
// directory probes), which every call does when caching is off.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "config/product_config.h"
#include "config/product_path_cache.h"
#include "entry/library_entry.h"
#include "support/bench_root.h"

namespace {

// A temporary root for the whole program, with the library marked as loaded.
struct Fixture {
    hlx::test::BenchRoot place{"product-paths"};
    Fixture() {
        libraryInitialized.store(1);
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_CachedCommonWritablePath(benchmark::State& state) {
    fixture();
    unsetenv("HLX_DISABLE_PATH_CACHING");
    hlx::config::resetPathCachesForTest();
    ProductConfig config;
    char16_t buffer[260];
    config.getCommonWritablePathW(buffer);
    for (auto _ : state) {
        benchmark::DoNotOptimize(config.getCommonWritablePathW(buffer));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CachedCommonWritablePath);

void BM_CachedUserWritablePath(benchmark::State& state) {
    fixture();
    unsetenv("HLX_DISABLE_PATH_CACHING");
    hlx::config::resetPathCachesForTest();
    ProductConfig config;
    char16_t buffer[260];
    config.getUserWritablePathW(buffer, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(config.getUserWritablePathW(buffer, 0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CachedUserWritablePath);

void BM_CommonWritablePathAnew(benchmark::State& state) {
    fixture();
    setenv("HLX_DISABLE_PATH_CACHING", "*ALL", 1);
    hlx::config::resetPathCachesForTest();
    ProductConfig config;
    char16_t buffer[260];
    for (auto _ : state) {
        benchmark::DoNotOptimize(config.getCommonWritablePathW(buffer));
        benchmark::ClobberMemory();
    }
    unsetenv("HLX_DISABLE_PATH_CACHING");
    hlx::config::resetPathCachesForTest();
}
BENCHMARK(BM_CommonWritablePathAnew);

}  // namespace
