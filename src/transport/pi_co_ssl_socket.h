// PiCoSslSocket: the transport of a connection whose system uses secure sockets. The TCP socket
// underneath carries the encrypted bytes; the security toolkit does the TLS protocol and reads and
// writes through the I/O routines of this class, which use the TCP base's own receive and buffered
// send. The toolkit library is loaded on the first secure connect, and one toolkit environment (the
// key database, stash file, FIPS mode and cipher specifications read when it is set up) serves every
// secure connection of the process until the library is unloaded.
//
// The server's certificate chain is verified against the client's key database and its host name
// against the system name. Writes to the secure socket take the send lock and reads the receive lock,
// so that the owner's receive thread and a sending thread can share the socket; a disconnect takes
// the secure socket's handle in one exchange, so only one caller closes it. No lock is held across
// the disconnect that a failed send or receive runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/critical_section.h"
#include "os/toolkit/tsq_toolkit.h"
#include "transport/pi_co_tcp_socket.h"

struct SslToolkit;

class HLX_EXPORT PiCoSslSocket : public PiCoTcpSocket {
public:
    PiCoSslSocket(TraceStream* trace, PiCoParms* parms);
    ~PiCoSslSocket() override;

    uint32_t connect() override;
    uint32_t send(const uint8_t* data, uint32_t length) override;
    uint32_t disconnect(uint32_t discType) override;
    uint32_t receiveNow(uint8_t* buffer, uint32_t* received, uint32_t atMost) override;

    uint32_t setupSSL();
    // The library's return code for a toolkit failure (code + 25000), reported with its label.
    uint32_t reportTsqRC(const char* label, int32_t toolkitCode, const char* text);

    // Loads the toolkit's secure-socket library into the table; 0 at once when it is loaded.
    static uint32_t sslLoadToolkit(SslToolkit& table);

    // Routines called by the toolkit; the user data holds the socket's id among the live SSL sockets.
    static int32_t sslIoRead(int32_t fd, void* buffer, int32_t size, void* userData);
    static int32_t sslIoWrite(int32_t fd, void* buffer, int32_t size, void* userData);
    static int32_t sslIoSetState(int32_t fd, int32_t state, void* userData);
    static int32_t sslClientCertCallback(tsq_handle handle);

    uint32_t socketState() const { return socketState_.load(); }
    tsq_handle secureHandle() const { return secureHandle_.load(); }

private:
    static PiCoSslSocket* fromUserData(const void* userData);

    std::atomic<tsq_handle> secureHandle_{0};
    std::atomic<uint32_t> socketState_{kTsqSocketStateOpen};
    std::atomic<uint32_t> callbackResult_{0};
    uint32_t id_ = 0;  // among the live SSL sockets: the toolkit's user data
    hlx::os::CriticalSection sendLock_;
    hlx::os::CriticalSection receiveLock_;
};
