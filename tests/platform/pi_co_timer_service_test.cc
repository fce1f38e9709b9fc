/*
 * Tests the timer service with a tick that is moved by hand. The worker thread reads ManualClock
 * and sleeps in its wait, and a test calls advance to move the tick and wake it. Callbacks report
 * their timer ids to Runs, while captureTrace collects the worker's Entry and Exit lines, so a
 * test can wait for a run, for a sleeping worker or for a worker's end. The usual order is to add
 * timers, advance, await one of these, and then compare. The last test uses the service's default
 * clock instead.
 */
#include "platform/pi_co_timer_service.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/tick_count.h"
#include "os/trace_seam.h"

namespace {

using namespace std::chrono_literals;
using hlx::platform::TimerClock;

// Real time only bounds how long a test waits for the worker when something is wrong; no result
// depends on it.
constexpr auto kHangGuard = 20s;

// A tick that moves only when the test advances it. An advance wakes the worker, which then ages
// its list to the new tick.
class ManualClock : public TimerClock {
public:
    explicit ManualClock(uint32_t start) : tick_(start) {}

    uint32_t now() override {
        std::lock_guard<std::mutex> guard(mutex_);
        return tick_;
    }

    // Returns without sleeping if the timeout has already passed since the given tick: with since
    // 5000 and timeout 100, a tick of 5100 returns at once. Otherwise it sleeps until the event is
    // signalled, which may be before the deadline, so the caller has to look at the tick again.
    void wait(PiCoEvent& wake, uint32_t since, uint32_t timeoutMs) override {
        {
            // The tick check and the registration share one lock. An advance comes either before,
            // and is seen in tick_, or after, and finds waiting_ set; with a gap between them it
            // could be missed and the worker would sleep on.
            std::lock_guard<std::mutex> guard(mutex_);
            if (timeoutMs != kInfinite && hlx::os::tickElapsed(since, tick_) >= timeoutMs) return;
            waiting_ = &wake;
            ++waits_;
            changed_.notify_all();
        }
        // Slept without the mutex, since advance needs it to signal. A signal sent just before
        // this call is kept by the event.
        wake.WaitEvent();
        std::lock_guard<std::mutex> guard(mutex_);
        waiting_ = nullptr;
    }

    void advance(uint32_t ms) {
        std::lock_guard<std::mutex> guard(mutex_);
        tick_ += ms;
        // Remembers how many sleeps had begun, so that awaitIdle can tell a new one from the one
        // being woken.
        waitsAtAdvance_ = waits_;
        if (waiting_ != nullptr) waiting_->SetEvent();
    }

    // Waits until the worker sleeps again after the last advance: it has run every timer that was due.
    bool awaitIdle() {
        std::unique_lock<std::mutex> lock(mutex_);
        // waiting_ alone is not enough, as it stays set until the woken worker gets the lock. If
        // three sleeps had begun at the advance, the answer is true once the fourth has begun. A
        // worker that ends instead of sleeping makes this return false after kHangGuard.
        return changed_.wait_for(lock, kHangGuard, [this] { return waiting_ != nullptr && waits_ > waitsAtAdvance_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    uint32_t tick_;
    PiCoEvent* waiting_ = nullptr;
    uint64_t waits_ = 0;
    uint64_t waitsAtAdvance_ = 0;
};

// What the callbacks ran, in order.
class Runs {
public:
    void add(uint32_t id) {
        std::lock_guard<std::mutex> guard(mutex_);
        ids_.push_back(id);
        changed_.notify_all();
    }
    // True as soon as at least n runs are recorded, false if the guard time passes first.
    bool awaitCount(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kHangGuard, [&] { return ids_.size() >= n; });
    }
    // Returns a copy, so a test can compare it while the worker goes on adding.
    std::vector<uint32_t> ids() {
        std::lock_guard<std::mutex> guard(mutex_);
        return ids_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint32_t> ids_;
};

uint32_t recordRun(uint32_t id, void* argument) {
    static_cast<Runs*>(argument)->add(id);
    return 0;
}

// The worker's trace lines.
std::mutex gTraceMutex;
std::condition_variable gTraceChanged;
std::vector<std::string> gTimerTraces;

// Keeps the "Timer:" records of one component and drops the rest. It is called on the tracing
// thread, hence the lock.
void captureTrace(std::string_view component, std::string_view record) {
    if (component != "Communication" || record.substr(0, 6) != "Timer:") return;
    std::lock_guard<std::mutex> guard(gTraceMutex);
    gTimerTraces.emplace_back(record);
    gTraceChanged.notify_all();
}

// The caller must hold gTraceMutex. It is not locked here because awaitTraces calls this from its
// predicate with the lock already held, and a std::mutex must not be locked twice by one thread.
size_t countTraces(std::string_view prefix) {
    size_t n = 0;
    for (const std::string& line : gTimerTraces) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

bool awaitTraces(std::string_view prefix, size_t n) {
    std::unique_lock<std::mutex> lock(gTraceMutex);
    return gTraceChanged.wait_for(lock, kHangGuard, [&] { return countTraces(prefix) >= n; });
}

constexpr std::string_view kEntry = "Timer:hlxTimerThreadProc Entry pid=";
constexpr std::string_view kExit = "Timer:hlxTimerThreadProc Exit pid=";

class TimerServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            std::lock_guard<std::mutex> guard(gTraceMutex);
            // The vector is global and outlives a test; clearing it lets the counts in the next
            // test start at zero.
            gTimerTraces.clear();
        }
        previousSink_ = hlx::os::setTraceSink(&captureTrace);
    }
    void TearDown() override { hlx::os::setTraceSink(previousSink_); }

    uint32_t remaining(PiCoTimerService& service, uint32_t id) {
        // The start value would show up in the comparison if timeRemaining left it unchanged.
        uint32_t ms = 12345;
        EXPECT_EQ(service.timeRemaining(id, ms), 0u) << id;
        return ms;
    }

    // Fixture members outlive a service that is local to a test body, so the clock and the runs
    // still exist while its destructor ends the worker.
    ManualClock clock_{5000};
    Runs runs_;
    hlx::os::TraceSink previousSink_ = nullptr;
};

TEST_F(TimerServiceTest, TimersGetIdsFrom1000AndRunInDeadlineOrder) {
    PiCoTimerService service(clock_);
    EXPECT_EQ(service.addTimer(300, &recordRun, &runs_, false), 1000u);
    EXPECT_EQ(service.addTimer(100, &recordRun, &runs_, false), 1001u);
    EXPECT_EQ(service.addTimer(200, &recordRun, &runs_, false), 1002u);
    EXPECT_EQ(remaining(service, 1000), 300u);
    EXPECT_EQ(remaining(service, 1001), 100u);
    EXPECT_EQ(remaining(service, 1002), 200u);

    const std::vector<uint32_t> order = {1001, 1002, 1000};
    // The deadlines are 100 apart. For i = 0 the tick goes to 5099, where nothing may run, and
    // then to 5100, where 1001 runs.
    for (size_t i = 0; i < order.size(); ++i) {
        clock_.advance(99);
        ASSERT_TRUE(clock_.awaitIdle());
        EXPECT_EQ(runs_.ids().size(), i) << "a timer ran before its deadline";
        clock_.advance(1);
        // awaitIdle would not do here: after the last timer the list is empty and the worker ends
        // instead of sleeping.
        ASSERT_TRUE(runs_.awaitCount(i + 1));
    }
    EXPECT_EQ(runs_.ids(), order);
}

TEST_F(TimerServiceTest, AZeroDelayTimerRunsAtTheWorkersNextPass) {
    PiCoTimerService service(clock_);
    uint32_t later = service.addTimer(10, &recordRun, &runs_, false);
    uint32_t now = service.addTimer(0, &recordRun, &runs_, false);
    ASSERT_TRUE(runs_.awaitCount(1));
    EXPECT_EQ(runs_.ids(), std::vector<uint32_t>{now});
    // The clock was not advanced, so the other timer still has its full delay.
    EXPECT_EQ(remaining(service, later), 10u);
}

TEST_F(TimerServiceTest, TimeRemainingFollowsTheTickAndAnUnknownIdGives6) {
    PiCoTimerService service(clock_);
    uint32_t first = service.addTimer(100, &recordRun, &runs_, false);
    uint32_t second = service.addTimer(250, &recordRun, &runs_, false);
    clock_.advance(30);
    EXPECT_EQ(remaining(service, first), 70u);
    EXPECT_EQ(remaining(service, second), 220u);
    clock_.advance(100);  // the first has run; its overdue time is carried to the second
    ASSERT_TRUE(runs_.awaitCount(1));
    // 130 have passed since both timers were added, and 250 - 130 leaves 120, although the first
    // timer ran 30 late.
    EXPECT_EQ(remaining(service, second), 120u);

    // Three kinds of unknown id: a timer that has run, an id below the first one given out, and
    // the next id not yet given out.
    for (uint32_t unknown : {first, 999u, 1002u}) {
        uint32_t ms = 12345;
        EXPECT_EQ(service.timeRemaining(unknown, ms), 6u) << unknown;
        // A failed query sets the output to 0.
        EXPECT_EQ(ms, 0u);
    }
}

TEST_F(TimerServiceTest, CancellingATimerLeavesTheNextDeadlineWhereItWas) {
    PiCoTimerService service(clock_);
    uint32_t first = service.addTimer(100, &recordRun, &runs_, false);
    uint32_t second = service.addTimer(250, &recordRun, &runs_, false);
    clock_.advance(40);
    EXPECT_EQ(service.cancelTimer(first), 0u);
    EXPECT_EQ(service.cancelTimer(first), 6u);
    EXPECT_EQ(service.cancelTimer(4711), 6u);
    // 250 - 40 = 210: removing the timer in front must neither shorten nor lengthen the delay of
    // the one behind it.
    EXPECT_EQ(remaining(service, second), 210u);
    clock_.advance(209);
    ASSERT_TRUE(clock_.awaitIdle());
    EXPECT_TRUE(runs_.ids().empty());
    clock_.advance(1);
    ASSERT_TRUE(runs_.awaitCount(1));
    EXPECT_EQ(runs_.ids(), std::vector<uint32_t>{second});
}

TEST_F(TimerServiceTest, ARearmedTimerRunsEveryPeriodWithItsIdUntilCancelled) {
    PiCoTimerService service(clock_);
    uint32_t id = service.addTimer(50, &recordRun, &runs_, true);
    for (size_t run = 1; run <= 4; ++run) {
        clock_.advance(50);
        ASSERT_TRUE(runs_.awaitCount(run));
        // Waits until the worker's pass is over before the remaining time is read; the timer then
        // has its full period ahead again.
        ASSERT_TRUE(clock_.awaitIdle());
        EXPECT_EQ(remaining(service, id), 50u);
    }
    EXPECT_EQ(runs_.ids(), std::vector<uint32_t>(4, id));
    EXPECT_EQ(service.cancelTimer(id), 0u);
    clock_.advance(500);
    // A run that does not happen cannot be awaited, so the test waits for the worker's end instead
    // and then compares the count.
    EXPECT_TRUE(awaitTraces(kExit, 1));
    EXPECT_EQ(runs_.ids().size(), 4u);
}

TEST_F(TimerServiceTest, TheWorkerEndsWhenTheListIsEmptyAndTheNextTimerStartsAnother) {
    PiCoTimerService service(clock_);
    service.addTimer(10, &recordRun, &runs_, false);
    ASSERT_TRUE(awaitTraces(kEntry, 1));
    clock_.advance(10);
    ASSERT_TRUE(runs_.awaitCount(1));
    ASSERT_TRUE(awaitTraces(kExit, 1));

    // Each new timer finds the worker ended: addTimer joins it and starts another.
    for (int round = 2; round <= 4; ++round) {
        uint32_t id = service.addTimer(5, &recordRun, &runs_, false);
        // Trace counts add up over the test, so round 2 waits for the second Entry line.
        ASSERT_TRUE(awaitTraces(kEntry, round));
        clock_.advance(5);
        ASSERT_TRUE(runs_.awaitCount(round));
        EXPECT_EQ(runs_.ids().back(), id);
        ASSERT_TRUE(awaitTraces(kExit, round));
    }
    // The vector and countTraces are used directly from here on, which needs the lock.
    std::lock_guard<std::mutex> guard(gTraceMutex);
    EXPECT_EQ(countTraces(kEntry), 4u);
    EXPECT_EQ(countTraces(kExit), 4u);
    for (const std::string& line : gTimerTraces) {
        // What follows either prefix must be a process id: not empty and digits throughout.
        const size_t prefix = line.rfind(kEntry, 0) == 0 ? kEntry.size() : kExit.size();
        const std::string id = line.substr(prefix);
        EXPECT_FALSE(id.empty()) << line;
        EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << line;
    }
}

TEST_F(TimerServiceTest, DeadlinesHoldAcrossTheWrapOfTheTick) {
    // Starts 0x100 before the wrap. It is declared before the service, so it is destroyed after
    // it.
    ManualClock clock(0xFFFFFF00u);
    PiCoTimerService service(clock);
    // Due at 0xFFFFFF00 + 0x200, which wraps to 0x100, while the next timer is due at 0xFFFFFF80.
    // A plain comparison of the two ticks would put them in the wrong order.
    uint32_t late = service.addTimer(0x200, &recordRun, &runs_, false);
    uint32_t early = service.addTimer(0x80, &recordRun, &runs_, false);
    clock.advance(0x80);
    ASSERT_TRUE(runs_.awaitCount(1));
    clock.advance(0x90);  // past the wrap: the tick is 0x00000010
    ASSERT_TRUE(clock.awaitIdle());
    // 0x200 - 0x80 - 0x90 = 0xF0, the distance from tick 0x10 to 0x100.
    EXPECT_EQ(remaining(service, late), 0xF0u);
    uint32_t rearmed = service.addTimer(0x20, &recordRun, &runs_, true);
    // The tick becomes 0x30, where the timer runs for the first time and is set again for 0x50.
    clock.advance(0x20);
    ASSERT_TRUE(runs_.awaitCount(2));
    // At 0x100 the re-armed timer is overdue since 0x50 and runs before `late`; it is then re-armed
    // from the tick of its run.
    clock.advance(0xD0);
    ASSERT_TRUE(runs_.awaitCount(4));
    ASSERT_TRUE(clock.awaitIdle());
    EXPECT_EQ(runs_.ids(), (std::vector<uint32_t>{early, rearmed, rearmed, late}));
    EXPECT_EQ(remaining(service, rearmed), 0x20u);
}

// Callbacks that use their own service: passed a Context.
struct Context {
    PiCoTimerService* service = nullptr;
    Runs* runs = nullptr;
    uint32_t other = 0;
};

uint32_t addsAndCancels(uint32_t id, void* argument) {
    auto* context = static_cast<Context*>(argument);
    context->runs->add(id);
    // The re-armed timer is back in the list while its callback runs.
    uint32_t ms = 0;
    EXPECT_EQ(context->service->timeRemaining(id, ms), 0u);
    // The full period is ahead again, counted from the tick of this run.
    EXPECT_EQ(ms, 30u);
    EXPECT_EQ(context->service->cancelTimer(id), 0u);
    EXPECT_EQ(context->service->cancelTimer(context->other), 0u);
    // The added timer has no delay, so the worker runs it on its next pass without another
    // advance.
    context->service->addTimer(0, &recordRun, context->runs, false);
    return 0;
}

TEST_F(TimerServiceTest, ACallbackMayAddAndCancelTimersIncludingItsOwn) {
    PiCoTimerService service(clock_);
    Context context{&service, &runs_, 0};
    uint32_t self = service.addTimer(30, &addsAndCancels, &context, true);
    // Stored before the tick is advanced, so the callback finds the id in place when it runs.
    context.other = service.addTimer(60, &recordRun, &runs_, false);
    clock_.advance(30);
    ASSERT_TRUE(runs_.awaitCount(2));
    ASSERT_TRUE(awaitTraces(kExit, 1));
    // The new timer got the id after `other`. Neither `other` nor a second run of `self` appears,
    // since the callback cancelled both.
    EXPECT_EQ(runs_.ids(), (std::vector<uint32_t>{self, context.other + 1}));
}

// Deletes the service on the worker's own thread and records the run afterwards, so awaitCount
// returns once the service is gone.
uint32_t destroysItsService(uint32_t id, void* argument) {
    auto* context = static_cast<Context*>(argument);
    delete context->service;
    context->runs->add(id);
    return 0;
}

// The threads of this process, as /proc lists them.
size_t threadCount() {
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

TEST_F(TimerServiceTest, ACallbackMayDestroyItsOwnService) {
    // Taken before this test starts a worker; the wait at the end compares against it.
    const size_t threadsBefore = threadCount();
    Runs others;
    for (bool rearm : {false, true}) {
        auto* service = new PiCoTimerService(clock_);
        Context context{service, &runs_, 0};
        service->addTimer(10, &destroysItsService, &context, rearm);
        service->addTimer(20, &recordRun, &others, false);
        // Runs and traces add up over both passes, so the second pass waits for two of each.
        size_t round = rearm ? 2 : 1;
        clock_.advance(10);
        ASSERT_TRUE(runs_.awaitCount(round));
        // The worker writes its Exit line after the callback, which still uses `context`, a local
        // of this pass.
        ASSERT_TRUE(awaitTraces(kExit, round));
    }
    clock_.advance(100);
    // The timer due at 20 went away with its service and must not run, however far the tick moves.
    EXPECT_TRUE(others.ids().empty());
    // The detached workers of the destroyed services may still be leaving their last trace record:
    // let them end before the test (and the process) takes the streams away.
    for (int i = 0; i < 5000 && threadCount() > threadsBefore; ++i) usleep(1000);
}

TEST_F(TimerServiceTest, DestroyingTheServiceEndsTheWorkerAndRunsNothingMore) {
    {
        // No timer was added, so the destructor has no worker to end.
        PiCoTimerService neverStarted(clock_);
    }
    {
        PiCoTimerService idle(clock_);
        idle.addTimer(0, &recordRun, &runs_, false);
        ASSERT_TRUE(runs_.awaitCount(1));
        ASSERT_TRUE(awaitTraces(kExit, 1));
    }
    {
        // Destroyed with two timers pending, so the destructor has to wake the worker and end it
        // before either is due.
        PiCoTimerService busy(clock_);
        busy.addTimer(100, &recordRun, &runs_, false);
        busy.addTimer(50, &recordRun, &runs_, true);
        ASSERT_TRUE(awaitTraces(kEntry, 2));
    }
    {
        std::lock_guard<std::mutex> guard(gTraceMutex);
        // Read without waiting: the destructor must not return before the worker has written its
        // Exit line. The other line comes from `idle`.
        EXPECT_EQ(countTraces(kExit), 2u);
    }
    clock_.advance(1000);
    // The single run is that of `idle`; the timers of `busy` did not run.
    EXPECT_EQ(runs_.ids().size(), 1u);
}

TEST_F(TimerServiceTest, TheArgumentIsPassedThroughWhole) {
    PiCoTimerService service(clock_);
    struct Seen {
        Runs runs;
        void* argument = nullptr;
    } seen;
    auto callback = [](uint32_t id, void* argument) -> uint32_t {
        auto* s = static_cast<Seen*>(argument);
        // Stored before the run is recorded, so the test sees the pointer once awaitCount returns.
        s->argument = argument;
        s->runs.add(id);
        return 0;
    };
    service.addTimer(0, callback, &seen, false);
    ASSERT_TRUE(seen.runs.awaitCount(1));
    EXPECT_EQ(seen.argument, &seen);
}

// On the default clock the worker is left sleeping for the hour-long timer, so the test can end
// promptly only if the destructor wakes it.
TEST(TimerServiceOnTheProcessClock, RunsADueTimerAndEndsAWaitingWorkerOnDestruction) {
    Runs runs;
    PiCoTimerService service;
    uint32_t longOne = service.addTimer(3600 * 1000, &recordRun, &runs, false);
    uint32_t now = service.addTimer(0, &recordRun, &runs, false);
    ASSERT_TRUE(runs.awaitCount(1));
    EXPECT_EQ(runs.ids(), std::vector<uint32_t>{now});
    uint32_t ms = 0;
    EXPECT_EQ(service.timeRemaining(longOne, ms), 0u);
    // Real time passes here, so the check allows up to 100 seconds between adding the timer and
    // reading it.
    EXPECT_GT(ms, 3500u * 1000);
}

}  // namespace
