// The converter: getConverter hits for 1 to 256 keys beside std::unordered_map + std::shared_mutex on
// the same keys, the single-byte routines (37 -> 13488, 13488 -> 37, 37 -> 1252) on 64 B and 1 MiB
// beside glibc iconv and memcpy on the same input, and a cold table load beside a plain read of the
// same file. The tables are the build's generated ones. After the runs each is printed as a ratio of
// its peer with the goal: the cache within 2x of the map up to 64 keys, each routine at least twice as
// fast as iconv on 1 MiB, a table load within 1.5x of the plain read.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratios.h"
#include "nls/convert/nl_convert_providers.h"
#include "nls/convert/pi_nl_conversion_table.h"
#include "nls/convert/pi_nl_converter.h"

namespace {

std::string sharedTables() { return std::string(HLX_BINARY_DIR) + "/nltables/Shared"; }

// The constructor registers the table paths while the namespace-scope object below is initialised,
// so the provider is in place before main starts a benchmark. That object has no other use, and
// removing it would remove the registration.
struct Setup {
    Setup() { nlSetPathsProvider({&sharedTables, [] { return std::string(); }}); }
};
const Setup setup;

// A pad of 0 selects the first stock pad record. Otherwise the low byte of pad becomes a one-byte
// pad record, so pads 1 to 256 give 256 distinct bytes: 255 stays 0xFF, and 256 narrows to 0x00
// but still takes the second branch.
PiNlConverter* converter(uint32_t source, uint32_t target, uint32_t pad = 0) {
    const uint8_t byte = static_cast<uint8_t>(pad);
    return PiNlConverter::getConverter(source, target, 1, pad == 0 ? nlPadRecords[0] : nlPadRecordFor(&byte, 1),
                                       nullptr, kNlOptNoSystemObject);
}

void GetConverterHit(benchmark::State& state) {
    const auto keys = static_cast<uint32_t>(state.range(0));
    // Each key is requested once outside the timing, so the loop measures repeat requests. The
    // keys differ only in their pad.
    for (uint32_t k = 0; k < keys; ++k) converter(37, 37, k + 1);
    uint32_t k = 0;
    // With 8 keys the pads run 1 to 8 and then start again at 1. Adding 1 keeps 0 out, which would
    // select the stock record instead.
    for (auto _ : state) benchmark::DoNotOptimize(converter(37, 37, (k++ % keys) + 1));
}
BENCHMARK(GetConverterHit)->Arg(1)->Arg(8)->Arg(64)->Arg(256)->Threads(1)->Threads(8)->Threads(15);

// The map and lock are static because all threads of a run must share them. Entries also stay from
// one run to the next, so a run with few keys may search a map filled by a larger one.
void UnorderedMapHit(benchmark::State& state) {
    static std::unordered_map<uint64_t, int> map;
    static std::shared_mutex lock;
    const auto keys = static_cast<uint32_t>(state.range(0));
    {
        // Every thread fills the map, hence the exclusive lock. The block must end before the
        // loop: the threads wait for each other at its start, and one still holding this lock
        // would block the rest.
        std::unique_lock guard(lock);
        // The braces make 37 a 64-bit value before the shift; shifting a 32-bit one by 32 is
        // undefined.
        for (uint32_t k = 0; k < keys; ++k) map[(uint64_t{37} << 32) | (k + 1)] = 1;
    }
    uint32_t k = 0;
    for (auto _ : state) {
        // The shared lock is taken anew for each lookup, so its cost is part of the measured time.
        std::shared_lock guard(lock);
        benchmark::DoNotOptimize(map.find((uint64_t{37} << 32) | ((k++ % keys) + 1)));
    }
}
BENCHMARK(UnorderedMapHit)->Arg(1)->Arg(8)->Arg(64)->Arg(256)->Threads(1)->Threads(8)->Threads(15);

std::vector<uint8_t> text(size_t size, bool wide) {
    std::vector<uint8_t> t(size);
    for (size_t i = 0; i < size; ++i) t[i] = wide ? (i % 2 ? static_cast<uint8_t>(0x41 + i / 2 % 26) : 0) : 0xC1 + i % 9;
    return t;
}

void Routine(benchmark::State& state, uint32_t source, uint32_t target) {
    const bool wide = source == 13488;
    const auto in = text(static_cast<size_t>(state.range(0)), wide);
    // Twice the input leaves room for single bytes widened to two.
    std::vector<uint8_t> out(in.size() * 2 + 2);
    // The converter is fetched once, so the cache lookup stays out of the routine's time.
    PiNlConverter* c = converter(source, target);
    NlConvertResult result{};
    for (auto _ : state) {
        c->convert(in.data(), out.data(), static_cast<uint32_t>(in.size()), static_cast<uint32_t>(out.size()), &result);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void Iconv(benchmark::State& state, const char* from, const char* to) {
    const bool wide = std::strcmp(from, "UTF-16BE") == 0;
    auto in = text(static_cast<size_t>(state.range(0)), wide);
    std::vector<uint8_t> out(in.size() * 2 + 2);
    iconv_t cd = iconv_open(to, from);
    for (auto _ : state) {
        // iconv advances both pointers and counts down both sizes, so they are set afresh in each
        // iteration; otherwise the second call would find no input left.
        char* i = reinterpret_cast<char*>(in.data());
        size_t il = in.size();
        char* o = reinterpret_cast<char*>(out.data());
        size_t ol = out.size();
        iconv(cd, &i, &il, &o, &ol);
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void Memcpy(benchmark::State& state) {
    const auto in = text(static_cast<size_t>(state.range(0)), false);
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// The captured name becomes part of the benchmark's name, as in
// Routine/sbcsToUnicode_37_13488/1048576. The pairs in main spell these names out, so a change
// here must be made there too.
BENCHMARK_CAPTURE(Routine, sbcsToUnicode_37_13488, 37, 13488)->Arg(64)->Arg(1 << 20);
BENCHMARK_CAPTURE(Iconv, IBM037_UTF16BE, "IBM037", "UTF-16BE")->Arg(64)->Arg(1 << 20);
BENCHMARK_CAPTURE(Routine, unicodeToSbcs_13488_37, 13488, 37)->Arg(64)->Arg(1 << 20);
BENCHMARK_CAPTURE(Iconv, UTF16BE_IBM037, "UTF-16BE", "IBM037")->Arg(64)->Arg(1 << 20);
BENCHMARK_CAPTURE(Routine, sbcsToSbcs_37_1252, 37, 1252)->Arg(64)->Arg(1 << 20);
BENCHMARK_CAPTURE(Iconv, IBM037_CP1252, "IBM037", "CP1252")->Arg(64)->Arg(1 << 20);
BENCHMARK(Memcpy)->Arg(64)->Arg(1 << 20);

// A table object built from its file (not through the cache, so every iteration reads the file).
void TableLoad(benchmark::State& state) {
    for (auto _ : state) {
        // The object lives for one iteration, so its destruction is timed along with the load.
        PiNlConversionTable table(37, 13488, nullptr);
        if (table.tableData() == nullptr) state.SkipWithError("no table 37 -> 13488 in the build's tables");
        benchmark::DoNotOptimize(table.tableData());
    }
}
BENCHMARK(TableLoad);

void PlainRead(benchmark::State& state) {
    const std::string path = sharedTables() + "/" + nlTableFileName(37, 13488);
    std::vector<uint8_t> data(4096);
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            state.SkipWithError("cannot open the table file");
            // SkipWithError only marks the run as failed; the break keeps the null file from
            // reaching fread and fclose.
            break;
        }
        benchmark::DoNotOptimize(std::fread(data.data(), 1, data.size(), file));
        std::fclose(file);
    }
}
BENCHMARK(PlainRead);

}  // namespace

int main(int argc, char** argv) {
    std::vector<hlx::bench::RatioPair> pairs;
    for (const char* keys : {"1", "8", "64", "256"}) {
        for (const char* threads : {"1", "8", "15"}) {
            // This must match the library's full name, for example GetConverterHit/64/threads:8.
            // The reporter silently leaves out a pair whose name it has no time for.
            const std::string suffix = std::string("/") + keys + "/threads:" + threads;
            // At 256 keys the goal is 0, so the ratio is printed without a verdict.
            pairs.push_back({"GetConverterHit" + suffix, "UnorderedMapHit" + suffix, std::atoi(keys) <= 64 ? 2.0 : 0});
        }
    }
    const std::pair<const char*, const char*> routines[] = {{"sbcsToUnicode_37_13488", "IBM037_UTF16BE"},
                                                            {"unicodeToSbcs_13488_37", "UTF16BE_IBM037"},
                                                            {"sbcsToSbcs_37_1252", "IBM037_CP1252"}};
    for (const auto& [routine, peer] : routines) {
        for (const char* size : {"64", "1048576"}) {
            const std::string suffix = std::string("/") + size;
            // Half of iconv's time means twice its speed. Only the 1 MiB size has this goal; 64 B
            // is just reported.
            pairs.push_back({"Routine/" + std::string(routine) + suffix, "Iconv/" + std::string(peer) + suffix,
                             suffix == "/1048576" ? 0.5 : 0});
            // The goal is left at its default of 0, as memcpy serves only as a reference.
            pairs.push_back({"Routine/" + std::string(routine) + suffix, "Memcpy" + suffix});
        }
    }
    pairs.push_back({"TableLoad", "PlainRead", 1.5});
    return hlx::bench::runWithRatios(argc, argv, "ratios (time / peer's time on the same work)", std::move(pairs));
}
