/*
 * Builds the request that asks the host's mapper for a service's port, and checks the reply before
 * its port is used. The mapper's own port is atomic, so it can be changed while other threads read
 * it.
 */
#include "transport/server_mapper.h"

#include <atomic>
#include <cstring>

#include "platform/byte_order.h"
#include "transport/service_table.h"

namespace hlx::transport {

namespace {
std::atomic<uint32_t> gMapperPort{kServerMapperPort};
}  // namespace

uint32_t serverMapperPort() { return gMapperPort.load(); }

void setServerMapperPortForTesting(uint32_t port) { gMapperPort.store(port == 0 ? kServerMapperPort : port); }

std::vector<uint8_t> serverMapperRequest(const char* name, uint32_t length) {
    std::vector<uint8_t> request(length, 0);
    if (name != nullptr && length > 0) {
        size_t kept = strnlen(name, length - 1);
        std::memcpy(request.data(), name, kept);
    }
    return request;
}

uint32_t parseServerMapperReply(const uint8_t* reply, uint32_t length, uint32_t* port) {
    *port = 0;
    if (reply == nullptr || length < kMapperReplySize || reply[0] != kMapperKnown) return kMapperRefused;
    uint32_t value = hlx::platform::get32be(reply + 1);
    // Bytes 2B 00 00 21 16 give 0x2116, port 8470; a refused reply leaves the port 0.
    if (value == 0 || value > 0xFFFF) return kMapperRefused;
    *port = value;
    return 0;
}

}  // namespace hlx::transport
