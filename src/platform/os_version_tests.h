// Tests of the operating system's version and of the process's elevation.
#pragma once

#include <cstdint>

#include "os/win_types.h"

// 1 when the major version is 6 or higher. Read once and cached; when the version cannot be read, the
// debugger output says so, the answer is 1, and the next call tries again.
HLX_EXPORT uint8_t osIsVistaOrLater();
HLX_EXPORT uint8_t osIsPreVista();         // the negation
HLX_EXPORT uint8_t osIsVistaOrLaterFlag();  // the same as osIsVistaOrLater

// True when the process token is elevated: its elevation type is full. False before Windows 6 and
// when the token cannot be read.
HLX_EXPORT bool osIsElevated();

namespace hlx::platform {

// Forgets the cached version (for tests that change the version probe).
void resetOsVersionCache();

}  // namespace hlx::platform
