// A peer on a loopback address for the transport tests, written on plain BSD sockets (not the
// library's stand-in, so that the two check each other): a listener whose connections a test
// accepts and drives, and a listener whose accept queue is full, against which a connect hangs.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hlx::test {

class LoopbackPeer {
public:
    // Listens on the loopback address of the family (AF_INET or AF_INET6), port chosen by the system.
    explicit LoopbackPeer(int family = AF_INET, int backlog = 8) : family_(family) {
        listener_ = ::socket(family, SOCK_STREAM, 0);
        sockaddr_storage address{};
        socklen_t length = fill(&address, 0);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(listener_, backlog), 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
    ~LoopbackPeer() {
        for (int fd : fillers_) ::close(fd);
        if (connection_ >= 0) ::close(connection_);
        ::close(listener_);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    uint16_t port() const { return port_; }
    // The accepted connection's descriptor (-1 when none).
    int connection() const { return connection_; }
    const char* host() const { return family_ == AF_INET ? "127.0.0.1" : "::1"; }

    // Fills the accept queue (listen backlog 0 holds one), so that a further connect hangs.
    void fillQueue() {
        int fd = ::socket(family_, SOCK_STREAM, 0);
        sockaddr_storage address{};
        socklen_t length = fill(&address, port_);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
        fillers_.push_back(fd);
    }

    // Accepts one connection (waiting at most 5 s).
    bool acceptOne() {
        pollfd entry{listener_, POLLIN, 0};
        if (::poll(&entry, 1, 5000) != 1) return false;
        connection_ = ::accept(listener_, nullptr, nullptr);
        return connection_ >= 0;
    }
    // Reads exactly n bytes (at most 5 s of waiting); fewer when the peer closed.
    std::string read(size_t n) {
        std::string bytes;
        while (bytes.size() < n) {
            pollfd entry{connection_, POLLIN, 0};
            if (::poll(&entry, 1, 5000) != 1) break;
            char buffer[65536];
            ssize_t got = ::recv(connection_, buffer, std::min(sizeof(buffer), n - bytes.size()), 0);
            if (got <= 0) break;
            bytes.append(buffer, static_cast<size_t>(got));
        }
        return bytes;
    }
    void write(const std::string& bytes) {
        ASSERT_EQ(::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // Closes the connection abortively (a reset).
    void resetConnection() {
        linger abort{1, 0};
        ::setsockopt(connection_, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
        closeConnection();
    }
    void closeConnection() {
        ::close(connection_);
        connection_ = -1;
    }

    // A loopback port on which nothing listens.
    static uint16_t closedPort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

private:
    socklen_t fill(sockaddr_storage* storage, uint16_t port) const {
        if (family_ == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(storage);
            in->sin_family = AF_INET;
            in->sin_port = htons(port);
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            return sizeof(sockaddr_in);
        }
        auto* in6 = reinterpret_cast<sockaddr_in6*>(storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        in6->sin6_addr = in6addr_loopback;
        return sizeof(sockaddr_in6);
    }

    int family_;
    int listener_ = -1;
    int connection_ = -1;
    uint16_t port_ = 0;
    std::vector<int> fillers_;
};

}  // namespace hlx::test
