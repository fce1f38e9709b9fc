// hlxCO_RcToMsg2W for one code of each row kind of the return-code table (no inserts, the system and
// user, the code as text, the code as a number, the network name, message 999), beside snprintf of the
// same final text in the same run. Goal: within 4 times snprintf once the catalogue is loaded. Runs
// under a temporary HLX_ROOT with the shipped catalogues installed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "hlx/hlxco.h"
#include "support/bench_root.h"
#include "support/message_catalogue.h"

namespace {

const hlx::test::BenchRoot gRoot("rc-to-msg");

const uint32_t kCodes[] = {87, 8002, 126, 10050, 4022, 7};

void BM_RcToMsg2W(benchmark::State& state) {
    static const int installed = hlx::test::installShippedCatalogues();
    (void)installed;
    const uint32_t code = kCodes[state.range(0)];
    char16_t buffer[400];
    for (auto _ : state) {
        uint32_t length = 400;
        benchmark::DoNotOptimize(hlxCO_RcToMsg2W(u"HOSTA", u"QUSER", code, buffer, &length));
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_RcToMsg2W)->DenseRange(0, 5);

// The same final texts written by snprintf from a format that already holds the message.
void BM_Snprintf(benchmark::State& state) {
    static const char* const kFormats[] = {
        "HLX0087 - The parameter is not correct: %s",
        "HLX1401 - The password of user ID %s on system %s is not correct.",
        "HLX4024 - A required library could not be loaded; return code %d.",
        "HLX1003 - The sockets call %s failed with return code %u%s %s.",
        "HLX1002 - The sockets implementation %s does not support the version that Velmora needs.",
        "HLX0999 - An error occurred; return code %d.",
    };
    const int64_t row = state.range(0);
    char buffer[400];
    for (auto _ : state) {
        int n = 0;
        switch (row) {
            case 0: n = std::snprintf(buffer, sizeof buffer, kFormats[0], ""); break;
            case 1: n = std::snprintf(buffer, sizeof buffer, kFormats[1], "QUSER", "HOSTA"); break;
            case 2: n = std::snprintf(buffer, sizeof buffer, kFormats[2], 126); break;
            case 3: n = std::snprintf(buffer, sizeof buffer, kFormats[3], "", 10050u, ",", "HOSTA"); break;
            case 4: n = std::snprintf(buffer, sizeof buffer, kFormats[4], "WinSock"); break;
            default: n = std::snprintf(buffer, sizeof buffer, kFormats[5], 7); break;
        }
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_Snprintf)->DenseRange(0, 5);

}  // namespace
