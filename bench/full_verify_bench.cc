// fullVerify of the verify set (selector 200: nine services) against an in-process peer that answers
// the server mapper on its test port and the start-server exchange of every service (any substitute
// accepted), beside nine raw connects that send the same bytes to the same peer in the same run: the
// mapper request, the seed exchange, a start-server request of the length the verification sent and
// the end-of-connection datastream it sent, each over a fresh plain socket. The verification's copy
// never validates (validate mode Never) and signs on with the object's user ID and password. The
// ratio of the two (goal: 1.5 or less) is printed after the runs.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_ratios.h"
#include "comm/full_verify.h"
#include "comm/pi_co_system.h"
#include "platform/byte_order.h"
#include "start_server_peer.h"
#include "support/bench_root.h"
#include "support/message_catalogue.h"
#include "support/shipped_tables.h"
#include "transport/server_mapper.h"

namespace {

using namespace hlx::bench;

// The mapper answers every service name with the host server's port; the host server is
// start_server_peer.h's, which records what each connection sent.
class VerifyPeer {
  public:
    VerifyPeer() {
        mapper_ = listenOnLoopback(&mapperPort_);
        mapperThread_ = std::thread([this] { runMapper(); });
    }
    ~VerifyPeer() {
        ::shutdown(mapper_, SHUT_RDWR);
        ::close(mapper_);
        mapperThread_.join();
    }
    uint16_t mapperPort() const { return mapperPort_; }
    uint16_t serverPort() const { return server_.port(); }
    std::vector<SentLengths> takeSent() { return server_.takeSent(); }
    std::vector<size_t> takeMapperRequests() {
        std::lock_guard<std::mutex> guard(lock_);
        return std::exchange(mapperRequests_, {});
    }

  private:
    void runMapper() {
        for (;;) {
            const int fd = ::accept4(mapper_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            char request[64];
            size_t length = 0;
            while (length < sizeof request) {
                const ssize_t got = ::recv(fd, request + length, sizeof request - length, 0);
                if (got <= 0) break;
                length += static_cast<size_t>(got);
                if (std::memchr(request, 0, length) != nullptr) break;
            }
            uint8_t reply[5] = {'+'};
            hlx::platform::put32be(reply + 1, server_.port());
            ::send(fd, reply, sizeof reply, MSG_NOSIGNAL);
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (mapperRequests_.size() < 4096) mapperRequests_.push_back(length);
            }
            char rest[64];
            while (::recv(fd, rest, sizeof rest, 0) > 0) {
            }
            ::close(fd);
        }
    }

    Peer server_;
    int mapper_ = -1;
    uint16_t mapperPort_ = 0;
    std::thread mapperThread_;
    std::mutex lock_;
    std::vector<size_t> mapperRequests_;
};

struct Setup {
    hlx::test::BenchRoot root{"full_verify"};
    VerifyPeer peer;
    PiCoSystem* object = nullptr;
    std::vector<SentLengths> sent;        // what one verification sent, connection by connection
    std::vector<size_t> mapperRequests;   // and to the mapper

    Setup() {
        hlx::test::installShippedCatalogues();
        hlx::test::installShippedTables();
        hlx::transport::setServerMapperPortForTesting(peer.mapperPort());
        if (PiCoSystem::create(&object, "127.0.0.1", nullptr) != 0) return;
        object->setUserID("BENCHUSER");
        object->setPassword("bench-password");
        object->setPortLkupMode(0);
        object->setConnectTimeout(5);
    }
    ~Setup() {
        if (object != nullptr) PiCoSystem::destroy(object);
        hlx::transport::setServerMapperPortForTesting(0);
    }
};

Setup& setup() {
    static Setup* s = new Setup();
    return *s;
}

void BM_FullVerifySelector200(benchmark::State& state) {
    Setup& s = setup();
    if (s.object == nullptr) {
        state.SkipWithError("no system object");
        return;
    }
    for (auto _ : state) {
        const uint32_t rc = hlx::comm::fullVerify(s.object, 200, nullptr, 1, nullptr, 0);
        if (rc != 0) {
            state.SkipWithError(("the verification gave " + std::to_string(rc)).c_str());
            break;
        }
    }
    // One verification's share: the connections and mapper requests of a run (the port cache may
    // answer later runs without the mapper).
    const auto runs = static_cast<size_t>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    std::vector<SentLengths> sent = s.peer.takeSent();
    std::vector<size_t> mapper = s.peer.takeMapperRequests();
    sent.resize(std::min<size_t>(sent.size(), 9));
    mapper.resize(std::min<size_t>(mapper.size(), (mapper.size() + runs / 2) / runs));
    s.sent = sent;
    s.mapperRequests = mapper;
    state.counters["connections"] = static_cast<double>(sent.size());
    state.counters["mapper_requests"] = static_cast<double>(mapper.size());
}

// The same bytes over plain sockets: the mapper requests, then per service the seed exchange, the
// start-server request and the end datastream.
void BM_RawConnectsSameBytes(benchmark::State& state) {
    Setup& s = setup();
    if (s.sent.empty()) {
        state.SkipWithError("the verification ran first and recorded nothing");
        return;
    }
    std::vector<char> mapperRequest(64, 'x');
    for (auto _ : state) {
        for (size_t i = 0; i < s.sent.size(); ++i) {
            if (i < s.mapperRequests.size()) {
                const int fd = connectToLoopback(s.peer.mapperPort());
                const size_t length = std::max<size_t>(s.mapperRequests[i], 1);
                mapperRequest[length - 1] = '\0';
                ::send(fd, mapperRequest.data(), length, MSG_NOSIGNAL);
                mapperRequest[length - 1] = 'x';
                uint8_t reply[5];
                readExact(fd, reply, sizeof reply);
                ::close(fd);
            }
            rawConnection(s.peer.serverPort(), std::max<uint32_t>(s.sent[i].start, 20), s.sent[i].end);
        }
    }
    s.peer.takeSent();
    s.peer.takeMapperRequests();
}

BENCHMARK(BM_FullVerifySelector200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawConnectsSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return hlx::bench::runWithRatios(argc, argv, "fullVerify of the verify set beside nine raw connects of the same bytes",
                                     {{"BM_FullVerifySelector200", "BM_RawConnectsSameBytes", 1.5}});
}
