// Host values into client types through ConvertHostToC: a packed DECIMAL(15,2) into char text and
// into a double, an INTEGER into i32 (a plain range check) and a FLOAT into char text, beside
// snprintf of the same double, the formatting that the FLOAT cell calls, in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "database/conversion_frame.h"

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

BENCHMARK(BM_PackedToChar);
BENCHMARK(BM_PackedToDouble);
BENCHMARK(BM_IntegerToI32);
BENCHMARK(BM_FloatToChar);
BENCHMARK(BM_SnprintfG);

}  // namespace
