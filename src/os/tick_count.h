// The millisecond tick count: the stand-in for GetTickCount.
//
// A 32-bit count of milliseconds from the monotonic clock (never set back, not moved by changes of
// the wall-clock time). Like the Windows count it wraps to 0 after 2^32 ms, about 49.7 days, so a
// span is always taken as the unsigned difference of two ticks (tickElapsed), which stays right
// across the wrap for every span shorter than 2^32 ms.
#pragma once

#include <cstdint>

namespace hlx::os {

uint32_t getTickCount();

// Milliseconds from tick `from` to tick `to`, across a wrap of the count.
inline constexpr uint32_t tickElapsed(uint32_t from, uint32_t to) { return to - from; }

}  // namespace hlx::os
