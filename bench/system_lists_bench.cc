// A walk over the list of 100 configured systems through the list calls (make the list, read every
// name, delete it) beside the configuration's own listing of the same environment, which the list
// takes as its snapshot: the ratio is what the handle, the reads and the OEM conversion add. The
// registry stand-in lives under a temporary HLX_ROOT.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "config/pi_co_scfg.h"
#include "hlx/hlxco.h"
#include "support/bench_root.h"

namespace {

constexpr int kSystems = 100;

struct Root {
    hlx::test::BenchRoot place{"lists"};
    Root() {
        for (int i = 0; i < kSystems; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "SYS%03d", i);
            uint32_t h = 0;
            if (hlxCO_CreateSystem(name, &h) != 0) continue;
            hlxCO_SavePersistentConfig(nullptr, h, 1);
            hlxCO_DeleteSystem(h);
        }
    }
};

Root& root() {
    static Root instance;
    return instance;
}

void BM_ListWalk(benchmark::State& state) {
    root();
    for (auto _ : state) {
        uint32_t list = 0;
        if (hlxCO_CreateSysListHandle(&list, 0) != 0) {
            state.SkipWithError("no list");
            break;
        }
        char name[64];
        uint32_t needed = 0;
        int read = 0;
        while (hlxCO_GetNextSysName(list, name, sizeof name, &needed) == 0) ++read;
        hlxCO_DeleteSysListHandle(list);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ListWalk);

void BM_ConfigSystemListPeer(benchmark::State& state) {
    root();
    for (auto _ : state) {
        PiCoSCfg config;
        std::vector<PiWString> names;
        benchmark::DoNotOptimize(config.getConfigSystemListW(names, nullptr));
        benchmark::DoNotOptimize(names.size());
    }
}
BENCHMARK(BM_ConfigSystemListPeer);

}  // namespace

int main(int argc, char** argv) {
    return hlx::bench::runWithRatios(argc, argv,
                                     "ratio to the peer (list walk over 100 systems / the configuration's listing)",
                                     {{"BM_ListWalk", "BM_ConfigSystemListPeer", 1.2}});
}
