// The one counter of the user-interface stand-in's handles, so that a window, a device context, a
// font and a menu never share an id (internal to src/os).
#pragma once

#include <cstdint>

namespace hlx::os::ui {

// The next handle: never 0, never reused while the process lives short of 2^32 handles.
uint32_t newUiHandle();

}  // namespace hlx::os::ui
