// The hot lookups of the national-language support: a catalogue record by CCSID (halving over the
// constant table) beside a linear scan of the same table, the current code page from the cached NLS
// settings beside the code-page stand-in's own answer, and the CCSID override from the cached list.
#include <benchmark/benchmark.h>

#include "entry/library_entry.h"
#include "nls/convert/nl_ccsid_catalogue.h"
#include "nls/nl_code_pages.h"
#include "os/code_pages.h"
#include "support/bench_root.h"

namespace {

// A temporary root for the whole program, with the library marked as loaded.
struct Fixture {
    hlx::test::BenchRoot place{"nls-settings"};
    Fixture() { libraryInitialized.store(1); }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

constexpr uint32_t kProbes[] = {37, 300, 930, 943, 1200, 1208, 1252, 13488, 61952, 65535};

void BM_CcsidDescriptor(benchmark::State& state) {
    for (auto _ : state) {
        for (uint32_t ccsid : kProbes) benchmark::DoNotOptimize(nlCcsidDescriptor(ccsid));
    }
}
BENCHMARK(BM_CcsidDescriptor);

void BM_CcsidLinearScan(benchmark::State& state) {
    size_t count = 0;
    const NlCcsidDesc* table = nlCcsidCatalogue(&count);
    for (auto _ : state) {
        for (uint32_t ccsid : kProbes) {
            const NlCcsidDesc* found = nullptr;
            for (size_t i = 0; i < count && found == nullptr; ++i) {
                if (table[i].ccsid == ccsid) found = &table[i];
            }
            benchmark::DoNotOptimize(found);
        }
    }
}
BENCHMARK(BM_CcsidLinearScan);

void BM_CodePageGetFromSettings(benchmark::State& state) {
    fixture();
    uint32_t page = 0;
    hlxNL_CodePageGet(&page);  // loads the settings once
    for (auto _ : state) {
        hlxNL_CodePageGet(&page);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_CodePageGetFromSettings);

void BM_CodePageStandIn(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(hlx::os::getOEMCP());
}
BENCHMARK(BM_CodePageStandIn);

void BM_CcsidOverrideCached(benchmark::State& state) {
    fixture();
    nlCcsidOverride(37);  // reads the list once
    for (auto _ : state) benchmark::DoNotOptimize(nlCcsidOverride(37));
}
BENCHMARK(BM_CcsidOverrideCached);

}  // namespace
