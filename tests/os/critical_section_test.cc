/*
 * Checks a recursive lock by holding it on one thread and probing it from another. Ownership
 * counts per thread: each enter needs its own leave before another thread can get in.
 */
#include "os/critical_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, IsReentrantForItsOwner) {
    hlx::os::CriticalSection section;
    section.enter();
    section.enter();
    EXPECT_TRUE(section.ownedByCurrentThread());
    EXPECT_EQ(section.depth(), 2u);
    bool otherGotIt = true;
    // Probed from a second thread because the owner would simply re-enter; depth 2 must keep
    // others out.
    std::thread([&] { otherGotIt = section.tryEnter(); }).join();
    EXPECT_FALSE(otherGotIt);
    EXPECT_TRUE(section.leave());
    EXPECT_TRUE(section.leave());
    EXPECT_FALSE(section.ownedByCurrentThread());
    std::thread([&] {
        otherGotIt = section.tryEnter();
        section.leave();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(CriticalSection, LeaveByANonOwnerIsRefused) {
    hlx::os::CriticalSection section;
    EXPECT_FALSE(section.leave());
    section.enter();
    bool left = true;
    std::thread([&] { left = section.leave(); }).join();
    EXPECT_FALSE(left);
    EXPECT_TRUE(section.leave());
}

TEST(CriticalSection, ExcludesOtherThreads) {
    hlx::os::CriticalSection section;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                hlx::os::CriticalSectionGuard outer(section);
                hlx::os::CriticalSectionGuard inner(section);
                // A plain int, so broken exclusion could lose increments: 8 threads times 10000
                // rounds must give 80000.
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
}

}  // namespace
