// A host server stand-in for the work-order tests and benchmarks, on plain BSD sockets (none of the
// library's code): it listens on 127.0.0.1, accepts one connection at a time and answers every
// datastream (20-byte header, total length big-endian at offset 0) with the same bytes, so that each
// reply carries its request's correlation identifier. With `shuffle`, the requests that are waiting
// together are answered in a random order.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace hlx::test {

class EchoHost {
public:
    explicit EchoHost(bool shuffle = false, uint32_t seed = 1);
    ~EchoHost();
    EchoHost(const EchoHost&) = delete;
    EchoHost& operator=(const EchoHost&) = delete;

    uint16_t port() const { return port_; }
    // Datastreams answered so far.
    uint64_t answered() const { return answered_.load(); }

private:
    void run();
    void serve(int connection);

    int listener_ = -1;
    uint16_t port_ = 0;
    bool shuffle_;
    uint32_t seed_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> answered_{0};
    std::thread thread_;
};

}  // namespace hlx::test
