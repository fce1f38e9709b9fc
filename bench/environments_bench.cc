// The active environment: building a key verifies the stored "Current Environment" (one read through
// the mandated, configured and suggested trees and an availability test through each of them), beside
// a plain read of the same value through the registry primitive alone; and counting the
// environments (a listing of every tree). The registry stand-in lives under a temporary HLX_ROOT.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "config/pi_config_key.h"
#include "config/registry_primitives.h"
#include "os/registry.h"
#include "support/bench_root.h"

namespace {

struct Root {
    hlx::test::BenchRoot place{"env"};
    Root() {
        const PiConfigKey first;  // creates "My Connections" and makes it active
        first.createEnvironment("Work");
        first.createEnvironment("Home");
    }
};

Root& root() {
    static Root instance;
    return instance;
}

void BM_ConstructKeyVerifyingTheActiveEnvironment(benchmark::State& state) {
    root();
    for (auto _ : state) {
        PiConfigKey key("", "Communication", 0, 2, 1);
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_ConstructKeyVerifyingTheActiveEnvironment);

void BM_PlainReadOfTheActiveEnvironment(benchmark::State& state) {
    root();
    const PiWString path(u"Software\\VYR\\Velmora Quenda\\CurrentVersion");
    const PiWString name(u"Current Environment");
    for (auto _ : state) {
        PiWString value;
        benchmark::DoNotOptimize(regGetStringW(0, path, name, value));
    }
}
BENCHMARK(BM_PlainReadOfTheActiveEnvironment);

void BM_CountEnvironments(benchmark::State& state) {
    root();
    const PiConfigKey key;
    for (auto _ : state) {
        uint32_t count = 0;
        benchmark::DoNotOptimize(key.getNumEnvironments(&count));
    }
}
BENCHMARK(BM_CountEnvironments);

}  // namespace
