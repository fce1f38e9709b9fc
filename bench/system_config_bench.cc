// The system configuration: creating a system object (its fill reads eleven system values through
// every tree, system level over the Communication key), the tuning-block read of the connection
// parameters (general and system level), and a save of a configured system with overwrite, under its
// named mutex. The registry stand-in lives under a temporary HLX_ROOT.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <string>

#include "comm/pi_co_system.h"
#include "config/pi_co_scfg.h"
#include "os/registry.h"
#include "transport/pi_co_parms.h"
#include "support/bench_root.h"

namespace {

struct Root {
    hlx::test::BenchRoot place{"scfg"};
    Root() {
        PiCoSCfg config;  // its key creates "My Connections" and makes it active
        PiCoSystem* object = nullptr;
        PiCoSystem::create(&object, "BENCH", nullptr);
        object->setDescription("benchmark system");
        config.save(object, 1, nullptr);
        PiCoSystem::destroy(object);
        std::array<unsigned char, 60> block{};
        block.fill(7);
        config.setBinaryAttribute("3", "BENCH", block.data(), 60);
    }
};

Root& root() {
    static Root instance;
    return instance;
}

void BM_CreateAndFillSystemObject(benchmark::State& state) {
    root();
    for (auto _ : state) {
        PiCoSystem* object = nullptr;
        benchmark::DoNotOptimize(PiCoSystem::create(&object, "BENCH", nullptr));
        PiCoSystem::destroy(object);
    }
}
BENCHMARK(BM_CreateAndFillSystemObject);

void BM_ReadTuningBlock(benchmark::State& state) {
    root();
    PiCoSCfg config;
    std::array<unsigned char, 60> defaults{};
    PiCoParms::getDefaultTuning(defaults.data(), 3);
    for (auto _ : state) {
        std::array<unsigned char, 60> block{};
        uint32_t level = 0;
        benchmark::DoNotOptimize(
            config.getBinaryAttribute("3", "BENCH", block.data(), defaults.data(), 60, &level));
    }
}
BENCHMARK(BM_ReadTuningBlock);

void BM_SaveConfiguredSystem(benchmark::State& state) {
    root();
    PiCoSystem* object = nullptr;
    PiCoSystem::create(&object, "BENCH", nullptr);
    PiCoSCfg config;
    for (auto _ : state) benchmark::DoNotOptimize(config.save(object, 1, nullptr));
    PiCoSystem::destroy(object);
}
BENCHMARK(BM_SaveConfiguredSystem);

}  // namespace
