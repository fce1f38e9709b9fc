// The TCP socket's round trip over loopback (a 64-byte send through PiCoTcpSocket::send with the
// send buffer of service 2, a flush, and an exact 64-byte receive) beside a plain socket's send and
// recv of the same bytes to the same echo peer, in the same run. Tracing is off, as in production.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "comm/pi_co_system.h"
#include "support/bench_root.h"
#include "transport/pi_co_parms.h"
#include "transport/pi_co_tcp_socket.h"

namespace {

// A loopback echo peer: each accepted connection is echoed by a thread of its own.
class EchoPeer {
public:
    EchoPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener_, 8);
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        std::thread([this] {
            for (;;) {
                int fd = ::accept(listener_, nullptr, nullptr);
                if (fd < 0) return;
                std::thread([fd] {
                    int one = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
                    char buffer[4096];
                    ssize_t n;
                    while ((n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0) ::send(fd, buffer, n, MSG_NOSIGNAL);
                    ::close(fd);
                }).detach();
            }
        }).detach();
    }
    uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
};

EchoPeer& peer() {
    static EchoPeer instance;
    return instance;
}

void BM_TcpSocketRoundTrip(benchmark::State& state) {
    static hlx::test::BenchRoot root("tcp");
    PiCoSystemAttrs attrs;
    attrs.portLookupMode = 2;
    attrs.systemName = "127.0.0.1";
    PiCoParms parms(2, &attrs);
    parms.portOverride = peer().port();
    PiCoTcpSocket socket(nullptr, &parms, hlx::os::kInvalidSocket, IPAddr(), 0);
    if (socket.connect() != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    uint8_t data[64] = {};
    uint8_t reply[64];
    for (auto _ : state) {
        socket.send(data, sizeof(data));
        socket.flush();
        uint32_t length = sizeof(reply);
        socket.receive(reply, &length, sizeof(reply));
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_TcpSocketRoundTrip);

void BM_PlainSocketRoundTrip(benchmark::State& state) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(peer().port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    uint8_t data[64] = {};
    uint8_t reply[64];
    for (auto _ : state) {
        ::send(fd, data, sizeof(data), MSG_NOSIGNAL);
        size_t got = 0;
        while (got < sizeof(reply)) {
            ssize_t n = ::recv(fd, reply + got, sizeof(reply) - got, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(reply);
    }
    ::close(fd);
}
BENCHMARK(BM_PlainSocketRoundTrip);

}  // namespace
