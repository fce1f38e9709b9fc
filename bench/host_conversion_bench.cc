// Host values into client types through ConvertHostToC: a packed DECIMAL(15,2) into char text and
// into a double, an INTEGER into i32 (a plain range check) and a FLOAT into char text, beside
// snprintf of the same double, the formatting that the FLOAT cell calls, in the same run; a CHAR of
// 20 bytes in CCSID 37 into wide text beside glibc iconv CP037 to UTF-16LE of the same bytes (goal:
// within 2 times iconv), and a DATE text into a date record beside glibc strptime of the same text
// (goal: faster than strptime). The tables are the build's generated ones.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "bench_ratios.h"
#include "database/conversion_frame.h"
#include "support/iconv_peer.h"
#include "nls/convert/nl_convert_providers.h"

namespace {

uint32_t run(int32_t hostType, int32_t clientType, const uint8_t* source, uint32_t sourceLength, uint16_t scale,
             uint8_t* target, uint32_t targetLength) {
    SqlFieldDesc host{};
    host.scale = scale;
    SqlFieldDesc client{};
    ConvertOptions options{};
    uint32_t outLength = 0;
    return ConvertHostToC(hostType, clientType, source, target, sourceLength, targetLength, &host, &client,
                          &outLength, nullptr, &options);
}

const uint8_t kPacked[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x4D};
const uint8_t kInteger[] = {0x00, 0x12, 0xD6, 0x87};
const uint8_t kDouble[] = {0x40, 0x5E, 0xDD, 0x2F, 0x1A, 0x9F, 0xBE, 0x77};

void BM_PackedToChar(benchmark::State& state) {
    uint8_t target[32];
    for (auto _ : state) benchmark::DoNotOptimize(run(484, 1, kPacked, sizeof kPacked, 2, target, sizeof target));
}
void BM_PackedToDouble(benchmark::State& state) {
    uint8_t target[8];
    for (auto _ : state) benchmark::DoNotOptimize(run(484, 14, kPacked, sizeof kPacked, 2, target, sizeof target));
}
void BM_IntegerToI32(benchmark::State& state) {
    uint8_t target[4];
    for (auto _ : state) benchmark::DoNotOptimize(run(496, 10, kInteger, sizeof kInteger, 0, target, sizeof target));
}
void BM_FloatToChar(benchmark::State& state) {
    uint8_t target[32];
    for (auto _ : state) benchmark::DoNotOptimize(run(480, 1, kDouble, sizeof kDouble, 0, target, sizeof target));
}
void BM_SnprintfG(benchmark::State& state) {
    char target[32];
    volatile double value = 123.456;
    for (auto _ : state) benchmark::DoNotOptimize(std::snprintf(target, sizeof target, "%G", value));
}

std::string sharedTables() { return std::string(HLX_BINARY_DIR) + "/nltables/Shared"; }

// "HELLO WORLD 12345678" in CCSID 37.
const uint8_t kChar37[20] = {0xC8, 0xC5, 0xD3, 0xD3, 0xD6, 0x40, 0xE6, 0xD6, 0xD9, 0xD3,
                             0xC4, 0x40, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8};
const uint8_t kDate[10] = {0xF2, 0xF0, 0xF0, 0xF4, 0x60, 0xF0, 0xF2, 0x60, 0xF2, 0xF9};  // 2004-02-29

void BM_CharToWide(benchmark::State& state) {
    nlSetPathsProvider({&sharedTables, [] { return std::string(); }});
    SqlFieldDesc host{};
    host.ccsid = 37;
    SqlFieldDesc client{};
    client.ccsid = 1202;
    ConvertOptions options{};
    uint8_t target[42];
    uint32_t outLength = 0;
    if (ConvertHostToC(452, 2, kChar37, target, sizeof kChar37, sizeof target, &host, &client, &outLength, nullptr,
                       &options) != 0)
        state.SkipWithError("no table 37 -> 13488 in the build's tables");
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertHostToC(452, 2, kChar37, target, sizeof kChar37, sizeof target, &host, &client,
                                                &outLength, nullptr, &options));
}
void BM_IconvCp037ToUtf16(benchmark::State& state) {
    hlx::test::Iconv iconv("UTF-16LE", "CP037");
    char target[42];
    for (auto _ : state)
        benchmark::DoNotOptimize(iconv.convert(reinterpret_cast<const char*>(kChar37), sizeof kChar37, target, sizeof target));
}
void BM_DateToRecord(benchmark::State& state) {
    SqlFieldDesc host{};
    host.ccsid = 37;
    host.dateTimeFormat = 5;
    SqlFieldDesc client{};
    ConvertOptions options{};
    uint8_t target[6];
    uint32_t outLength = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertHostToC(384, 16, kDate, target, sizeof kDate, sizeof target, &host, &client,
                                                &outLength, nullptr, &options));
}
void BM_Strptime(benchmark::State& state) {
    std::tm tm{};
    for (auto _ : state) benchmark::DoNotOptimize(strptime("2004-02-29", "%Y-%m-%d", &tm));
}

BENCHMARK(BM_CharToWide);
BENCHMARK(BM_IconvCp037ToUtf16);
BENCHMARK(BM_DateToRecord);
BENCHMARK(BM_Strptime);
BENCHMARK(BM_PackedToChar);
BENCHMARK(BM_PackedToDouble);
BENCHMARK(BM_IntegerToI32);
BENCHMARK(BM_FloatToChar);
BENCHMARK(BM_SnprintfG);

}  // namespace

int main(int argc, char** argv) {
    return hlx::bench::runWithRatios(argc, argv, "ratios (time / peer's time on the same work)",
                                     {{"BM_CharToWide", "BM_IconvCp037ToUtf16", 2.0}, {"BM_DateToRecord", "BM_Strptime", 1.0}});
}
