// The host-lookup and byte-order calls (hlxCO_, reached by ordinal) and their A and W forms.
//
// The two lookups of a system object's host run on a socket object of their own that never
// connects: a "Comm-Base" trace stream, a zeroed connection block and the parameters of service 0
// live for the call only, so that the lookup's messages and traces go where a connection's go. The
// plain forms trace on "Comm-SPI", the A and W forms on "Comm-API".
#include <cstdint>
#include <cstring>
#include <memory>

#include "comm/api_frame.h"
#include "comm/comm_codes.h"
#include "comm/host_lookup.h"
#include "comm/pi_co_system.h"
#include "hlx/hlxnl.h"
#include "os/winsock.h"
#include "platform/pi_string.h"
#include "service/api_text_forms.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"
#include "transport/ip_addr.h"
#include "transport/pi_co_parms.h"
#include "transport/pi_co_system_attrs.h"
#include "transport/pi_co_tcp_socket.h"
#include "transport/tcp_conversions.h"

using hlx::comm::SystemCall;
using hlx::comm::systemCall;
namespace rc = hlx::comm::rc;

namespace {

constexpr uint32_t kNoAddress = 0xFFFFFFFF;
// The wide dotted text of hlxCO_ultoipAddrW: 15 characters and the terminator.
constexpr uint32_t kWideAddressBytes = 32;

// A socket object for one lookup, with its own trace stream, connection block and parameters.
class LookupSocket {
  public:
    LookupSocket()
        : trace_("Comm-Base", 0), parms_(0, &attrs_), socket_(&trace_, &parms_, hlx::os::kInvalidSocket, IPAddr(), 0) {}
    PiCoTcpSocket& get() { return socket_; }

  private:
    TraceStream trace_;
    PiCoSystemAttrs attrs_{};
    PiCoParms parms_;
    PiCoTcpSocket socket_;
};

// Converts the narrow text in the caller's buffer to wide text in place, within size bytes.
uint32_t wideInPlace(char16_t* buffer, uint32_t size) {
    uint32_t length = 0;
    return convertAnsiToWideInPlace(reinterpret_cast<char*>(buffer), size, &length, nullptr);
}

}  // namespace

uint32_t hlxCO_GetHostByName(uint32_t system, char* text, uint32_t size) {
    return systemCall(dTraceCommSPI, "hlxCO_GetHostByName", SystemCall::on(system), [&](PiCoSystem& object) {
        LookupSocket lookup;
        return lookup.get().getHostByName(object.getSystemName(), text, size, nullptr);
    });
}

uint32_t hlxCO_GetHostByAddr(uint32_t system, char* text, uint32_t size) {
    return systemCall(dTraceCommSPI, "hlxCO_GetHostByAddr", SystemCall::on(system), [&](PiCoSystem& object) {
        char address[48] = {};
        if (uint32_t found = object.getIPAddr(address)) return found;
        LookupSocket lookup;
        return lookup.get().getHostByAddr(address, text, size);
    });
}

uint32_t hlxCO_GetHostName(char* text, uint32_t size) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_GetHostName");
    return traced(frame, [&] { return tcpGetHostName(text, size); });
}

uint32_t hlxCO_ipAddrtoul(const char* text) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_ipAddrtoul");
    return traced(frame, [&] { return text == nullptr ? kNoAddress : tcpInetAddr(text); });
}

uint32_t hlxCO_ultoipAddr(uint32_t address, char* text) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "hlxCO_ultoipAddr");
    return traced(frame, [&] { return tcpInetNtoa(address, text); });
}

uint32_t hlxCO_htonl(uint32_t value) { return tcpHtonl(value); }
uint16_t hlxCO_htons(uint16_t value) { return tcpHtons(value); }
uint32_t hlxCO_ntohl(uint32_t value) { return tcpNtohl(value); }
uint16_t hlxCO_ntohs(uint16_t value) { return tcpNtohs(value); }

uint32_t hlxCO_GetCommProvider(uint32_t system, uint32_t* provider) {
    return systemCall(dTraceCommSPI, "hlxCO_GetCommProvider", SystemCall::on(system), [&](PiCoSystem& object) {
        return hlxCO_GetCommProviderEx(object.getSystemName(), provider, 0);
    });
}

uint32_t tcpIsIPAddressW(const char16_t* text) {
    hlx::service::CallFrameRc frame(dTraceCommSPI, "tcpIsIPAddressW");
    return traced(frame, [&]() -> uint32_t {
        if (text == nullptr || text[0] == u'\0') return rc::kInvalidParameter;
        const PiString narrow = PiWString(text).toNarrow();
        IPAddr address;
        return address.set(narrow.c_str());
    });
}

// ---- A and W forms ----

uint32_t hlxCO_GetHostNameA(char* text, uint32_t size) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetHostNameA");
    return traced(frame, [&]() -> uint32_t {
        if (uint32_t got = hlxCO_GetHostName(text, size)) return got;
        return NlTrnOemToChar(text, text, nullptr);
    });
}

uint32_t hlxCO_GetHostNameW(char16_t* text, uint32_t size) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetHostNameW");
    return traced(frame, [&]() -> uint32_t {
        if (uint32_t got = hlxCO_GetHostName(reinterpret_cast<char*>(text), size)) return got;
        return wideInPlace(text, size);
    });
}

uint32_t hlxCO_ipAddrtoulA(const char* text) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_ipAddrtoulA");
    return traced(frame, [&]() -> uint32_t {
        std::unique_ptr<char[]> oem;
        if (copyAnsiToOem(text, oem, nullptr) != 0) return kNoAddress;
        return hlxCO_ipAddrtoul(oem.get());
    });
}

uint32_t hlxCO_ipAddrtoulW(const char16_t* text) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_ipAddrtoulW");
    return traced(frame, [&]() -> uint32_t {
        std::unique_ptr<char[]> narrow;
        if (copyWideToAnsi(text, narrow, nullptr) != 0) return kNoAddress;
        return hlxCO_ipAddrtoul(narrow.get());
    });
}

uint32_t hlxCO_ultoipAddrA(uint32_t address, char* text) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_ultoipAddrA");
    return traced(frame, [&]() -> uint32_t {
        const uint32_t length = hlxCO_ultoipAddr(address, text);
        if (length == 0) return 0u;
        return NlTrnOemToChar(text, text, nullptr) == 0 ? length : 0u;
    });
}

uint32_t hlxCO_ultoipAddrW(uint32_t address, char16_t* text) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_ultoipAddrW");
    return traced(frame, [&]() -> uint32_t {
        if (hlxCO_ultoipAddr(address, reinterpret_cast<char*>(text)) == 0) return 0u;
        // The wide text needs at most 32 bytes; no more of the caller's buffer is written.
        uint32_t length = 0;
        if (convertAnsiToWideInPlace(reinterpret_cast<char*>(text), kWideAddressBytes, &length, nullptr) != 0) {
            return 0u;
        }
        return length - sizeof(char16_t);
    });
}

uint32_t hlxCO_GetHostByNameA(uint32_t system, char* text, uint32_t size) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetHostByNameA");
    return traced(frame, [&]() -> uint32_t {
        if (uint32_t got = hlxCO_GetHostByName(system, text, size)) return got;
        return NlTrnOemToChar(text, text, nullptr);
    });
}

uint32_t hlxCO_GetHostByNameW(uint32_t system, char16_t* text, uint32_t size) {
    hlx::service::CallFrameRc frame(dTraceCommAPI, "hlxCO_GetHostByNameW");
    return traced(frame, [&]() -> uint32_t {
        if (uint32_t got = hlxCO_GetHostByName(system, reinterpret_cast<char*>(text), size)) return got;
        return wideInPlace(text, size);
    });
}
