/*
 * Checks PiCoMutex as a recursive lock owned by a thread: without a handle, unnamed, and named
 * across handles and processes. Since the owner may take the mutex again, exclusion is probed from
 * a second thread or from the picoos_peer helper process. These are joined or have finished before
 * the main thread goes on, so the steps run in a fixed order. The failure cases look at the handle
 * and at the captured traces.
 */
#include "platform/pi_co_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// While `holder` holds the mutex, another thread cannot take it through `other` (the same mutex or
// another handle of it); once released, it can.
void expectExclusion(PiCoMutex& holder, PiCoMutex& other) {
    holder.LockMutex();
    // The holding thread itself would succeed here, because the mutex is recursive. The finite
    // timeout lets the thread end while the mutex is still held.
    std::thread blocked([&] { EXPECT_FALSE(other.TryLockMutex(10)); });
    blocked.join();
    holder.ReleaseMutex();
    // The taker must release what it took before it ends; otherwise the mutex would be left
    // abandoned rather than free for the caller's next step.
    std::thread taker([&] {
        EXPECT_TRUE(other.TryLockMutex(0));
        other.ReleaseMutex();
    });
    taker.join();
}

}  // namespace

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
    expectExclusion(mutex, mutex);
    // Recursive: taken twice by one thread, it is free only after two releases.
    EXPECT_TRUE(mutex.TryLockMutex(0));
    // A second ownership: the blocking call returns to the thread that already owns the mutex
    // instead of deadlocking.
    mutex.LockMutex();
    mutex.ReleaseMutex();
    std::thread blocked([&] { EXPECT_FALSE(mutex.TryLockMutex(0)); });  // one ownership is still held
    blocked.join();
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
    // The thread ends while it still owns the mutex.
    std::thread owner([&] { mutex.LockMutex(); });
    owner.join();
    EXPECT_TRUE(mutex.TryLockMutex(0));  // abandoned
    // Taking an abandoned mutex gives full ownership, so another thread is now shut out.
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
        // Had the refused release taken effect, this try would succeed.
        EXPECT_FALSE(mutex.TryLockMutex(0));
    });
    other.join();
    mutex.ReleaseMutex();
    mutex.CloseMutex();
}

#include "os/mutex.h"
#include "platform/pi_co_shared_memory.h"
#include "platform/trace_capture.h"
#include "support/test_root.h"

TEST(PiCoMutex, AFailedWaitIsNotTakenAndLeavesTheMutexFree) {
    PiCoMutex mutex;
    ASSERT_TRUE(mutex.CreateMutex());
    // The forced failure is used up by the next wait; the later tries run normally.
    hlx::os::Mutex::failNextWaitForTest(6);
    EXPECT_FALSE(mutex.TryLockMutex(hlx::os::kInfinite));  // failed: not taken, so nothing to release
    std::thread other([&] {
        EXPECT_TRUE(mutex.TryLockMutex(0));  // nobody owns it
        mutex.ReleaseMutex();
    });
    other.join();
    EXPECT_TRUE(mutex.TryLockMutex(0));
    mutex.ReleaseMutex();
    mutex.CloseMutex();
}

using NamedPiCoMutexTest = hlx::test::TestRoot;

TEST_F(NamedPiCoMutexTest, NarrowAndWideNamesOpenOneMutexAcrossThreads) {
    PiCoMutex narrow, wide;
    // Byte C4 in code page 1252 and U+00C4 are the same letter, so both names must lead to one
    // object. The hex escape ends before M, which is no hex digit.
    ASSERT_TRUE(narrow.CreateMutex("PiCoSCfg-save-SYST\xC4M"));  // ANSI (1252) text
    ASSERT_TRUE(wide.CreateMutexW(u"PiCoSCfg-save-SYST\u00c4M"));
    expectExclusion(narrow, wide);
    expectExclusion(wide, narrow);
    narrow.CloseMutex();
    wide.CloseMutex();
}

TEST_F(NamedPiCoMutexTest, AMutexWhoseOwnerProcessEndedIsTakenAsAbandoned) {
    PiCoMutex mutex;
    ASSERT_TRUE(mutex.CreateMutex("@ope@lock@app@abandoned"));  // held open here, so it outlives the peer
    ASSERT_EQ(hlx::test::runHelper("picoos_peer", {"mutex-lock-exit", "@ope@lock@app@abandoned"}), 0);
    EXPECT_TRUE(mutex.TryLockMutex(0));
    std::string output;
    // The peer reports "busy" while this test owns the mutex and "taken" after the release.
    ASSERT_EQ(hlx::test::runHelper("picoos_peer", {"mutex-try", "@ope@lock@app@abandoned"}, &output), 0);
    EXPECT_EQ(output, "busy\n");
    mutex.ReleaseMutex();
    output.clear();
    ASSERT_EQ(hlx::test::runHelper("picoos_peer", {"mutex-try", "@ope@lock@app@abandoned"}, &output), 0);
    EXPECT_EQ(output, "taken\n");
    mutex.CloseMutex();
}

TEST_F(NamedPiCoMutexTest, ANameOfAnotherKindOrTooLongFailsAndIsTraced) {
    hlx::test::TraceCapture traces;
    // The block has to stay alive during the test, so that its name is in use by another kind of
    // object when CreateMutex tries it.
    PiCoSharedMemory block(PiCoSharedMemory::kCreate, "hlxtrace-1", 572);
    ASSERT_NE(block.view(), nullptr);
    PiCoMutex mutex;
    EXPECT_FALSE(mutex.CreateMutex("hlxtrace-1"));
    EXPECT_FALSE(mutex.hasHandle());
    EXPECT_TRUE(mutex.TryLockMutex(0));  // no handle: the no-op answer
    std::u16string longName(1100, u'n');  // beyond the longest name an object may have
    EXPECT_FALSE(mutex.CreateMutexW(longName.c_str()));
    auto lines = traces.of("Comm-System");
    // Two failed creations give two lines; TryLockMutex without a handle adds none.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "picoos:CreateMutex:6");
    EXPECT_EQ(lines[1], "picoos:CreateMutexW:206");
}
