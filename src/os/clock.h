// Time through the seam, and its test hooks.
//
// The tick count (os/tick_count.h, the stand-in for GetTickCount) reads the monotonic clock; a test
// may put a tick source of its own in its place, so that code which compares ticks (the most recent
// signon of a system object, for example) can be driven across a wrap of the 32-bit count.
#pragma once

#include <cstdint>

namespace hlx::os {

// Tests: replaces the tick count (null: the monotonic clock's) and returns the previous source.
using TickSource = uint32_t (*)();
TickSource setTickCountForTesting(TickSource source);

}  // namespace hlx::os
