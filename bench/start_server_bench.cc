// The start-server exchange at connect: a server object's first connect (TCP connect, the seed
// exchange 0x7001, the start-server request 0x7002 in the SHA-1 form) to an in-process peer on
// loopback that accepts any substitute, beside the raw path to the same peer in the same run: a plain
// socket's connect and two round trips of the same sizes. Each side runs 1,000 connections; the
// benchmark reports p50 and p99 of each in microseconds, the ratio of the p50s (goal: 1.3 or less),
// and the p50 of the exchange's own share (the seed exchange and start server, without the connect).
#include <benchmark/benchmark.h>

#include <vector>

#include "start_server_peer.h"
#include "support/bench_root.h"
#include "support/message_catalogue.h"
#include "support/shipped_tables.h"
#include "transport/pi_co_server.h"
#include "transport/pi_co_system_attrs.h"

namespace {

using namespace hlx::bench;
constexpr int kConnections = 1000;
constexpr uint32_t kDatabase = 4;  // starts its server, no receive thread

void BM_StartServerAtConnect(benchmark::State& state) {
    hlx::test::BenchRoot root("start_server");
    // The message catalogues in the root's install tree, as an installed client has them (the
    // connect's progress texts are read from there).
    hlx::test::installShippedCatalogues();
    hlx::test::installShippedTables();  // the SHA-1 form's user IDs convert through the 37 table
    Peer peer;
    StartServerLink link;
    PiCoSystemAttrs attrs;
    attrs.pSecurity = &link;
    attrs.portLookupMode = 2;
    attrs.systemName = "127.0.0.1";
    attrs.systemNameW = u"127.0.0.1";
    std::vector<double> secured, raw;
    for (auto _ : state) {
        secured.clear();
        raw.clear();
        link.exchange.clear();
        for (int i = 0; i < kConnections; ++i) {
            PiCoServer server(kDatabase, &attrs);
            server.parms().portOverride = peer.port();
            const auto begin = Clock::now();
            if (server.connect() != 0) {
                state.SkipWithError("the connect failed");
                return;
            }
            secured.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
            server.disconnect(false);
            // 20 + 2 + the user ID (6 + 9) + the SHA-1 substitute (6 + 20).
            raw.push_back(rawConnection(peer.port(), 63));
        }
    }
    state.counters["secured_p50_us"] = percentile(secured, 0.50);
    state.counters["secured_p99_us"] = percentile(secured, 0.99);
    state.counters["raw_p50_us"] = percentile(raw, 0.50);
    state.counters["raw_p99_us"] = percentile(raw, 0.99);
    state.counters["exchange_p50_us"] = percentile(link.exchange, 0.50);
    state.counters["p50_ratio"] = percentile(secured, 0.50) / percentile(raw, 0.50);
    state.counters["goal_ratio"] = 1.3;
}
BENCHMARK(BM_StartServerAtConnect)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
