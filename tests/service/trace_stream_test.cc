#include "service/trace_stream.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/trace_seam.h"

namespace {

std::mutex gLock;
std::vector<std::pair<std::string, std::string>> gRecords;

void capture(std::string_view component, std::string_view record) {
    std::lock_guard<std::mutex> guard(gLock);
    gRecords.emplace_back(std::string(component), std::string(record));
}

class TraceStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        gRecords.clear();
        previous_ = hlx::os::setTraceSink(&capture);
    }
    void TearDown() override { hlx::os::setTraceSink(previous_); }
    hlx::os::TraceSink previous_ = nullptr;
};

TEST(TraceStreamInactive, InactiveWithoutASink) {
    auto previous = hlx::os::setTraceSink(nullptr);
    EXPECT_FALSE(dTraceComm.isActive());
    hlx::os::setTraceSink(previous);
}

TEST_F(TraceStreamTest, ARecordEndsWithEndlAndCarriesItsComponent) {
    ASSERT_TRUE(dTraceNLS.isActive());
    dTraceNLS << "picoos: wait rc=" << uint32_t{258} << ' ' << int32_t{-5} << std::endl;
    ASSERT_EQ(gRecords.size(), 1u);
    EXPECT_EQ(gRecords[0].first, "NLS");
    EXPECT_EQ(gRecords[0].second, "picoos: wait rc=258 -5");
}

TEST_F(TraceStreamTest, ModesChangeHowNumbersAreInserted) {
    TraceStream stream("Velmora", "Communication", 64);
    stream << trcHex << uint32_t{255} << ' ' << int32_t{-1} << trcDec << ' ' << uint64_t{1} << std::endl;
    stream << trcRaw << uint32_t{0x41424344} << trcDec << std::endl;
    ASSERT_EQ(gRecords.size(), 2u);
    EXPECT_EQ(gRecords[0].second, "ff ffffffff 1");
    EXPECT_EQ(gRecords[1].second, std::string("DCBA"));
    EXPECT_STREQ(toDec(int32_t{-42}), "-42");
    EXPECT_STREQ(toDec(uint64_t{18446744073709551615u}), "18446744073709551615");
    EXPECT_STREQ(toHex(uint32_t{0xBEEF}), "beef");
}

TEST_F(TraceStreamTest, TwoThreadsTracingAtOnceGiveWholeRecords) {
    TraceStream stream("Velmora", "Communication", 64);
    auto writer = [&](char tag) {
        for (int i = 0; i < 500; ++i) {
            stream << tag;
            for (int k = 0; k < 10; ++k) stream << tag;
            stream << std::endl;
        }
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    ASSERT_EQ(gRecords.size(), 1000u);
    for (const auto& record : gRecords) {
        EXPECT_EQ(record.second, std::string(11, record.second[0]));
    }
}

}  // namespace
