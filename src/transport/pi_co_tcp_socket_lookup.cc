// Host address and port lookup of the socket: the numeric system name, the override or the name
// lookup with its address cache; the server mapper, the local services database or the table.
#include <atomic>
#include <cstdio>

#include "config/pi_co_scfg.h"
#include "os/clock.h"
#include "os/win_errors.h"
#include "service/pi_nl_mri_dll.h"
#include "service/scope_trace.h"
#include "service/trace_stream.h"
#include "transport/pi_co_parms.h"
#include "transport/pi_co_system_attrs.h"
#include "transport/pi_co_tcp_socket.h"
#include "transport/server_mapper.h"
#include "transport/transport_codes.h"

using hlx::service::ScopeTraceRc;
using namespace hlx::transport;

namespace {

uint32_t nowSeconds() { return static_cast<uint32_t>(hlx::os::wallSeconds()); }

// The two ends of the range serve as marks: gethostipaddress tests for them before it compares any
// times.
constexpr uint32_t kAlways = 0;
constexpr uint32_t kNever = 0xFFFFFFFFu;

// The age in seconds after which a cached address is looked up again, by lookup mode.
uint32_t reLookupAge(uint32_t mode) {
    // Modes 1 to 3 stand for an hour, a day and a week. Mode 5 has no fixed age and falls to the
    // default, which gethostipaddress then replaces.
    switch (mode) {
        case 0: return kAlways;
        case 1: return 3600;
        case 2: return 86400;
        case 3: return 604800;
        case 4: return kNever;
        default: return kAlways;
    }
}

// Room for 46 characters and the terminator, used for the cached text and the looked-up one alike.
constexpr uint32_t kCacheTextSize = 47;

}  // namespace


// Leaves the address in remoteAddr_. A numeric system name wins, then the override, then the cache
// and the name lookup; the first two never touch the cache. The list is filled only if a lookup
// takes place.
uint32_t PiCoTcpSocket::gethostipaddress(char* text, uint32_t size, IPAddrList* list) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "TCP:gethostipaddress", &rc);
    remoteAddr_.clear();
    const char* systemName = parms_->getSystemName();
    PiCoSystemAttrs* attrs = parms_->attrs;
    IPAddr numeric;
    if (numeric.set(systemName) == 0) {
        remoteAddr_ = numeric;
        rc = reportMsg(1100, 0, 0, {});
    } else if (attrs == nullptr || attrs->ipAddrOverride[0] == '\0') {
        uint32_t mode = attrs != nullptr ? attrs->ipAddressLookupMode : 0;
        PiCoSCfg* config = attrs != nullptr ? attrs->config : nullptr;
        char cache[kCacheTextSize] = {};
        uint32_t cacheTime = 0;
        bool cached = false;
        rc = hlx::os::err::kInvalidParameter;  // no address unless the cache or a lookup gives one
        if (config != nullptr) {
            // Receives the address of mode as well, so mode must not be evaluated until after this
            // call.
            config->getIPAddress(cache, systemName, nullptr, &cacheTime, nullptr, &mode);
            cache[kCacheTextSize - 1] = '\0';
            if (cache[0] == '\0') {
                if (trace().isActive()) trace() << "IP Addr cache empty" << std::endl;
            } else {
                cached = true;
                reportMsg(1146, 0, 0, {cache});
                if (cacheTime != 0 && trace().isActive()) {
                    trace() << "IP Addr cache timestamp: " << cacheTime << std::endl;
                }
                // Text that is not a valid address leaves a failure in rc, which stands unless the
                // lookup below replaces it.
                rc = remoteAddr_.set(cache);
            }
        }
        uint32_t age = reLookupAge(mode);
        if (mode == 5) {
            uint32_t done = 0;
            // Mode 5 keeps a cached address once the configuration says its lookup has been done;
            // until then, or with nothing cached, it looks the name up.
            if (cached && config != nullptr) config->getIPAddressLookupDone(&done, systemName, nullptr);
            age = cached && done != 0 ? kNever : kAlways;
        }
        PiString modeText;
        // Mode 3 takes text 1105. Modes above 5 take the text of mode 0, in line with reLookupAge,
        // which treats them alike.
        hlxComMsgDll.gets(modeText, 1102 + (mode <= 5 ? mode : 0));
        reportMsg(1101, 0, 0, {modeText.c_str()});
        if (age != kNever) {
            uint32_t now = nowSeconds();
            // In mode 1, an address cached at 10000 is still used at 13600 and looked up again at
            // 13601. A time stamp later than now, as after the clock was set back, also forces a
            // lookup.
            bool lookUp = age == kAlways || !cached || now < cacheTime || now - cacheTime > age;
            if (lookUp) {
                char found[kCacheTextSize] = {};
                // The lookup clears remoteAddr_ first, so when it fails the cached address is not
                // used as a fallback.
                rc = getHostByName(systemName, found, sizeof(found), list);
                if (rc == 0 && config != nullptr) {
                    if (trace().isActive()) trace() << "Updating IP Address cache: " << found << std::endl;
                    config->setIPAddress(found, systemName, nullptr, nullptr);
                }
            }
        }
    } else {
        if (trace().isActive()) trace() << "IP Addr override in use" << std::endl;
        rc = remoteAddr_.set(attrs->ipAddrOverride);
    }
    if (rc == 0) {
        copyText(remoteAddr_.getAddrStr(), text, size);
    } else {
        reportMsg(1004, 2, 1, {});
    }
    return rc;
}

// The chosen address goes to remoteAddr_, which is cleared even when the name turns out to be
// missing. Callers that do not need the other addresses pass a null list, and a local one takes
// its place.
uint32_t PiCoTcpSocket::getHostByName(const char* name, char* text, uint32_t size, IPAddrList* list) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "TCP:getHostByName", &rc);
    remoteAddr_.clear();
    if (name == nullptr || name[0] == '\0') {
        rc = hlx::os::err::kInvalidParameter;
        return rc;
    }
    reportMsg(1145, 0, 0, {name});
    addrinfo hints{};
    hints.ai_family = addressFamilyHint();
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    rc = hlx::os::socketGetAddrInfo(name, nullptr, &hints, &result);
    if (rc != 0) {
        rc = reportWsError("getaddrinfo()", name, rc);
        return rc;
    }
    IPAddrList local;
    IPAddrList* target = list != nullptr ? list : &local;
    target->set(result, &remoteAddr_);
    // The lookup itself succeeded but gave no address that could be used, so it is reported as a
    // host that was not found.
    if (remoteAddr_.isEmpty()) {
        rc = reportWsError("getaddrinfo()", name, hlx::os::err::kWsaHostNotFound);
        return rc;
    }
    if (trace().isActive()) target->dump(trace());
    copyText(remoteAddr_.getAddrStr(), text, size);
    return rc;
}

// With an address text, the lookup replaces remoteAddr_ as a side effect; with null, the host of
// the current remoteAddr_ is given.
uint32_t PiCoTcpSocket::getHostByAddr(const char* addressText, char* text, uint32_t size) {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "TCP:getHostByAddr", &rc);
    if (addressText != nullptr) {
        rc = getHostByName(addressText, nullptr, 0, nullptr);
        if (rc != 0) return rc;
    }
    copyText(remoteAddr_.getHostStr(), text, size);
    return rc;
}

// Mode 0 asks the server mapper on the host, mode 1 the local services database, and any other
// value, or missing attributes, takes the port from the parameters.
uint32_t PiCoTcpSocket::getHostPort() {
    uint32_t rc = 0;
    ScopeTraceRc scope(trace(), "TCP:getHostPort", &rc);
    uint32_t mode = parms_->attrs != nullptr ? parms_->attrs->portLookupMode : 2;
    PiString modeText;
    if (mode == 0) {
        hlxComMsgDll.gets(modeText, 1110);
        reportMsg(1108, 0, 0, {modeText.c_str()});
        // The mapper is asked by service name, so without a name the port has to come from the
        // parameters.
        if (parms_->getServiceNameLength() == 0) {
            reportMsg(1130, 0, 0, {});
            remotePort_ = parms_->getRemotePort();
        } else if (remotePort_ == 0) {
            rc = askServerMapper();
        }
    } else if (mode == 1) {
        hlxComMsgDll.gets(modeText, 1109);
        reportMsg(1108, 0, 0, {modeText.c_str()});
        uint16_t port = 0;
        uint32_t code = hlx::os::socketServicePort(parms_->getServiceName(), "tcp", &port);
        if (code == 0) {
            remotePort_ = port;
        } else {
            rc = reportWsError("getservbyname()", parms_->getServiceName(), code);
        }
    } else {
        hlxComMsgDll.gets(modeText, 1126);
        reportMsg(1108, 0, 0, {modeText.c_str()});
        remotePort_ = parms_->getRemotePort();
    }
    if (rc == 0) {
        char portText[12];
        std::snprintf(portText, sizeof(portText), "%u", remotePort_);
        // A cancel word from this report becomes the result, so connect does not go on to the port
        // although remotePort_ is already set.
        rc = reportMsg(1022, 0, 0, {portText});
    } else {
        reportMsg(1011, 2, 1, {});
    }
    return rc;
}

// Borrows socket_ for a short connection to the mapper and closes it before the connection to the
// service is opened. remotePort_ is set just for a reply that parses well; otherwise it stays 0
// and connect asks again at its next address.
uint32_t PiCoTcpSocket::askServerMapper() {
    uint32_t rc = connectPort(serverMapperPort());
    if (rc == 0) {
        reportMsg(1064, 0, 0, {});
        std::vector<uint8_t> request = serverMapperRequest(parms_->getServiceName(), parms_->getServiceNameLength());
        rc = PiCoTcpSocket::sendNow(request.data(), static_cast<uint32_t>(request.size()));
        uint8_t reply[kMapperReplySize] = {};
        uint32_t received = 0;
        // The reply is read whole: the 5 bytes may arrive in pieces.
        while (rc == 0 && received < kMapperReplySize) {
            uint32_t got = 0;
            // Names this class's receiveNow, so an override in a derived class takes no part in
            // the exchange with the mapper.
            rc = PiCoTcpSocket::receiveNow(reply + received, &got, kMapperReplySize - received);
            received += got;
        }
        closeSocket();
        // A time-out closed the mapper's socket abortively, which stops the socket's reports; the
        // lookup still tells the caller of its failure (1011).
        reportToCallback_ = 1;
        if (rc == 0) {
            // The mapper answered: a refusal is the port lookup's failure, not the exchange's.
            uint32_t port = 0;
            rc = parseServerMapperReply(reply, received, &port);
            if (rc == 0) remotePort_ = port;
            return rc;
        }
    }
    // Reached when the mapper could not be connected or the exchange broke off. A time-out while
    // sending or receiving has been reported already and gets no second message here.
    if (rc != kIoTimedOut) reportMsg(1006, 2, 1, {});
    return rc;
}
