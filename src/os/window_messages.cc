/*
 * Carries fixed-size messages between processes over local sockets, with both ends implemented
 * here. A window listens under a random id; dispatch polls the listener and the accepted
 * connections, and serve decodes one frame, runs the handler and answers a send. On the other
 * side, postMessage reuses connections from a process-wide cache and sends without blocking, while
 * sendMessage opens a connection for each call and waits for the reply. The poll array follows the
 * order of connections_, so a dropped connection ends the current scan.
 */
#include "os/window_messages.h"

#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "os/last_error.h"
#include "os/little_endian.h"
#include "os/local_socket.h"
#include "os/named_objects.h"
#include "os/places.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace {

// Neither kind is 0, which serve uses to mark a frame of the wrong size.
constexpr uint32_t kPost = 1;
constexpr uint32_t kSend = 2;
// Five 4-byte fields. encodeFrame and serve must agree on the size and the offsets.
constexpr size_t kFrameSize = 20;
constexpr size_t kReplySize = 4;
constexpr size_t kMaxConnections = 256;  // senders a window serves at once; more are turned away
constexpr size_t kMaxCachedPosts = 64;

std::string windowPath(const std::string& directory, uint32_t window) {
    return directory + "/window-" + std::to_string(window);
}

void encodeFrame(unsigned char* frame, uint32_t kind, uint32_t window, uint32_t message, uint32_t wParam,
                 uint32_t lParam) {
    put32le(frame, kind);
    put32le(frame + 4, window);
    put32le(frame + 8, message);
    put32le(frame + 12, wParam);
    put32le(frame + 16, lParam);
}

uint32_t newWindowId() {
    uint32_t id = 0;
    while (id == 0 || id == 0xFFFF || id == 0xFFFFFFFFu) {  // none of them names one window
        // Without random bytes the id comes from the process id. The multiplier is odd, so
        // different process ids still give different products modulo 2^32.
        if (getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) id = static_cast<uint32_t>(getpid()) * 2654435761u + id + 1;
    }
    return id;
}

local::ConnectionCache& postConnections() {
    static auto* connections = new local::ConnectionCache(kMaxCachedPosts);  // used until the very end
    return *connections;
}

}  // namespace

std::unique_ptr<Window> Window::create() {
    std::string directory;
    uint32_t rc = local::socketDirectory(&directory);
    if (rc != 0) {
        setLastError(rc);
        return nullptr;
    }
    std::unique_ptr<Window> window(new Window());
    for (int i = 0; i < 64; ++i) {
        uint32_t id = newWindowId();
        std::string path = windowPath(directory, id);
        // An id whose socket file exists (a live window, or one left by a crashed process) is skipped.
        int fd = local::listenAt(path, &rc);
        // The fields are filled in only once the socket listens. Until then listener_ is -1 and
        // the destructor removes no file.
        if (fd >= 0) {
            window->id_ = id;
            window->listener_ = fd;
            window->path_ = path;
            setLastError(0);
            return window;
        }
        // Only a taken id is worth another try. After 64 taken ids, rc still holds kAlreadyExists
        // and becomes the last error.
        if (rc != err::kAlreadyExists) break;
    }
    setLastError(rc);
    return nullptr;
}

Window::~Window() {
    if (listener_ >= 0) {
        // The name goes first, so that no new sender finds the path while the listener is being
        // closed.
        unlink(path_.c_str());
        close(listener_);
    }
    for (const Connection& c : connections_) close(c.fd);
}

// The loop ends only when accept4 fails, normally with EAGAIN once the queue is empty, so the
// listener has to be non-blocking.
void Window::acceptWaiting() {
    for (;;) {
        int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        pid_t pid = local::trustedPeer(fd);
        // A refused sender is accepted first and then closed. Left in the queue, it would keep the
        // listener readable and dispatch would spin.
        if (pid == 0 || connections_.size() >= kMaxConnections) {
            close(fd);
            continue;
        }
        connections_.push_back(Connection{fd, static_cast<uint32_t>(pid)});
    }
}

// Later connections move down by one, so indexes and poll entries taken before the call no longer
// match.
void Window::drop(size_t i) {
    close(connections_[i].fd);
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
}

bool Window::serve(size_t i, const Handler& handler) {
    // The extra byte exposes an overlong frame: recv then returns 21, not 20. The zero fill gives
    // the decoding below defined bytes after a short or failed read.
    unsigned char frame[kFrameSize + 1] = {};
    ssize_t n = recv(connections_[i].fd, frame, sizeof frame, MSG_DONTWAIT);
    // Nothing to read yet; the connection stays.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    WindowMessage message;
    uint32_t kind = n == static_cast<ssize_t>(kFrameSize) ? get32le(frame) : 0;
    message.window = get32le(frame + 4);
    if ((kind != kPost && kind != kSend) || message.window != id_) {
        drop(i);  // closed, failed, or not a frame of this window: the sender is cut off
        return false;
    }
    message.message = get32le(frame + 8);
    message.wParam = get32le(frame + 12);
    message.lParam = get32le(frame + 16);
    // The process id was recorded at accept time and is not part of the frame.
    message.senderPid = connections_[i].pid;
    message.sent = kind == kSend;
    int fd = connections_[i].fd;
    uint32_t result = handler(message);
    if (message.sent) {
        unsigned char reply[kReplySize];
        put32le(reply, result);
        // Non-blocking and with the result ignored, so a sender that does not read cannot hold up
        // the window. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        send(fd, reply, sizeof reply, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    return true;
}

bool Window::dispatch(uint32_t timeoutMs, const Handler& handler) {
    // Fixed once, so that accepting or dropping connections does not prolong the wait; -1 stands
    // for no limit.
    int64_t deadline = timeoutMs == kInfinite ? -1 : local::monotonicMs() + timeoutMs;
    std::vector<pollfd> fds;
    for (;;) {
        // Entry 0 is the listener, so connection i is at fds[i + 1].
        fds.assign(1, pollfd{listener_, POLLIN, 0});
        for (const Connection& c : connections_) fds.push_back(pollfd{c.fd, POLLIN, 0});
        int timeout = -1;
        if (deadline >= 0) {
            int64_t left = deadline - local::monotonicMs();
            timeout = left <= 0 ? 0 : static_cast<int>(left);
        }
        int n = poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR) {
            setLastError(winErrorFromErrno(errno));
            return false;
        }
        if (n > 0) {
            // Connections in turn from where the last message came, so that no sender starves.
            size_t count = connections_.size();
            for (size_t k = 0; k < count; ++k) {
                // After index 2 of 3 was served, nextToServe_ is 3 and the next scan starts at 3 %
                // 3 = 0. The modulo also covers a list that has shrunk since.
                size_t i = (nextToServe_ + k) % count;
                if (fds[i + 1].revents == 0) continue;
                size_t before = connections_.size();
                if (serve(i, handler)) {
                    nextToServe_ = i + 1;
                    return true;
                }
                if (connections_.size() != before) break;  // one dropped: the indexes moved, poll again
            }
            // New connections have no entry in fds yet; the next round polls them.
            if (fds[0].revents != 0) acceptWaiting();
            continue;
        }
        // Reached when poll timed out or was interrupted. An interrupted wait continues with the
        // time that is left.
        if (deadline >= 0 && local::monotonicMs() >= deadline) {
            setLastError(err::kWaitTimeout);
            return false;
        }
    }
}

bool postMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    // Must give the same path as create builds under socketDirectory, which is called here only
    // before a new connect.
    std::string path = windowPath(joinPath(currentPlaces().runtime, "sockets"), window);
    unsigned char frame[kFrameSize];
    encodeFrame(frame, kPost, window, message, wParam, lParam);
    std::shared_ptr<local::Connection> connection = postConnections().find(path);
    // Only a connection from the cache earns a second try, because its window may have closed
    // since the last post. The loop therefore runs at most twice.
    bool cached = connection != nullptr;
    for (;;) {
        if (connection == nullptr) {
            std::string directory;
            uint32_t error = local::socketDirectory(&directory);
            int fd = error == 0 ? local::connectTo(path, true, 0, &error) : -1;
            if (fd < 0) {
                setLastError(error == err::kFileNotFound || error == err::kFilenameExcedRange ? kErrorInvalidWindowHandle
                                                                                            : error);
                return false;
            }
            connection = std::make_shared<local::Connection>(fd);
            postConnections().keep(path, connection);
        }
        ssize_t n = send(connection->fd, frame, sizeof frame, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(sizeof frame)) return true;
        // A full queue does not harm the connection, so it stays in the cache.
        if (n < 0 && errno == EAGAIN) {
            setLastError(kErrorNotEnoughQuota);
            return false;
        }
        // The window went away (or dropped this connection): once more on a new connection.
        postConnections().forget(path, connection);
        connection = nullptr;
        if (!cached) {
            setLastError(kErrorInvalidWindowHandle);
            return false;
        }
        cached = false;
    }
}

uint32_t sendMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    std::string directory;
    uint32_t error = local::socketDirectory(&directory);
    int fd = error == 0 ? local::connectTo(windowPath(directory, window), false, 0, &error) : -1;
    if (fd < 0) {
        setLastError(error == err::kFileNotFound || error == err::kFilenameExcedRange ? kErrorInvalidWindowHandle : error);
        return 0;
    }
    unsigned char frame[kFrameSize];
    encodeFrame(frame, kSend, window, message, wParam, lParam);
    unsigned char reply[kReplySize + 1];
    ssize_t n = send(fd, frame, sizeof frame, MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(sizeof frame)) {
        // Only the receive is repeated after a signal. Sending the frame again could run the
        // handler twice.
        do {
            n = recv(fd, reply, sizeof reply, 0);
        } while (n < 0 && errno == EINTR);
    }
    close(fd);
    // Here n is the result of the failed send or of the receive; it is 0 when the window closed
    // without answering.
    if (n != static_cast<ssize_t>(kReplySize)) {
        setLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    // A handler may itself return 0, so the cleared last error is what tells that apart from a
    // failure.
    setLastError(0);
    return get32le(reply);
}

}  // namespace hlx::os
