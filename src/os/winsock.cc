/*
 * Gives Linux TCP sockets the results of Winsock: functions that return a code give 0 on success,
 * and fail also stores an error code as the last error. A connect takes two steps:
 * socketConnectStart switches the socket to non-blocking and reports 10035 while the connect is
 * under way, then socketConnectWait waits for the outcome and switches it back. Sends and receives
 * expect a blocking socket, where EAGAIN means that a time-out ran out. Two atomics shared by all
 * threads let tests make connects fail.
 */
#include "os/winsock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "os/last_error.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace {

// A wait result: the functions below return it without going through fail, so the last error stays
// as it was.
constexpr uint32_t kWaitTimeout = 258;

uint32_t fail(uint32_t code) {
    setLastError(code);
    return code;
}

// Call this directly after the failed system call, before another call can change errno.
uint32_t failFromErrno() { return fail(wsaErrorFromErrno(errno)); }

int fdOf(Socket s) { return static_cast<int>(s); }

std::atomic<uint32_t> connectFailuresLeft{0};
std::atomic<uint32_t> connectFailureCode{0};

// True (one failure used) while a test asks connects to fail.
bool takeConnectFailure() {
    uint32_t left = connectFailuresLeft.load();
    // A failed exchange reloads left, so the count cannot drop below 0. With one failure left and
    // two threads, one takes it from 1 to 0 and the other sees 0 and returns false.
    while (left > 0 && !connectFailuresLeft.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}

// The switch has no default; a value outside the enumeration falls through to false, and the
// callers report 10022.
bool optionOf(SocketOption option, int* level, int* name) {
    switch (option) {
        case SocketOption::kKeepAlive: *level = SOL_SOCKET; *name = SO_KEEPALIVE; return true;
        case SocketOption::kSendBuffer: *level = SOL_SOCKET; *name = SO_SNDBUF; return true;
        case SocketOption::kRecvBuffer: *level = SOL_SOCKET; *name = SO_RCVBUF; return true;
        case SocketOption::kSendTimeout: *level = SOL_SOCKET; *name = SO_SNDTIMEO; return true;
        case SocketOption::kRecvTimeout: *level = SOL_SOCKET; *name = SO_RCVTIMEO; return true;
        case SocketOption::kNoDelay: *level = IPPROTO_TCP; *name = TCP_NODELAY; return true;
        case SocketOption::kReuseAddress: *level = SOL_SOCKET; *name = SO_REUSEADDR; return true;
        case SocketOption::kV6Only: *level = IPPROTO_IPV6; *name = IPV6_V6ONLY; return true;
    }
    return false;
}

// These two options pass a timeval to the system; the others pass an int.
bool isTimeout(SocketOption option) {
    return option == SocketOption::kSendTimeout || option == SocketOption::kRecvTimeout;
}

uint32_t setBlocking(Socket s, bool blocking) {
    // The flags are read first so that the descriptor's other flags are kept.
    int flags = fcntl(fdOf(s), F_GETFL);
    if (flags < 0) return failFromErrno();
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (fcntl(fdOf(s), F_SETFL, flags) != 0) return failFromErrno();
    return 0;
}

}  // namespace

uint32_t winFamilyOf(int systemFamily) {
    if (systemFamily == AF_INET) return kWinFamilyInet;
    if (systemFamily == AF_INET6) return kWinFamilyInet6;
    return 0;
}

Socket socketOpen(int systemFamily, uint32_t* error) {
    int fd = ::socket(systemFamily, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        *error = failFromErrno();
        return kInvalidSocket;
    }
    *error = 0;
    return static_cast<Socket>(fd);
}

uint32_t socketClose(Socket s) {
    if (s == kInvalidSocket) return fail(err::kWsaEnotsock);
    // A shutdown of the sending side would send a FIN before the reset of an abortive close.
    linger value{};
    socklen_t length = sizeof(value);
    // Linger on with 0 seconds makes close send a reset. When the option cannot be read, the close
    // is an ordinary one.
    bool abortive = ::getsockopt(fdOf(s), SOL_SOCKET, SO_LINGER, &value, &length) == 0 && value.l_onoff != 0 &&
                    value.l_linger == 0;
    ::shutdown(fdOf(s), abortive ? SHUT_RD : SHUT_RDWR);
    // Linux has already released the descriptor when close reports EINTR. A second close could hit
    // a descriptor that another thread has just opened.
    if (::close(fdOf(s)) != 0 && errno != EINTR) return failFromErrno();
    return 0;
}

uint32_t socketShutdown(Socket s, int how) {
    // 0 ends receiving, 1 ends sending, and any other value ends both.
    int mode = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
    if (::shutdown(fdOf(s), mode) != 0) return failFromErrno();
    return 0;
}

uint32_t socketConnectStart(Socket s, const sockaddr* address, uint32_t length) {
    // Checked before the socket is touched, so a failure asked for by a test leaves its mode
    // unchanged.
    if (takeConnectFailure()) return fail(connectFailureCode.load());
    if (uint32_t rc = setBlocking(s, false)) return rc;
    if (::connect(fdOf(s), address, length) == 0) return setBlocking(s, true);
    // The socket stays non-blocking here until socketConnectWait sees the outcome.
    if (errno == EINPROGRESS) return fail(err::kWsaEwouldblock);
    // The code is taken first, because setBlocking may change errno.
    uint32_t code = wsaErrorFromErrno(errno);
    setBlocking(s, true);
    return fail(code);
}

uint32_t socketConnectWait(Socket s, uint32_t milliseconds) {
    pollfd entry{fdOf(s), POLLOUT, 0};
    // poll takes an int, and a negative one means no limit. 0xFFFFFFFF is therefore cut to
    // 2147483647 ms, about 24.8 days.
    int n = ::poll(&entry, 1, static_cast<int>(milliseconds > 0x7FFFFFFFu ? 0x7FFFFFFFu : milliseconds));
    if (n < 0) {
        // An interrupted wait counts as a time-out. As after a real one, the socket is still
        // non-blocking and the caller can wait again.
        if (errno == EINTR) return kWaitTimeout;
        return failFromErrno();
    }
    if (n == 0) return kWaitTimeout;
    // A failed connect also makes the socket writable; SO_ERROR tells the two outcomes apart.
    int soError = 0;
    socklen_t length = sizeof(soError);
    if (::getsockopt(fdOf(s), SOL_SOCKET, SO_ERROR, &soError, &length) != 0) return failFromErrno();
    setBlocking(s, true);
    if (soError != 0) return fail(wsaErrorFromErrno(soError));
    return 0;
}

uint32_t socketSend(Socket s, const void* data, uint32_t length, uint32_t* sent) {
    *sent = 0;
    ssize_t n;
    do {
        // May accept fewer bytes than length, so the caller must send the rest, counting from
        // *sent. MSG_NOSIGNAL turns a broken connection into an error code and not a SIGPIPE.
        n = ::send(fdOf(s), data, length, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return fail(errno == EAGAIN ? err::kWsaEtimedout : wsaErrorFromErrno(errno));
    *sent = static_cast<uint32_t>(n);
    return 0;
}

uint32_t socketReceive(Socket s, void* buffer, uint32_t length, uint32_t* received) {
    *received = 0;
    ssize_t n;
    do {
        // For a non-zero length, success with 0 bytes means that the peer has finished sending.
        n = ::recv(fdOf(s), buffer, length, 0);
    } while (n < 0 && errno == EINTR);
    // A receive time-out (SO_RCVTIMEO) reports EAGAIN; Windows reports it as 10060.
    if (n < 0) return fail(errno == EAGAIN ? err::kWsaEtimedout : wsaErrorFromErrno(errno));
    *received = static_cast<uint32_t>(n);
    return 0;
}

uint32_t socketSetOption(Socket s, SocketOption option, uint32_t value) {
    int level = 0, name = 0;
    if (!optionOf(option, &level, &name)) return fail(err::kWsaEinval);
    int rc;
    if (isTimeout(option)) {
        // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. A
        // value of 0 means no time-out.
        timeval tv{static_cast<time_t>(value / 1000), static_cast<suseconds_t>((value % 1000) * 1000)};
        rc = ::setsockopt(fdOf(s), level, name, &tv, sizeof(tv));
    } else {
        int word = static_cast<int>(value);
        rc = ::setsockopt(fdOf(s), level, name, &word, sizeof(word));
    }
    if (rc != 0) return failFromErrno();
    return 0;
}

uint32_t socketGetOption(Socket s, SocketOption option, uint32_t* value) {
    int level = 0, name = 0;
    *value = 0;
    if (!optionOf(option, &level, &name)) return fail(err::kWsaEinval);
    if (isTimeout(option)) {
        timeval tv{};
        socklen_t length = sizeof(tv);
        if (::getsockopt(fdOf(s), level, name, &tv, &length) != 0) return failFromErrno();
        *value = static_cast<uint32_t>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
        return 0;
    }
    int word = 0;
    socklen_t length = sizeof(word);
    // Linux reports buffer sizes doubled: a send buffer set to 65536 reads back as 131072.
    if (::getsockopt(fdOf(s), level, name, &word, &length) != 0) return failFromErrno();
    *value = static_cast<uint32_t>(word);
    return 0;
}

uint32_t socketSetLinger(Socket s, bool on, uint32_t seconds) {
    // On with 0 seconds is the setting that socketClose recognises as an abortive close.
    linger value{on ? 1 : 0, static_cast<int>(seconds)};
    if (::setsockopt(fdOf(s), SOL_SOCKET, SO_LINGER, &value, sizeof(value)) != 0) return failFromErrno();
    return 0;
}

uint32_t socketGetLinger(Socket s, bool* on, uint32_t* seconds) {
    linger value{};
    socklen_t length = sizeof(value);
    *on = false;
    *seconds = 0;
    if (::getsockopt(fdOf(s), SOL_SOCKET, SO_LINGER, &value, &length) != 0) return failFromErrno();
    *on = value.l_onoff != 0;
    *seconds = static_cast<uint32_t>(value.l_linger);
    return 0;
}

uint32_t socketBind(Socket s, const sockaddr* address, uint32_t length) {
    if (::bind(fdOf(s), address, length) != 0) return failFromErrno();
    return 0;
}

uint32_t socketListen(Socket s, int32_t backlog) {
    if (::listen(fdOf(s), backlog) != 0) return failFromErrno();
    return 0;
}

uint32_t socketAccept(Socket s, Socket* out, sockaddr* peer, uint32_t* length) {
    *out = kInvalidSocket;
    // *length is the buffer's capacity on entry and the address size on return. The system may
    // report more than it could store: a 28-byte IPv6 address in a 16-byte buffer is cut off, and
    // *length stays 16.
    socklen_t size = *length;
    int fd;
    do {
        fd = ::accept4(fdOf(s), peer, &size, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return failFromErrno();
    *out = static_cast<Socket>(fd);
    *length = size < *length ? static_cast<uint32_t>(size) : *length;
    return 0;
}

uint32_t socketLocalAddress(Socket s, sockaddr* address, uint32_t* length) {
    // The capacity and the result share *length as in socketAccept.
    socklen_t size = *length;
    if (::getsockname(fdOf(s), address, &size) != 0) return failFromErrno();
    *length = size < *length ? static_cast<uint32_t>(size) : *length;
    return 0;
}

uint32_t socketWaitReadable(const Socket* sockets, uint32_t count, int32_t timeoutMs, uint32_t* readyIndex) {
    std::vector<pollfd> entries(count);
    for (uint32_t i = 0; i < count; ++i) entries[i] = pollfd{fdOf(sockets[i]), POLLIN, 0};
    int n;
    do {
        n = ::poll(entries.data(), entries.size(), timeoutMs < 0 ? -1 : timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return failFromErrno();
    if (n == 0) return kWaitTimeout;
    // The lowest ready index wins. Errors and hang-ups count as ready too, so that the caller's
    // next receive reports them. *readyIndex is written only on success.
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].revents != 0) {
            *readyIndex = i;
            return 0;
        }
    }
    return kWaitTimeout;
}

uint32_t socketGetAddrInfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    *result = nullptr;
    int rc = ::getaddrinfo(node, service, hints, result);
    // errno is passed along because getaddrinfo leaves the cause there when it returns EAI_SYSTEM.
    uint32_t code = wsaErrorFromGai(rc, errno);
    setLastError(code);
    // The list is not defined after a failure; null can still be passed to socketFreeAddrInfo.
    if (rc != 0) *result = nullptr;
    return code;
}

void socketFreeAddrInfo(addrinfo* list) {
    if (list != nullptr) ::freeaddrinfo(list);
}

uint32_t socketGetNameInfo(const sockaddr* address, uint32_t length, char* host, uint32_t hostSize, int flags) {
    int rc = ::getnameinfo(address, length, host, hostSize, nullptr, 0, flags);
    if (rc != 0) return fail(wsaErrorFromGai(rc, errno));
    return 0;
}

uint32_t socketServicePort(const char* name, const char* protocol, uint16_t* port) {
    servent entry{};
    servent* found = nullptr;
    // Holds the strings that entry points to. Only the port, converted from network order,
    // outlives the call.
    char scratch[4096];
    if (::getservbyname_r(name, protocol, &entry, scratch, sizeof(scratch), &found) != 0 || found == nullptr) {
        return fail(err::kWsaTypeNotFound);
    }
    *port = ntohs(static_cast<uint16_t>(found->s_port));
    return 0;
}

uint32_t socketHostName(char* buffer, uint32_t size) {
    if (::gethostname(buffer, size) != 0) return fail(errno == ENAMETOOLONG ? err::kWsaEfault : wsaErrorFromErrno(errno));
    // A truncated name may come back without a terminator. The size check keeps size - 1 from
    // wrapping at 0.
    if (size > 0) buffer[size - 1] = '\0';
    return 0;
}

uint32_t socketInetAddr(const char* text) {
    if (text == nullptr) return 0xFFFFFFFFu;
    in_addr address{};
    if (::inet_aton(text, &address) == 0) return 0xFFFFFFFFu;
    return address.s_addr;
}

bool socketInetNtoa(uint32_t address, char* text16) {
    in_addr value{};
    value.s_addr = address;
    // The 16 bytes hold the longest address, 15 characters, and its terminator.
    return ::inet_ntop(AF_INET, &value, text16, 16) != nullptr;
}

void failConnectsForTesting(uint32_t count, uint32_t code) {
    // The code is stored before the count, so a connect that takes one of the new failures finds
    // its code in place.
    connectFailureCode.store(code);
    connectFailuresLeft.store(count);
}

}  // namespace hlx::os
