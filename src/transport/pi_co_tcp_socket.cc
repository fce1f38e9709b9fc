/*
 * Opens, uses and closes one TCP connection to a host. connect finds the address and port, then
 * tries addresses until connectPort leaves a connected descriptor in socket_, and sets up the send
 * buffer last. Sends pass from send through the buffer or straight to sendNow, and reach the
 * system in sendPiece; receives go through receiveNow. Both hold the descriptor through InFlight,
 * so that retireSocket can take it away while a call is running and leave the close to that call.
 * A time-out in either direction ends in an abortive disconnect, which also frees the buffer, so
 * code that sends must not rely on the buffer afterwards.
 */
#include "transport/pi_co_tcp_socket.h"
#include "transport/server_mapper.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "config/pi_co_scfg.h"
#include "os/last_error.h"
#include "os/win_errors.h"
#include "service/scope_trace.h"
#include "service/trace_stream.h"
#include "transport/pi_co_parms.h"
#include "transport/pi_co_system_attrs.h"
#include "transport/transport_codes.h"
#include "transport/winsock_state.h"

using hlx::os::kInvalidSocket;
using hlx::os::SocketOption;
using hlx::service::ScopeTraceRc;
using namespace hlx::transport;

namespace {

// Loaded afresh for each wait, so a new value takes effect from the next slice, even in a connect
// already under way.
std::atomic<uint32_t> gConnectSliceMs{1000};
// Also bounds how many sockets connectPort holds open at once while it looks for a free local
// port.
constexpr uint32_t kConnectAttempts = 10;
// Lets an orderly close keep trying to deliver data still queued in the system; an abortive
// disconnect replaces it with zero.
constexpr uint32_t kLingerSeconds = 60;

}  // namespace

// Zero restores the default of 1000. The connect time-out counts slices, so a shorter slice
// shortens it too: a time-out of 3 with slices of 10 ms ends after about 30 ms.
void PiCoTcpSocket::setConnectSliceForTesting(uint32_t milliseconds) {
    gConnectSliceMs.store(milliseconds == 0 ? 1000 : milliseconds);
}

// Takes over the socket passed in: disconnect, at the latest from the destructor, closes it. The
// parameters and their service record are read here without a null check, so both must exist.
// Buffering stays off until connect sets it up, so sends on a socket passed in go straight out.
PiCoTcpSocket::PiCoTcpSocket(TraceStream* trace, PiCoParms* parms, hlx::os::Socket socket, IPAddr remote,
                             uint32_t remotePort)
    : remoteAddr_(remote), remotePort_(remotePort), socket_(socket), parms_(parms), trace_(trace) {
    for (hlx::os::Socket& s : listenSockets_) s = kInvalidSocket;
    wsaStartup();
    sendMaxSize_ = parms_->tuning.sendMaxSize;
    uint32_t flags = parms_->serviceRecord->flags;
    sensitive_ = parms_->service == 8 || (flags & kFlowStartServer) != 0;
}

// A destructor does not reach overrides in derived classes, so a derived class with its own
// closing steps must run them in its own destructor. Data still buffered is flushed here.
PiCoTcpSocket::~PiCoTcpSocket() { PiCoTcpSocket::disconnect(0); }

TraceStream& PiCoTcpSocket::trace() { return trace_ != nullptr ? *trace_ : dTraceComm; }

// Results are put in rc before each return because the trace scope holds its address. A failure
// before the loop returns at once; a failure inside it moves on to the next address, and the code
// of the last try is what the caller gets.
uint32_t PiCoTcpSocket::connect() {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "TCP:connect", &rc);
    reportToCallback_ = 1;
    parms_->dump(trace());
    reportMsg(1129, 0, 0, {parms_->getServiceName()});
    // Drops the port given to the constructor or found by an earlier connect, so that the loop
    // looks it up again.
    remotePort_ = 0;
    rc = reportStartup();
    if (rc != 0) return rc;

    ++step_;
    IPAddrList list;
    rc = gethostipaddress(nullptr, 0, &list);
    if (rc != 0) return rc;
    ++step_;
    // Each address in turn: the port is looked up (perhaps at this address) while it is not known,
    // and the connect is tried at every address until one succeeds.
    for (;;) {
        // Once found, the port is kept for the remaining addresses. While it is still 0, for
        // instance because the server mapper at this address did not answer, the lookup is
        // repeated at the next one.
        if (remotePort_ == 0) {
            ++step_;
            rc = getHostPort();
        }
        if (rc == 0) {
            rc = connectPort(remotePort_);
            if (rc == 0) {
                ++step_;
                setUpSendBuffer();
                return rc;
            }
        }
        // A cancel must end the whole walk; without this test it would merely move on to the next
        // address.
        if (parms_->cancelInForce() != 0 || rc == kCancelled) break;
        IPAddr next;
        // The list is filled by a name lookup alone. A numeric, override or cached address leaves
        // it as constructed.
        if (!list.next(next)) break;
        remoteAddr_ = next;
    }
    clearAddressCache();
    return rc;
}

// Runs when connect gives up, so that a stale cached address is not tried again. Mode 4 is left
// alone because reLookupAge never lets its cached address expire.
void PiCoTcpSocket::clearAddressCache() {
    PiCoSystemAttrs* attrs = parms_->attrs;
    if (attrs == nullptr || attrs->config == nullptr || attrs->ipAddressLookupMode == 4) return;
    attrs->config->setIPAddress("", parms_->getSystemName(), nullptr, nullptr);
}

// On success the connected descriptor stays in socket_; on failure socket_ is empty. Another
// attempt is made just for an address in use, and any other result ends the loop at once.
uint32_t PiCoTcpSocket::connectPort(uint32_t port) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "TCP:connectPort", &rc);
    std::vector<hlx::os::Socket> kept;
    for (uint32_t attempt = 0; attempt < kConnectAttempts; ++attempt) {
        rc = connectionAttempt(port);
        if (rc != hlx::os::err::kWsaEaddrinuse || socket_.load() == kInvalidSocket) break;
        // The address is in use: keep this socket open so the next one gets another local port.
        kept.push_back(socket_.exchange(kInvalidSocket));
    }
    // Closed after the loop, not within it: closing one earlier would give its local port back and
    // the next attempt could receive the same one.
    for (hlx::os::Socket s : kept) hlx::os::socketClose(s);
    if (rc != 0) closeSocket();
    return rc;
}

// Enters disconnectLock_ before retireSocket takes inFlightLock_, the same order as in disconnect.
void PiCoTcpSocket::closeSocket() {
    hlx::os::CriticalSectionGuard guard(disconnectLock_);
    retireSocket(false);
}

// The exchange happens under inFlightLock_, so a call has either been counted before it or finds
// no socket after it. With two calls in flight the socket is shut down and parked in retired_; the
// first to finish lowers the count to 1, the second to 0 and closes it. The result is then 0, and
// the code of that later close is dropped.
uint32_t PiCoTcpSocket::retireSocket(bool abortive) {
    std::lock_guard<std::mutex> guard(inFlightLock_);
    hlx::os::Socket s = socket_.exchange(kInvalidSocket);
    if (s == kInvalidSocket) return 0;
    if (inFlight_ == 0) return hlx::os::socketClose(s);
    // A call is blocked on it: end a receive now (a shutdown of the receiving side sends nothing, so
    // an abortive close still reaches the host as a reset), and leave the close to the last call.
    hlx::os::socketShutdown(s, abortive ? 0 : 2);
    retired_ = s;
    return 0;
}

// Reading the handle and counting the call form one step under the lock; otherwise retireSocket
// could close the descriptor between the two. An invalid handle is not counted, and the destructor
// skips it to match.
PiCoTcpSocket::InFlight::InFlight(PiCoTcpSocket& owner) : owner_(owner) {
    std::lock_guard<std::mutex> guard(owner_.inFlightLock_);
    handle_ = owner_.socket_.load();
    if (handle_ != kInvalidSocket) ++owner_.inFlight_;
}

PiCoTcpSocket::InFlight::~InFlight() {
    if (handle_ == kInvalidSocket) return;
    std::lock_guard<std::mutex> guard(owner_.inFlightLock_);
    if (--owner_.inFlight_ == 0 && owner_.retired_ != kInvalidSocket) {
        hlx::os::socketClose(owner_.retired_);
        owner_.retired_ = kInvalidSocket;
    }
}

// Closes whatever socket_ holds before opening a new one, which is why connectPort takes a socket
// it wants to keep out of socket_ first. On failure the new socket may stay open here, and
// connectPort closes it.
uint32_t PiCoTcpSocket::connectionAttempt(uint32_t port) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "TCP:connectionAttempt", &rc);
    closeSocket();
    rc = getSocket();
    if (rc != 0) return rc;
    remoteAddr_.setPort(static_cast<uint16_t>(port));
    // This report and the next may return the callback's cancel word, which ends the attempt
    // before the connect starts. The results of the reports after a successful connect are
    // ignored.
    rc = reportMsg(1061, 0, 0, {remoteAddr_.getAddrStr()});
    if (rc != 0) return rc;
    rc = reportMsg(1080, 0, 0, {});
    if (rc != 0) return rc;

    bool cancelled = false;
    uint32_t code = connectInSlices(&cancelled);
    // A cancel is returned as it is, without the error messages that a failed connect gets.
    if (cancelled) {
        rc = code;
        return rc;
    }
    if (code != 0) {
        rc = reportWsError("connect()", nullptr, code);
        return rc;
    }
    char local[48];
    uint32_t localPort = 0;
    getLocalAddrStr(local, sizeof(local), &localPort, kInvalidSocket);
    char portText[12];
    std::snprintf(portText, sizeof(portText), "%u", localPort);
    reportMsg(1149, 0, 0, {local, portText});
    // The connection to the server mapper comes through here too, and is told apart by its port so
    // that the message names the right service.
    const char* service = port == serverMapperPort() ? "vq-svrmap" : parms_->getServiceName();
    reportMsg(1026, 0, 1, {service, remoteAddr_.getAddrStr()});
    rc = 0;
    return rc;
}

// With a time-out of 3, the count goes 2, 1, 0 over three unfinished waits and the third returns
// kTimedOut. A time-out of 0 never starts the count, so the loop ends by the system's own result
// or a cancel.
uint32_t PiCoTcpSocket::connectInSlices(bool* cancelled) {
    *cancelled = false;
    const sockaddr* address = remoteAddr_.getAddr();
    if (address == nullptr) return hlx::os::err::kWsaEfault;
    uint32_t code = hlx::os::socketConnectStart(socket_, address, remoteAddr_.getLength());
    // Any other code is already final: 0 for a connection made at once, or an error.
    if (code != hlx::os::err::kWsaEwouldblock) return code;
    uint32_t slicesLeft = parms_->attrs != nullptr ? parms_->attrs->timeout : 0;
    for (;;) {
        code = hlx::os::socketConnectWait(socket_, gConnectSliceMs.load());
        if (code != kWaitTimedOut) return code;
        // Looked at before the count, so a cancel that arrives during the last slice is returned
        // as a cancel and not as a time-out.
        uint32_t cancel = parms_->cancelInForce();
        if (cancel != 0) {
            *cancelled = true;
            return cancel;
        }
        if (slicesLeft != 0 && --slicesLeft == 0) return kTimedOut;
    }
}

// Overwrites socket_ without closing what it held, so callers must have emptied it. If an option
// fails, the new socket stays in socket_ and the caller has to close it.
uint32_t PiCoTcpSocket::getSocket() {
    uint32_t rc = 0;
    const sockaddr* address = remoteAddr_.getAddr();
    int family = address != nullptr ? address->sa_family : AF_INET;
    uint32_t error = 0;
    socket_ = hlx::os::socketOpen(family, &error);
    if (socket_ == kInvalidSocket) return reportWsError("socket()", nullptr, error);
    if (trace().isActive()) trace() << "s=" << socket_.load() << std::endl;
    rc = applyOptions();
    if (rc == 0 && trace().isActive()) traceOptions();
    return rc;
}

// Stops at the first option that fails, leaving the later ones unset.
uint32_t PiCoTcpSocket::applyOptions() {
    const PiCoTuning& t = parms_->tuning;
    uint32_t code = hlx::os::socketSetLinger(socket_, true, kLingerSeconds);
    if (code != 0) return reportWsError("setsocketopt()", "SO_LINGER", code);
    struct Option {
        bool wanted;
        SocketOption option;
        uint32_t value;
        const char* name;
    };
    // Options that are not wanted are not touched and keep the system's default. The marks for
    // that differ: a buffer size is skipped at kNotSet, a time-out at 0.
    const Option options[] = {
        {t.keepAlivesEnabled(), SocketOption::kKeepAlive, 1, "SO_KEEPALIVE"},
        {t.wsSendBufferSize != hlx::tuning::kNotSet, SocketOption::kSendBuffer, t.wsSendBufferSize, "SO_SNDBUF"},
        {t.wsRecvBufferSize != hlx::tuning::kNotSet, SocketOption::kRecvBuffer, t.wsRecvBufferSize, "SO_RCVBUF"},
        {t.sendTimeout != 0, SocketOption::kSendTimeout, t.sendTimeout, "SO_SNDTIMEO"},
        {t.recvTimeout != 0, SocketOption::kRecvTimeout, t.recvTimeout, "SO_RCVTIMEO"},
        {!t.nagleEnabled(), SocketOption::kNoDelay, 1, "TCP_NODELAY"},
    };
    for (const Option& o : options) {
        if (!o.wanted) continue;
        code = hlx::os::socketSetOption(socket_, o.option, o.value);
        if (code != 0) return reportWsError("setsocketopt()", o.name, code);
    }
    return 0;
}

// Reads the options back from the system, since what it grants can differ from what was asked. A
// failing query shows its code in the trace and has no effect on the connection.
void PiCoTcpSocket::traceOptions() {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "TCP:opts", &rc);
    uint32_t value = 0;
    uint32_t code = hlx::os::socketGetOption(socket_, SocketOption::kNoDelay, &value);
    trace() << "TCP_NODELAY:" << value << " rc=" << code << std::endl;
    bool on = false;
    uint32_t seconds = 0;
    code = hlx::os::socketGetLinger(socket_, &on, &seconds);
    trace() << "SO_LINGER:" << (on ? 1u : 0u) << " timeout=" << seconds << " seconds rc=" << code << std::endl;
    const std::pair<SocketOption, const char*> rest[] = {
        {SocketOption::kSendBuffer, "SO_SNDBUF:"},     {SocketOption::kRecvBuffer, "SO_RCVBUF:"},
        {SocketOption::kKeepAlive, "SO_KEEPALIVE:"},   {SocketOption::kSendTimeout, "SO_SNDTIMEO:"},
        {SocketOption::kRecvTimeout, "SO_RCVTIMEO:"},
    };
    for (const auto& [option, label] : rest) {
        code = hlx::os::socketGetOption(socket_, option, &value);
        trace() << label << value << " rc=" << code << std::endl;
    }
}

// Runs once the connection to the service stands. A buffer from an earlier connect is replaced and
// its unsent bytes are dropped. A size of 0 leaves buffering as it was.
void PiCoTcpSocket::setUpSendBuffer() {
    uint32_t size = parms_->tuning.sendCacheSize;
    if (size == 0) return;
    hlx::os::CriticalSectionGuard guard(lock_);
    delete[] bufferStart_;
    // The non-throwing form turns a shortage of memory into unbuffered sending instead of a failed
    // connect.
    bufferStart_ = new (std::nothrow) uint8_t[size];
    bufferFill_ = 0;
    bufferedCount_ = 0;
    if (bufferStart_ == nullptr) {
        bufferingOn_ = 0;
        if (trace().isActive()) {
            trace() << "send buffer could not be allocated, NO send buffering will be done" << std::endl;
        }
        return;
    }
    bufferingOn_ = 1;
}

// Checks nothing itself: the caller holds lock_, and has made sure that the buffer exists and that
// the data fits in the rest of it.
uint32_t PiCoTcpSocket::appendToBuffer(const uint8_t* data, uint32_t length) {
    std::memcpy(bufferStart_ + bufferFill_, data, length);
    bufferFill_ += length;
    ++bufferedCount_;
    if (trace().isActive()) trace() << "send buffered:" << length << std::endl;
    return 0;
}

// Take a threshold of 1000, a cache of 4000 and 600 bytes waiting. Another 300 make 900 and are
// buffered; 500 make 1100, so they are appended and all leaves as one piece; 3500 make 4100, which
// does not fit, so the 600 are flushed and the 3500 sent directly. The order of the bytes is kept
// in each case.
uint32_t PiCoTcpSocket::send(const uint8_t* data, uint32_t length) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "TCP:send", &rc);
    hlx::os::CriticalSectionGuard guard(lock_);
    if (bufferingOn_ == 0 || bufferStart_ == nullptr) {
        rc = sendNow(data, length);
        return rc;
    }
    if (length != 0 && data == nullptr) {
        rc = hlx::os::err::kInvalidParameter;
        return rc;
    }
    const PiCoTuning& t = parms_->tuning;
    // Summed in 64 bits, because a 32-bit sum could wrap for a large length and wrongly look as if
    // it fitted.
    const uint64_t fill = static_cast<uint64_t>(bufferFill_) + length;
    if (fill < t.sendThreshHold && fill <= t.sendCacheSize) {
        appendToBuffer(data, length);
        // The count includes the send just added, so a limit of 1 flushes each one at once.
        if (bufferedCount_ >= t.sendMaxCount) rc = flushLocked();
    } else if (fill <= t.sendCacheSize) {
        if (bufferFill_ != 0) {
            appendToBuffer(data, length);
            rc = flushLocked();
        } else {
            // Nothing is waiting in front of this data, so copying it into the buffer would gain
            // nothing.
            rc = sendNow(data, length);
        }
    } else {
        if (bufferFill_ != 0) rc = flushLocked();
        // After a failed flush nothing more is sent: the data behind lost data would corrupt the stream.
        if (rc != 0) return rc;
        // With threshold and cache both 1000, 900 bytes waiting and 200 new ones, the 900 are
        // flushed and the 200 start a new buffer, unless the tuning wants a flush to send
        // everything.
        if (length < t.sendThreshHold && length <= t.sendCacheSize && !t.flushSendsAll() && bufferStart_ != nullptr) {
            appendToBuffer(data, length);
        } else {
            rc = sendNow(data, length);
        }
    }
    return rc;
}

uint32_t PiCoTcpSocket::flush() {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "TCP:flush", &rc);
    hlx::os::CriticalSectionGuard guard(lock_);
    rc = flushLocked();
    return rc;
}

// The caller holds lock_. The data counts as gone even if the send fails; it is not put back for
// another try.
uint32_t PiCoTcpSocket::flushLocked() {
    if (bufferingOn_ == 0 || bufferStart_ == nullptr || bufferFill_ == 0) return 0;
    uint32_t fill = bufferFill_;
    // Emptied first: a failing send may close the socket and free the buffer under us.
    bufferFill_ = 0;
    bufferedCount_ = 0;
    // Sent from a copy, because the disconnect after a time-out deletes bufferStart_ while sendNow
    // is still on the stack.
    std::vector<uint8_t> pending(bufferStart_, bufferStart_ + fill);
    return sendNow(pending.data(), fill);
}

// Goes past the buffer, so a caller with bytes still waiting there must flush first or the new
// data overtakes them. Returns 0 only when the system has accepted all the bytes.
uint32_t PiCoTcpSocket::sendNow(const uint8_t* data, uint32_t length) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "TCP:sendNow", &rc);
    if (trace().isActive()) trace() << "sendNow s=" << socket_.load() << std::endl;
    uint32_t ssl = parms_->attrs != nullptr ? parms_->attrs->sslEnabled : 0;
    // The dump enters the stream's section: only when a trace takes it (senders and the receive
    // thread share the stream).
    if (trace().isActive()) trace().hexDump("send", data, length, ssl, sensitive_.load());
    if (length != 0 && data == nullptr) {
        rc = hlx::os::err::kInvalidParameter;
        return rc;
    }
    // With a limit of 8192, 20000 bytes are offered as 8192, 8192 and 3616; a limit of 0 offers
    // the whole rest at once. The system may take less than offered, and the loop goes on from
    // there.
    uint32_t piece = sendMaxSize_ != 0 ? sendMaxSize_ : length;
    uint32_t done = 0;
    while (done < length) {
        uint32_t want = length - done < piece ? length - done : piece;
        uint32_t sent = 0;
        uint32_t code = sendPiece(data + done, want, &sent);
        if (code != 0) {
            if (code == hlx::os::err::kWsaEtimedout) code = kIoTimedOut;
            rc = reportWsError("send()", nullptr, code);
            // Comes after the report because disconnect turns reporting to the callback off. How
            // much of the data the host received is unknown after a time-out, so the connection
            // cannot be used further; other errors leave the socket to the caller.
            if (code == kIoTimedOut) PiCoTcpSocket::disconnect(1);
            return rc;
        }
        done += sent;
        if (trace().isActive()) trace() << "sent:" << sent << std::endl;
    }
    return rc;
}

// Reads until the least number is reached, but may return more, up to atMost. A least number of 0
// returns at once without reading. After a failure the length is 0, although bytes from earlier
// rounds have already been taken from the connection.
uint32_t PiCoTcpSocket::receive(uint8_t* buffer, uint32_t* length, uint32_t atMost) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "TCP:receive", &rc);
    if (length == nullptr) {
        rc = hlx::os::err::kInvalidParameter;
        return rc;
    }
    uint32_t atLeast = *length < atMost ? *length : atMost;
    if (trace().isActive()) trace() << "atLeast:" << *length << " atMost:" << atMost << std::endl;
    uint32_t received = 0;
    while (received < atLeast) {
        uint32_t got = 0;
        rc = receiveNow(buffer + received, &got, atMost - received);
        if (rc != 0) {
            *length = 0;
            return rc;
        }
        received += got;
    }
    *length = received;
    return rc;
}

uint32_t PiCoTcpSocket::receiveNow(uint8_t* buffer, uint32_t* received, uint32_t atMost) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "TCP:receiveNow", &rc);
    if (trace().isActive()) trace() << "receiveNow s=" << socket_.load() << " atMost:" << atMost << std::endl;
    if (received == nullptr || (buffer == nullptr && atMost != 0)) {
        if (trace().isActive()) trace() << "receiveNow - buffer passed in IsBadWritePtr!" << std::endl;
        rc = hlx::os::err::kInvalidParameter;
        return rc;
    }
    *received = 0;
    if (atMost == 0) return rc;
    uint32_t count = 0;
    uint32_t code = 0;
    {
        // The inner block ends the hold before the result is examined. Otherwise the disconnect
        // after a time-out would count this very call as in flight and put the close off.
        InFlight use(*this);
        code = use.handle() == kInvalidSocket ? hlx::os::err::kWsaEnotsock
                                              : hlx::os::socketReceive(use.handle(), buffer, atMost, &count);
    }
    // Success with no bytes is how TCP shows the end of the stream. A request for 0 bytes has
    // returned above, so it cannot be mistaken for this.
    if (code == 0 && count == 0) {
        rc = reportWsError("recv()", nullptr, kHostClosed);
        return rc;
    }
    if (code != 0) {
        if (code == hlx::os::err::kWsaEtimedout) code = kIoTimedOut;
        rc = reportWsError("recv()", nullptr, code);
        if (code == kIoTimedOut) PiCoTcpSocket::disconnect(1);
        return rc;
    }
    uint32_t ssl = parms_->attrs != nullptr ? parms_->attrs->sslEnabled : 0;
    if (trace().isActive()) trace().hexDump("received", buffer, count, ssl, sensitive_.load());
    *received = count;
    return rc;
}

// Calls sendPiece directly, because the loop in sendNow makes no system call for a length of 0.
// Buffered data is not flushed.
uint32_t PiCoTcpSocket::alive() {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "TCP:alive", &rc);
    uint32_t sent = 0;
    uint8_t nothing = 0;
    uint32_t code = sendPiece(&nothing, 0, &sent);
    if (code != 0) rc = reportWsError("send()", nullptr, code);
    return rc;
}

// May send fewer bytes than asked; the caller has to continue. Once a disconnect has emptied
// socket_ it fails with a code and does not touch the old descriptor.
uint32_t PiCoTcpSocket::sendPiece(const uint8_t* data, uint32_t length, uint32_t* sent) {
    InFlight use(*this);
    if (use.handle() == kInvalidSocket) return hlx::os::err::kWsaEnotsock;
    return hlx::os::socketSend(use.handle(), data, length, sent);
}

// Can be called again after the socket is gone; it then still frees the buffer and closes
// listeners. A failed flush can call it again on the same thread, so disconnectLock_ and lock_
// must both allow re-entry.
uint32_t PiCoTcpSocket::disconnect(uint32_t discType) {
    uint32_t rc = 0;
    hlx::os::CriticalSectionGuard serialised(disconnectLock_);
    if (socket_.load() != kInvalidSocket) {
        ScopeTraceRc scope(trace(), "TCP:disconnect", &rc);
        if (trace().isActive()) {
            trace() << "disconnect s=" << socket_.load() << " discType:" << discType << std::endl;
        }
        if (discType != 0) {
            // A linger time of 0 makes the close discard unsent data and reset the connection.
            // Data in the send buffer is dropped as well, since this branch does not flush.
            hlx::os::socketSetLinger(socket_.load(), true, 0);
        } else {
            flush();
        }
        // Cleared after the flush, so that a failure to deliver the last data still reaches the
        // callback.
        reportToCallback_ = 0;
        // A failing flush may already have closed the socket abortively.
        hlx::os::Socket s = socket_.load();
        if (s != kInvalidSocket) {
            if ((parms_->serviceRecord->flags & kShutdownSend) != 0) {
                uint32_t code = hlx::os::socketShutdown(s, 1);
                if (code != 0) rc = reportWsError("shutdown()", nullptr, code);
            }
            uint32_t code = retireSocket(discType != 0);
            if (code != 0) rc = reportWsError("closesocket()", nullptr, code);
        }
    }
    {
        // Done even without an open socket. Later sends find buffering off and go to sendNow,
        // which fails for want of a socket.
        hlx::os::CriticalSectionGuard guard(lock_);
        delete[] bufferStart_;
        bufferStart_ = nullptr;
        bufferFill_ = 0;
        bufferedCount_ = 0;
        bufferingOn_ = 0;
    }
    if (listenCount_ != 0) {
        // Kept apart from rc: a listener that fails to close is reported but does not change the
        // result for the caller.
        uint32_t serverRc = 0;
        ScopeTraceRc scope(trace(), "TCP:disconnect server", &serverRc);
        for (uint32_t i = 0; i < listenCount_; ++i) {
            if (trace().isActive()) trace() << "disconnect s=" << listenSockets_[i] << std::endl;
            uint32_t code = hlx::os::socketClose(listenSockets_[i]);
            if (code != 0) serverRc = reportWsError("closesocket()", nullptr, code);
            listenSockets_[i] = kInvalidSocket;
        }
        listenCount_ = 0;
    }
    return rc;
}

uint32_t PiCoTcpSocket::getLocalAddrStr(char* text, uint32_t size, uint32_t* port, hlx::os::Socket socket) {
    IPAddr local;
    const char* shown = "???IP???";
    uint32_t localPort = 0;
    if (local.set(socket == kInvalidSocket ? socket_.load() : socket) == 0) {
        shown = local.getAddrStr();
        localPort = local.getPort();
    }
    if (port != nullptr) *port = localPort;
    copyText(shown, text, size);
    return 0;
}
