// Calls on dialog controls and on the screen that the library's dialogs make, beside the window
// calls of os/ui_windows.h: radio buttons, control texts by id, FlashWindow, BringWindowToTop, the
// cursor, the caret blink time, the screen size, and the animation control.
//
// Nothing is drawn: each call keeps the state that a UI host or a test reads. The animation control
// (class "SysAnimate32") plays nothing; ACM_OPENW succeeds only for a file that exists (a path with
// '\' separators is taken with '/'). All calls are safe from any thread.
#pragma once

#include <cstdint>

#include "os/ui_types.h"

namespace hlx::os::ui {

inline constexpr uint32_t kAcmOpenW = kWmUser + 103;  // lParam the file's path (const char16_t*)

// CheckRadioButton: checks `check` and clears every other button with an id from first to last that
// the dialog has. False for a dead dialog.
bool checkRadioButton(Hwnd dialog, uint32_t first, uint32_t last, uint32_t check);
// IsDlgButtonChecked: kBstChecked or 0.
uint32_t isDlgButtonChecked(Hwnd dialog, uint32_t id);

// GetDlgItemTextW, SetDlgItemTextW, SendDlgItemMessageW.
int32_t getDlgItemTextW(Hwnd dialog, uint32_t id, char16_t* buffer, int32_t size);
bool setDlgItemTextW(Hwnd dialog, uint32_t id, const char16_t* text);
intptr_t sendDlgItemMessage(Hwnd dialog, uint32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam);

// FlashWindow: toggles the window's flashed state (invert true) or clears it; whether it was flashed
// before. False with 1400 for a dead window.
bool flashWindow(Hwnd window, bool invert);
// How often flashWindow inverted the window, for tests.
uint32_t flashCountForTest(Hwnd window);

// BringWindowToTop: the window's order is not kept; false with 1400 for a dead window.
bool bringWindowToTop(Hwnd window);

// LoadCursor of a system cursor (module 0; IDC_ARROW, IDC_WAIT, ...) gives a handle per id; SetCursor
// makes it the current cursor and returns the previous one (0 at first).
using Hcursor = uint32_t;
inline constexpr uint32_t kIdcArrow = 32512;
inline constexpr uint32_t kIdcWait = 32514;
Hcursor loadCursor(uint32_t instance, uint32_t id);
Hcursor setCursor(Hcursor cursor);
Hcursor getCursor();

// GetCaretBlinkTime: 530 milliseconds.
uint32_t getCaretBlinkTime();

// GetSystemMetrics: SM_CXSCREEN and SM_CYSCREEN give the screen's size (os/ui_screen.h),
// SM_CXSMICON and SM_CYSMICON the small icon's 16 x 16; other indexes 0.
inline constexpr int32_t kSmCxScreen = 0;
inline constexpr int32_t kSmCyScreen = 1;
inline constexpr int32_t kSmCxSmIcon = 49;
inline constexpr int32_t kSmCySmIcon = 50;
int32_t getSystemMetrics(int32_t index);

}  // namespace hlx::os::ui
