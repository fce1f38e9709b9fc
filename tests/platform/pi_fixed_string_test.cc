// PiFixedString never writes past its capacity: assign, append of another fixed string (itself
// included) and recount after a write through its buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/pi_fixed_string.h"

namespace {

TEST(PiFixedString, AssignReplacesOrEmptiesWhenTheTextDoesNotFit) {
    // The capacity includes the terminating NUL: 6 takes "hello", 5 + 1, but not the seven
    // characters of "toolong".
    PiFixedString s(6);
    EXPECT_TRUE(s.assign("hello"));
    EXPECT_EQ(s.view(), "hello");
    EXPECT_TRUE(s.assign("hi"));
    EXPECT_EQ(s.view(), "hi");
    EXPECT_EQ(s.length(), 2u);
    EXPECT_FALSE(s.assign("toolong"));
    EXPECT_EQ(s.length(), 0u);
    EXPECT_STREQ(s.text(), "");
}

TEST(PiFixedString, AppendFixedAddsTheOthersTextOrNothing) {
    PiFixedString a(8), b(8);
    ASSERT_TRUE(a.assign("abc"));
    ASSERT_TRUE(b.assign("de"));
    EXPECT_TRUE(a.appendFixed(b));
    EXPECT_EQ(a.view(), "abcde");
    EXPECT_FALSE(a.appendFixed(a)) << "10 characters do not fit 7";
    EXPECT_EQ(a.view(), "abcde");
    ASSERT_TRUE(b.assign("xyz"));
    // Source and target are the same string, so the append must add just the three characters it
    // had at the start; 3 + 3 = 6 fits the 7 available.
    EXPECT_TRUE(b.appendFixed(b));
    EXPECT_EQ(b.view(), "xyzxyz");
    EXPECT_EQ(b.length(), 6u);
}

TEST(PiFixedString, RecountTakesTheLengthUpToTheFirstNulWithinTheCapacity) {
    PiFixedString s(5);
    std::memcpy(s.data(), "ab\0cd", 5);
    s.recount();
    EXPECT_EQ(s.length(), 2u);
    // No NUL is left in the buffer, so the length stops at capacity - 1 = 4, which keeps the last
    // place for the terminator.
    std::memset(s.data(), 'x', s.capacity());
    s.recount();
    EXPECT_EQ(s.length(), 4u);
    EXPECT_EQ(s.view(), "xxxx");
}

}  // namespace
