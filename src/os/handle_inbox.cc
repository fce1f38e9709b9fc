/*
 * Passes file-backed mappings between processes over local sockets, sending the descriptor itself
 * as ancillary data. On the receiving side one thread polls a socket named by process ID, takes
 * frames from connected givers, installs each accepted mapping in its own handle table and replies
 * with an error and the new handle. On the giving side a cached connection is found or a new one
 * made, one exchange runs under its lock, and a connection whose exchange failed is dropped. The
 * receiver must have opened its inbox before it can be given anything.
 */
#include "os/handle_inbox.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/kernel_handles.h"
#include "os/last_error.h"
#include "os/little_endian.h"
#include "os/local_socket.h"
#include "os/named_objects.h"
#include "os/places.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace {

constexpr uint32_t kGiveMapping = 1;
// Little-endian: the operation in 32 bits at 0, the payload offset in 64 bits at 8 and the
// mapping's size in 64 bits at 16; bytes 4 to 7 are sent as 0.
constexpr size_t kFrameSize = 24;
// The error at 0 and the handle at 4, each 32 bits little-endian.
constexpr size_t kReplySize = 8;
constexpr int64_t kAnswerTimeoutMs = 5000;
constexpr size_t kMaxGivers = 64;
constexpr int kMaxDescriptors = 4;  // more than one in a frame is refused; room to close the extra ones

std::string inboxPath(const std::string& directory, uint32_t pid) {
    return directory + "/inbox-" + std::to_string(pid);
}

// Receives one frame and the descriptors that came with it (close-on-exec). -1 when the connection
// closed or failed.
ssize_t receiveFrame(int fd, unsigned char* frame, size_t size, std::vector<int>* descriptors, bool* truncated) {
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
    iovec io{frame, size};
    msghdr header {};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = recvmsg(fd, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    // -2 tells the caller that nothing has arrived yet and the connection stays; the end of the
    // stream and other errors give -1.
    if (n <= 0) return n == 0 || errno != EAGAIN ? -1 : -2;
    // The descriptors are already open in this process by now, so they are gathered whatever the
    // frame looks like, for the caller to install or close.
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int received;
            std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof received);
            descriptors->push_back(received);
        }
    }
    *truncated = (header.msg_flags & (MSG_CTRUNC | MSG_TRUNC)) != 0;
    return n;
}

// Installs a received mapping: 0 and the handle, or a Windows error.
uint32_t install(const unsigned char* frame, std::vector<int>& descriptors, uint32_t* handle) {
    if (descriptors.size() != 1 || get32le(frame) != kGiveMapping) return err::kInvalidHandle;
    int fd = descriptors[0];
    // From here on the descriptor is this function's to deal with. serve closes whatever is left
    // in the vector and would otherwise close it a second time.
    descriptors.clear();
    struct stat st {};
    // fstat examines the open file and not a name, so the answer cannot change through a rename.
    // Pipes, sockets, devices and files of another user are refused.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return err::kInvalidHandle;
    }
    std::shared_ptr<NamedMapping> mapping = NamedMapping::adopt(fd, get64le(frame + 8), get64le(frame + 16));
    if (mapping == nullptr) return err::kInvalidHandle;
    *handle = KernelHandles::process().add(mapping);
    return *handle != 0 ? 0 : getLastError();
}

// A joinable thread_ marks the inbox as open. lock_ orders open and close only; the thread never
// takes it, and reads just listener_ and stop_, which stay fixed from its start until it is
// joined.
class Inbox {
public:
    ~Inbox() { close(); }

    uint32_t open() {
        std::lock_guard<std::mutex> guard(lock_);
        if (thread_.joinable()) return 0;
        std::string directory;
        uint32_t rc = local::socketDirectory(&directory);
        if (rc != 0) return rc;
        path_ = inboxPath(directory, static_cast<uint32_t>(getpid()));
        listener_ = local::listenAt(path_, &rc);
        if (listener_ < 0 && rc == err::kAlreadyExists) {
            // The name is this process's ID: what is bound there was left by an ended process.
            unlink(path_.c_str());
            listener_ = local::listenAt(path_, &rc);
        }
        if (listener_ < 0) return rc;
        // The thread polls without a timeout, so close needs a descriptor of its own to wake it.
        stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stop_ < 0) {
            rc = winErrorFromErrno(errno);
            closeListener();
            return rc;
        }
        thread_ = std::thread([this] { run(); });
        return 0;
    }

    void close() {
        std::lock_guard<std::mutex> guard(lock_);
        if (!thread_.joinable()) return;
        uint64_t one = 1;
        ssize_t ignored = write(stop_, &one, sizeof one);
        (void)ignored;
        // The join comes before the descriptors are closed, since the thread may still be polling
        // them and their numbers could be reused. Holding lock_ meanwhile cannot deadlock, because
        // the thread does not take it.
        thread_.join();
        closeListener();
        ::close(stop_);
        stop_ = -1;
    }

private:
    void closeListener() {
        unlink(path_.c_str());
        ::close(listener_);
        listener_ = -1;
    }

    void run() {
        std::vector<int> givers;
        std::vector<pollfd> fds;
        for (;;) {
            // Rebuilt each round with the stop event at 0, the listener at 1 and the givers from 2
            // on.
            fds.assign({pollfd{stop_, POLLIN, 0}, pollfd{listener_, POLLIN, 0}});
            for (int g : givers) fds.push_back(pollfd{g, POLLIN, 0});
            // An interrupted poll leaves the revents at 0, so that round does nothing and polls
            // again.
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
            if (fds[0].revents != 0) break;
            std::vector<int> still;
            for (size_t i = 2; i < fds.size(); ++i) {
                int g = fds[i].fd;
                // A hang-up sets revents as well; serve then reads the end of the stream and
                // returns false.
                if (fds[i].revents == 0 || serve(g)) {
                    still.push_back(g);
                } else {
                    ::close(g);
                }
            }
            givers.swap(still);
            // Accepting comes last: a giver added now has no entry in fds and is polled from the
            // next round on.
            if (fds[1].revents != 0) accept(&givers);
        }
        for (int g : givers) ::close(g);
    }

    void accept(std::vector<int>* givers) {
        for (;;) {
            int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            // A giver beyond the limit is accepted and closed at once; left in the queue, it would
            // keep the listener readable and poll would return without pause.
            if (local::trustedPeer(fd) == 0 || givers->size() >= kMaxGivers) {
                ::close(fd);
            } else {
                givers->push_back(fd);
            }
        }
    }

    // Handles one frame of a giver; false when the connection is to be closed.
    bool serve(int fd) {
        // One byte more than a frame, so that an overlong one shows as 25 bytes instead of passing
        // for a good one.
        unsigned char frame[kFrameSize + 1] = {};
        std::vector<int> descriptors;
        bool truncated = false;
        ssize_t n = receiveFrame(fd, frame, sizeof frame, &descriptors, &truncated);
        if (n == -2) return true;
        bool wellFormed = n == static_cast<ssize_t>(kFrameSize) && !truncated;
        uint32_t handle = 0;
        uint32_t error = wellFormed ? install(frame, descriptors, &handle) : err::kInvalidHandle;
        for (int d : descriptors) ::close(d);
        if (n < 0) return false;
        unsigned char reply[kReplySize];
        put32le(reply, error);
        put32le(reply + 4, handle);
        bool answered = send(fd, reply, sizeof reply, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(kReplySize);
        if (!answered && handle != 0) KernelHandles::process().close(handle);  // nobody learns it
        // A well-formed frame whose mapping was refused keeps the connection; a malformed one is
        // answered and then ends it.
        return answered && wellFormed;
    }

    std::mutex lock_;
    std::thread thread_;
    std::string path_;
    int listener_ = -1;
    int stop_ = -1;
};

Inbox& inbox() {
    static Inbox instance;
    return instance;
}

local::ConnectionCache& peers() {
    // Never destroyed, so threads still giving mappings while the process exits do not meet a dead
    // cache.
    static auto* instance = new local::ConnectionCache(16);
    return *instance;
}

// Where the inbox of process `pid` is (the directory of the current places, not checked here).
std::string peerPath(uint32_t pid) { return inboxPath(joinPath(currentPlaces().runtime, "sockets"), pid); }

// A cached connection that still has its peer; one whose peer closed is forgotten.
std::shared_ptr<local::Connection> livePeer(uint32_t pid) {
    std::string path = peerPath(pid);
    std::shared_ptr<local::Connection> peer = peers().find(path);
    if (peer == nullptr) return nullptr;
    pollfd p{peer->fd, POLLIN, 0};
    if (poll(&p, 1, 0) == 0) return peer;  // nothing to read, no hang-up: still there
    // A receiver sends nothing unasked, so stray data on an idle connection drops it just as a
    // hang-up does.
    peers().forget(path, peer);
    return nullptr;
}

uint32_t connectPeer(uint32_t pid, std::shared_ptr<local::Connection>* out) {
    // kill takes 0 and negative IDs as process groups. A pid above INT32_MAX would turn negative
    // in the cast, so both are refused first.
    if (pid == 0 || pid > static_cast<uint32_t>(INT32_MAX)) return err::kInvalidParameter;
    // Signal 0 delivers nothing and only tests whether the process exists and may be signalled.
    if (kill(static_cast<pid_t>(pid), 0) != 0) return errno == ESRCH ? err::kInvalidParameter : err::kAccessDenied;
    std::string directory;
    uint32_t rc = local::socketDirectory(&directory);
    if (rc != 0) return rc;
    std::string path = inboxPath(directory, pid);
    int fd = local::connectTo(path, false, static_cast<pid_t>(pid), &rc);
    if (fd < 0) {
        // A process of this user that has no inbox cannot take handles; one that ended meanwhile is gone.
        if (rc == err::kFileNotFound) return kill(static_cast<pid_t>(pid), 0) == 0 ? err::kInvalidHandle : err::kInvalidParameter;
        return rc;
    }
    *out = std::make_shared<local::Connection>(fd);
    peers().keep(path, *out);
    return 0;
}

// One exchange on a connection: 0 with the handle, the receiver's error, or -1 when the connection
// failed before the receiver answered (it may be retried on a new one).
int64_t exchange(local::Connection& peer, const unsigned char* frame, int fd, uint32_t* handle) {
    // The reply names no request, so it belongs to its frame only by order; the lock keeps two
    // exchanges from mixing.
    std::lock_guard<std::mutex> guard(peer.exchange);
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int))] = {};
    iovec io{const_cast<unsigned char*>(frame), kFrameSize};
    msghdr header {};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&header);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    ssize_t n;
    do {
        n = sendmsg(peer.fd, &header, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(kFrameSize)) return -1;
    int ready = local::waitReadable(peer.fd, local::monotonicMs() + kAnswerTimeoutMs);
    // Once the frame is out, failures are positive codes, which the caller does not retry: the
    // receiver may already have installed the mapping, and a second try could install it twice.
    if (ready == 0) return err::kTimeout;
    unsigned char reply[kReplySize + 1];
    do {
        n = recv(peer.fd, reply, sizeof reply, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(kReplySize)) return err::kInvalidHandle;
    uint32_t error = get32le(reply);
    *handle = get32le(reply + 4);
    return error != 0 ? error : (*handle != 0 ? 0 : err::kInvalidHandle);
}

}  // namespace

uint32_t openHandleInbox() { return inbox().open(); }

void closeHandleInbox() { inbox().close(); }

// Prepares the way for a later gift: connectPeer keeps the new connection in the cache, where
// giveMappingToProcess finds it.
uint32_t openProcessInbox(uint32_t pid) {
    if (livePeer(pid) != nullptr) return 0;
    std::shared_ptr<local::Connection> peer;
    return connectPeer(pid, &peer);
}

uint32_t giveMappingToProcess(uint32_t pid, const NamedMapping& mapping, uint32_t* handleInTarget) {
    unsigned char frame[kFrameSize] = {};
    put32le(frame, kGiveMapping);
    put64le(frame + 8, mapping.payloadOffset());
    put64le(frame + 16, mapping.size());
    // A cached connection may die between the test in livePeer and the send, so -1 on a cached one
    // allows a second attempt; on a fresh connection it is final.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::shared_ptr<local::Connection> peer = livePeer(pid);
        bool cached = peer != nullptr;
        if (!cached) {
            uint32_t rc = connectPeer(pid, &peer);
            if (rc != 0) return rc;
        }
        int fd = mapping.duplicateDescriptor();
        if (fd < 0) return getLastError();
        uint32_t handle = 0;
        int64_t rc = exchange(*peer, frame, fd, &handle);
        close(fd);  // the receiver holds its own copy from here on
        if (rc == 0) {
            *handleInTarget = handle;
            return 0;
        }
        peers().forget(peerPath(pid), peer);  // an exchange that failed leaves the connection out of step
        if (rc > 0) return static_cast<uint32_t>(rc);
        if (!cached) return err::kInvalidHandle;
    }
    return err::kInvalidHandle;
}

}  // namespace hlx::os
