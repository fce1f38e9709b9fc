// A clone of a configured system object (its record written and a new object made from it, filled
// from the stored configuration) beside, in the same run, the create and fill of an object of the
// same system, whose registry reads dominate a clone. The goal is at most 1.5 times the create.
#include <benchmark/benchmark.h>

#include "bench_ratios.h"
#include "comm/pi_co_system.h"
#include "config/pi_co_scfg.h"
#include "hlx/hlxco.h"
#include "support/bench_root.h"

namespace {

struct Root {
    hlx::test::BenchRoot place{"system-clone"};
    uint32_t source = 0;
    Root() {
        PiCoSCfg config;  // its key creates "My Connections" and makes it active
        PiCoSystem* object = nullptr;
        PiCoSystem::create(&object, "BENCH", nullptr);
        object->setDescription("benchmark system");
        config.save(object, 1, nullptr);
        PiCoSystem::destroy(object);
        hlxCO_CreateSystem("BENCH", &source);
        hlxCO_SetUserIDEx(source, "BENCHUSR");
    }
};

Root& root() {
    static Root instance;
    return instance;
}

void BM_CloneSystemObject(benchmark::State& state) {
    const uint32_t source = root().source;
    for (auto _ : state) {
        uint32_t clone = 0;
        if (hlxCO_CloneSystemObject(source, &clone) != 0) {
            state.SkipWithError("the clone failed");
            break;
        }
        hlxCO_DeleteSystem(clone);
    }
}
BENCHMARK(BM_CloneSystemObject);

void BM_CreateAndFillSystemObject(benchmark::State& state) {
    root();
    for (auto _ : state) {
        PiCoSystem* object = nullptr;
        benchmark::DoNotOptimize(PiCoSystem::create(&object, "BENCH", nullptr));
        PiCoSystem::destroy(object);
    }
}
BENCHMARK(BM_CreateAndFillSystemObject);

}  // namespace

int main(int argc, char** argv) {
    return hlx::bench::runWithRatios(argc, argv, "clone of a system object / create and fill of one",
                                     {{"BM_CloneSystemObject", "BM_CreateAndFillSystemObject", 1.5}});
}
