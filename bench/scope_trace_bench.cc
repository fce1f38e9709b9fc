// The scope-trace frame with tracing off: an exported call with its frame beside the same call without
// it, and the frame alone around a call that does nothing. The frame should add two activity tests and
// the filling of its record, nothing more.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "nls/nl_language.h"
#include "os/trace_seam.h"
#include "service/scope_trace.h"
#include "support/bench_root.h"

namespace {

// A temporary root for the whole program (the language directory is looked for once and kept).
struct Fixture {
    hlx::test::BenchRoot place{"scope-trace"};
    Fixture() {
        std::filesystem::create_directories(place.path() + "/install/MRI2924");
        hlx::os::setTraceSink(nullptr);
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_ExportedCallWithFrame(benchmark::State& state) {
    fixture();
    char buffer[261];
    for (auto _ : state) benchmark::DoNotOptimize(hlxNL_LangPathGet(nullptr, buffer, sizeof buffer));
}
BENCHMARK(BM_ExportedCallWithFrame);

void BM_SameCallWithoutFrame(benchmark::State& state) {
    fixture();
    char buffer[261];
    for (auto _ : state) benchmark::DoNotOptimize(nlLangPathGet(nullptr, buffer, sizeof buffer));
}
BENCHMARK(BM_SameCallWithoutFrame);

__attribute__((noinline)) uint32_t emptyCall(uint32_t value) {
    benchmark::ClobberMemory();
    return value;
}

__attribute__((noinline)) uint32_t emptyCallWithFrame(uint32_t value) {
    uint32_t rc = 0;
    hlx::service::ScopeTraceRc frame(dTraceNLS, "emptyCall", &rc);
    rc = emptyCall(value);
    return rc;
}

void BM_FrameAroundAnEmptyCall(benchmark::State& state) {
    fixture();
    for (auto _ : state) benchmark::DoNotOptimize(emptyCallWithFrame(1));
}
BENCHMARK(BM_FrameAroundAnEmptyCall);

void BM_EmptyCallAlone(benchmark::State& state) {
    fixture();
    for (auto _ : state) benchmark::DoNotOptimize(emptyCall(1));
}
BENCHMARK(BM_EmptyCallAlone);

}  // namespace
