// PiCoIpcConnection: one endpoint of loopback IPC, a connected stream or a listener, reached by
// callers through the numeric handles of ipcConnectionHandles and ipcChannelHandles.
//
// Each object carries its own connection properties (a copy of ipcTemplateAttrs), the parameters of
// service 0 built over them, a "Comm-Base" trace stream numbered by ipcInstanceCounter, and the TCP
// socket that uses all three; the members are declared in that order, so the socket goes first when
// the object is destroyed. Destruction closes a socket that is still open abortively.
//
// Any local process may connect to a listener: no peer is named and none is checked, so the bytes
// exchanged are the callers' business.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/winsock.h"
#include "service/trace_stream.h"
#include "transport/ip_addr.h"
#include "transport/pi_co_parms.h"
#include "transport/pi_co_system_attrs.h"
#include "transport/pi_co_tcp_socket.h"

// What every IPC object starts from: system "localhost" looked up on every connect, the port taken
// from the parameters, a connect time-out of 5 seconds, everything else 0 or empty.
extern const PiCoSystemAttrs ipcTemplateAttrs;

// Numbers the objects' trace streams; incremented for every object.
extern std::atomic<uint32_t> ipcInstanceCounter;

class PiCoIpcConnection {
public:
    static constexpr uint32_t kSendTimeoutMs = 5000;
    static constexpr uint32_t kRecvTimeoutMs = 65000;

    // A new endpoint without a socket yet (to connect or to listen).
    PiCoIpcConnection();
    // The endpoint of a connection accepted by a listener.
    PiCoIpcConnection(hlx::os::Socket accepted, const IPAddr& peer);
    PiCoIpcConnection(const PiCoIpcConnection&) = delete;
    PiCoIpcConnection& operator=(const PiCoIpcConnection&) = delete;
    ~PiCoIpcConnection();

    PiCoSystemAttrs attrs;
    PiCoParms parms;
    TraceStream trace;
    PiCoTcpSocket socket;
};
