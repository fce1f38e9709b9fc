// The screen of the user-interface stand-in: the desktop window's handle and the mouse cursor's
// position. Nothing moves the cursor but setCursorPos (a host or a test); it starts at (0, 0).
#pragma once

#include <cstdint>

#include "os/ui_types.h"

namespace hlx::os::ui {

// The screen's size (GetSystemMetrics SM_CXSCREEN, SM_CYSCREEN): a fixed 1024 x 768, where dialogs
// are centred.
inline constexpr int32_t kScreenWidth = 1024;
inline constexpr int32_t kScreenHeight = 768;

// GetDesktopWindow: one fixed handle below the range of the other handles, so it names no other window.
Hwnd getDesktopWindow();
// GetActiveWindow: the stand-in activates no window, so 0.
Hwnd getActiveWindow();

bool getCursorPos(Point* point);  // false for a null point
bool setCursorPos(int32_t x, int32_t y);

}  // namespace hlx::os::ui
