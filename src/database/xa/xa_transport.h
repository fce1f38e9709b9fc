// The connection calls that the XA code sends and receives through: the server handle of a system
// object's service, and send, flush and receive on it, which are the server-handle calls of the
// communications interface. One table, so that tests can put an in-memory connection in their place.
//
// A server handle is a 32-bit id (0: none). getSrvHandle keeps one use of the system object until
// releaseSrvHandle gives it back.
#pragma once

#include <cstdint>

namespace hlx::xa {

struct XaTransport {
    uint32_t (*getSrvHandle)(uint32_t system, uint32_t service);  // 0 when there is none
    uint32_t (*releaseSrvHandle)(uint32_t system, uint32_t server);
    uint32_t (*send)(uint32_t server, const uint8_t* bytes, uint32_t length);
    uint32_t (*flush)(uint32_t server);
    // *count: the least count wanted on entry, the count received on return; at most atMost bytes.
    uint32_t (*receive)(uint32_t server, uint8_t* bytes, uint32_t* count, uint32_t atMost);
};

const XaTransport& xaTransport();
// Test seam: another transport (null restores the server objects'). Not safe while calls run.
void setXaTransportForTesting(const XaTransport* transport);

}  // namespace hlx::xa
