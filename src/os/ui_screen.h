// The screen of the user-interface stand-in: the desktop window's handle and the mouse cursor's
// position. Nothing moves the cursor but setCursorPos (a host or a test); it starts at (0, 0).
#pragma once

#include "os/ui_types.h"

namespace hlx::os::ui {

// GetDesktopWindow: one fixed handle below the range of the other handles, so it names no other window.
Hwnd getDesktopWindow();
// GetActiveWindow: the stand-in activates no window, so 0.
Hwnd getActiveWindow();

bool getCursorPos(Point* point);  // false for a null point
bool setCursorPos(int32_t x, int32_t y);

}  // namespace hlx::os::ui
