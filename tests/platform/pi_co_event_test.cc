/*
 * Exercises PiCoEvent first without an underlying event, where TestEvent answers true and the
 * other calls return at once, and then with a created event, where a successful test or wait uses
 * up the signal.
 */
#include "platform/pi_co_event.h"

#include <gtest/gtest.h>

#include <thread>

TEST(PiCoEvent, WithoutAnEventEveryOperationIsAQuietNoOp) {
    PiCoEvent event;
    event.SetEvent();
    event.ResetEvent();
    event.WaitEvent();  // returns at once
    EXPECT_TRUE(event.TestEvent());
    event.CloseEvent();
    EXPECT_TRUE(event.TestEvent());
}

TEST(PiCoEvent, IsAutoResetAndStartsNotSignalled) {
    PiCoEvent event;
    ASSERT_TRUE(event.CreateEvent());
    EXPECT_FALSE(event.TestEvent());
    event.SetEvent();
    EXPECT_TRUE(event.TestEvent());   // consumes the signal
    EXPECT_FALSE(event.TestEvent());
    event.SetEvent();
    event.ResetEvent();
    EXPECT_FALSE(event.TestEvent());

    // The signal stays set until it is consumed, so the setter may run before or after the wait
    // begins.
    std::thread setter([&] { event.SetEvent(); });
    event.WaitEvent();
    setter.join();
    EXPECT_FALSE(event.TestEvent());
    event.CloseEvent();
    EXPECT_EQ(event.event(), nullptr);
    EXPECT_TRUE(event.TestEvent());
}
