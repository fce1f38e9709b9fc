// The socket as the listener of loopback IPC.
#include <cstdio>

#include "os/win_errors.h"
#include "service/scope_trace.h"
#include "service/trace_stream.h"
#include "transport/pi_co_parms.h"
#include "transport/pi_co_tcp_socket.h"
#include "transport/transport_codes.h"

using hlx::os::kInvalidSocket;
using hlx::service::ScopeTraceRc;
using namespace hlx::transport;

// Opens one listener for each IPv4 or IPv6 address found, building it in socket_ so that getSocket
// and closeSocket can be used, and then moving it to listenSockets_. One working listener is
// enough for success; if there is none, the last failure is returned.
uint32_t PiCoTcpSocket::listen(uint32_t* port, uint32_t loopbackOnly) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "TCP:listen", &rc);
    if (port == nullptr || *port > 0xFFFF) {
        rc = hlx::os::err::kInvalidParameter;
        return rc;
    }
    reportToCallback_ = 1;
    disconnect(0);
    // Set again because disconnect clears it when it closes an open connection.
    reportToCallback_ = 1;
    parms_->dump(trace());
    char portText[12];
    std::snprintf(portText, sizeof(portText), "%u", *port);
    addrinfo hints{};
    // With no host name, the passive flag yields the wildcard addresses; without the flag the
    // lookup yields the loopback ones.
    hints.ai_flags = loopbackOnly == 0 ? AI_PASSIVE : 0;
    hints.ai_family = addressFamilyHint();
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    uint32_t code = hlx::os::socketGetAddrInfo(nullptr, portText, &hints, &result);
    if (code != 0) {
        rc = reportWsError("getaddrinfo()", portText, code);
        return rc;
    }
    // The result when no entry of a usable family turns up and nothing else has failed.
    uint32_t lastFailure = hlx::os::err::kWsaEafnosupport;
    uint32_t count = 0;
    for (addrinfo* entry = result; entry != nullptr && count < kMaxListenSockets; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
        if (remoteAddr_.set(entry->ai_addr, static_cast<uint32_t>(entry->ai_addrlen)) != 0) continue;
        // The port is written back after each success, so with port 0 the system chooses one for
        // the first listener, say 50000, and the next family then binds to 50000 as well.
        remoteAddr_.setPort(static_cast<uint16_t>(*port));
        code = getSocket();
        if (trace().isActive()) trace() << "TCP:getSocket() returned " << code << std::endl;
        if (code != 0) {
            lastFailure = code;
            closeSocket();
            continue;
        }
        // An IPv6 listener takes only IPv6, as on Windows, so that the IPv4 one can share the port.
        if (entry->ai_family == AF_INET6) hlx::os::socketSetOption(socket_, hlx::os::SocketOption::kV6Only, 1);
        code = hlx::os::socketSetOption(socket_, hlx::os::SocketOption::kReuseAddress, 1);
        if (code != 0) {
            code = reportWsError("setsocketopt()", "SO_REUSEADDR", code);
        } else if ((code = hlx::os::socketBind(socket_, remoteAddr_.getAddr(), remoteAddr_.getLength())) != 0) {
            code = reportWsError("bind()", nullptr, code);
        } else if ((code = hlx::os::socketListen(socket_, 0x7FFFFFFF)) != 0) {
            code = reportWsError("listen()", nullptr, code);
        }
        if (code != 0) {
            lastFailure = code;
            closeSocket();
            continue;
        }
        listenSockets_[count++] = socket_;
        // Reads the bound address back to learn a port the system chose, so it must come before
        // socket_ is emptied. Emptying socket_ then hands the descriptor to listenSockets_; a
        // later closeSocket would otherwise close the listener.
        remoteAddr_.set(socket_);
        socket_ = kInvalidSocket;
        if (trace().isActive()) trace() << "TCP:Successfully created socket" << std::endl;
        *port = remoteAddr_.getPort();
        reportMsg(1149, 0, 0, {remoteAddr_.getAddrStr(), remoteAddr_.getPortStr()});
    }
    hlx::os::socketFreeAddrInfo(result);
    listenCount_ = count;
    socket_ = kInvalidSocket;
    rc = count != 0 ? 0 : lastFailure;
    if (rc != 0) disconnect(0);
    return rc;
}

// The new socket belongs to the caller: it is not kept here and does not get the tuning's options.
// One connection is taken per call.
uint32_t PiCoTcpSocket::accept(hlx::os::Socket* out, IPAddr* peer, uint32_t, int32_t timeoutSeconds) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "TCP:accept", &rc);
    if (out == nullptr || peer == nullptr) {
        rc = hlx::os::err::kInvalidParameter;
        return rc;
    }
    *out = kInvalidSocket;
    if (listenCount_ == 0) {
        rc = reportWsError("select()", nullptr, hlx::os::err::kWsaEinval);
        return rc;
    }
    int32_t timeoutMs = -1;
    // Larger values are capped so that the product cannot overflow: 2147483 seconds become
    // 2147483000 ms, while 2147484 become 0x7FFFFFFF. Zero or negative values keep -1 and wait
    // without limit.
    if (timeoutSeconds > 0) timeoutMs = timeoutSeconds > 0x7FFFFFFF / 1000 ? 0x7FFFFFFF : timeoutSeconds * 1000;
    uint32_t ready = 0;
    uint32_t code = hlx::os::socketWaitReadable(listenSockets_, listenCount_, timeoutMs, &ready);
    if (code == kWaitTimedOut) {
        rc = reportWsError("select()", nullptr, kTimedOut);
        return rc;
    }
    if (code != 0) {
        rc = reportWsError("select()", nullptr, code);
        return rc;
    }
    sockaddr_storage address{};
    // Goes in as the room available and is then used as the length of the peer's address.
    uint32_t length = 128;
    code = hlx::os::socketAccept(listenSockets_[ready], out, reinterpret_cast<sockaddr*>(&address), &length);
    if (code != 0) {
        rc = reportWsError("accept()", nullptr, code);
        return rc;
    }
    peer->set(reinterpret_cast<const sockaddr*>(&address), length);
    reportMsg(1026, 0, 1, {"", peer->getAddrStr()});
    if (trace().isActive()) trace() << "s=" << *out << std::endl;
    return rc;
}
