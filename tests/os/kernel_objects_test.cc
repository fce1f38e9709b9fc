// The in-process kernel-object stand-ins: unnamed events, robust unnamed mutexes and threads with an
// exit-code slot.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "os/event.h"
#include "os/last_error.h"
#include "os/mutex.h"
#include "os/thread.h"

namespace {

using hlx::os::Event;
using hlx::os::Mutex;
using hlx::os::Thread;

TEST(Event, AutoResetReleasesOneWaiterAndConsumesTheSignal) {
    // The first argument selects manual reset and the second the initial state, so this event
    // starts signalled and the first wait uses that up.
    Event event(false, true);
    EXPECT_EQ(event.wait(0), hlx::os::kWaitObject0);
    EXPECT_EQ(event.wait(0), hlx::os::kWaitTimeout);

    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            event.wait(hlx::os::kInfinite);
            ++woken;
        });
    }
    // The signals go out one at a time: waiting for the count to reach i before the next set keeps
    // two sets from merging into a single signal, which would leave a waiter blocked and the join
    // hanging.
    for (int i = 1; i <= 3; ++i) {
        event.set();
        while (woken.load() < i) std::this_thread::yield();
        EXPECT_EQ(woken.load(), i);  // one set, one waiter
    }
    for (auto& t : waiters) t.join();
    EXPECT_EQ(event.wait(0), hlx::os::kWaitTimeout);
}

TEST(Event, ManualResetStaysSignalledForEveryWaiterUntilReset) {
    Event event(true, false);
    EXPECT_EQ(event.wait(1), hlx::os::kWaitTimeout);
    std::vector<std::thread> waiters;
    std::atomic<int> woken{0};
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            if (event.wait(hlx::os::kInfinite) == hlx::os::kWaitObject0) ++woken;
        });
    }
    // No start-up handshake is needed: the event stays signalled, so a thread that reaches its
    // wait after this set still passes.
    event.set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 4);
    EXPECT_EQ(event.wait(0), hlx::os::kWaitObject0);
    event.reset();
    EXPECT_EQ(event.wait(0), hlx::os::kWaitTimeout);
}

TEST(Mutex, IsRecursiveAndRefusesReleaseByANonOwner) {
    auto mutex = Mutex::create();
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(mutex->wait(0), hlx::os::kWaitObject0);
    EXPECT_EQ(mutex->wait(hlx::os::kInfinite), hlx::os::kWaitObject0);
    std::thread other([&] {
        EXPECT_EQ(mutex->wait(0), hlx::os::kWaitTimeout);
        EXPECT_EQ(mutex->wait(20), hlx::os::kWaitTimeout);
        // Cleared first so that the 288 below can only come from the refused release.
        hlx::os::setLastError(0);
        EXPECT_FALSE(mutex->release());
        EXPECT_EQ(hlx::os::getLastError(), 288u);
    });
    other.join();
    EXPECT_TRUE(mutex->release());
    EXPECT_TRUE(mutex->release());  // the second of the two ownerships
    EXPECT_FALSE(mutex->release());
    // A fresh thread takes the mutex with a zero timeout, which proves that two releases undid
    // both waits and that the refused third one did no harm.
    std::thread taker([&] {
        EXPECT_EQ(mutex->wait(0), hlx::os::kWaitObject0);
        EXPECT_TRUE(mutex->release());
    });
    taker.join();
}

TEST(Mutex, AThreadThatEndsHoldingItLeavesItAbandonedOnce) {
    auto mutex = Mutex::create();
    ASSERT_NE(mutex, nullptr);
    std::thread owner([&] {
        EXPECT_EQ(mutex->wait(hlx::os::kInfinite), hlx::os::kWaitObject0);
        EXPECT_EQ(mutex->wait(hlx::os::kInfinite), hlx::os::kWaitObject0);  // twice, never released
    });
    // The join comes before the wait so that the owner has ended while holding the mutex. The next
    // wait then reports abandonment and still grants ownership, which is why a release follows it.
    owner.join();
    EXPECT_EQ(mutex->wait(hlx::os::kInfinite), hlx::os::kWaitAbandoned);
    EXPECT_TRUE(mutex->release());  // one ownership, whatever the dead owner's count
    EXPECT_FALSE(mutex->release());
    EXPECT_EQ(mutex->wait(0), hlx::os::kWaitObject0);  // usable, no longer abandoned
    EXPECT_TRUE(mutex->release());
}

TEST(Mutex, InitialOwnerAndDestructionWhileHeld) {
    auto mutex = Mutex::create(true);
    ASSERT_NE(mutex, nullptr);
    EXPECT_TRUE(mutex->ownedByCurrentThread());
    std::thread other([&] { EXPECT_EQ(mutex->wait(0), hlx::os::kWaitTimeout); });
    other.join();
    // Raises the initial ownership to a count of two before the mutex is destroyed.
    mutex->wait(0);
    mutex.reset();  // held twice by this thread: released and freed

    // Held by another thread when destroyed: that thread may still release it afterwards.
    auto held = Mutex::create();
    // The two flags fix the order: the holder owns the mutex before it is destroyed, and its
    // thread ends only after that.
    std::atomic<bool> taken{false}, destroyed{false};
    Mutex* raw = held.get();
    std::thread holder([&] {
        raw->wait(hlx::os::kInfinite);
        taken = true;
        while (!destroyed) std::this_thread::yield();
    });
    while (!taken) std::this_thread::yield();
    held.reset();
    destroyed = true;
    holder.join();
}

// The number travels inside the pointer value itself; the argument is never dereferenced.
uint32_t returnArgument(void* argument) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument)); }

uint32_t waitForEvent(void* argument) {
    static_cast<Event*>(argument)->wait(hlx::os::kInfinite);
    return 7;
}

TEST(Thread, ExitCodeIsStillActiveUntilTheThreadEnds) {
    // Manual reset keeps the signal up, so the set below is not lost if the thread has not reached
    // its wait yet.
    Event release(true, false);
    auto thread = Thread::start(&waitForEvent, &release);
    ASSERT_NE(thread, nullptr);
    // The thread cannot finish before release is set, so the timeout and the still-active code do
    // not depend on timing.
    EXPECT_EQ(thread->wait(0), hlx::os::kWaitTimeout);
    EXPECT_EQ(thread->exitCode(), hlx::os::kStillActive);
    release.set();
    EXPECT_EQ(thread->wait(hlx::os::kInfinite), hlx::os::kWaitObject0);
    EXPECT_EQ(thread->exitCode(), 7u);

    auto quick = Thread::start(&returnArgument, reinterpret_cast<void*>(uintptr_t{42}));
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->wait(hlx::os::kInfinite), hlx::os::kWaitObject0);
    EXPECT_EQ(quick->exitCode(), 42u);
}

TEST(Thread, ClosingTheHandleLeavesTheThreadRunning) {
    // Static because the detached body may still be inside finished.set() when the test returns,
    // and locals would be gone by then. It also lets the lambda use them without captures, as
    // conversion to a plain function pointer requires.
    static Event started(true, false), release(true, false), finished(true, false);
    auto body = [](void*) -> uint32_t {
        started.set();
        release.wait(hlx::os::kInfinite);
        finished.set();
        return 0;
    };
    auto thread = Thread::start(body, nullptr);
    ASSERT_NE(thread, nullptr);
    // Makes sure the body is running before its handle is closed; it then stays blocked until
    // release is set.
    started.wait(hlx::os::kInfinite);
    thread.reset();  // closed while running: nothing joins, nothing ends the process
    release.set();
    EXPECT_EQ(finished.wait(hlx::os::kInfinite), hlx::os::kWaitObject0);
    EXPECT_NE(hlx::os::currentThreadId(), 0u);
}

}  // namespace
