// The transport services that the library entry and the configuration store use.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstring>

#include "os/sockets.h"
#include "platform/pi_counted_wstr.h"
#include "platform/tuning_block.h"
#include "transport/pi_co_parms.h"
#include "transport/ssl_library.h"
#include "transport/winsock_state.h"

namespace {

// Filling the block with 0xAA first makes a byte that the call leaves unwritten show up as 0xAA
// instead of passing for a zero. The call must also hand back the pointer it was given.
std::array<uint8_t, 60> tuningOf(uint32_t service) {
    std::array<uint8_t, 60> block{};
    block.fill(0xAA);
    EXPECT_EQ(PiCoParms::getDefaultTuning(block.data(), service), block.data());
    return block;
}

// Puts four bytes together with the lowest first, so 0x40 0x42 0x0F 0x00 gives 1000000. The cast
// of the last byte keeps its shift into bit 31 out of signed arithmetic. The word number must stay
// within 0 to 14, as 60 bytes hold 15 words.
uint32_t wordAt(const std::array<uint8_t, 60>& block, int word) {
    const uint8_t* p = block.data() + 4 * word;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

TEST(DefaultTuning, GoldenBytesOfTheRowOfService18) {
    // Service 18 is of performance type 7.
    const uint8_t expected[60] = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0xE7, 0x03, 0x00,
        0x00, 0x40, 0x42, 0x0F, 0x00, 0x40, 0x42, 0x0F, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    auto block = tuningOf(18);
    EXPECT_EQ(std::memcmp(block.data(), expected, 60), 0);
}

TEST(DefaultTuning, EachServiceTakesTheRowOfItsPerformanceType) {
    struct Row {
        uint32_t service;
        uint32_t sendCache, sendThresh, sendMaxCount, wsSend, wsRecv, options;
    };
    // Words 4 and 5 have every bit set in rows that carry no number there, which is not the same
    // as the 0 found in words 1 to 3 of such rows.
    const uint32_t unset = 0xFFFFFFFFu;
    // Identifiers 19 and 0xFFFFFFFF must still give a whole row, with the same values as service
    // 0, so the lookup has to cope with numbers far beyond its table.
    const Row rows[] = {
        {0, 0, 0, 0, unset, unset, 1},          {1, 0, 0, 0, unset, unset, 1},
        {2, 8192, 8192, 999, unset, unset, 1},  {3, 16384, 16384, 999, 16384, unset, 1},
        {4, 16384, 16384, 999, 16384, unset, 1}, {8, 0, 0, 0, unset, unset, 1},
        {9, 8192, 8192, 999, unset, unset, 1},  {18, 32768, 32768, 999, 1000000, 1000000, 1},
        {19, 0, 0, 0, unset, unset, 1},         {0xFFFFFFFF, 0, 0, 0, unset, unset, 1},
    };
    for (const Row& row : rows) {
        auto block = tuningOf(row.service);
        EXPECT_EQ(wordAt(block, 0), 0u) << row.service;
        EXPECT_EQ(wordAt(block, 1), row.sendCache) << row.service;
        EXPECT_EQ(wordAt(block, 2), row.sendThresh) << row.service;
        EXPECT_EQ(wordAt(block, 3), row.sendMaxCount) << row.service;
        EXPECT_EQ(wordAt(block, 4), row.wsSend) << row.service;
        EXPECT_EQ(wordAt(block, 5), row.wsRecv) << row.service;
        EXPECT_EQ(wordAt(block, 6), row.options) << row.service;
        EXPECT_EQ(wordAt(block, 9), 2147483647u) << row.service;
        for (int w : {7, 8, 10, 11, 12, 13, 14}) EXPECT_EQ(wordAt(block, w), 0u) << row.service << " word " << w;
    }
    // Rows 3, 4 and 6 belong to no service of the table; they are still the Part's rows.
    EXPECT_EQ(hlx::tuning::builtInRow(4)[hlx::tuning::kOptionBits], 5u);
    EXPECT_EQ(hlx::tuning::builtInRow(6)[hlx::tuning::kOptionBits], 7u);
    EXPECT_EQ(hlx::tuning::builtInRow(3)[hlx::tuning::kWsRecvBufferSize], 16384u);
}

TEST(CountedWideText, StartsEmptyAndRefusesWhatDoesNotFit) {
    PiCountedWStr text(10);  // five units, the terminator included
    EXPECT_EQ(text.length(), 0u);
    EXPECT_EQ(text.capacity(), 10u);
    EXPECT_EQ(text.text()[0], u'\0');
    // Capacity and length count bytes, not units: "abcd" is 8 bytes, and the 2 that remain of the
    // 10 are taken by the terminator.
    EXPECT_TRUE(text.assign(u"ab"));
    EXPECT_TRUE(text.append(u"cd"));
    EXPECT_EQ(text.length(), 8u);
    EXPECT_EQ(text.view(), u"abcd");
    EXPECT_FALSE(text.append(u"e"));  // no room for the terminator
    // A refused append leaves the old text whole; it is not cut to what would have fitted.
    EXPECT_EQ(text.view(), u"abcd");
    EXPECT_FALSE(text.assign(u"abcde"));
    PiCountedWStr other(2048);
    other.assign(u"abcd");
    // This holds only if the refused assign also left "abcd" in place, and if equality compares
    // the text and not the capacities, here 10 and 2048.
    EXPECT_TRUE(text == other);
    // A write through data() bypasses the stored length, so reMeasure() must follow. With the
    // terminator now at unit 2, two units remain, which are 4 bytes.
    text.data()[2] = u'\0';
    text.reMeasure();
    EXPECT_EQ(text.length(), 4u);
    // A copy with another capacity: the same text when it fits, else empty.
    PiCountedWStr wider(other, 522);
    EXPECT_EQ(wider.capacity(), 522u);
    EXPECT_TRUE(wider == other);
    // Eight bytes hold four units, but "abcd" needs five with its terminator, so the copy comes
    // out empty instead of shortened.
    PiCountedWStr narrower(other, 8);
    EXPECT_EQ(narrower.capacity(), 8u);
    EXPECT_EQ(narrower.length(), 0u);
    EXPECT_EQ(narrower.text()[0], u'\0');
}

TEST(SslLibrary, InitDoesNothingAndUnloadClosesTheEnvironmentAndFreesTheLibrary) {
    EXPECT_EQ(sslLibraryInit(), 0u);
    EXPECT_EQ(sslLibraryUnload(), 0u);  // nothing loaded: nothing to do
    // The lambda below captures nothing, so its counter needs static storage. Setting it to 0
    // again keeps a repeated run in one process right.
    static int closes = 0;
    closes = 0;
    SslToolkit& toolkit = sslToolkit();
    // A null name gives a handle on the running program itself, so the unload has something real
    // to close and no other library has to be present.
    toolkit.library = dlopen(nullptr, RTLD_NOW);  // any real handle
    sslEnvironment() = 7;
    toolkit.environmentClose = [](tsq_handle* env) {
        ++closes;
        *env = 0;
        return int32_t{0};
    };
    EXPECT_EQ(sslLibraryUnload(), 0u);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(toolkit.library, nullptr);
    EXPECT_EQ(toolkit.environmentClose, nullptr);
    EXPECT_EQ(sslEnvironment(), 0u);
}

TEST(Winsock, CleanupEndsOnlyAStartUpThatThisLibraryMade) {
    // The count is taken as a base, so the checks hold whatever it was when the test began. Two
    // start-ups raise it by one only, which is why a single cleanup brings it back.
    uint32_t before = hlx::os::socketsStartupCount();
    EXPECT_EQ(wsaCleanup(), 0u);  // never started: does nothing
    EXPECT_EQ(hlx::os::socketsStartupCount(), before);
    EXPECT_EQ(wsaStartup(), 0u);
    EXPECT_EQ(wsaStartup(), 0u);  // once only
    EXPECT_TRUE(wsaStarted());
    EXPECT_EQ(hlx::os::socketsStartupCount(), before + 1);
    EXPECT_EQ(wsaCleanup(), 0u);
    EXPECT_FALSE(wsaStarted());
    EXPECT_EQ(hlx::os::socketsStartupCount(), before);
}

}  // namespace
