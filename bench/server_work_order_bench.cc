// Work-order round trips on a connection with a receive thread (the data-queue service), with 1, 8,
// 64 and 1,024 orders outstanding from up to 8 threads, against an in-process echo host that answers
// each datastream by its correlation identifier. Beside it, on the same host and the same work, a
// minimal hand-written client on raw sockets: one reader thread and a map from correlation
// identifier to a waiting slot. The ratio of the two is the measure.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "support/bench_root.h"
#include "support/echo_host.h"
#include "support/security_link_stub.h"
#include "transport/pi_co_server.h"
#include "transport/pi_co_system_attrs.h"
#include "transport/work_orders.h"

namespace {

// Drives the same load through PiCoServer and through a small raw-socket client. shapeOf splits a
// depth into threads and orders per thread; runRounds starts the threads, lets each repeat a
// send-all, wait-all round, and joins them. In the raw client a caller registers a slot under its
// correlation identifier and writes to the shared socket, and the single reader thread finds that
// slot, fills it and wakes the caller. Orders and slots belong to the round that created them.
constexpr int kMaxThreads = 8;
// Each depth used here divides this evenly, so a timed pass has 2048 orders throughout: 2048
// rounds at depth 1, 2 rounds at depth 1024.
constexpr int kOrdersPerIteration = 2048;
const std::string kData(32, 'd');

// The start-server exchange of the benchmark: one datastream, answered by the echo host.
class EchoExchange : public hlx::test::SecurityLinkStub {
public:
    uint32_t flowStartServerSecurity(PiCoServer* server) override {
        std::vector<uint8_t> request = hlx::test::datastream(0, "");
        server->send(request.data(), static_cast<uint32_t>(request.size()));
        server->flush();
        uint8_t reply[20];
        return server->receive(reply, 20);
    }
};

struct Shape {
    int threads;
    int perThread;
};

// A depth of 8 gives 8 threads with 1 order each, and 1024 gives 8 with 128. The depth must be at
// least 1, because it is divided by the thread count.
Shape shapeOf(int64_t depth) {
    int threads = static_cast<int>(std::min<int64_t>(depth, kMaxThreads));
    return {threads, static_cast<int>(depth / threads)};
}

// Runs the rounds on `threads` threads; each round sends `perThread` orders and waits for them all.
template <class Round>
void runRounds(const Shape& shape, Round round) {
    int rounds = std::max(1, kOrdersPerIteration / (shape.threads * shape.perThread));
    std::vector<std::thread> workers;
    for (int t = 0; t < shape.threads; ++t) {
        // All workers call the same round object at once, so what it captures must tolerate
        // concurrent use; the joins keep the captured references valid.
        workers.emplace_back([&] {
            for (int r = 0; r < rounds; ++r) round();
        });
    }
    for (auto& w : workers) w.join();
}

void BM_ServerObjectRoundTrips(benchmark::State& state) {
    static hlx::test::BenchRoot root("server");
    hlx::test::EchoHost host;
    EchoExchange exchange;
    PiCoSystemAttrs attrs;
    attrs.systemName = "127.0.0.1";
    attrs.portLookupMode = 2;
    attrs.pSecurity = &exchange;
    PiCoServer server(6, &attrs);
    server.parms().portOverride = host.port();
    if (server.connect() != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    const Shape shape = shapeOf(state.range(0));
    int64_t orders = 0;
    for (auto _ : state) {
        runRounds(shape, [&] {
            std::vector<std::unique_ptr<hlx::test::BufferOrder>> batch;
            for (int k = 0; k < shape.perThread; ++k) {
                batch.push_back(std::make_unique<hlx::test::BufferOrder>(server.nextCorrelationId(), kData,
                                                                         std::vector<uint32_t>{20, 32}));
                // enq gets a bare pointer while batch keeps ownership, so the round waits for
                // every order before batch is destroyed.
                server.enq(batch.back().get());
            }
            for (auto& order : batch) server.deqWait(order.get());
        });
        // Repeats the round count of runRounds; the two formulas must change together or the
        // reported rate is wrong.
        orders += shape.threads * shape.perThread * std::max(1, kOrdersPerIteration / (shape.threads * shape.perThread));
    }
    state.SetItemsProcessed(orders);
    server.disconnect(false);
}
// The work runs on spawned threads, so wall time is measured; the benchmark thread's own CPU time
// would miss it.
BENCHMARK(BM_ServerObjectRoundTrips)->Arg(1)->Arg(8)->Arg(64)->Arg(1024)->UseRealTime();

// The hand-written client.
class RawClient {
public:
    explicit RawClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        reader_ = std::thread([this] { read(); });
    }
    // The order matters: shutdown makes a blocked recv return, the reader then leaves its loop and
    // can be joined, and only after that is the descriptor closed.
    ~RawClient() {
        ::shutdown(fd_, SHUT_RDWR);
        reader_.join();
        ::close(fd_);
    }

    struct Slot {
        std::mutex lock;
        std::condition_variable ready;
        bool done = false;
        std::vector<uint8_t> reply;
    };

    void send(uint32_t id, Slot* slot, const std::vector<uint8_t>& request) {
        {
            // The slot is registered before the request goes out; otherwise a quick reply could
            // find no entry and leave its caller waiting for ever.
            std::lock_guard<std::mutex> guard(mapLock_);
            slots_[id] = slot;
        }
        // Keeps concurrent datastreams from mixing on the socket. mapLock_ is already released, so
        // the reader can look up replies while a send blocks.
        std::lock_guard<std::mutex> guard(sendLock_);
        ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
    }
    static void wait(Slot* slot) {
        std::unique_lock<std::mutex> guard(slot->lock);
        slot->ready.wait(guard, [&] { return slot->done; });
    }

private:
    bool readAll(uint8_t* target, size_t n) {
        size_t got = 0;
        while (got < n) {
            ssize_t r = ::recv(fd_, target + got, n - got, 0);
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    }
    void read() {
        uint8_t header[20];
        while (readAll(header, 20)) {
            // Both fields are big-endian: bytes 00 00 00 34 give 52, a 20-byte header and 32 bytes
            // of data.
            uint32_t total = (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) | (uint32_t{header[2]} << 8) | header[3];
            uint32_t id = (uint32_t{header[12]} << 24) | (uint32_t{header[13]} << 16) | (uint32_t{header[14]} << 8) | header[15];
            Slot* slot = nullptr;
            {
                std::lock_guard<std::mutex> guard(mapLock_);
                auto it = slots_.find(id);
                if (it != slots_.end()) {
                    slot = it->second;
                    slots_.erase(it);
                }
            }
            std::vector<uint8_t> body(total - 20);
            if (!readAll(body.data(), body.size())) return;
            // The body is read even when the identifier is unknown, so that the stream stands at
            // the next header.
            if (slot == nullptr) continue;
            // Notifying under the slot's lock keeps the waiter from seeing done, returning and
            // destroying the slot before notify_one has finished.
            std::lock_guard<std::mutex> guard(slot->lock);
            slot->reply.assign(header, header + 20);
            slot->reply.insert(slot->reply.end(), body.begin(), body.end());
            slot->done = true;
            slot->ready.notify_one();
        }
    }

    int fd_ = -1;
    std::thread reader_;
    std::mutex sendLock_;
    std::mutex mapLock_;
    std::unordered_map<uint32_t, Slot*> slots_;
};

void BM_HandWrittenClientRoundTrips(benchmark::State& state) {
    hlx::test::EchoHost host;
    RawClient client(host.port());
    std::atomic<uint32_t> nextId{0};
    const Shape shape = shapeOf(state.range(0));
    int64_t orders = 0;
    for (auto _ : state) {
        runRounds(shape, [&] {
            std::vector<std::unique_ptr<RawClient::Slot>> batch;
            for (int k = 0; k < shape.perThread; ++k) {
                // The shared counter keeps identifiers distinct across threads; a duplicate among
                // outstanding orders would replace the other's entry in slots_.
                uint32_t id = nextId.fetch_add(1) + 1;
                batch.push_back(std::make_unique<RawClient::Slot>());
                client.send(id, batch.back().get(), hlx::test::datastream(id, kData));
            }
            for (auto& slot : batch) RawClient::wait(slot.get());
        });
        orders += shape.threads * shape.perThread * std::max(1, kOrdersPerIteration / (shape.threads * shape.perThread));
    }
    state.SetItemsProcessed(orders);
}
BENCHMARK(BM_HandWrittenClientRoundTrips)->Arg(1)->Arg(8)->Arg(64)->Arg(1024)->UseRealTime();

}  // namespace
