// The host simulator (tests/hostsim/hostsim.py) as a fixture: a peer on loopback that answers the
// server mapper, the host servers and the signon and central servers as a host does, with the users,
// passwords, levels and faults of a JSON configuration (see tests/hostsim/README.md).
//
// start() writes the configuration into a fresh temporary directory beside the test's HLX_ROOT
// (never inside it: the configuration holds clear test passwords), starts the simulator with
// posix_spawn, and waits for its ready line, which names each listener's port and what could not be
// bound. The transcript (one JSON object per line, flushed per event) can be read at any time. The
// simulator stops on stop() or the destructor (SIGTERM by its pid), at its time limit, or when the
// test process ends. The directory is removed with the object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/json_value.h"

namespace hlx::test {

class HostSimulator {
public:
    struct Listener {
        std::string name;         // "mapper", "service-8", or the configured name
        int service = 0;          // the service number, 0 for the mapper and hanging listeners
        std::string serviceName;  // the TCP service name ("vq-signon"), empty for the mapper
        std::string address;
        uint16_t port = 0;
        std::string reason;       // why it could not be bound (unbound listeners only)
    };

    HostSimulator() = default;
    ~HostSimulator();
    HostSimulator(const HostSimulator&) = delete;
    HostSimulator& operator=(const HostSimulator&) = delete;

    // Empty when the simulator can run here; otherwise why not (for GTEST_SKIP).
    static std::string unavailableReason();

    // Makes the certificates of the simulator's TLS mode in `directory` with `openssl req`
    // (tests/hostsim/make_certificates.py: ca, ca2, stranger-ca, host, other-host, ip, untrusted, each
    // as NAME.pem and NAME.key); false with the reason.
    static bool makeCertificates(const std::string& directory, std::string* why);

    // Starts the simulator with the configuration (a JSON object as text) and waits up to
    // `readyTimeoutMs` for its ready line; false with the reason (the simulator's own message for a
    // refused configuration).
    bool start(const std::string& configuration, std::string* why, int readyTimeoutMs = 10000);
    // SIGTERM, then a wait of up to 5 s (SIGKILL after that); returns the exit status (-1 when it was
    // not running; 128 + n when killed by signal n).
    int stop();
    bool running() const { return pid_ > 0; }
    int pid() const { return pid_; }

    // The port of a bound listener by name, 0 when there is none.
    uint16_t port(const std::string& name) const;
    uint16_t mapperPort() const { return port("mapper"); }
    const std::vector<Listener>& listeners() const { return listeners_; }
    const std::vector<Listener>& unbound() const { return unbound_; }
    const std::string& readyLine() const { return readyLine_; }
    const std::string& directory() const { return directory_; }
    // What the simulator wrote on standard error (tracebacks of its own faults), for failure messages.
    std::string errorOutput() const;

    // Every transcript event so far, in order; those of one kind ("received", "check", "end", ...).
    std::vector<JsonValue> transcript() const;
    std::vector<JsonValue> events(const std::string& event) const;
    // Waits up to `timeoutMs` for an event of the kind whose JSON line contains `contains`; the event,
    // or a null value.
    JsonValue waitForEvent(const std::string& event, const std::string& contains = "", int timeoutMs = 3000) const;

private:
    std::string directory_;
    std::string readyLine_;
    std::vector<Listener> listeners_;
    std::vector<Listener> unbound_;
    int pid_ = -1;
    int stdout_ = -1;
};

}  // namespace hlx::test
