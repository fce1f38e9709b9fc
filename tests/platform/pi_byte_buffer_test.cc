// Byte buffers refuse rather than grow: bounds, ownership and copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/pi_byte_buffer.h"

namespace {

// A transfer fits when offset + count is at most 12, worked out without wrapping. In 32 bits
// 0xFFFFFFF8 + 0x10 is 8, which would look like a fit; a count of zero is still refused beyond
// offset 12.
struct Bounds {
    uint32_t count, offset;
    bool fits;
};

// Capacity 12.
const Bounds kBounds[] = {
    {4, 8, true},          {4, 9, false},          {0, 12, true},          {0, 13, false},
    {12, 0, true},         {13, 0, false},         {1, 11, true},          {0xFFFFFFFFu, 1, false},
    {1, 0xFFFFFFFFu, false}, {0xFFFFFFF8u, 0x10, false}, {0x10, 0xFFFFFFF8u, false}, {0, 0xFFFFFFFFu, false},
};

TEST(ByteBuffer, WritesAndReadsOnlyInsideTheCapacityWithoutWrapping) {
    // A refused count is never copied: source and target are only 16 bytes long.
    std::vector<uint8_t> source(16, 0x5A), target(16, 0);
    for (const Bounds& b : kBounds) {
        PiByteBuffer buffer;
        ASSERT_TRUE(buffer.allocate(12));
        // A starting position of 3 makes it visible that a refused write moves neither position
        // nor length. An accepted one sets both to offset + count, so each row needs a new buffer.
        ASSERT_TRUE(buffer.setPosition(3));
        EXPECT_EQ(buffer.write(source.data(), b.count, b.offset), b.fits) << b.count << "@" << b.offset;
        EXPECT_EQ(buffer.position(), b.fits ? b.offset + b.count : 3u);
        EXPECT_EQ(buffer.length(), b.fits ? b.offset + b.count : 0u);
        EXPECT_EQ(buffer.read(target.data(), b.count, b.offset), b.fits) << b.count << "@" << b.offset;
    }
}

TEST(ByteBuffer, ReadsBeyondTheLengthWithinTheCapacityAndAllocatesZeroed) {
    PiByteBuffer buffer;
    ASSERT_TRUE(buffer.allocate(12));
    const uint8_t four[4] = {1, 2, 3, 4};
    ASSERT_TRUE(buffer.write(four, 4, 0));
    uint8_t out[8];
    // Filled with EE first, so the zeros found later must come from the buffer. Reading is bounded
    // by the capacity and not by the length of 4; it moves the position to 4 + 8 = 12 and leaves
    // the length.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_TRUE(buffer.read(out, 8, 4));
    EXPECT_EQ(buffer.position(), 12u);
    EXPECT_EQ(buffer.length(), 4u);
    for (uint8_t b : out) EXPECT_EQ(b, 0);
}

TEST(ByteBuffer, WithoutMemoryEverythingButLengthZeroIsRefused) {
    PiByteBuffer buffer;
    uint8_t byte = 0;
    // Even a count of zero is refused while there is no memory, unlike at the end of an allocated
    // buffer.
    EXPECT_FALSE(buffer.write(&byte, 0, 0));
    EXPECT_FALSE(buffer.read(&byte, 0, 0));
    EXPECT_FALSE(buffer.setPosition(0));
    EXPECT_TRUE(buffer.setLength(0));
    EXPECT_FALSE(buffer.setLength(1));
    EXPECT_FALSE(buffer.allocate(0));
    EXPECT_TRUE(buffer.attach(nullptr, 100));  // null memory: still empty
    EXPECT_EQ(buffer.ownership(), PiByteBuffer::kNone);
    EXPECT_EQ(buffer.capacity(), 0u);
}

TEST(ByteBuffer, AttachedMemoryIsBorrowedNeverReallocated) {
    uint8_t memory[8] = {};
    PiByteBuffer buffer;
    ASSERT_TRUE(buffer.attach(memory, sizeof memory));
    EXPECT_EQ(buffer.ownership(), PiByteBuffer::kAttached);
    // Borrowed memory belongs to the caller, so the buffer may not replace it, not even to grow.
    EXPECT_FALSE(buffer.allocate(16));
    EXPECT_EQ(buffer.data(), memory);
    PiByteBuffer big;
    ASSERT_TRUE(big.allocate(16));
    ASSERT_TRUE(big.setLength(12));
    // 12 bytes in use against 8 borrowed ones, and no way to allocate more.
    EXPECT_FALSE(buffer.assign(big));  // does not fit the borrowed memory
    EXPECT_EQ(buffer.data(), memory);
    // Ends the borrowing without touching the array; after that the buffer may allocate memory of
    // its own.
    buffer.release();
    EXPECT_EQ(buffer.ownership(), PiByteBuffer::kNone);
    EXPECT_TRUE(buffer.allocate(16));
    EXPECT_EQ(buffer.ownership(), PiByteBuffer::kOwned);
}

TEST(ByteBuffer, AssignCopiesTheBytesInUseAndRefusesWhatItCannotTake) {
    PiByteBuffer source;
    ASSERT_TRUE(source.allocate(32));
    ASSERT_TRUE(source.write("abcdef", 6, 0));
    // The position is bounded by the capacity of 32 and may lie behind the 6 bytes in use.
    ASSERT_TRUE(source.setPosition(20));

    PiByteBuffer target;
    ASSERT_TRUE(target.allocate(8));
    const uint8_t* before = target.data();
    PiByteBuffer empty;
    // An empty source and the buffer itself are both refused, and a refusal must keep the memory
    // and the length.
    EXPECT_FALSE(target.assign(empty));
    EXPECT_FALSE(target.assign(target));
    EXPECT_EQ(target.data(), before);
    EXPECT_EQ(target.length(), 0u);

    // The length fits, the position does not: re-allocated to the source's capacity.
    EXPECT_TRUE(target.assign(source));
    EXPECT_EQ(target.capacity(), 32u);
    EXPECT_EQ(target.length(), 6u);
    EXPECT_EQ(target.position(), 20u);
    EXPECT_EQ(std::memcmp(target.data(), "abcdef", 6), 0);
    EXPECT_TRUE(target == source);

    PiByteBuffer sharing;
    ASSERT_TRUE(sharing.attach(source.data(), source.capacity()));
    ASSERT_TRUE(sharing.setLength(6));
    EXPECT_FALSE(sharing.assign(source));  // the same memory
    EXPECT_TRUE(sharing.sameContent(source));
    // The equality operator compares the ownership too, while sameContent looks only at the length
    // and the bytes in use.
    EXPECT_FALSE(sharing == source);  // attached and owned differ
}

TEST(ByteBuffer, CopiesTheWholeCapacityIntoOwnedMemory) {
    uint8_t memory[5] = {9, 8, 7, 6, 5};
    PiByteBuffer borrowed;
    ASSERT_TRUE(borrowed.attach(memory, 5));
    ASSERT_TRUE(borrowed.setLength(2));
    ASSERT_TRUE(borrowed.setPosition(4));
    PiByteBuffer copy(borrowed);
    EXPECT_EQ(copy.ownership(), PiByteBuffer::kOwned);
    EXPECT_NE(copy.data(), memory);
    EXPECT_EQ(copy.capacity(), 5u);
    EXPECT_EQ(copy.length(), 2u);
    EXPECT_EQ(copy.position(), 4u);
    // All 5 bytes are compared although the length is 2: unlike assign, the copy also takes what
    // lies behind the length.
    EXPECT_EQ(std::memcmp(copy.data(), memory, 5), 0);
    PiByteBuffer none;
    PiByteBuffer copyOfNone(none);
    EXPECT_EQ(copyOfNone.data(), nullptr);
    EXPECT_EQ(copyOfNone.ownership(), PiByteBuffer::kNone);
}

TEST(ByteBuffer, ComparesLengthAndBytesInUse) {
    PiByteBuffer a, b;
    ASSERT_TRUE(a.allocate(7));
    ASSERT_TRUE(b.allocate(9));
    ASSERT_TRUE(a.write("1234567", 7, 0));
    ASSERT_TRUE(b.write("1234567", 7, 0));
    // The capacities 7 and 9 differ and do not count.
    EXPECT_TRUE(a == b);
    ASSERT_TRUE(b.write("X", 1, 6));  // the last byte, behind four compared at once
    EXPECT_FALSE(a.sameContent(b));
    ASSERT_TRUE(b.write("7", 1, 6));
    // The bytes agree again, so only the length, 6 against 7, makes the difference.
    ASSERT_TRUE(b.setLength(6));
    EXPECT_FALSE(a.sameContent(b));
    PiByteBuffer e1, e2;
    EXPECT_TRUE(e1 == e2);
}

}  // namespace
