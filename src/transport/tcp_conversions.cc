/*
 * Converts host names, dotted addresses and byte order for the host-lookup calls. Each conversion
 * calls wsaStartup first and drops its result, so a failed start-up shows only in what the socket
 * layer then answers. The byte swaps are plain arithmetic and give their value either way.
 */
#include "transport/tcp_conversions.h"

#include <cstring>

#include "os/win_errors.h"
#include "os/winsock.h"
#include "transport/winsock_state.h"

namespace {

// Lays the bytes out most significant first and reads them back in the host's own order:
// 0x01020304 becomes 0x04030201 on a little-endian host and stays unchanged on a big-endian one.
uint32_t swap32(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v)};
    uint32_t out;
    std::memcpy(&out, b, 4);
    return out;
}

uint16_t swap16(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    uint16_t out;
    std::memcpy(&out, b, 2);
    return out;
}

}  // namespace

uint32_t tcpGetHostName(char* buffer, uint32_t size) {
    wsaStartup();
    if (buffer == nullptr || size == 0) return hlx::os::err::kInvalidParameter;
    buffer[0] = '\0';
    return hlx::os::socketHostName(buffer, size);
}

uint32_t tcpInetAddr(const char* text) {
    wsaStartup();
    return hlx::os::socketInetAddr(text);
}

uint32_t tcpInetNtoa(uint32_t address, char* buffer) {
    wsaStartup();
    if (buffer == nullptr) return 0;
    if (!hlx::os::socketInetNtoa(address, buffer)) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<uint32_t>(std::strlen(buffer));
}

// Network order is big-endian: the value's bytes, most significant first, read as a host word.
uint32_t tcpHtonl(uint32_t value) {
    wsaStartup();
    return swap32(value);
}

uint16_t tcpHtons(uint16_t value) {
    wsaStartup();
    return swap16(value);
}

// The same swap both ways.
uint32_t tcpNtohl(uint32_t value) { return tcpHtonl(value); }

uint16_t tcpNtohs(uint16_t value) { return tcpHtons(value); }
