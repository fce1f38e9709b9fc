// The environment file: writing an environment of 20 systems with 10 values each to memory (both
// forms), and reading such a file back into a null target (the reader alone), beside a plain walk of
// the same tree with the registry calls (enumerate keys and values), in the same run. The registry
// stand-in lives under a temporary HLX_ROOT.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "config/env_file_stream.h"
#include "config/pi_ui_env_file.h"
#include "config/pi_ui_key_tree.h"
#include "os/registry.h"
#include "support/bench_root.h"

namespace {

namespace ef = hlx::config::envfile;
using namespace hlx::os;

// Times a recursive registry walk, an export to memory and a read of exported bytes, all over one
// small tree. Root fills that tree once, and each benchmark calls root() before its timed loop, so
// each can run alone or in a different order. The benchmarks rely on the tree staying the same
// between passes.
const std::u16string kEnvironment = u"Bench";

struct Root {
    // As a member it is built before the constructor body makes its registry calls.
    hlx::test::BenchRoot place{"envfile"};
    Root() {
        std::u16string top = std::u16string(ef::kEnvironmentsPath) + kEnvironment;
        for (int s = 0; s < 20; ++s) {
            HKEY key = 0;
            // Names run from SYSA (s = 0) to SYST (s = 19), so no two systems share a key.
            std::u16string path = top + u"\\Systems\\SYS" + std::u16string(1, static_cast<char16_t>(u'A' + s));
            regCreateKeyExW(kHkeyCurrentUser, path.c_str(), nullptr, 0, reg::kAllAccess, nullptr, &key, nullptr);
            for (int v = 0; v < 10; ++v) {
                std::u16string name = u"Value " + std::u16string(1, static_cast<char16_t>(u'0' + v));
                const char16_t text[] = u"some configured text";
                // sizeof text includes the terminating null: 21 units of 2 bytes, 42 bytes.
                regSetValueExW(key, name.c_str(), reg::kSz, reinterpret_cast<const uint8_t*>(text), sizeof text);
            }
            regCloseKey(key);
        }
    }
};

Root& root() {
    static Root r;
    return r;
}

// Takes the counts once and then goes by index, so the tree must not change during a walk. From
// the environment's key it visits 22 keys: that key, Systems and the 20 systems.
void walk(HKEY key) {
    RegKeyInfo info;
    regQueryInfoKeyW(key, nullptr, nullptr, &info);
    char16_t name[256];
    uint8_t data[4096];
    for (uint32_t i = 0; i < info.values; ++i) {
        // The lengths go in as capacities and may come back changed, so they are set again for
        // each value.
        uint32_t nameLength = 256, type = 0, size = sizeof data;
        regEnumValueW(key, i, name, &nameLength, &type, data, &size);
    }
    for (uint32_t i = 0; i < info.subKeys; ++i) {
        uint32_t nameLength = 256;
        regEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr);
        HKEY child = 0;
        regOpenKeyExW(key, name, 0, reg::kRead, &child);
        walk(child);
        regCloseKey(child);
    }
}

void BM_RegistryWalk(benchmark::State& state) {
    root();
    std::u16string top = std::u16string(ef::kEnvironmentsPath) + kEnvironment;
    for (auto _ : state) {
        HKEY key = 0;
        regOpenKeyExW(kHkeyCurrentUser, top.c_str(), 0, reg::kRead, &key);
        walk(key);
        regCloseKey(key);
    }
}
BENCHMARK(BM_RegistryWalk);

void BM_Export(benchmark::State& state) {
    root();
    auto form = state.range(0) == 0 ? ef::Form::kAnsi : ef::Form::kWide;
    for (auto _ : state) {
        // A new sink for each pass keeps the output of earlier passes out of this one.
        ef::MemorySink sink;
        benchmark::DoNotOptimize(PiUiEnvFile(kEnvironment).exportEnvironment(sink, form));
    }
}
BENCHMARK(BM_Export)->Arg(0)->Arg(1);

void BM_Read(benchmark::State& state) {
    root();
    auto form = state.range(0) == 0 ? ef::Form::kAnsi : ef::Form::kWide;
    ef::MemorySink sink;
    PiUiEnvFile(kEnvironment).exportEnvironment(sink, form);
    for (auto _ : state) {
        ef::MemorySource source(sink.bytes());
        PiUiEnvFile file;
        ef::NullKeyTreeTarget target;
        ef::Form found = ef::Form::kAnsi;
        // The header must be read first: it yields the form that importTree needs for the rest of
        // the source.
        file.readHeader(source, &found);
        benchmark::DoNotOptimize(ef::PiUiKeyTree::importTree(source, found, target));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sink.bytes().size()));
}
BENCHMARK(BM_Read)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
