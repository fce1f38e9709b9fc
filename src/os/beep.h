// Beep: the library's audible warning. Nothing sounds here (a library in a shared process must not
// take the speaker); each call is recorded, for tests.
#pragma once

#include <cstdint>
#include <vector>

#include "os/win_types.h"

namespace hlx::os {

// FALSE with 87 for a frequency outside 37 to 32767 hertz, as Windows answers; else recorded.
BOOL beep(uint32_t frequency, uint32_t durationMilliseconds);

struct BeepRecord {
    uint32_t frequency = 0;
    uint32_t duration = 0;
};
// The beeps so far (the last 256), oldest first.
std::vector<BeepRecord> beepsForTest();

}  // namespace hlx::os
