// The built-in table of host services: per service number (0 to 18) its TCP service names and ports
// (plain and SSL columns), server identifier, record flags, end-of-connection datastream
// and the message number of its display name (its tuning row: platform/tuning_block.h). A service number of 19 or more takes row 0.
#pragma once

#include <cstdint>

// The record of one service. flags: bit 0 receive thread, bit 1 start-server exchange, bit 2 work
// queue, bit 3 plain TCP even over secure sockets, bit 4 shut the sending side down before closing.
struct PiCoServiceRecord {
    uint32_t flags;
    uint32_t serverId;
    const uint8_t* endRequest;  // the datastream sent when the last user disconnects, or null
    uint32_t endRequestLength;
    uint32_t displayNameMsgId;
    uint32_t reserved;  // 20 for services 2 to 7
};

namespace hlx::transport {

inline constexpr uint32_t kServiceCount = 19;
inline constexpr uint32_t kServerMapperPort = 449;

enum ServiceFlag : uint32_t {
    kRcvThread = 0x01,
    kFlowStartServer = 0x02,
    kWorkQ = 0x04,
    kPlainTransport = 0x08,
    kShutdownSend = 0x10,
};

struct ServiceRow {
    const char* name[2];         // plain, SSL
    uint32_t nameLength[2];      // as sent to the server mapper (text and terminator; 0 = none)
    uint16_t port[2];
    const PiCoServiceRecord* record;
};

// The row of a service (row 0 for 19 and above).
const ServiceRow& serviceRow(uint32_t service);

}  // namespace hlx::transport
