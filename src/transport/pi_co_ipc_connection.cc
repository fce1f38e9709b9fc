/*
 * Sets up one IPC endpoint from constant template properties, so that connecting, listening and
 * accepted endpoints share one constructor and one clean-up.
 */
#include "transport/pi_co_ipc_connection.h"

namespace {

// Must stay a constant expression: constinit below needs it, so the template is ready before any
// dynamic initialization.
constexpr PiCoSystemAttrs templateAttrs() {
    PiCoSystemAttrs attrs{};
    attrs.ipAddressLookupMode = 0;
    attrs.portLookupMode = 2;
    attrs.timeout = 5;
    attrs.systemName = "localhost";
    attrs.systemNameW = u"localhost";
    return attrs;
}

}  // namespace

constinit const PiCoSystemAttrs ipcTemplateAttrs = templateAttrs();
constinit std::atomic<uint32_t> ipcInstanceCounter{0};

PiCoIpcConnection::PiCoIpcConnection() : PiCoIpcConnection(hlx::os::kInvalidSocket, IPAddr()) {}

// The member order matters: parms keeps the address of attrs, and the socket those of trace and
// parms. The first object's trace gets number 1.
PiCoIpcConnection::PiCoIpcConnection(hlx::os::Socket accepted, const IPAddr& peer)
    : attrs(ipcTemplateAttrs),
      parms(0, &attrs),
      trace("Comm-Base", ipcInstanceCounter.fetch_add(1, std::memory_order_relaxed) + 1),
      socket(&trace, &parms, accepted, peer, 0) {
    // Set after parms has loaded its tuning, so these two time-outs replace the built-in or stored
    // ones.
    parms.tuning.sendTimeout = kSendTimeoutMs;
    parms.tuning.recvTimeout = kRecvTimeoutMs;
}

PiCoIpcConnection::~PiCoIpcConnection() { socket.disconnect(1); }
