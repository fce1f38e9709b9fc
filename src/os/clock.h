// Time through the seam: the wall clock, the monotonic clock, sleeping, and the local time of a
// wall-clock instant.
//
// Every reader of wall-clock time in the library asks wallTime() (or wallSeconds()), so one test hook,
// setWallClockForTesting, moves them all: the registry's last-write times, the trace lines' local
// time, the address cache, the password and signon time stamps, the NLS font refresh. The monotonic
// clock (spans, time-outs) is never moved; the tick count (os/tick_count.h) takes a test source of
// its own, so that code which compares ticks (the most recent signon of a system object) can be
// driven across a wrap of the 32-bit count.
#pragma once

#include <cstdint>
#include <ctime>

namespace hlx::os {

// An instant of the wall clock: seconds since 1970-01-01 00:00 UTC (negative before) and the
// nanoseconds into that second (0 to 999999999).
struct WallTime {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
};

WallTime wallTime();
inline int64_t wallSeconds() { return wallTime().seconds; }

// A Windows FILETIME (100-nanosecond units since 1601-01-01 UTC) and back.
uint64_t fileTimeOf(WallTime time);
WallTime wallTimeOfFileTime(uint64_t fileTime);

// Nanoseconds of the monotonic clock, from an arbitrary start.
uint64_t monotonicNanoseconds();

// Suspends the calling thread for at least the time given.
void sleepMilliseconds(uint32_t milliseconds);

// The broken-down local time (the process's time zone) of a wall-clock second; false when the
// system cannot represent it.
bool localTime(int64_t seconds, std::tm* out);
// The wall-clock second of a broken-down local time (mktime: the fields as given, tm_isdst as the
// caller set it); false when the system cannot represent it.
bool secondsOfLocalTime(std::tm time, int64_t* seconds);

// Tests: replaces the wall clock (null: the system's) and returns the previous hook.
using WallClock = WallTime (*)();
WallClock setWallClockForTesting(WallClock clock);

// Tests: replaces the tick count (null: the monotonic clock's) and returns the previous source.
using TickSource = uint32_t (*)();
TickSource setTickCountForTesting(TickSource source);

}  // namespace hlx::os
