// Message texts through the holders: PiNlMriDll::gets of a text that exists and of a number without a
// text (the fall-back text), beside the message-library call it sits on (loadStringA into the same
// 1,000-byte buffer), in the same run. The difference is the holder's own cost: the loaded check, the
// PiString it returns, and for the fall-back the text it builds.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/message_library.h"
#include "service/pi_nl_mri_dll.h"
#include "support/bench_root.h"

namespace {

// A private root whose install directory holds the catalogue, and a loaded holder.
struct Fixture {
    hlx::test::BenchRoot place{"message-dll"};
    PiNlMriDll dll{PiString("hlxcomsg.dll")};
    Fixture() {
        std::filesystem::create_directories(place.path() + "/install/MRI2924");
        std::ofstream(place.path() + "/install/MRI2924/hlxcomsg.cat")
            << "version 1\n4016 = \"HLXNL4016 - The system call %1 failed with error %2.\"\n";
        dll.load();
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_HolderGets(benchmark::State& state) {
    Fixture& f = fixture();
    PiString text;
    for (auto _ : state) {
        f.dll.gets(text, 4016);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_HolderGets);

void BM_HolderGetsFallback(benchmark::State& state) {
    Fixture& f = fixture();
    PiString text;
    for (auto _ : state) {
        f.dll.gets(text, 1234);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_HolderGetsFallback);

void BM_PeerLoadStringA(benchmark::State& state) {
    Fixture& f = fixture();
    char buffer[1000];
    for (auto _ : state) {
        benchmark::DoNotOptimize(hlx::os::loadStringA(f.dll.load(), 4016, buffer, sizeof buffer));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PeerLoadStringA);

}  // namespace
