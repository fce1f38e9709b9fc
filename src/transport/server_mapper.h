// The server mapper's exchange (port 449 of the host; no datastream header): the request is the TCP
// service name followed by its terminating zero byte; the reply is 5 bytes, byte 0 '+' when the
// service is known, bytes 1 to 4 its port, unsigned 32-bit big-endian.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx::transport {

inline constexpr uint32_t kMapperReplySize = 5;
inline constexpr uint8_t kMapperKnown = 0x2B;  // '+'
inline constexpr uint32_t kMapperRefused = 8407;

// The mapper's port, 449 unless a test moved it (0 restores 449).
uint32_t serverMapperPort();
void setServerMapperPortForTesting(uint32_t port);

// The request of `length` bytes (the name's text and terminator): the name cut to length - 1
// characters, zero-filled behind it.
std::vector<uint8_t> serverMapperRequest(const char* name, uint32_t length);

// 0 and the port for a 5-byte reply of a known service whose port is 1 to 65535; else 8407 (an
// unknown service, a short reply, or a port no TCP connection can use).
uint32_t parseServerMapperReply(const uint8_t* reply, uint32_t length, uint32_t* port);

}  // namespace hlx::transport
