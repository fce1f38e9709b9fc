// The 20-byte datastream header: golden bytes, the data length, and headers refused where they enter.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/pi_data_stream_header.h"

namespace {

// Fixed answers for the virtual methods, so that the tests deal with the header fields alone.
class Reply : public PiDataStreamHeader {
public:
    uint32_t isComplete() override { return 1; }
    PiByteBufferList* nextReplyBuffers(PiByteBuffer*) override { return nullptr; }
    PiByteBufferList* requestBuffers() override { return nullptr; }
};

// A request that reports the length of the data it holds.
class SizedRequest : public Reply {
public:
    uint32_t getDataLength() override { return 0x1234; }
};

using Bytes = std::array<uint8_t, 20>;

// Numbers are stored high byte first. The total length 0x34 is 52, header included, which leaves
// 52 - 20 = 32 bytes of data.
const Bytes kReceived = {0x00, 0x00, 0x00, 0x34, 0xE0, 0x04, 0x12, 0x34, 0x01, 0x02,
                         0x03, 0x04, 0x0A, 0x0B, 0x0C, 0x0D, 0x00, 0x08, 0x70, 0x01};

TEST(DataStreamHeader, KeepsTheDataLengthAndWritesTheTotalBack) {
    Reply header;
    header.setFromBytes(kReceived.data());
    EXPECT_EQ(header.getDataLength(), 32u);
    EXPECT_EQ(header.headerId(), 0xE004);
    EXPECT_EQ(header.serverId(), 0x1234);
    EXPECT_EQ(header.instance(), 0x01020304u);
    EXPECT_EQ(header.correlationId(), 0x0A0B0C0Du);
    EXPECT_EQ(header.templateLength(), 8);
    EXPECT_EQ(header.requestId(), 0x7001);
    Bytes out{};
    // Only the data length is kept, so writing adds the 20 again: 32 + 20 = 0x34.
    header.writeTo(out.data());
    EXPECT_EQ(out, kReceived);
}

TEST(DataStreamHeader, BuildsGoldenBytesFromItsFields) {
    SizedRequest request;
    request.setHeaderId(0xE004);
    request.setServerId(0x1234);
    request.setInstance(0x01020304);
    request.setCorrelationId(0x0A0B0C0D);
    request.setTemplateLength(8);
    request.setRequestId(0x7001);
    PiByteBuffer buffer;
    // The length is asked through the virtual getDataLength, so the override decides it: 0x1234 +
    // 0x14 = 0x1248.
    ASSERT_TRUE(request.toBuffer(buffer));
    ASSERT_EQ(buffer.length(), 20u);
    ASSERT_EQ(buffer.capacity(), 20u);
    Bytes expected = kReceived;
    expected[2] = 0x12;  // the derived class's data length 0x1234, plus 20
    expected[3] = 0x48;
    EXPECT_EQ(std::memcmp(buffer.data(), expected.data(), 20), 0);
    uint8_t memory[20];
    PiByteBuffer attached;
    attached.attach(memory, sizeof memory);
    // The attached memory has room for all 20 bytes, but toBuffer still fails.
    EXPECT_FALSE(request.toBuffer(attached));  // borrowed memory is never re-allocated
}

TEST(DataStreamHeader, FromBufferNeedsExactlyTwentyBytesOfCapacity) {
    PiByteBuffer buffer;
    ASSERT_TRUE(buffer.allocate(24));
    ASSERT_TRUE(buffer.write(kReceived.data(), 20, 0));
    Reply header;
    // The buffer holds a complete header, but its capacity of 24 is what counts, and the fields
    // stay untouched.
    EXPECT_FALSE(header.fromBuffer(buffer));
    EXPECT_EQ(header.getDataLength(), 0u);
    ASSERT_TRUE(buffer.allocate(20));
    ASSERT_TRUE(buffer.write(kReceived.data(), 20, 0));
    EXPECT_TRUE(header.fromBuffer(buffer));
    EXPECT_EQ(header.getDataLength(), 32u);
}

TEST(DataStreamHeader, RefusesATotalLengthBelowTheHeaderSize) {
    // Taken as it stands, total - 20 would wrap to about 4 GiB of data to receive.
    for (uint32_t total : {0u, 1u, 19u}) {
        Bytes bad = kReceived;
        // The upper three bytes of the total are zero already, so the last one alone sets it.
        bad[3] = static_cast<uint8_t>(total);
        EXPECT_FALSE(PiDataStreamHeader::isValidHeader(bad.data())) << total;
        PiByteBuffer buffer;
        ASSERT_TRUE(buffer.allocate(20));
        ASSERT_TRUE(buffer.write(bad.data(), 20, 0));
        Reply header;
        // A recognisable number, to show that a refused buffer leaves the earlier length in place.
        header.setDataLength(7);
        EXPECT_FALSE(header.fromBuffer(buffer)) << total;
        EXPECT_EQ(header.getDataLength(), 7u) << "unchanged";
        // Has no result to refuse with, so a total below 20 becomes a data length of 0.
        header.setFromBytes(bad.data());  // a path that skipped the check still never wraps
        EXPECT_EQ(header.getDataLength(), 0u) << total;
    }
    Bytes empty = kReceived;
    // Exactly 20 is the lowest total accepted: a header without data.
    empty[3] = 20;
    EXPECT_TRUE(PiDataStreamHeader::isValidHeader(empty.data()));
}

TEST(DataStreamHeader, CopiesCarryTheHeaderAndTheStatusWord) {
    Reply a;
    a.setFromBytes(kReceived.data());
    a.setStatus(0x55);
    // The copy constructor and the assignment are checked separately. The status is not part of
    // the 20 bytes, so comparing the written bytes would not notice its loss.
    Reply b(a);
    Reply c;
    c = a;
    for (Reply* r : {&b, &c}) {
        Bytes out{};
        r->writeTo(out.data());
        EXPECT_EQ(out, kReceived);
        EXPECT_EQ(r->status(), 0x55);
    }
}

}  // namespace
