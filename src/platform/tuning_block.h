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

inline constexpr uint32_t kFlushSendsAll = 0x1;
inline constexpr uint32_t kNagleEnabled = 0x2;
inline constexpr uint32_t kKeepAlivesEnabled = 0x4;
inline constexpr uint32_t kBindRandom = 0x8;

// The built-in row of a performance type (0 to 7).
const Words& builtInRow(uint32_t performanceType);
// The performance type of a service (0 for 19 and above).
uint32_t performanceTypeOf(uint32_t service);
// The built-in block of a service: the row of its performance type, encoded.
void defaultBlockOf(uint32_t service, uint8_t* block);

void encode(const Words& words, uint8_t* block);
Words decode(const uint8_t* block);

}  // namespace hlx::tuning

// The tuning words of one connection by name, in the block's order.
struct PiCoTuning {
    uint32_t recvCacheSize = 0;
    uint32_t sendCacheSize = 0;
    uint32_t sendThreshHold = 0;
    uint32_t sendMaxCount = 0;
    uint32_t wsSendBufferSize = hlx::tuning::kNotSet;
    uint32_t wsRecvBufferSize = hlx::tuning::kNotSet;
    uint32_t flags = 0;
    uint32_t sendTimeout = 0;
    uint32_t recvTimeout = 0;
    uint32_t sendMaxSize = 0;
    uint32_t reserved[5] = {};

    bool flushSendsAll() const { return (flags & hlx::tuning::kFlushSendsAll) != 0; }
    bool nagleEnabled() const { return (flags & hlx::tuning::kNagleEnabled) != 0; }
    bool keepAlivesEnabled() const { return (flags & hlx::tuning::kKeepAlivesEnabled) != 0; }
    bool bindRandom() const { return (flags & hlx::tuning::kBindRandom) != 0; }

    static PiCoTuning fromWords(const hlx::tuning::Words& words);
    hlx::tuning::Words toWords() const;
};
