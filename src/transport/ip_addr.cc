/*
 * Turns socket addresses into text and back, and walks the result list of a name resolution. The
 * text and socket forms of set() both end in the sockaddr form, which checks the length and copies
 * the bytes, so an address owns its data. Texts are made on demand into buffers inside the object
 * and emptied whenever the address or port changes. The list owns its entries until free(), and
 * its cursor moves forward only.
 */
#include "transport/ip_addr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/environment.h"
#include "os/last_error.h"
#include "os/win_errors.h"
#include "platform/bytes_to_hex.h"
#include "service/trace_stream.h"
#include "transport/tcp_conversions.h"

namespace hlx::transport {

int addressFamilyHint() { return hlx::os::environmentVariableSet("HLX_IPC_NOIPV6SOCK") ? AF_INET : AF_UNSPEC; }

}  // namespace hlx::transport

namespace {

constexpr uint32_t kInvalidParameter = hlx::os::err::kInvalidParameter;

void traceLine(const char* text) {
    if (dTraceComm.isActive()) dTraceComm << text << std::endl;
}

}  // namespace

// The call is made only for its side effect; the converted value is dropped.
IPAddr::IPAddr() { tcpHtons(0); }

void IPAddr::emptyCaches() {
    addrText_[0] = '\0';
    portText_[0] = '\0';
    hostText_[0] = '\0';
}

void IPAddr::clear() {
    std::memset(address_, 0, sizeof(address_));
    length_ = 0;
    emptyCaches();
}

uint32_t IPAddr::set(const sockaddr* address, uint32_t length) {
    // A refused argument leaves the old address in place, whereas the text and socket forms have
    // already cleared it by then.
    if (address == nullptr || length == 0 || length > kMaxAddressLength) {
        traceLine("TCP:IPAddr:set empty addr");
        return kInvalidParameter;
    }
    // Clearing comes before the copy, so the source must not point into this object's own buffer.
    clear();
    std::memcpy(address_, address, length);
    length_ = length;
    return 0;
}

uint32_t IPAddr::set(const char* text) {
    // The text must not be one of this object's cached texts, because this empties them before the
    // parse.
    clear();
    if (text == nullptr || text[0] == '\0') {
        traceLine("TCP:IPAddr:set empty str");
        return kInvalidParameter;
    }
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = hlx::transport::addressFamilyHint();
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    uint32_t rc = hlx::os::socketGetAddrInfo(text, nullptr, &hints, &result);
    if (rc != 0 || result == nullptr) {
        // Success without a result becomes an error, so 0 is not returned with an empty address.
        if (rc == 0) rc = hlx::os::err::kWsaHostNotFound;
        if (dTraceComm.isActive()) {
            dTraceComm << "TCP:IPAddr:set getaddrinfo rc=" << rc << " a=" << text << " is not a valid numeric address"
                       << std::endl;
        }
        return rc;
    }
    // Only the first result is used; it is copied, so the list can be released right after.
    rc = set(result->ai_addr, static_cast<uint32_t>(result->ai_addrlen));
    hlx::os::socketFreeAddrInfo(result);
    return rc;
}

uint32_t IPAddr::set(hlx::os::Socket socket) {
    clear();
    sockaddr_storage local{};
    // Starts as the buffer's capacity and must come back as the real length: a full
    // sockaddr_storage of 128 bytes would be refused by set().
    uint32_t length = sizeof(local);
    uint32_t rc = hlx::os::socketLocalAddress(socket, reinterpret_cast<sockaddr*>(&local), &length);
    if (rc != 0) {
        if (dTraceComm.isActive()) dTraceComm << "TCP:IPAddr:set getsockname rc=" << rc << " s=" << socket << std::endl;
        return rc;
    }
    return set(reinterpret_cast<const sockaddr*>(&local), length);
}

void IPAddr::setPort(uint16_t port) {
    if (length_ == 0) return;
    // High byte first, whatever the machine's byte order: 8080 (0x1F90) is stored as 0x1F, 0x90.
    uint8_t bytes[2] = {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
    // sin_port and sin6_port sit at the same offset, right after the family.
    std::memcpy(address_ + offsetof(sockaddr_in, sin_port), bytes, 2);
    emptyCaches();
}

uint32_t IPAddr::getFamily() const {
    if (length_ == 0) {
        traceLine("TCP:IPAddr:getFamily empty");
        return 0;
    }
    return hlx::os::winFamilyOf(reinterpret_cast<const sockaddr*>(address_)->sa_family);
}

const sockaddr* IPAddr::getAddr() const {
    if (length_ == 0) {
        traceLine("TCP:IPAddr:getAddr empty");
        return nullptr;
    }
    return reinterpret_cast<const sockaddr*>(address_);
}

uint16_t IPAddr::getPort() const {
    if (length_ == 0) {
        traceLine("TCP:IPAddr:getPort empty");
        return 0;
    }
    const uint8_t* p = address_ + offsetof(sockaddr_in, sin_port);
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// An empty cache string means "not converted yet". The returned pointer refers to the cache inside
// this object, so its text lasts only until the address changes or the object goes away.
const char* IPAddr::nameText(char* cache, uint32_t size, int flags, const char* what) {
    if (length_ == 0) {
        if (dTraceComm.isActive()) dTraceComm << "TCP:IPAddr:" << what << " empty" << std::endl;
        return "*";
    }
    if (cache[0] == '\0') {
        uint32_t rc = hlx::os::socketGetNameInfo(getAddr(), length_, cache, size, flags);
        if (rc != 0) {
            // Drops any partial text, so the next call tries the conversion again instead of
            // returning it.
            cache[0] = '\0';
            if (dTraceComm.isActive()) {
                dTraceComm << "TCP:IPAddr:" << what << " getnameinfo rc=" << rc << " len=" << length_ << std::endl;
            }
            return "**";
        }
    }
    return cache;
}

const char* IPAddr::getAddrStr() { return nameText(addrText_, sizeof(addrText_), NI_NUMERICHOST, "getAddrStr"); }

// Without the numeric flag a name lookup is allowed, so the first call may block.
const char* IPAddr::getHostStr() { return nameText(hostText_, sizeof(hostText_), 0, "getHostStr"); }

const char* IPAddr::getPortStr() {
    uint16_t port = getPort();
    if (port == 0) {
        traceLine("TCP:IPAddr:getPortStr 0");
        return "*";
    }
    // Written anew at each call; the port text is not reused as the other two are.
    std::snprintf(portText_, sizeof(portText_), "%u", static_cast<unsigned>(port));
    return portText_;
}

void IPAddr::dump(TraceStream& trace) {
    if (!trace.isActive()) return;
    if (length_ == 0) {
        trace << "IPAddr: empty" << std::endl;
        return;
    }
    // Two digits for each byte and a terminator: at most 255 characters, 32 digits for a 16-byte
    // IPv4 address.
    char hex[2 * kMaxAddressLength + 1];
    bytesToHex(address_, hex, length_);
    // Both values are fetched before the record begins, because getAddrStr() may trace a failure
    // of its own, which would land inside an open record on the same stream.
    uint32_t family = getFamily();
    const char* text = getAddrStr();
    trace << "IPAddr:len=" << length_ << " family=" << family << " addrStr=" << text
          << " port=" << static_cast<uint32_t>(getPort()) << " bin=" << hex << std::endl;
}

IPAddrList::~IPAddrList() { free(); }

bool IPAddrList::set(addrinfo* list, IPAddr* first) {
    // Releases the held list first, so the new list must not be the one already held.
    free();
    if (list == nullptr) {
        traceLine("TCP:IPAddrList:set empty");
        return false;
    }
    head_ = list;
    cursor_ = list;
    // The result is ignored: true means only that a list was taken, and `first` stays unchanged
    // when no entry is usable.
    if (first != nullptr) next(*first);
    return true;
}

bool IPAddrList::next(IPAddr& out) {
    while (cursor_ != nullptr) {
        addrinfo* entry = cursor_;
        // Advances before the entry is tried, so a refused one is skipped and not met again.
        cursor_ = cursor_->ai_next;
        if (entry->ai_addr != nullptr && out.set(entry->ai_addr, static_cast<uint32_t>(entry->ai_addrlen)) == 0) {
            return true;
        }
    }
    return false;
}

void IPAddrList::free() {
    hlx::os::socketFreeAddrInfo(head_);
    // Both pointers are reset so that the destructor cannot release the list twice and next()
    // reports the end.
    head_ = nullptr;
    cursor_ = nullptr;
}

// Walks from the head with its own pointer, so dumping does not disturb next().
void IPAddrList::dump(TraceStream& trace) {
    for (addrinfo* entry = head_; entry != nullptr; entry = entry->ai_next) {
        IPAddr address;
        if (address.set(entry->ai_addr, static_cast<uint32_t>(entry->ai_addrlen)) == 0) address.dump(trace);
    }
}
