// Loopback IPC round trips (hlxCO_IPCSend, then hlxCO_IPCReceive of the echoed bytes) of 64 bytes and
// 4 KiB between two threads of this process, beside a plain loopback TCP socket pair carrying the same
// bytes with send and recv, in the same run. Goal: within 1.5 times the plain pair. Tracing is off.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bench_ratios.h"
#include "hlx/hlxco.h"
#include "support/bench_root.h"

namespace {

// Times request and echo over two transports, with the benchmark thread as client and a second
// thread echoing. Both benchmarks set up their connection on one thread, start the echo thread,
// run the timed rounds, then close the client end so that the echo loop ends and can be joined.
// main pairs the two results by size and hands them to the ratio report.
constexpr uint32_t kSizes[] = {64, 4096};

// A stream socket may deliver a message in pieces, so this loops until length bytes are in: 4096
// bytes may come as 1000 and then 3096. It returns false on an error or when the peer closes, even
// if part of the data has arrived.
bool recvAll(int fd, uint8_t* data, size_t length) {
    size_t got = 0;
    while (got < length) {
        ssize_t n = ::recv(fd, data + got, length - got, 0);
        // Tested before the cast, which would turn -1 into a huge count.
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// Echoes on the IPC connection until the peer closes: each receive takes exactly the round's size.
void ipcEcho(uint32_t handle, uint32_t size) {
    std::vector<uint8_t> buffer(size);
    for (;;) {
        // Set again each round, because the receive gets it by address and may change it.
        uint32_t length = size;
        if (hlxCO_IPCReceive(handle, buffer.data(), &length, size) != 0) break;
        if (hlxCO_IPCSend(handle, buffer.data(), length) != 0) break;
    }
    hlxCO_IPCDisconnect(handle, 0);
}

void BM_IpcRoundTrip(benchmark::State& state) {
    // Static because the library may call this function several times, for each size and while it
    // settles the iteration count.
    static hlx::test::BenchRoot root("ipc");
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    uint32_t port = 0;
    uint32_t listener = 0;
    uint32_t client = 0;
    uint32_t server = 0;
    // The order matters: the start yields the port for the connect and the listener for the wait.
    if (hlxCO_IPCStart(&port, &listener) != 0 || hlxCO_IPCConnect(port, &client, 5) != 0 ||
        hlxCO_IPCWait(listener, &server, 5) != 0) {
        state.SkipWithError("IPC connection failed");
        return;
    }
    std::thread echo(ipcEcho, server, size);
    std::vector<uint8_t> data(size, 0x5A);
    std::vector<uint8_t> reply(size);
    for (auto _ : state) {
        hlxCO_IPCSend(client, data.data(), size);
        uint32_t length = size;
        hlxCO_IPCReceive(client, reply.data(), &length, size);
        benchmark::DoNotOptimize(reply.data());
    }
    // Disconnecting makes the echo thread's pending receive fail and its loop end. Joining first
    // would wait forever.
    hlxCO_IPCDisconnect(client, 0);
    echo.join();
    hlxCO_IPCStop(listener, 0);
    // Each round carries the data both ways, so 4096 bytes count as 8192.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size * 2);
}

void BM_PlainLoopbackPairRoundTrip(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one at bind; getsockname then puts it into
    // address for the connect.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(listener, 1);
    socklen_t length = sizeof(address);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    // This succeeds before accept is called, since the system completes the handshake for a
    // listening socket.
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    int server = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    // Turns off the delay that gathers small writes, so a 64-byte message leaves at once.
    int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // The echo thread owns the server socket and closes it once recvAll reports the client's
    // close.
    std::thread echo([server, size] {
        std::vector<uint8_t> buffer(size);
        while (recvAll(server, buffer.data(), size)) ::send(server, buffer.data(), size, MSG_NOSIGNAL);
        ::close(server);
    });
    std::vector<uint8_t> data(size, 0x5A);
    std::vector<uint8_t> reply(size);
    for (auto _ : state) {
        ::send(client, data.data(), size, MSG_NOSIGNAL);
        recvAll(client, reply.data(), size);
        benchmark::DoNotOptimize(reply.data());
    }
    ::close(client);
    echo.join();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size) * 2);
}

// Wall-clock time is used because the echo thread does part of each round.
BENCHMARK(BM_IpcRoundTrip)->Arg(kSizes[0])->Arg(kSizes[1])->UseRealTime();
BENCHMARK(BM_PlainLoopbackPairRoundTrip)->Arg(kSizes[0])->Arg(kSizes[1])->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::vector<hlx::bench::RatioPair> pairs;
    for (uint32_t size : kSizes) {
        // These must match the registered names exactly, including the suffix that UseRealTime
        // adds, as in BM_IpcRoundTrip/64/real_time.
        pairs.push_back({"BM_IpcRoundTrip/" + std::to_string(size) + "/real_time",
                         "BM_PlainLoopbackPairRoundTrip/" + std::to_string(size) + "/real_time", 1.5});
    }
    return hlx::bench::runWithRatios(argc, argv, "IPC round trip against a plain loopback pair", pairs);
}
