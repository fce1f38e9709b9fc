// Input state of the user-interface stand-in's windows: enabled or not, the focus, the foreground
// window, and a button's style.
//
// A window is enabled unless its style holds WS_DISABLED (kWsDisabled), which enableWindow sets and
// clears. The focus is one window per thread (each thread's windows have their own input state), the
// foreground window one for the process; a destroyed
// window holds neither (getFocus and getForegroundWindow then answer 0). Nothing is shown: a UI host
// or a test reads the state here. Safe from any thread; a handle that names no window fails with 1400.
#pragma once

#include <cstdint>

#include "os/ui_types.h"
#include "os/win_types.h"

namespace hlx::os::ui {

// EnableWindow: whether the window was disabled before the call (false also on failure).
bool enableWindow(Hwnd window, bool enable);
// IsWindowEnabled: false for a disabled or a dead window.
bool isWindowEnabled(Hwnd window);

// SetFocus: the window that had the focus (0 for none, and 0 with 1400 for a dead window, which
// then does not take it). Window 0 takes the focus away.
Hwnd setFocus(Hwnd window);
Hwnd getFocus();

// SetForegroundWindow: false with 1400 for a dead window.
bool setForegroundWindow(Hwnd window);
Hwnd getForegroundWindow();

// UpdateWindow: nothing is painted; the call is counted per window, for tests. False with 1400 for a
// dead window.
bool updateWindow(Hwnd window);
uint32_t updateCountForTest(Hwnd window);

// BM_SETSTYLE: the low 16 bits of the button's style become `style` (kBsDefPushButton for the
// default button, 0 for a plain push button). False for a dead window.
bool setButtonStyle(Hwnd button, uint32_t style);

}  // namespace hlx::os::ui
