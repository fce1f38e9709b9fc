// The trace streams' two hot paths, each beside its floor in the same run:
//
// - TraceStream::isActive with tracing off (the attached library, the runtime block attached with no
//   detail trace, the communications trace off), from 1 and 8 threads, beside a relaxed atomic load
//   (target: within 2x);
// - CommTraceFile::writeLine (prefix, line, end marker, each line on disk at once) in lines per
//   second, beside fwrite + fflush of lines of the same length.
//
// Runs under a temporary HLX_ROOT of its own.
#include <benchmark/benchmark.h>
#include <ftw.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_ratios.h"
#include "entry/library_entry.h"
#include "platform/byte_order.h"
#include "service/comm_trace_file.h"
#include "service/comm_trace_layout.h"
#include "service/sv_ope_env.h"
#include "service/sv_runtime_cfg.h"
#include "service/trace_stream.h"

namespace {

std::string gRoot;
int gToken;
// Switches the trace on or off for every component, writing to the path, as a trace-control tool does.
void setTrace(uint8_t on, const std::string& path) {
    namespace ct = hlx::service::commtrace;
    uint8_t* block = commTraceFile.block();
    if (block == nullptr) return;
    hlx::platform::put32le(block + ct::kWrapSize, 64);
    block[ct::kOnFlag] = on;
    block[ct::kFilter] = 1;
    for (size_t i = 0; i < path.size() && i + 1 < ct::kPathUnits; ++i) {
        hlx::platform::put16le(block + ct::kPath + 2 * i, static_cast<uint8_t>(path[i]));
    }
    hlx::platform::put32le(block, hlx::platform::get32le(block) + 1);
}

const std::string kLine = "picoos: connect to host system SYS01 port 8476 rc=0 after 3 ms";

void BM_IsActiveTracingOff(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(dTraceComm.isActive());
}

void BM_RelaxedAtomicLoad(benchmark::State& state) {
    static std::atomic<uint32_t> word{0};
    for (auto _ : state) benchmark::DoNotOptimize(word.load(std::memory_order_relaxed));
}

void BM_CommTraceWriteLine(benchmark::State& state) {
    std::string path = gRoot + "/bench.trc";
    setTrace(1, path);
    if (!commTraceFile.isOn()) {
        state.SkipWithError("the trace is not on");
        return;
    }
    for (auto _ : state) commTraceFile.writeLine(kLine.data(), static_cast<uint32_t>(kLine.size()), 1, "Communication", 6);
    setTrace(0, path);
    commTraceFile.isOn();
    state.SetItemsProcessed(state.iterations());
}

void BM_FwriteFflush(benchmark::State& state) {
    std::string path = gRoot + "/plain.trc";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        state.SkipWithError("no file");
        return;
    }
    // The prefix's width ("t=... hh:mm:ss.mmm [01]" and the padded component) and the line.
    std::string line = "t=1a2b 12:34:56.789 [01]        Communication: " + kLine + "\n";
    for (auto _ : state) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fflush(file);
    }
    std::fclose(file);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_IsActiveTracingOff)->Threads(1)->Threads(8);
BENCHMARK(BM_RelaxedAtomicLoad)->Threads(1)->Threads(8);
BENCHMARK(BM_CommTraceWriteLine);
BENCHMARK(BM_FwriteFflush);

}  // namespace

int main(int argc, char** argv) {
    char root[] = "/tmp/hlxbench-XXXXXX";
    if (mkdtemp(root) == nullptr) return 1;
    gRoot = root;
    setenv("HLX_ROOT", root, 1);
    attachRuntimeCfg();
    libraryModuleHandle.store(&gToken);
    hlx::bench::runWithRatios(argc, argv, "ratio to the floor (time of the call / time of the floor)",
                              {{"BM_IsActiveTracingOff/threads:1", "BM_RelaxedAtomicLoad/threads:1", 2},
                               {"BM_IsActiveTracingOff/threads:8", "BM_RelaxedAtomicLoad/threads:8", 2},
                               {"BM_CommTraceWriteLine", "BM_FwriteFflush", 0}});
    libraryModuleHandle.store(nullptr);
    detachRuntimeCfg();
    closeSvOpeEnv();
    nftw(gRoot.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
    return 0;
}
