// The frame of the hlxNL_ converter calls: hlxNL_Convert of 32-byte texts (37 -> 13488, tracing off)
// beside PiNlConverter::convert on the same converter and input, so that the ratio is the cost of the
// scope trace, the error-handle reset and the handle check (goal: within 1.5x). The tables are the
// build's generated ones.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_ratios.h"
#include "hlx/hlxnl.h"
#include "nls/convert/nl_convert_providers.h"
#include "nls/convert/pi_nl_converter.h"

namespace {

std::string sharedTables() { return std::string(HLX_BINARY_DIR) + "/nltables/Shared"; }

struct Setup {
    Setup() { nlSetPathsProvider({&sharedTables, [] { return std::string(); }}); }
};
const Setup setup;

std::vector<uint8_t> text() {
    std::vector<uint8_t> t(32);
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(0xC1 + i % 9);
    return t;
}

void ConverterConvert(benchmark::State& state) {
    const auto in = text();
    std::vector<uint8_t> out(64);
    const PiNlConverter* c = PiNlConverter::getConverter(37, 13488, 1, nlPadRecords[0], nullptr, kNlOptNoSystemObject);
    NlConvertResult result{};
    for (auto _ : state) {
        result = NlConvertResult{};
        benchmark::DoNotOptimize(c->convert(in.data(), out.data(), 32, 64, &result));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(ConverterConvert);

void ApiConvert(benchmark::State& state) {
    const auto in = text();
    std::vector<uint8_t> out(64);
    const PiNlConverter* c = PiNlConverter::getConverter(37, 13488, 1, nlPadRecords[0], nullptr, kNlOptNoSystemObject);
    const uint32_t handle = PiNlConverter::handleOf(c);
    uint32_t count = 0, first = 0, length = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hlxNL_Convert(handle, 32, 64, in.data(), out.data(), &count, &first, &length, 0));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(ApiConvert);

}  // namespace

int main(int argc, char** argv) {
    return hlx::bench::runWithRatios(argc, argv, "ratios (time / peer's time on the same work)",
                                     {{"ApiConvert", "ConverterConvert", 1.5}});
}
