// Byte and bit reversal.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/byte_swap.h"

namespace {

// The input counts up from 1, so after a reversal byte i must be count - i; for a count of 3, 1 2
// 3 becomes 3 2 1. The extra output byte is a guard, and a count of 0 must write nothing.
TEST(ByteSwap, ReversesAnyCountIntoAnotherBuffer) {
    for (uint32_t count : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 16u}) {
        std::vector<uint8_t> in(count), out(count + 1, 0xEE);
        for (uint32_t i = 0; i < count; ++i) in[i] = static_cast<uint8_t>(i + 1);
        byteSwap(in.data(), out.data(), count);
        for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(out[i], count - i) << count;
        EXPECT_EQ(out[count], 0xEE) << "nothing written past the count";
    }
    const uint8_t three[3] = {0x01, 0x02, 0x03};
    uint8_t swapped[3];
    byteSwap(three, swapped, 3);
    EXPECT_EQ(swapped[0], 0x03);
    EXPECT_EQ(swapped[2], 0x01);
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t out8[8];
    byteSwap8(eight, out8);
    const uint8_t expected8[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(out8, expected8, 8), 0);
}

TEST(ByteSwap, WorksInPlaceAndOnOverlappingBuffers) {
    for (uint32_t count : {2u, 3u, 4u, 8u, 11u}) {
        std::vector<uint8_t> buffer(count);
        for (uint32_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(i + 1);
        byteSwap(buffer.data(), buffer.data(), count);
        for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(buffer[i], count - i) << count;
    }
    uint8_t overlap[6] = {1, 2, 3, 4, 5, 0};
    // The five source bytes and their target share four bytes. Writing while still reading would
    // destroy input, so the expected result keeps the first byte and holds 5 4 3 2 1 after it.
    byteSwap(overlap, overlap + 1, 5);
    const uint8_t expected[6] = {1, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(overlap, expected, 6), 0);
}

// Slow reference that moves bit i to bit 31 - i, for comparison with the tested function.
uint32_t reverseBitByBit(uint32_t v) {
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1u) << (31 - i);
    return r;
}

TEST(ReverseBits, MatchesABitByBitReversal) {
    EXPECT_EQ(reverseBits32(1), 0x80000000u);
    EXPECT_EQ(reverseBits32(0x80000000u), 1u);
    EXPECT_EQ(reverseBits32(0), 0u);
    EXPECT_EQ(reverseBits32(0x12345678u), 0x1E6A2C48u);
    // The fixed seed produces the same thousand values on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 1000; ++i) {
        uint32_t v = static_cast<uint32_t>(random());
        EXPECT_EQ(reverseBits32(v), reverseBitByBit(v)) << v;
    }
}

}  // namespace
