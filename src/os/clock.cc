/*
 * Reads the system clocks and converts between Unix seconds, FILETIME units and local time.
 * Wall-clock reads pass through one atomic hook, with CLOCK_REALTIME used when it is null.
 */
#include "os/clock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace hlx::os {

namespace {

// 134774 days of 86400 seconds: 369 years, 89 of them leap.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000;

std::atomic<WallClock> wallClock{nullptr};

WallTime systemWallTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return {static_cast<int64_t>(now.tv_sec), static_cast<uint32_t>(now.tv_nsec)};
}

}  // namespace

WallTime wallTime() {
    // One load serves both the test and the call, so a concurrent reset to null cannot slip
    // between them.
    const WallClock clock = wallClock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : systemWallTime();
}

uint64_t fileTimeOf(WallTime time) {
    // The offset is added while signed: second -1 becomes 11644473599 before scaling. Time under
    // 100 ns is dropped.
    return static_cast<uint64_t>(time.seconds + kSecondsFrom1601To1970) * kFileTimeUnitsPerSecond +
           time.nanoseconds / 100;
}

WallTime wallTimeOfFileTime(uint64_t fileTime) {
    return {static_cast<int64_t>(fileTime / kFileTimeUnitsPerSecond) - kSecondsFrom1601To1970,
            static_cast<uint32_t>(fileTime % kFileTimeUnitsPerSecond) * 100};
}

uint64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

void sleepMilliseconds(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

bool localTime(int64_t seconds, std::tm* out) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    return localtime_r(&t, out) != nullptr;
}

bool secondsOfLocalTime(std::tm time, int64_t* seconds) {
    // A successful mktime may leave errno alone, so a stale value would make a valid -1 fail.
    errno = 0;
    const std::time_t t = std::mktime(&time);
    // -1 is also one second before 1970; only errno tells the failure apart.
    if (t == static_cast<std::time_t>(-1) && errno != 0) return false;
    *seconds = static_cast<int64_t>(t);
    return true;
}

// Release pairs with the acquire in wallTime, so the hook sees what its installer wrote before.
WallClock setWallClockForTesting(WallClock clock) { return wallClock.exchange(clock, std::memory_order_acq_rel); }

}  // namespace hlx::os
