// The 60-byte tuning block of a connection: fifteen unsigned 32-bit words, little-endian, in this order.
#pragma once

#include <array>
#include <cstdint>

namespace hlx::tuning {

inline constexpr uint32_t kBlockSize = 60;
inline constexpr uint32_t kWordCount = 15;
inline constexpr uint32_t kServiceCount = 19;  // services 0 to 18
inline constexpr uint32_t kNotSet = 0xFFFFFFFFu;

enum Word : uint32_t {
    kRecvCacheSize = 0,
    kSendCacheSize = 1,
    kSendThreshHold = 2,
    kSendMaxCount = 3,
    kWsSendBufferSize = 4,
    kWsRecvBufferSize = 5,
    kOptionBits = 6,  // bit 0 flushSendsAll, bit 1 nagleEnabled, bit 2 keepAlivesEnabled, bit 3 bindRandom
    kSendTimeout = 7,
    kRecvTimeout = 8,
    kSendMaxSize = 9,
    // words 10 to 14 are carried through unchanged
};

using Words = std::array<uint32_t, kWordCount>;

// The built-in row of a performance type (0 to 7).
const Words& builtInRow(uint32_t performanceType);
// The performance type of a service (0 for 19 and above).
uint32_t performanceTypeOf(uint32_t service);

void encode(const Words& words, uint8_t* block);
Words decode(const uint8_t* block);

}  // namespace hlx::tuning
