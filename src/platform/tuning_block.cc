/*
 * Finds a service's built-in tuning by two table lookups, service number to performance type and
 * type to row of words, and converts such rows to and from the byte block and the named struct.
 * Numbers outside either table are taken as type 0 instead of reading past its end.
 */
#include "platform/tuning_block.h"

namespace hlx::tuning {

namespace {

constexpr uint32_t kMaxSend = 2147483647u;

// recvCacheSize, sendCacheSize, sendThreshHold, sendMaxCount, wsSendBufferSize, wsRecvBufferSize,
// option bits, sendTimeout, recvTimeout, sendMaxSize, five further words.
constexpr Words kRows[8] = {
    {0, 0, 0, 0, kNotSet, kNotSet, 1, 0, 0, kMaxSend, 0, 0, 0, 0, 0},
    {0, 8192, 8192, 999, kNotSet, kNotSet, 1, 0, 0, kMaxSend, 0, 0, 0, 0, 0},
    {0, 16384, 16384, 999, 16384, kNotSet, 1, 0, 0, kMaxSend, 0, 0, 0, 0, 0},
    {0, 1024, 1024, 1, kNotSet, 16384, 1, 0, 0, kMaxSend, 0, 0, 0, 0, 0},
    {0, 32768, 32768, 999, 32768, 32768, 5, 0, 0, kMaxSend, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, kNotSet, kNotSet, 1, 0, 0, kMaxSend, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, kNotSet, kNotSet, 7, 0, 0, kMaxSend, 0, 0, 0, 0, 0},
    {0, 32768, 32768, 999, 1000000, 1000000, 1, 0, 0, kMaxSend, 0, 0, 0, 0, 0},
};

// The performance type of each service number, 0 to 18.
constexpr uint32_t kServiceTypes[kServiceCount] = {0, 0, 1, 2, 2, 1, 1, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 7};

}  // namespace

const Words& builtInRow(uint32_t performanceType) { return kRows[performanceType < 8 ? performanceType : 0]; }

uint32_t performanceTypeOf(uint32_t service) { return service < kServiceCount ? kServiceTypes[service] : 0; }

// Service 18 has type 7, so it gets the last row; block must have room for 60 bytes.
void defaultBlockOf(uint32_t service, uint8_t* block) { encode(builtInRow(performanceTypeOf(service)), block); }

void encode(const Words& words, uint8_t* block) {
    for (uint32_t i = 0; i < kWordCount; ++i) {
        // Shifting out single bytes fixes the order whatever the host's: 8192 (0x2000) is stored
        // as 00 20 00 00.
        for (uint32_t b = 0; b < 4; ++b) block[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    }
}

Words decode(const uint8_t* block) {
    Words words{};
    for (uint32_t i = 0; i < kWordCount; ++i) {
        uint32_t w = 0;
        // Widened to unsigned before the shift: a byte of 128 or more, promoted to signed int,
        // would not fit after a shift by 24.
        for (uint32_t b = 0; b < 4; ++b) w |= static_cast<uint32_t>(block[i * 4 + b]) << (8 * b);
        words[i] = w;
    }
    return words;
}

}  // namespace hlx::tuning

PiCoTuning PiCoTuning::fromWords(const hlx::tuning::Words& w) {
    PiCoTuning t;
    t.recvCacheSize = w[0];
    t.sendCacheSize = w[1];
    t.sendThreshHold = w[2];
    t.sendMaxCount = w[3];
    t.wsSendBufferSize = w[4];
    t.wsRecvBufferSize = w[5];
    t.flags = w[6];
    t.sendTimeout = w[7];
    t.recvTimeout = w[8];
    t.sendMaxSize = w[9];
    for (uint32_t i = 0; i < 5; ++i) t.reserved[i] = w[10 + i];
    return t;
}

hlx::tuning::Words PiCoTuning::toWords() const {
    // Must list the fields in the order fromWords() reads them, since position alone identifies a
    // word.
    return {recvCacheSize, sendCacheSize, sendThreshHold, sendMaxCount, wsSendBufferSize, wsRecvBufferSize,
            flags, sendTimeout, recvTimeout, sendMaxSize, reserved[0], reserved[1], reserved[2], reserved[3],
            reserved[4]};
}

