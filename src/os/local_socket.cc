/*
 * Opens, checks and caches Unix sockets that keep message boundaries. A server gets its directory
 * from socketDirectory and binds in it with listenAt; a client calls connectTo, which hands out a
 * descriptor only after trustedPeer has confirmed the user at the other end. ConnectionCache
 * shares open connections between threads under one mutex, and the descriptor closes when the last
 * shared_ptr to its Connection goes.
 */
#include "os/local_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/last_error.h"
#include "os/places.h"
#include "os/win_errors.h"

namespace hlx::os::local {

namespace {

constexpr uint32_t kNotEnoughQuota = 1816;

bool makeAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // The path must leave room for a closing NUL, which the memset has already put there: with
    // Linux's 108-byte sun_path, 107 bytes fit and 108 are refused.
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

}  // namespace

uint32_t socketDirectory(std::string* directory) {
    std::string runtime;
    uint32_t rc = ensureRuntimeDirectory(&runtime);
    *directory = joinPath(runtime, "sockets");
    return rc != 0 ? rc : ensurePrivateDirectory(*directory);
}

int listenAt(const std::string& path, uint32_t* error) {
    sockaddr_un address;
    if (!makeAddress(path, &address)) {
        *error = err::kFilenameExcedRange;
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = winErrorFromErrno(errno);
        return -1;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 128) != 0) {
        *error = errno == EADDRINUSE ? err::kAlreadyExists : winErrorFromErrno(errno);
        close(fd);
        return -1;
    }
    return fd;
}

int connectTo(const std::string& path, bool nonBlocking, pid_t pid, uint32_t* error) {
    sockaddr_un address;
    if (!makeAddress(path, &address)) {
        *error = err::kFilenameExcedRange;
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0) {
        *error = winErrorFromErrno(errno);
        return -1;
    }
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int e = errno;
        close(fd);
        *error = e == ENOENT || e == ECONNREFUSED || e == ENOTSOCK ? err::kFileNotFound
                 : e == EAGAIN                                       ? kNotEnoughQuota
                                                                     : winErrorFromErrno(e);
        return -1;
    }
    pid_t peer = trustedPeer(fd);
    // The check comes after connecting because the kernel knows the peer only then. A pid of 0
    // accepts any process of this user.
    if (peer == 0 || (pid != 0 && peer != pid)) {
        close(fd);
        *error = err::kAccessDenied;
        return -1;
    }
    return fd;
}

pid_t trustedPeer(int fd) {
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return 0;
    return credentials.uid == geteuid() ? credentials.pid : 0;
}

int waitReadable(int fd, int64_t deadlineMs) {
    for (;;) {
        int timeout = -1;
        if (deadlineMs >= 0) {
            int64_t left = deadlineMs - monotonicMs();
            // poll takes an int, so long waits go in slices: with 2500000 ms left it waits
            // 1000000, 1000000 and then 500000. A slice that ends early goes round the loop again,
            // as does a signal, and the time left is worked out afresh.
            timeout = left <= 0 ? 0 : left > 1000000 ? 1000000 : static_cast<int>(left);
        }
        pollfd p{fd, POLLIN, 0};
        int n = poll(&p, 1, timeout);
        if (n > 0) return 1;
        if (n == 0 && deadlineMs >= 0 && monotonicMs() >= deadlineMs) return 0;
        if (n < 0 && errno != EINTR) return -1;
    }
}

int64_t monotonicMs() {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

Connection::~Connection() { close(fd); }

std::shared_ptr<Connection> ConnectionCache::find(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = byPath_.find(path);
    return it == byPath_.end() ? nullptr : it->second;
}

void ConnectionCache::keep(const std::string& path, std::shared_ptr<Connection> connection) {
    std::lock_guard<std::mutex> guard(lock_);
    // Only a new path needs room; replacing a kept one does not. The entry dropped is the first in
    // path order, not the oldest, and threads still holding that connection can go on using it.
    if (byPath_.size() >= limit_ && byPath_.find(path) == byPath_.end()) byPath_.erase(byPath_.begin());
    byPath_[path] = std::move(connection);
}

void ConnectionCache::forget(const std::string& path, const std::shared_ptr<Connection>& connection) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = byPath_.find(path);
    // Compares the pointers, so a thread whose old connection failed does not drop the newer one
    // that another thread has kept under the same path.
    if (it != byPath_.end() && it->second == connection) byPath_.erase(it);
}

}  // namespace hlx::os::local
