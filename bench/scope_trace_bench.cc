// The scope-trace frame with tracing off: an exported call with its frame beside the same call without
// it, and the frame alone around a call that does nothing beside a hand-written guard around the same
// call (one relaxed atomic load and a branch around an out-of-line call). The frame should add two
// activity tests and the filling of its record, nothing more: at most twice the guard's time. The
// library is attached, as it is in a process that loaded it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "bench_ratios.h"
#include "platform/library_state.h"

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
        libraryModuleHandle.store(&token);
    }
    ~Fixture() { libraryModuleHandle.store(nullptr); }
    int token = 0;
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

std::atomic<uint32_t> gGuardWord{0};

__attribute__((noinline)) void guardTrace() { benchmark::ClobberMemory(); }

__attribute__((noinline)) uint32_t emptyCallWithGuard(uint32_t value) {
    if (gGuardWord.load(std::memory_order_relaxed) != 0) guardTrace();
    return emptyCall(value);
}

void BM_GuardAroundAnEmptyCall(benchmark::State& state) {
    fixture();
    for (auto _ : state) benchmark::DoNotOptimize(emptyCallWithGuard(1));
}
BENCHMARK(BM_GuardAroundAnEmptyCall);

}  // namespace

int main(int argc, char** argv) {
    return hlx::bench::runWithRatios(argc, argv, "ratio to the peer (time of the call / time of the peer)",
                                     {{"BM_FrameAroundAnEmptyCall", "BM_GuardAroundAnEmptyCall", 2},
                                      {"BM_ExportedCallWithFrame", "BM_SameCallWithoutFrame", 0}});
}
