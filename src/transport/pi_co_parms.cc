#include "transport/pi_co_parms.h"

#include "transport/tuning_block.h"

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

constexpr uint32_t kServicePerformanceType[kServiceCount] = {0, 0, 1, 2, 2, 1, 1, 1, 0, 1,
                                                             0, 1, 1, 0, 0, 0, 0, 0, 7};

}  // namespace

const Words& builtInRow(uint32_t performanceType) { return kRows[performanceType < 8 ? performanceType : 0]; }

uint32_t performanceTypeOf(uint32_t service) {
    return service < kServiceCount ? kServicePerformanceType[service] : 0;
}

void encode(const Words& words, uint8_t* block) {
    for (uint32_t i = 0; i < kWordCount; ++i) {
        for (uint32_t b = 0; b < 4; ++b) block[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    }
}

Words decode(const uint8_t* block) {
    Words words{};
    for (uint32_t i = 0; i < kWordCount; ++i) {
        uint32_t w = 0;
        for (uint32_t b = 0; b < 4; ++b) w |= static_cast<uint32_t>(block[i * 4 + b]) << (8 * b);
        words[i] = w;
    }
    return words;
}

}  // namespace hlx::tuning

uint8_t* PiCoParms::getDefaultTuning(uint8_t* block, uint32_t service) {
    hlx::tuning::encode(hlx::tuning::builtInRow(hlx::tuning::performanceTypeOf(service)), block);
    return block;
}
