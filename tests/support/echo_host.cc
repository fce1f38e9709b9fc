/*
 * Runs a loopback TCP server on its own thread that sends every complete datastream back
 * unchanged. The constructor binds and starts the thread, run() takes one connection at a time,
 * and serve() gathers the datastreams that have already arrived, shuffles them if asked and sends
 * them as one block. The owner and the thread share only the atomic stop flag and answer counter
 * once the thread is running.
 */
#include "support/echo_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <vector>

namespace hlx::test {

namespace {

// Reads exactly n bytes; false when the peer closed or the host stops.
bool readAll(int fd, uint8_t* target, size_t n, const std::atomic<bool>& stop) {
    size_t got = 0;
    while (got < n) {
        // Waiting in slices of 100 ms lets a blocked read notice the stop flag, so the
        // destructor's join is not held up by a silent peer.
        pollfd entry{fd, POLLIN, 0};
        int ready = ::poll(&entry, 1, 100);
        if (stop.load()) return false;
        if (ready <= 0) continue;
        ssize_t r = ::recv(fd, target + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

bool readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
}

}  // namespace

EchoHost::EchoHost(bool shuffle, uint32_t seed) : shuffle_(shuffle), seed_(seed) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(listener_, 16);
    // The bind left the port at 0, so the system picked one; getsockname reads it back for port().
    socklen_t length = sizeof(address);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The thread starts last, because run() uses the listener set up above.
    thread_ = std::thread([this] { run(); });
}

EchoHost::~EchoHost() {
    stop_.store(true);
    // The join comes before the close, because run() polls and accepts on the listener until it
    // sees the flag.
    thread_.join();
    ::close(listener_);
}

void EchoHost::run() {
    while (!stop_.load()) {
        pollfd entry{listener_, POLLIN, 0};
        if (::poll(&entry, 1, 100) != 1) continue;
        int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) continue;
        int one = 1;
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        serve(connection);
        ::close(connection);
    }
}

void EchoHost::serve(int connection) {
    // The generator is seeded anew for each connection, so equal groupings of requests are
    // shuffled alike on every connection.
    std::mt19937 random(seed_);
    std::vector<std::vector<uint8_t>> waiting;
    std::vector<uint8_t> out;
    for (;;) {
        // One datastream, then every further one that is already there.
        do {
            std::vector<uint8_t> frame(20);
            if (!readAll(connection, frame.data(), 20, stop_)) return;
            // Header bytes 00 00 00 34 give a total of 52, so 32 more bytes follow the 20 already
            // read.
            uint32_t total = (uint32_t{frame[0]} << 24) | (uint32_t{frame[1]} << 16) | (uint32_t{frame[2]} << 8) | frame[3];
            // A smaller total would make total - 20 wrap around to a huge unsigned length.
            if (total < 20) return;
            frame.resize(total);
            if (!readAll(connection, frame.data() + 20, total - 20, stop_)) return;
            waiting.push_back(std::move(frame));
        } while (readable(connection));
        if (shuffle_) std::shuffle(waiting.begin(), waiting.end(), random);
        out.clear();
        for (const auto& frame : waiting) out.insert(out.end(), frame.begin(), frame.end());
        // Counting happens before sending, so a client that holds its reply finds it already
        // included in answered().
        answered_.fetch_add(waiting.size());
        waiting.clear();
        size_t sent = 0;
        while (sent < out.size()) {
            // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
            // would end the test process. A send may take only part of the block, hence the loop.
            ssize_t w = ::send(connection, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (w <= 0) return;
            sent += static_cast<size_t>(w);
        }
    }
}

}  // namespace hlx::test
