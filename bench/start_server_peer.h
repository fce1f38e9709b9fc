// The peer of the benchmarks of connections that start their server: an in-process host server on
// loopback that answers the seed exchange (password level 2) and accepts any start-server request,
// the start-server exchange of a sock of its own, and the raw client that sends the same bytes to the
// same peer over a fresh plain socket.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/byte_order.h"
#include "security/sock.h"
#include "support/security_link_stub.h"
#include "transport/pi_co_server.h"

namespace hlx::bench {


using Clock = std::chrono::steady_clock;

inline bool readExact(int fd, uint8_t* to, size_t n) {
    while (n > 0) {
        ssize_t got = ::recv(fd, to, n, 0);
        if (got <= 0) return false;
        to += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// One datastream: its size, 0 when the connection ended.
inline size_t readDatastream(int fd, std::vector<uint8_t>& buffer) {
    buffer.resize(20);
    if (!readExact(fd, buffer.data(), 20)) return 0;
    const uint32_t total = hlx::platform::get32be(buffer.data());
    if (total < 20 || total > 1 << 20) return 0;
    buffer.resize(total);
    return readExact(fd, buffer.data() + 20, total - 20) ? total : 0;
}

// A listener on an ephemeral loopback port (the port in *port), and a client socket connected to one.
inline int listenOnLoopback(uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 128);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

inline int connectToLoopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

// What one connection sent the peer: the lengths of its start-server request and of the last other
// datastream (its end-of-connection datastream), 0 for none.
struct SentLengths {
    uint32_t start = 0;
    uint32_t end = 0;
};

// The peer: answers the seed exchange (password level 2) and any start-server request with success,
// then reads until the client ends the connection; what each connection sent is recorded.
class Peer {
  public:
    Peer() {
        listener_ = listenOnLoopback(&port_);
        thread_ = std::thread([this] { run(); });
    }
    ~Peer() {
        stop_.store(true);
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    uint16_t port() const { return port_; }
    // The connections ended since the last call, in the order they ended.
    std::vector<SentLengths> takeSent() {
        std::lock_guard<std::mutex> guard(lock_);
        return std::exchange(sent_, {});
    }

  private:
    void run() {
        std::vector<uint8_t> request;
        while (!stop_.load()) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) break;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            SentLengths sent;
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
                    sent.start = static_cast<uint32_t>(n);
                    uint8_t reply[24] = {0, 0, 0, 24, 2, 0};
                    std::memcpy(reply + 6, request.data() + 6, 2);
                    reply[17] = 4;
                    hlx::platform::put16be(reply + 18, 0xF002);
                    ::send(fd, reply, sizeof reply, MSG_NOSIGNAL);
                } else {
                    sent.end = static_cast<uint32_t>(n);
                }
            }
            ::close(fd);
            std::lock_guard<std::mutex> guard(lock_);
            if (sent_.size() < 4096) sent_.push_back(sent);
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<SentLengths> sent_;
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

inline double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<size_t>(p * static_cast<double>(samples.size() - 1))];
}

// The raw path: connect, then the two exchanges' sizes as plain round trips, then endLength bytes of
// an end-of-connection datastream (0: none) before the close.
inline double rawConnection(uint16_t port, uint32_t startLength, uint32_t endLength = 0) {
    const auto begin = Clock::now();
    const int fd = connectToLoopback(port);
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
    if (endLength != 0) {
        std::vector<uint8_t> end(endLength, 0);
        hlx::platform::put32be(end.data(), endLength);
        hlx::platform::put16be(end.data() + 6, 0xE004);
        hlx::platform::put16be(end.data() + 18, 0x1FFF);
        ::send(fd, end.data(), end.size(), MSG_NOSIGNAL);
    }
    const auto end = Clock::now();
    ::close(fd);
    return std::chrono::duration<double, std::micro>(end - begin).count();
}

}  // namespace hlx::bench
