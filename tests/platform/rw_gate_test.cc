// The reader/writer gate and its one-time initialisation, with threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/rw_gate.h"

namespace {

using namespace std::chrono_literals;

// Waits (without a deadline of its own: ctest's time-out ends a hang) until the condition holds.
template <typename Condition>
void waitUntil(Condition condition) {
    while (!condition()) std::this_thread::yield();
}

TEST(RwGate, CloseWithNoReaderReturnsAtOnce) {
    RwGate gate;
    gate.close();
    // The top bit marks the gate as closed, and the readers inside are counted from the lowest
    // bit, so two calls of enter() further down give 2.
    EXPECT_EQ(gate.state(), 0x80000000u);
    gate.reopen();
    EXPECT_EQ(gate.state(), 0u);
    gate.enter();
    gate.enter();
    EXPECT_EQ(gate.state(), 2u);
    gate.leave();
    gate.leave();
    EXPECT_EQ(gate.state(), 0u);
}

TEST(RwGate, AReaderWaitsWhileTheGateIsClosedAndEntersAfterReopen) {
    RwGate gate;
    gate.close();
    std::atomic<int> stage{0};
    std::thread reader([&] {
        // Set before enter(), so the test knows that the thread is about to enter. It cannot tell
        // that the thread is already waiting, hence the sleep below.
        stage = 1;
        gate.enter();
        stage = 2;
        gate.leave();
    });
    waitUntil([&] { return stage.load() == 1; });
    std::this_thread::sleep_for(20ms);  // a reader that did not wait would be in by now
    EXPECT_EQ(stage.load(), 1);
    // The mask leaves the low 20 bits, the reader count, since the closed bit is set at this
    // point.
    EXPECT_EQ(gate.state() & 0xFFFFFu, 0u) << "a waiting reader is not counted";
    gate.reopen();
    reader.join();
    EXPECT_EQ(stage.load(), 2);
}

TEST(RwGate, CloseReturnsOnlyAfterTheLastReaderLeaves) {
    RwGate gate;
    for (int i = 0; i < 3; ++i) gate.enter();
    std::atomic<bool> closed{false};
    std::thread writer([&] {
        gate.close();
        closed = true;
    });
    // close() sets the top bit while readers are still inside. Waiting for it makes sure the
    // writer has begun to close before the first reader leaves; otherwise all three might be gone
    // by then and nothing would be tested.
    waitUntil([&] { return (gate.state() & 0x80000000u) != 0; });
    gate.leave();
    gate.leave();
    // Gives a close() that returns too early the time to set closed.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(closed.load()) << "one reader is still inside";
    gate.leave();
    writer.join();
    EXPECT_TRUE(closed.load());
    gate.reopen();
}

TEST(RwGate, ReadersNeverSeeAWriterAtWork) {
    RwGate gate;
    // A plain vector on purpose: the gate is all that keeps the readers and the writer apart.
    std::vector<int> list;  // the writer keeps every element equal to the list's size
    std::atomic<bool> stop{false};
    std::atomic<long> torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                gate.enter();
                const size_t n = list.size();
                // Adds one for each element that differs from the size, which a reader can see
                // only if the writer is at work at the same time.
                for (int v : list) torn += v != static_cast<int>(n);
                gate.leave();
            }
        });
    }
    for (int i = 0; i < 300; ++i) {
        gate.close();
        // -1 equals no size, so a reader let in before the last loop finishes would count torn
        // elements.
        for (int& v : list) v = -1;
        list.push_back(0);
        for (int& v : list) v = static_cast<int>(list.size());
        gate.reopen();
    }
    // The last reopen() has run by now, so no reader is stuck in enter() and each one gets to see
    // the flag.
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(gate.state(), 0u);
}

TEST(RwGate, OneCallerInitialisesAndLaterCallersReturnAtOnce) {
    RwGate once(RwGate::kOneTime);
    // True makes this caller the one that initialises, and it must report the outcome through
    // endOnce(). A caller that gets false calls endOnce(false) as well, which does not undo the
    // success.
    EXPECT_TRUE(once.beginOnce());
    once.endOnce(true);
    EXPECT_TRUE(once.initialised());
    EXPECT_FALSE(once.beginOnce());
    once.endOnce(false);
    EXPECT_FALSE(once.hasWaitEvent());
    EXPECT_EQ(once.state() & 0xFFFFFu, 0u);
}

// Ten threads at once; the first `failures` initialisations fail. Exactly failures + 1 callers get
// true, each after the previous one failed, and every false comes after the success.
void runTogether(int failures) {
    RwGate once(RwGate::kOneTime);
    std::atomic<int> attempts{0}, falses{0}, early{0};
    std::atomic<bool> succeeded{false}, initialising{false};
    std::atomic<int> overlapping{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 10; ++i) {
        threads.emplace_back([&] {
            // A starting line: no thread goes on until all ten have arrived, so that the calls of
            // beginOnce() meet.
            ++ready;
            waitUntil([&] { return ready.load() == 10; });
            if (once.beginOnce()) {
                // exchange() returns the previous value, so this adds 1 if another caller is still
                // between beginOnce() and endOnce().
                overlapping += initialising.exchange(true);
                std::this_thread::sleep_for(5ms);  // let the others arrive and wait
                // Compares the count before the increment: with failures = 3, attempts 0, 1 and 2
                // fail and attempt 3 succeeds.
                const bool ok = attempts++ >= failures;
                // Both flags must be written before endOnce(), which lets the other threads go on.
                // Were succeeded set later, a thread that gets false could be counted as early;
                // were initialising cleared later, the next initialiser could be counted as
                // overlapping.
                if (ok) succeeded = true;
                initialising = false;
                once.endOnce(ok);
            } else {
                early += !succeeded.load();
                ++falses;
                once.endOnce(false);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(attempts.load(), failures + 1);
    // Each thread calls beginOnce() once and does not retry after its own failure. With failures =
    // 3 there are four attempts, which leaves six callers that get false.
    EXPECT_EQ(falses.load(), 9 - failures);
    EXPECT_EQ(early.load(), 0) << "false before the initialisation had succeeded";
    EXPECT_EQ(overlapping.load(), 0) << "two callers initialised at once";
    EXPECT_TRUE(once.initialised());
    EXPECT_FALSE(once.hasWaitEvent()) << "the last caller closes the wait event";
    EXPECT_EQ(once.state() & 0xFFFFFu, 0u);
}

TEST(RwGate, TenCallersTogetherOneInitialises) { runTogether(0); }

TEST(RwGate, AFailedInitialisationWakesTheWaitersAndOneOfThemRetries) { runTogether(3); }

TEST(RwGate, AFailureWithNobodyWaitingStartsAfresh) {
    RwGate once(RwGate::kOneTime);
    EXPECT_TRUE(once.beginOnce());
    once.endOnce(false);
    // Compares the whole word and not just the reader count, so no mark of the failed attempt may
    // remain.
    EXPECT_EQ(once.state(), 0u);
    EXPECT_FALSE(once.initialised());
    EXPECT_TRUE(once.beginOnce());
    once.endOnce(true);
    EXPECT_FALSE(once.beginOnce());
    once.endOnce(false);
}

}  // namespace
