// hlxXA_commit round trips to the host simulator's database server beside the same bytes over a
// plain loopback socket to the same simulator in the same run: the 206-byte commit request and its
// 40-byte reply, on 1, 4 and 8 threads over 1 and 8 RMIDs (the plain side: as many connections,
// each used by one thread at a time, as the library uses one). Each configuration reports the mean
// time of one round trip of each side in microseconds and their ratio (goal on one thread: 1.5 or
// less). The simulator is a Python program: both sides wait on the same peer.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "database/xa/xa_layout.h"
#include "database/xa/xa_request.h"
#include "hlx/hlx_xa.h"
#include "support/bench_root.h"
#include "support/host_simulator.h"
#include "support/message_catalogue.h"
#include "support/shipped_tables.h"
#include "transport/server_mapper.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRoundTripsPerThread = 400;
constexpr int kMaxRmids = 8;
constexpr const char* kOpen = "SYSTEM=127.0.0.1;UID=DEMO;PWD=\"Demo2024\";";

bool sendAll(int fd, const uint8_t* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = ::send(fd, bytes, length, MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool receiveAll(int fd, uint8_t* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = ::recv(fd, bytes, length, 0);
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// One datastream: the header, then the rest its total announces.
bool receiveDatastream(int fd) {
    uint8_t head[20];
    if (!receiveAll(fd, head, sizeof head)) return false;
    const uint32_t total = (uint32_t{head[0]} << 24) | (uint32_t{head[1]} << 16) | (uint32_t{head[2]} << 8) | head[3];
    std::vector<uint8_t> rest(total > 20 ? total - 20 : 0);
    return receiveAll(fd, rest.data(), rest.size());
}

void putHeader(uint8_t* p, uint32_t total, uint16_t headerId, uint16_t templateLength, uint16_t requestId) {
    const uint8_t h[20] = {static_cast<uint8_t>(total >> 24), static_cast<uint8_t>(total >> 16),
                           static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total),
                           static_cast<uint8_t>(headerId >> 8), static_cast<uint8_t>(headerId), 0xE0, 0x04,
                           0, 0, 0, 0, 0, 0, 0, 0,
                           static_cast<uint8_t>(templateLength >> 8), static_cast<uint8_t>(templateLength),
                           static_cast<uint8_t>(requestId >> 8), static_cast<uint8_t>(requestId)};
    std::memcpy(p, h, sizeof h);
}

// A plain connection to the simulator's database server, past its seed exchange and start server
// (the simulator trusts any substitute in this run).
int plainConnection(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    uint8_t seeds[28] = {};
    putHeader(seeds, 28, 0x0200, 8, 0x7001);
    uint8_t start[58] = {};
    putHeader(start, 58, 0x0200, 2, 0x7002);
    start[20] = 3;  // the SHA-1 form
    start[21] = 1;
    const uint8_t user[10] = {0, 0, 0, 10, 0x11, 0x04, 0xC4, 0xC5, 0xD4, 0xD6};  // "DEMO" in EBCDIC
    std::memcpy(start + 22, user, sizeof user);
    const uint8_t substitute[6] = {0, 0, 0, 26, 0x11, 0x05};
    std::memcpy(start + 32, substitute, sizeof substitute);
    if (!sendAll(fd, seeds, sizeof seeds) || !receiveDatastream(fd) || !sendAll(fd, start, sizeof start) ||
        !receiveDatastream(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Host {
    Host() : root("xa_commit") {
        hlx::test::installShippedCatalogues();
        hlx::test::installShippedTables();
        std::string why;
        ok = simulator.start(R"({"timeLimit": 0, "users": [{"user": "DEMO", "password": "Demo2024"}],
            "services": [{"service": 8}, {"service": 5, "mode": "trust"}]})", &why);
        if (!ok) {
            std::fprintf(stderr, "host simulator: %s\n", why.c_str());
            return;
        }
        hlx::transport::setServerMapperPortForTesting(simulator.mapperPort());
        for (int32_t rmid = 1; ok && rmid <= kMaxRmids; ++rmid) {
            ok = hlxXA_open(const_cast<char*>(kOpen), rmid, 0) == HLXXA_OK;
            const int fd = plainConnection(simulator.port("service-5"));
            ok = ok && fd >= 0;
            plain.push_back(fd);
        }
    }
    hlx::test::BenchRoot root;
    hlx::test::HostSimulator simulator;
    bool ok = false;
    std::vector<int> plain;
    std::mutex plainLocks[kMaxRmids];
};

Host& host() {
    static Host* h = new Host();  // kept: the library's unload closes the connections
    return *h;
}

// Wall time of `threads` threads each running `perThread` operations, per operation and thread.
double microsecondsPerRoundTrip(int threads, const std::function<bool(int thread)>& op, bool* failed) {
    std::vector<std::thread> pool;
    std::vector<char> ok(static_cast<size_t>(threads), 1);
    const auto begin = Clock::now();
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int i = 0; i < kRoundTripsPerThread && ok[t]; ++i) ok[t] = op(t);
        });
    }
    for (auto& thread : pool) thread.join();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
    for (char k : ok) *failed = *failed || !k;
    return us / kRoundTripsPerThread;
}

void BM_XaCommitBesidePlainRoundTrip(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int rmids = static_cast<int>(state.range(1));
    Host& h = host();
    if (!h.ok) {
        state.SkipWithError("the host simulator or an open failed");
        return;
    }
    hlx_xa_xid xid{};
    xid.formatID = 1;
    xid.gtrid_length = 4;
    std::memcpy(xid.data, "bench", 5);
    double xa = 0, plain = 0;
    bool failed = false;
    for (auto _ : state) {
        xa = microsecondsPerRoundTrip(threads, [&](int t) {
            hlx_xa_xid own = xid;
            // Not a transaction the host knows: every commit is answered XAER_NOTA, 40 bytes.
            return hlxXA_commit(&own, t % rmids + 1, 0x40000000) == HLXXA_NOTA;
        }, &failed);
        plain = microsecondsPerRoundTrip(threads, [&](int t) {
            hlx::xa::XaRequest request;
            request.buildTransaction(hlx::xa::layout::kRequestCommit, xid, t % rmids + 1, 0x40000000, nullptr);
            std::lock_guard<std::mutex> inTurn(h.plainLocks[t % rmids]);
            const int fd = h.plain[static_cast<size_t>(t % rmids)];
            uint8_t reply[40];
            return sendAll(fd, request.bytes(), request.length()) && receiveAll(fd, reply, sizeof reply);
        }, &failed);
    }
    if (failed) state.SkipWithError("a round trip failed");
    state.counters["xa_us"] = xa;
    state.counters["plain_us"] = plain;
    state.counters["ratio"] = xa / plain;
    state.counters["goal_ratio_1_thread"] = 1.5;
}
BENCHMARK(BM_XaCommitBesidePlainRoundTrip)
    ->ArgNames({"threads", "rmids"})
    ->ArgsProduct({{1, 4, 8}, {1, 8}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
