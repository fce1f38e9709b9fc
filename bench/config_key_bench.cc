// The configuration key: building a key (with its read of the active environment), composing a key path,
// and reading a value through every tree of the lookup (restrictions, both mandates trees, the
// configured tree, both suggestions trees) beside a plain read of the configured tree alone, in the
// same run. The registry stand-in lives under a temporary HLX_ROOT.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "config/environment_resolver.h"
#include "config/pi_config_key.h"
#include "os/registry.h"
#include "support/bench_root.h"

namespace {

// The active-environment check as a key makes it: "Current Environment" read with mandated,
// configured and suggested (the verification of the environments code adds the existence tests).
class StoredEnvironment final : public hlx::config::EnvironmentResolver {
public:
    PiWString activeEnvironment(PiConfigKey& key) override {
        return key.getAttributeExW(nullptr, u"Current Environment", u"", kLookupAll, kPathRoot, nullptr,
                                   nullptr, nullptr, nullptr, kScopeCurrentUser, kPersistenceOrdinary);
    }
    uint32_t defaultSystem(PiConfigKey&, PiWString& name, const char16_t*) override {
        name.clear();
        return 0;
    }
};

struct Root {
    hlx::test::BenchRoot place{"config"};
    Root() {
        static StoredEnvironment environment;
        hlx::config::setEnvironmentResolver(&environment);
        // A configured tree with an active environment and one value.
        const PiConfigKey root("", "", 0, 0, 1);
        root.setAttribute("Current Environment", "My Connections");
        const PiConfigKey communication("", "Communication", 0, 2, 1);
        communication.setAttributeDword("Port", 8471);
    }
};

Root& root() {
    static Root instance;
    return instance;
}

void BM_ConstructKey(benchmark::State& state) {
    root();
    for (auto _ : state) {
        PiConfigKey key("", "Communication", 0, 2, 1);
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_ConstructKey);

void BM_CopyKey(benchmark::State& state) {
    root();
    const PiConfigKey key("", "Communication", 0, 2, 1);
    for (auto _ : state) {
        PiConfigKey copy(key);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyKey);

void BM_BuildKeyPath(benchmark::State& state) {
    root();
    const PiConfigKey key("", "Communication", 0, 10, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(key.buildKeyPathW(4, 16, nullptr, nullptr, u"SYS1", nullptr, 6, 2));
    }
}
BENCHMARK(BM_BuildKeyPath);

// A missing value: every tree of the lookup is read.
void BM_ReadMissingThroughEveryTree(benchmark::State& state) {
    root();
    const PiConfigKey key("", "Communication", 0, 2, 1);
    for (auto _ : state) {
        PiConfigOrigin origin = 0;
        benchmark::DoNotOptimize(key.getAttributeDwordEx(&origin, "Missing", 7, 0xF0000000, 16, nullptr,
                                                         nullptr, nullptr, nullptr, 4, 2));
    }
}
BENCHMARK(BM_ReadMissingThroughEveryTree);

void BM_ReadMissingConfiguredOnly(benchmark::State& state) {
    root();
    const PiConfigKey key("", "Communication", 0, 2, 1);
    for (auto _ : state) benchmark::DoNotOptimize(key.getAttributeDword("Missing", 7, 0x80000000));
}
BENCHMARK(BM_ReadMissingConfiguredOnly);

void BM_ReadConfiguredValue(benchmark::State& state) {
    root();
    const PiConfigKey key("", "Communication", 0, 2, 1);
    for (auto _ : state) benchmark::DoNotOptimize(key.getAttributeDword("Port", 7, 0x80000000));
}
BENCHMARK(BM_ReadConfiguredValue);

}  // namespace
