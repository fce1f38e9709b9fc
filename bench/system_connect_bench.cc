// A system object's connect and disconnect of service 4 when its signon is validated already (so the
// start-server exchange is the only security work), to the in-process peer of start_server_peer.h,
// beside the raw client that sends the same bytes (the seed exchange, the start-server request and
// the service's end-of-connection datastream) over a fresh plain socket in the same run. Each side
// runs 1,000 connections; the benchmark reports p50 and p99 of each in microseconds and the ratio of
// the p50s (goal: 1.3 or less), with persistence mode 1 (no store) and 0 (the settings stored in the
// configuration at every signon, a registry transaction per connect).
#include <benchmark/benchmark.h>

#include <vector>

#include "comm/pi_co_system.h"
#include "comm/security_flows.h"
#include "start_server_peer.h"
#include "support/bench_root.h"
#include "support/message_catalogue.h"
#include "support/shipped_tables.h"
#include "transport/pi_co_server.h"

namespace {

using namespace hlx::bench;
constexpr int kConnections = 1000;
constexpr uint32_t kDatabase = 4;

// A validated object signs on without an exchange.
uint32_t validatedSignon(PiSySec& sec) { return sec.getValidateState() != 0 ? 0 : 8999; }
const hlx::comm::SecurityFlows kValidated{&validatedSignon, nullptr, nullptr, nullptr, nullptr, nullptr};

void BM_SystemConnectValidated(benchmark::State& state) {
    hlx::test::BenchRoot root("system_connect");
    hlx::test::installShippedCatalogues();
    hlx::test::installShippedTables();
    Peer peer;
    StartServerLink link;
    hlx::comm::setSecurityFlows(&kValidated);
    PiCoSystem* object = nullptr;
    if (PiCoSystem::create(&object, "127.0.0.1", nullptr) != 0) {
        state.SkipWithError("no system object");
        return;
    }
    hlx::comm::testing::setSecurityLink(*object, &link);
    object->setPortLkupMode(2);
    // Persistence mode 0 stores the object's settings in the configuration after every signon.
    object->setPersistenceMode(static_cast<uint32_t>(state.range(0)));
    PiCoServer* server = nullptr;
    object->getServer(kDatabase, &server, 0);
    server->parms().portOverride = peer.port();
    object->security().setValidateState(1);
    std::vector<double> connected, raw;
    for (auto _ : state) {
        connected.clear();
        raw.clear();
        for (int i = 0; i < kConnections; ++i) {
            const auto begin = Clock::now();
            if (object->connect(kDatabase, nullptr) != 0) {
                state.SkipWithError("the connect failed");
                break;
            }
            object->disconnect(kDatabase, 0);
            connected.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
            // 20 + 2 + the user ID (6 + 9) + the SHA-1 substitute (6 + 20); the database's 20-byte end.
            raw.push_back(rawConnection(peer.port(), 63, 20));
        }
    }
    PiCoSystem::destroy(object);
    hlx::comm::setSecurityFlows(nullptr);
    if (connected.empty() || raw.empty()) return;
    state.counters["system_p50_us"] = percentile(connected, 0.50);
    state.counters["system_p99_us"] = percentile(connected, 0.99);
    state.counters["raw_p50_us"] = percentile(raw, 0.50);
    state.counters["raw_p99_us"] = percentile(raw, 0.99);
    state.counters["p50_ratio"] = percentile(connected, 0.50) / percentile(raw, 0.50);
    state.counters["goal_ratio"] = 1.3;
}
BENCHMARK(BM_SystemConnectValidated)->ArgName("persistence")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
