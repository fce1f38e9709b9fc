// IPAddr: one socket address (IPv4 or IPv6) with cached texts of it; IPAddrList: the result list of
// a name resolution, handed out one address at a time.
//
// IPAddr is a plain value type, copied whole. The address is kept in the system's sockaddr form
// (family, port and address in network order); families are reported as Windows Sockets' (2 IPv4,
// 23 IPv6). Every change of the address empties the cached texts. Texts are only ever parsed as
// numeric addresses here: no name service is consulted by set(text). With the environment variable
// HLX_IPC_NOIPV6SOCK set (to any value), only IPv4 addresses are taken.
#pragma once

#include <cstdint>

#include "os/winsock.h"
#include "os/win_types.h"

class TraceStream;

namespace hlx::transport {
// AF_INET when HLX_IPC_NOIPV6SOCK is set, else AF_UNSPEC.
int addressFamilyHint();
}  // namespace hlx::transport

class HLX_EXPORT IPAddr {
public:
    static constexpr uint32_t kAddressSize = 256;
    static constexpr uint32_t kMaxAddressLength = 127;  // set(sockaddr) refuses 128 and more

    // Empty; makes sure sockets are started.
    IPAddr();

    // Copies the address; 87 for a null pointer, a length of 0 or of 128 and more.
    uint32_t set(const sockaddr* address, uint32_t length);
    // Parses a numeric address text; 87 for a null or empty text, else getaddrinfo's code (also the
    // thread's last error). The address is empty after a failure.
    uint32_t set(const char* text);
    // The local address of the socket; 0 or the Windows Sockets code (the address then empty).
    uint32_t set(hlx::os::Socket socket);
    void clear();
    // Writes the port (host order in) into the address; nothing when empty.
    void setPort(uint16_t port);

    uint32_t getFamily() const;  // 0 when empty
    bool isIPv4() const { return getFamily() == hlx::os::kWinFamilyInet; }
    bool isIPv6() const { return getFamily() == hlx::os::kWinFamilyInet6; }
    bool isEmpty() const { return length_ == 0; }
    uint32_t getLength() const { return length_; }
    const sockaddr* getAddr() const;  // null when empty
    uint16_t getPort() const;         // host order; 0 when empty

    // "*" when empty, "**" when the conversion fails; cached until the address changes.
    const char* getAddrStr();
    // The host name by reverse lookup; "*" when empty, "**" on failure.
    const char* getHostStr();
    // The port in decimal; "*" when it is 0.
    const char* getPortStr();

    void dump(TraceStream& trace);

private:
    void emptyCaches();
    // The getnameinfo text of the address, kept in `cache` until the address changes.
    const char* nameText(char* cache, uint32_t size, int flags, const char* what);

    alignas(sockaddr_storage) uint8_t address_[kAddressSize] = {};
    uint32_t length_ = 0;
    char addrText_[47] = {};
    char portText_[47] = {};
    char hostText_[255] = {};
};

class HLX_EXPORT IPAddrList {
public:
    IPAddrList() = default;
    IPAddrList(const IPAddrList&) = delete;
    IPAddrList& operator=(const IPAddrList&) = delete;
    ~IPAddrList();

    // Frees what it held and takes the list (owned from then on); when first is given, its first
    // entry goes into it. False for a null list.
    bool set(addrinfo* list, IPAddr* first);
    // False at the end (out unchanged); else out takes the entry under the cursor, which advances.
    // Entries that are no address the socket can use are skipped.
    bool next(IPAddr& out);
    void free();
    void dump(TraceStream& trace);

private:
    addrinfo* head_ = nullptr;
    addrinfo* cursor_ = nullptr;
};
