// The restriction check that the system object asks before it creates an object for a system that is
// not configured (3603, allowed: no mandate, no policy): each call builds its configuration key (which
// reads the active environment), reads the environment-level mandate "Allow Add Con" and both policy
// hives. Beside it, in the same run, direct reads of the same registry values through the registry
// stand-in. The program prints the ratio of the two (goal: within 1.5), and times the check's parts.
// The registry stand-in lives under a temporary HLX_ROOT.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "config/restrictions.h"
#include "config/environment_codes.h"
#include "config/pi_config_key.h"
#include "os/registry.h"
#include "support/bench_root.h"

namespace {

using namespace hlx::os;

const char16_t* kPolicy = u"Software\\Policies\\VYR\\Velmora Quenda\\Restrictions\\Communications";
const char16_t* kPolicyValue = u"Prevent non-persistent list connections";
const char16_t* kConfiguration = u"Software\\VYR\\Velmora Quenda\\CurrentVersion";

struct Root {
    hlx::test::BenchRoot place{"restrictions"};
    Root() {
        PiConfigKey key(u"", u"Environments", kScopeCurrentUser, kPathKey, kPersistenceOrdinary);
        (void)key;  // the active environment is made and verified once
    }
};

Root& root() {
    static Root instance;
    return instance;
}

void BM_CheckRestrictionQuiet3603(benchmark::State& state) {
    root();
    for (auto _ : state) benchmark::DoNotOptimize(checkRestrictionQuiet(3603));
}
BENCHMARK(BM_CheckRestrictionQuiet3603);

// One open, one query of a 32-bit value, one close.
void readWord(HKEY root, const char16_t* path, const char16_t* name) {
    HKEY key = 0;
    if (regOpenKeyExW(root, path, 0, reg::kRead, &key) != 0) return;
    uint8_t data[4];
    uint32_t size = sizeof data;
    benchmark::DoNotOptimize(regQueryValueExW(key, name, nullptr, data, &size));
    regCloseKey(key);
}

void BM_DirectReadsOfTheSameValues(benchmark::State& state) {
    root();
    for (auto _ : state) {
        {
            HKEY key = 0;
            if (regOpenKeyExW(kHkeyCurrentUser, kConfiguration, 0, reg::kRead, &key) == 0) {
                char16_t name[256];
                uint32_t size = sizeof name;
                benchmark::DoNotOptimize(regQueryValueExW(key, u"Current Environment", nullptr,
                                                          reinterpret_cast<uint8_t*>(name), &size));
                regCloseKey(key);
            }
        }
        readWord(kHkeyEnvironmentPolicies, u"Mandates\\Environments", u"Allow Add Con");
        readWord(kHkeyCurrentUser, kPolicy, kPolicyValue);
        readWord(kHkeyLocalMachine, kPolicy, kPolicyValue);
    }
}
BENCHMARK(BM_DirectReadsOfTheSameValues);

// The check's parts, to show where its time goes: the configuration key it builds (with the
// verification of the active environment), the mandate read through that key, the policy reads.
void BM_PartConfigurationKey(benchmark::State& state) {
    root();
    for (auto _ : state) {
        PiConfigKey key(u"", u"Environments", kScopeCurrentUser, kPathKey, kPersistenceOrdinary);
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_PartConfigurationKey);

void BM_PartMandateRead(benchmark::State& state) {
    root();
    PiConfigKey key(u"", u"Environments", kScopeCurrentUser, kPathKey, kPersistenceOrdinary);
    for (auto _ : state) {
        benchmark::DoNotOptimize(key.getAttributeDwordW(u"Allow Add Con", 1, kLookupMandated | kLookupNoPolicyTrees));
    }
}
BENCHMARK(BM_PartMandateRead);

void BM_PartPolicyReads(benchmark::State& state) {
    root();
    for (auto _ : state) benchmark::DoNotOptimize(isPolicyAllowed(3603));
}
BENCHMARK(BM_PartPolicyReads);

// Keeps each run's time per iteration, to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double check = reporter.times["BM_CheckRestrictionQuiet3603"];
    const double direct = reporter.times["BM_DirectReadsOfTheSameValues"];
    if (check > 0 && direct > 0) {
        std::printf("checkRestrictionQuiet(3603) / direct reads of the same values: %.2f (goal 1.5)\n", check / direct);
    }
    benchmark::Shutdown();
    return 0;
}
