// `openssl s_server` as a test peer: started with posix_spawn on a loopback port that it chooses
// itself, its output in a file of a temporary directory; stopped (SIGTERM by its pid) by stop() or
// the destructor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hlx::test {

class OpenSslServer {
public:
    OpenSslServer() = default;
    ~OpenSslServer();
    OpenSslServer(const OpenSslServer&) = delete;
    OpenSslServer& operator=(const OpenSslServer&) = delete;

    // Runs `openssl s_server -accept 127.0.0.1:0` with the arguments and waits up to 10 s for its
    // ACCEPT line; false with the reason.
    bool start(const std::vector<std::string>& args, std::string* why);
    void stop();
    uint16_t port() const { return port_; }
    std::string output() const;

private:
    std::string directory_;
    int pid_ = -1;
    uint16_t port_ = 0;
};

}  // namespace hlx::test
