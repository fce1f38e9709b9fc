#include "platform/pi_co_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(PiCoMutex, WithoutAMutexLockAndReleaseDoNothingAndTryLockAnswersTrue) {
    PiCoMutex mutex;
    mutex.LockMutex();
    mutex.ReleaseMutex();
    EXPECT_TRUE(mutex.TryLockMutex(0));
    mutex.CloseMutex();
}

TEST(PiCoMutex, UnnamedMutexExcludesOtherThreadsAndIsRecursive) {
    PiCoMutex mutex;
    ASSERT_TRUE(mutex.CreateMutex(nullptr));
    mutex.LockMutex();
    EXPECT_TRUE(mutex.TryLockMutex(0));  // recursive
    std::thread other([&] { EXPECT_FALSE(mutex.TryLockMutex(10)); });
    other.join();
    mutex.ReleaseMutex();
    mutex.ReleaseMutex();
    std::thread taker([&] {
        EXPECT_TRUE(mutex.TryLockMutex(0));
        mutex.ReleaseMutex();
    });
    taker.join();
    mutex.CloseMutex();
    EXPECT_FALSE(mutex.hasHandle());

    PiCoMutex wide;
    ASSERT_TRUE(wide.CreateMutexW(nullptr));
    EXPECT_TRUE(wide.TryLockMutex(0));
    wide.ReleaseMutex();
    wide.CloseMutex();
}

TEST(PiCoMutex, AMutexWhoseOwnerThreadEndedCountsAsTaken) {
    PiCoMutex mutex;
    ASSERT_TRUE(mutex.CreateMutex());
    std::thread owner([&] { mutex.LockMutex(); });
    owner.join();
    EXPECT_TRUE(mutex.TryLockMutex(0));  // abandoned
    std::thread other([&] { EXPECT_FALSE(mutex.TryLockMutex(0)); });
    other.join();
    mutex.ReleaseMutex();
    mutex.CloseMutex();
}

TEST(PiCoMutex, ReleaseByANonOwnerLeavesTheOwnerHoldingIt) {
    PiCoMutex mutex;
    ASSERT_TRUE(mutex.CreateMutex());
    mutex.LockMutex();
    std::thread other([&] {
        mutex.ReleaseMutex();  // refused (not the owner)
        EXPECT_FALSE(mutex.TryLockMutex(0));
    });
    other.join();
    mutex.ReleaseMutex();
    mutex.CloseMutex();
}
