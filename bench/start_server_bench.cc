// The start-server exchange at connect: a server object's first connect (TCP connect, the seed
// exchange 0x7001, the start-server request 0x7002 in the SHA-1 form) to an in-process peer on
// loopback that accepts any substitute, beside the raw path to the same peer in the same run: a plain
// socket's connect and two round trips of the same sizes. Each side runs 1,000 connections; the
// benchmark reports p50 and p99 of each in microseconds, the ratio of the p50s (goal: 1.3 or less),
// and the p50 of the exchange's own share (the seed exchange and start server, without the connect).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/byte_order.h"
#include "security/sock.h"
#include "support/bench_root.h"
#include "support/message_catalogue.h"
#include "support/security_link_stub.h"
#include "support/shipped_tables.h"
#include "transport/pi_co_server.h"
#include "transport/pi_co_system_attrs.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kConnections = 1000;
constexpr uint32_t kDatabase = 4;  // starts its server, no receive thread

bool readExact(int fd, uint8_t* to, size_t n) {
    while (n > 0) {
        ssize_t got = ::recv(fd, to, n, 0);
        if (got <= 0) return false;
        to += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// One datastream: its size, 0 when the connection ended.
size_t readDatastream(int fd, std::vector<uint8_t>& buffer) {
    buffer.resize(20);
    if (!readExact(fd, buffer.data(), 20)) return 0;
    const uint32_t total = hlx::platform::get32be(buffer.data());
    if (total < 20 || total > 1 << 20) return 0;
    buffer.resize(total);
    return readExact(fd, buffer.data() + 20, total - 20) ? total : 0;
}

// The peer: answers the seed exchange (password level 2) and any start-server request with success,
// then reads until the client ends the connection.
class Peer {
  public:
    Peer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 128);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~Peer() {
        stop_.store(true);
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    uint16_t port() const { return port_; }

  private:
    void run() {
        std::vector<uint8_t> request;
        while (!stop_.load()) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) break;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            for (size_t n; (n = readDatastream(fd, request)) != 0;) {
                const uint16_t id = hlx::platform::get16be(request.data() + 18);
                if (id == 0x7001) {
                    uint8_t reply[32] = {0, 0, 0, 32, 2, 2};
                    std::memcpy(reply + 6, request.data() + 6, 2);
                    reply[17] = 12;
                    hlx::platform::put16be(reply + 18, 0xF001);
                    for (int i = 0; i < 8; ++i) reply[24 + i] = static_cast<uint8_t>(0x40 + i);
                    ::send(fd, reply, sizeof reply, MSG_NOSIGNAL);
                } else if (id == 0x7002) {
                    uint8_t reply[24] = {0, 0, 0, 24, 2, 0};
                    std::memcpy(reply + 6, request.data() + 6, 2);
                    reply[17] = 4;
                    hlx::platform::put16be(reply + 18, 0xF002);
                    ::send(fd, reply, sizeof reply, MSG_NOSIGNAL);
                }
            }
            ::close(fd);
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class StartServerLink : public hlx::test::SecurityLinkStub {
  public:
    uint32_t flowStartServerSecurity(PiCoServer* server) override {
        const auto begin = Clock::now();
        const uint32_t rc = client.exchangeSeedandUidPwdW(server, u"BENCHUSER", u"bench-password");
        exchange.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
        return rc;
    }
    sock client;
    std::vector<double> exchange;  // the exchange's own share of each connect
};

double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<size_t>(p * static_cast<double>(samples.size() - 1))];
}

// The raw path: connect, then the two exchanges' sizes as plain round trips.
double rawConnection(uint16_t port, uint32_t startLength) {
    const auto begin = Clock::now();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    uint8_t seed[28] = {0, 0, 0, 28, 2, 0, 0xE0, 0x04};
    seed[17] = 8;
    hlx::platform::put16be(seed + 18, 0x7001);
    uint8_t reply[32];
    ::send(fd, seed, sizeof seed, MSG_NOSIGNAL);
    readExact(fd, reply, 32);
    std::vector<uint8_t> start(startLength, 0);
    hlx::platform::put32be(start.data(), startLength);
    hlx::platform::put16be(start.data() + 6, 0xE004);
    start[17] = 2;
    hlx::platform::put16be(start.data() + 18, 0x7002);
    ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    readExact(fd, reply, 24);
    const auto end = Clock::now();
    ::close(fd);
    return std::chrono::duration<double, std::micro>(end - begin).count();
}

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
