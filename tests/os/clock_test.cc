// The clock and environment seams: FILETIME conversion, the one wall-clock hook that every wall-time
// reader sees, the monotonic clock, local time, and the environment variables.
#include "os/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "os/environment.h"

namespace {

// A moment in the past with a fraction of a quarter second, so that both fields of the time can be
// told from the system clock's.
hlx::os::WallTime fixedClock() { return {1700000000, 250000000}; }

TEST(Clock, FileTimesConvertBothWaysAcrossTheEpoch) {
    // A FILETIME counts 100 ns ticks from 1601, which is 11644473600 seconds before 1970. For the
    // second row, (1700000000 + 11644473600) * 10000000 + 2500000 = 133444736002500000. The
    // nanoseconds are multiples of 100, so the way back loses nothing.
    const struct {
        int64_t seconds;
        uint32_t nanoseconds;
        uint64_t fileTime;
    } cases[] = {
        {0, 0, 116444736000000000ull},                  // 1970-01-01
        {1700000000, 250000000, 133444736002500000ull},  // 2023-11-14 22:13:20.25
        {-11644473600, 100000, 1000ull},                // 1601, as the registry tests' clock gives
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hlx::os::fileTimeOf({c.seconds, c.nanoseconds}), c.fileTime);
        const hlx::os::WallTime back = hlx::os::wallTimeOfFileTime(c.fileTime);
        EXPECT_EQ(back.seconds, c.seconds);
        EXPECT_EQ(back.nanoseconds, c.nanoseconds);
    }
}

TEST(Clock, TheTestHookMovesTheWallClockAndNothingElse) {
    const int64_t before = hlx::os::wallSeconds();
    EXPECT_GT(before, 1600000000);  // the system's clock: after 2020
    // Taken before the hook goes in, so the difference below spans the change of the wall clock.
    const uint64_t monotonic = hlx::os::monotonicNanoseconds();
    // Returns the hook that was set before; null means that the system's clock was in use.
    EXPECT_EQ(hlx::os::setWallClockForTesting(fixedClock), nullptr);
    EXPECT_EQ(hlx::os::wallSeconds(), 1700000000);
    EXPECT_EQ(hlx::os::wallTime().nanoseconds, 250000000u);
    hlx::os::sleepMilliseconds(2);
    // Two milliseconds are 2000000 ns. The sleep and this clock must go on while the wall clock
    // stands still.
    EXPECT_GE(hlx::os::monotonicNanoseconds() - monotonic, 2000000u);
    // Null brings the system's clock back. This must happen before the test ends, because the hook
    // is global and would affect later readers.
    EXPECT_EQ(hlx::os::setWallClockForTesting(nullptr), &fixedClock);
    EXPECT_GE(hlx::os::wallSeconds(), before);
}

TEST(Clock, LocalTimeIsTheRunTimeLibrarys) {
    const std::time_t t = 1700000000;
    std::tm expected{};
    // The expected values come from the C library in whatever time zone the machine has, so the
    // test assumes none.
    localtime_r(&t, &expected);
    std::tm local{};
    ASSERT_TRUE(hlx::os::localTime(1700000000, &local));
    EXPECT_EQ(local.tm_year, expected.tm_year);
    EXPECT_EQ(local.tm_yday, expected.tm_yday);
    EXPECT_EQ(local.tm_hour, expected.tm_hour);
}

TEST(Environment, ReadsSetEmptyAndMissingVariables) {
    // The last argument makes setenv overwrite, so a value inherited from the caller cannot
    // disturb the test.
    setenv("HLX_TEST_SEAM_VALUE", "on", 1);
    setenv("HLX_TEST_SEAM_EMPTY", "", 1);
    unsetenv("HLX_TEST_SEAM_MISSING");
    EXPECT_EQ(hlx::os::environmentVariable("HLX_TEST_SEAM_VALUE"), "on");
    // A variable set to nothing is still set: it reads as an empty string, while a missing one
    // gives no value at all.
    EXPECT_EQ(hlx::os::environmentVariable("HLX_TEST_SEAM_EMPTY"), "");
    EXPECT_FALSE(hlx::os::environmentVariable("HLX_TEST_SEAM_MISSING").has_value());
    EXPECT_TRUE(hlx::os::environmentVariableSet("HLX_TEST_SEAM_EMPTY"));
    EXPECT_FALSE(hlx::os::environmentVariableSet("HLX_TEST_SEAM_MISSING"));
}

}  // namespace
