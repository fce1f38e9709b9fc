// Client values into host values through ConvertCToHost: 1252 text into a CHAR(20) field of CCSID 37
// beside glibc iconv CP1252 to CP037 of the same bytes (goal: within 2 times iconv), a double into
// DECIMAL(15,2) beside snprintf "%.2f" of the same value alone (goal: within 2 times), and an i64
// into char text beside std::to_chars (goal: within 3 times). The tables are the build's generated
// ones.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "bench_ratios.h"
#include "database/conversion_frame.h"
#include "nls/convert/nl_convert_providers.h"
#include "support/iconv_peer.h"

namespace {

std::string sharedTables() { return std::string(HLX_BINARY_DIR) + "/nltables/Shared"; }

const char kText[21] = "HELLO WORLD 12345678";

uint32_t toHost(int32_t clientType, int32_t hostType, const void* source, uint32_t sourceLength, uint8_t* target,
                uint32_t targetLength, uint16_t ccsid, uint16_t precision, uint16_t scale) {
    SqlFieldDesc client{};
    client.ccsid = 1252;
    SqlFieldDesc host{};
    host.ccsid = ccsid;
    host.precision = precision;
    host.scale = scale;
    ConvertOptions options{};
    options.padFlag = 1;
    uint32_t outLength = 0;
    return ConvertCToHost(clientType, hostType, static_cast<const uint8_t*>(source), target, sourceLength,
                          targetLength, &client, &host, &outLength, nullptr, &options);
}

void BM_TextToChar37(benchmark::State& state) {
    nlSetPathsProvider({&sharedTables, [] { return std::string(); }});
    uint8_t target[20];
    if (toHost(1, 452, kText, 20, target, sizeof target, 37, 0, 0) != 0)
        state.SkipWithError("no table 1252 -> 37 in the build's tables");
    for (auto _ : state) benchmark::DoNotOptimize(toHost(1, 452, kText, 20, target, sizeof target, 37, 0, 0));
}
void BM_IconvCp1252ToCp037(benchmark::State& state) {
    hlx::test::Iconv iconv("CP037", "CP1252");
    char target[20];
    for (auto _ : state) benchmark::DoNotOptimize(iconv.convert(kText, 20, target, sizeof target));
}
void BM_DoubleToDecimal(benchmark::State& state) {
    double value = 1234567.891;
    uint8_t target[8];
    for (auto _ : state) benchmark::DoNotOptimize(toHost(14, 484, &value, 8, target, sizeof target, 37, 15, 2));
}
void BM_SnprintfFixed2(benchmark::State& state) {
    char target[32];
    volatile double value = 1234567.891;
    for (auto _ : state) benchmark::DoNotOptimize(std::snprintf(target, sizeof target, "%.2f", value));
}
void BM_I64ToChar(benchmark::State& state) {
    int64_t value = -1234567890123;
    uint8_t target[24];
    for (auto _ : state) benchmark::DoNotOptimize(toHost(11, 452, &value, 8, target, sizeof target, 37, 0, 0));
}
void BM_ToChars(benchmark::State& state) {
    volatile int64_t value = -1234567890123;
    char target[24];
    for (auto _ : state) benchmark::DoNotOptimize(std::to_chars(target, target + sizeof target, value).ptr);
}

BENCHMARK(BM_TextToChar37);
BENCHMARK(BM_IconvCp1252ToCp037);
BENCHMARK(BM_DoubleToDecimal);
BENCHMARK(BM_SnprintfFixed2);
BENCHMARK(BM_I64ToChar);
BENCHMARK(BM_ToChars);

}  // namespace

int main(int argc, char** argv) {
    return hlx::bench::runWithRatios(argc, argv, "ratios (time / peer's time on the same work)",
                                     {{"BM_TextToChar37", "BM_IconvCp1252ToCp037", 2.0},
                                      {"BM_DoubleToDecimal", "BM_SnprintfFixed2", 2.0},
                                      {"BM_I64ToChar", "BM_ToChars", 3.0}});
}
