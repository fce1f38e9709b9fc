/*
 * Checks that spans between 32-bit tick readings survive the counter's wrap and that successive
 * readings do not go back.
 */
#include "os/tick_count.h"

#include <gtest/gtest.h>

namespace {

TEST(TickCount, SpansAreRightAcrossTheWrapOfTheCount) {
    struct Case {
        uint32_t from, to, elapsed;
    };
    // Spans are differences modulo 2^32: 0x10 - 0xFFFFFFF0 gives 0x20.
    const Case cases[] = {
        {100, 350, 250},
        {0xFFFFFFF0u, 0x00000010u, 0x20},
        {0xFFFFFFFFu, 0x00000000u, 1},
        {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu},
        {7, 7, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(hlx::os::tickElapsed(c.from, c.to), c.elapsed) << c.from;
}

TEST(TickCount, NeverRunsBackwards) {
    uint32_t previous = hlx::os::getTickCount();
    for (int i = 0; i < 1000; ++i) {
        uint32_t now = hlx::os::getTickCount();
        // One step back would appear as 0xFFFFFFFF, in the upper half.
        EXPECT_LT(hlx::os::tickElapsed(previous, now), 0x80000000u);
        previous = now;
    }
}

}  // namespace
