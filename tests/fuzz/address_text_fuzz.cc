// Fuzzes the parsers of outside address input: a numeric address text (as a system name, an
// override or a cached address holds it) and the server mapper's reply. A text that parses has a
// family of 2 or 23 and an address text that parses again to the same bytes; a reply gives a port
// of 1 to 65535 or the refusal 8407; a request is exactly its length, the name cut inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "service/trace_stream.h"
#include "transport/ip_addr.h"
#include "transport/server_mapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    IPAddr address;
    if (address.set(text.c_str()) == 0) {
        uint32_t family = address.getFamily();
        if (family != 2 && family != 23) std::abort();
        if (address.getLength() == 0 || address.getLength() > IPAddr::kMaxAddressLength) std::abort();
        address.setPort(static_cast<uint16_t>(size));
        if (address.getPort() != static_cast<uint16_t>(size)) std::abort();
        std::string shown = address.getAddrStr();
        IPAddr again;
        if (again.set(shown.c_str()) != 0) std::abort();
        again.setPort(static_cast<uint16_t>(size));
        if (again.getLength() != address.getLength() ||
            std::memcmp(again.getAddr(), address.getAddr(), address.getLength()) != 0) {
            std::abort();
        }
        address.getPortStr();
        address.dump(dTraceComm);
    } else if (address.getLength() != 0) {
        std::abort();
    }

    uint32_t port = 0;
    uint32_t rc = hlx::transport::parseServerMapperReply(data, static_cast<uint32_t>(size), &port);
    if (rc == 0 ? (port == 0 || port > 0xFFFF) : (rc != 8407 || port != 0)) std::abort();

    uint32_t length = size > 0 ? data[0] : 0;
    auto request = hlx::transport::serverMapperRequest(text.c_str(), length);
    if (request.size() != length || (length > 0 && request[length - 1] != 0)) std::abort();
    return 0;
}
