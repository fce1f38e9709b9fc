// PiCoTcpSocket: the TCP transport of one host connection, and the listener of loopback IPC.
//
// connect resolves the host and the port (the lookups of pi_co_tcp_socket_lookup.cc), connects with
// the connect time-out of the system (seconds; 0 = until the system gives up) and the cancel word of
// the callback in force, both checked between one-second slices, applies the tuning of the
// parameters, and sets up the send buffer. Small sends are gathered in that buffer and leave as one
// piece at the threshold, the count limit or a flush. Progress and failures are reported as
// messages (to the callback and the history log while reportToCallback is 1) and trace lines.
//
// The parameters and the trace stream are not owned and must outlive the socket. The lock guards the
// send buffer: callers' threads send while the owner's receive thread receives. A disconnect may
// run while another thread is blocked in a receive or send on the socket: it wakes the receive with a
// shutdown of the receiving side and leaves the descriptor open until the last call in flight on it
// has returned, so that the descriptor is never closed under a call (nor reused by another open
// while one runs). An abortive disconnect reaches the host as a reset. Data dumps to the
// trace are marked sensitive (never dumped) while setSensitiveData(true) is in force, which is the
// default for the services whose exchanges carry credentials (signon, and every service that runs
// the start-server exchange at connect), so the owner clears it once the credentials have passed.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>

#include "os/critical_section.h"
#include "os/win_types.h"
#include "os/winsock.h"
#include "transport/ip_addr.h"

class PiCoParms;
class TraceStream;

class HLX_EXPORT PiCoTcpSocket {
public:
    static constexpr uint32_t kMaxListenSockets = 64;

    PiCoTcpSocket(TraceStream* trace, PiCoParms* parms, hlx::os::Socket socket, IPAddr remote, uint32_t remotePort);
    PiCoTcpSocket(const PiCoTcpSocket&) = delete;
    PiCoTcpSocket& operator=(const PiCoTcpSocket&) = delete;
    // Orderly disconnect.
    virtual ~PiCoTcpSocket();

    virtual uint32_t connect();
    // Buffered send; 0 when the data was only buffered.
    virtual uint32_t send(const uint8_t* data, uint32_t length);
    // A send of zero bytes.
    virtual uint32_t alive();
    // 0 orderly (the buffer flushed first), non-zero abortive.
    virtual uint32_t disconnect(uint32_t discType);
    // One receive of at most atMost bytes; 8405 when the host closed, 8413 on a time-out (the socket
    // then closed abortively).
    virtual uint32_t receiveNow(uint8_t* buffer, uint32_t* received, uint32_t atMost);

    uint32_t sendNow(const uint8_t* data, uint32_t length);
    uint32_t flush();
    // *length holds the least number of bytes wanted on entry (at most atMost) and the number
    // received on return (0 after a failure).
    uint32_t receive(uint8_t* buffer, uint32_t* length, uint32_t atMost);

    // Listens on the port (0: one the system chooses, written back) on all local addresses, or only
    // the loopback ones.
    uint32_t listen(uint32_t* port, uint32_t loopbackOnly);
    // Waits up to timeoutSeconds (0: no limit) for a connection on the listening sockets.
    uint32_t accept(hlx::os::Socket* out, IPAddr* peer, uint32_t unused, int32_t timeoutSeconds);
    // The local address text (cut to size, terminated) and port of the socket (kInvalidSocket: this
    // one's); "???IP???" and port 0 when it cannot be had. Always 0.
    uint32_t getLocalAddrStr(char* text, uint32_t size, uint32_t* port, hlx::os::Socket socket);
    // A socket for the family of remoteAddr, with the tuning's options.
    uint32_t getSocket();

    // Host and port lookup.
    uint32_t gethostipaddress(char* text, uint32_t size, IPAddrList* list);
    uint32_t getHostByName(const char* name, char* text, uint32_t size, IPAddrList* list);
    uint32_t getHostByAddr(const char* addressText, char* text, uint32_t size);
    uint32_t getHostPort();

    // Message `id` with the values for %1, %2, ...; the callback's cancel word while reporting to
    // the callback, else 0.
    uint32_t reportMsg(uint32_t id, uint32_t messageClass, uint32_t logFlag, std::initializer_list<const char*> values);
    // Error message 1003 and the message of the code's cause; returns the code.
    uint32_t reportWsError(const char* operation, const char* detail, uint32_t code);

    void setSensitiveData(bool sensitive) { sensitive_.store(sensitive); }
    bool sensitiveData() const { return sensitive_.load(); }
    hlx::os::Socket socketHandle() const { return socket_.load(); }
    IPAddr& remoteAddress() { return remoteAddr_; }
    uint32_t remotePort() const { return remotePort_; }
    uint32_t listenCount() const { return listenCount_; }
    // The listening socket i (below listenCount()).
    hlx::os::Socket listenSocket(uint32_t i) const { return i < listenCount_ ? listenSockets_[i] : hlx::os::kInvalidSocket; }

    // Test seam: the length of one connect slice (the clock of the address cache is the seam's wall
    // clock, os/clock.h).
    static void setConnectSliceForTesting(uint32_t milliseconds);

protected:
    TraceStream& trace();
    uint32_t reportStartup();
    uint32_t connectPort(uint32_t port);
    uint32_t connectionAttempt(uint32_t port);
    // The system connect in slices; *cancelled when the cancel word ended it.
    uint32_t connectInSlices(bool* cancelled);
    uint32_t applyOptions();
    void traceOptions();
    void setUpSendBuffer();
    uint32_t appendToBuffer(const uint8_t* data, uint32_t length);
    uint32_t flushLocked();
    // One system send on the descriptor, held open for the call.
    uint32_t sendPiece(const uint8_t* data, uint32_t length, uint32_t* sent);
    void closeSocket();
    // Takes the descriptor out of socket_ and closes it, at once when no call is in flight on it,
    // else once the last one has returned (a blocked receive is woken first); the close's code.
    uint32_t retireSocket(bool abortive);

    // One send or receive on the descriptor: holds it open for the length of the call.
    class InFlight {
    public:
        explicit InFlight(PiCoTcpSocket& owner);
        ~InFlight();
        InFlight(const InFlight&) = delete;
        InFlight& operator=(const InFlight&) = delete;
        hlx::os::Socket handle() const { return handle_; }

    private:
        PiCoTcpSocket& owner_;
        hlx::os::Socket handle_;
    };
    uint32_t askServerMapper();
    void clearAddressCache();

    IPAddr remoteAddr_;
    uint32_t remotePort_;
    uint32_t bufferingOn_ = 0;
    uint32_t bufferedCount_ = 0;
    uint8_t* bufferStart_ = nullptr;
    uint32_t bufferFill_ = 0;  // bytes in the buffer (the write position)
    std::atomic<uint32_t> reportToCallback_{1};
    hlx::os::CriticalSection lock_;
    // Serialises disconnects (the owner's and one of a timed-out call on the receive thread).
    hlx::os::CriticalSection disconnectLock_;
    std::atomic<hlx::os::Socket> socket_;
    std::mutex inFlightLock_;  // guards the two fields below and the hand-over of socket_
    uint32_t inFlight_ = 0;
    hlx::os::Socket retired_ = hlx::os::kInvalidSocket;
    hlx::os::Socket listenSockets_[kMaxListenSockets];
    uint32_t listenCount_ = 0;
    uint32_t sendMaxSize_;
    uint32_t step_ = 0;
    PiCoParms* parms_;
    TraceStream* trace_;
    std::atomic<bool> sensitive_{false};
};
