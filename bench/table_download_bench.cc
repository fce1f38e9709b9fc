// The first download of a conversion table from the host simulator's central server (a signed-on
// connection of service 1, the attribute exchange, the request and the reply, the file written whole)
// beside loading the same file from disk: a single-byte table (273 -> 13488, 518 bytes) and a
// double-byte one (13488 -> 300, 97,542 bytes). Printed as ratios; the host round trip dominates, so
// there is no goal. Runs under a root of its own; without the simulator's interpreter it exits.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_ratios.h"
#include "nls/convert/nl_convert_providers.h"
#include "nls/convert/pi_nl_conversion_table.h"
#include "support/bench_root.h"
#include "support/host_simulator.h"
#include "support/message_catalogue.h"
#include "support/simulated_central.h"

namespace {

PiCoSystem* const kSystem = reinterpret_cast<PiCoSystem*>(0x1000);
uint16_t gPort = 0;
std::string gCommon;

void Download(benchmark::State& state, uint32_t source, uint32_t target) {
    const std::string file = gCommon + "/" + nlTableFileName(source, target);
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(file.c_str());
        state.ResumeTiming();
        PiNlConversionTable table(source, target, kSystem);
        if (table.tableData() == nullptr) state.SkipWithError("the download failed");
    }
}

void Load(benchmark::State& state, uint32_t source, uint32_t target) {
    { PiNlConversionTable first(source, target, kSystem); }  // the file is there from now on
    for (auto _ : state) {
        PiNlConversionTable table(source, target, kSystem);
        benchmark::DoNotOptimize(table.tableData());
    }
}

BENCHMARK_CAPTURE(Download, single_273_13488, 273, 13488)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Load, single_273_13488, 273, 13488)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Download, double_13488_300, 13488, 300)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Load, double_13488_300, 13488, 300)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string reason = hlx::test::HostSimulator::unavailableReason();
    if (!reason.empty()) {
        std::printf("skipped: %s\n", reason.c_str());
        return 0;
    }
    hlx::test::BenchRoot root("download");
    hlx::test::installShippedCatalogues();
    gCommon = root.path() + "/common";
    mkdir(gCommon.c_str(), 0700);
    // The tables of the signon's own conversions are there already; the two measured are not.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(HLX_BINARY_DIR) + "/nltables/Shared")) {
        const std::string name = entry.path().filename();
        if (name == nlTableFileName(273, 13488) || name == nlTableFileName(13488, 300)) continue;
        std::filesystem::copy_file(entry.path(), gCommon + "/" + name);
    }
    nlSetPathsProvider({[] { return gCommon; }, [] { return std::string(); }});
    NlSystemsProvider systems{};
    systems.openCentral = [](PiCoSystem*, const std::string&) -> std::unique_ptr<NlCentralConnection> {
        return std::make_unique<hlx::test::SimulatedCentral>(gPort, u"DEMO", u"Demo2024");
    };
    nlSetSystemsProvider(systems);
    hlx::test::HostSimulator simulator;
    std::string why;
    const std::string configuration =
        R"({"timeLimit": 0, "host": {"passwordLevel": 2}, "users": [{"user": "DEMO", "password": "Demo2024"}],)"
        R"( "mapper": null, "services": [{"service": 1, "mode": "strict"}], "central": {"tables": ")" +
        std::string(HLX_BINARY_DIR) + R"(/nltables"}})";
    if (!simulator.start(configuration, &why)) {
        std::printf("the host simulator did not start: %s\n", why.c_str());
        return 1;
    }
    gPort = simulator.port("service-1");
    return hlx::bench::runWithRatios(argc, argv, "ratios (first download / load of the same file)",
                                     {{"Download/single_273_13488", "Load/single_273_13488"},
                                      {"Download/double_13488_300", "Load/double_13488_300"}});
}
