// The Windows Sockets start-up and clean-up: BSD sockets need neither, so the stand-in only counts.
#pragma once

#include <cstdint>

namespace hlx::os {

// Returns 0 (the start-up cannot fail on Linux) and counts one start-up.
uint32_t socketsStartup();
// Ends one start-up; returns 0, or 10093 (not started) when none is in force.
uint32_t socketsCleanup();
// The number of start-ups in force (for tests).
uint32_t socketsStartupCount();
// The implementation's description, as the start-up record carries it.
const char* socketsDescription();

}  // namespace hlx::os
