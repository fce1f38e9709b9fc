// Unix sockets of the user's runtime directory (private to the window and handle-inbox stand-ins).
//
// Windows and inboxes are SOCK_SEQPACKET sockets in "sockets" under the runtime directory (0700, owner
// checked on every use), so only the user's own processes reach them; both ends still check the
// peer's credentials (SO_PEERCRED) before they trust a frame.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace hlx::os::local {

// The socket directory, created private when missing: 0 or a Windows error.
uint32_t socketDirectory(std::string* directory);

// A listening socket bound at `path` (non-blocking, close-on-exec); -1 with *error (206 when the path
// is too long for a socket address, 183 when something is bound there already).
int listenAt(const std::string& path, uint32_t* error);

// A socket connected to the listener at `path`, whose peer runs as this user (and, when `pid` is not
// 0, is that process); -1 with *error: 2 nobody listens there, 5 the peer is not who it should be,
// 206 the path is too long, 1816 the listener's queue is full.
int connectTo(const std::string& path, bool nonBlocking, pid_t pid, uint32_t* error);

// The peer's process when it runs as this user, else 0.
pid_t trustedPeer(int fd);

// Waits until the descriptor is readable, up to the deadline (CLOCK_MONOTONIC milliseconds, or -1
// for none): 1 readable, 0 timed out, -1 failed.
int waitReadable(int fd, int64_t deadlineMs);

int64_t monotonicMs();

// A connection of this process to another's socket, kept for later use. A request-and-answer on it
// goes under `exchange`, one at a time.
struct Connection {
    explicit Connection(int descriptor) : fd(descriptor) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    int fd;
    std::mutex exchange;
};

// Connections kept by socket path, at most `limit` of them (one is let go to keep a new one).
class ConnectionCache {
public:
    explicit ConnectionCache(size_t limit) : limit_(limit) {}
    std::shared_ptr<Connection> find(const std::string& path);
    void keep(const std::string& path, std::shared_ptr<Connection> connection);
    // Lets the connection go, unless another has replaced it meanwhile.
    void forget(const std::string& path, const std::shared_ptr<Connection>& connection);

private:
    size_t limit_;
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<Connection>> byPath_;
};

}  // namespace hlx::os::local
