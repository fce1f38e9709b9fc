// The progress bar control of the user-interface stand-in (class "msctls_progress32"): a range, a
// position and a step, set and moved through SendMessage as the common control answers them.
//
// A new bar has the range 0 to 100, position 0 and step 10. The position is kept within the range;
// a step beyond the upper end starts again from the lower end, as the control does. Nothing is
// drawn: hosts and tests read the state (progressBarState), and a host that shows the bar as it
// moves asks whether it moved since it last looked (takeProgressMove). Safe from any thread.
#pragma once

#include <cstdint>

#include "os/ui_types.h"

namespace hlx::os::ui {

// Messages (wParam, lParam -> result).
inline constexpr uint32_t kPbmSetRange = kWmUser + 1;    // 0, low | high << 16 (16 bits each) -> the previous range so
inline constexpr uint32_t kPbmSetPos = kWmUser + 2;      // the position -> the previous one
inline constexpr uint32_t kPbmDeltaPos = kWmUser + 3;    // the change -> the previous position
inline constexpr uint32_t kPbmSetStep = kWmUser + 4;     // the step -> the previous one
inline constexpr uint32_t kPbmStepIt = kWmUser + 5;      // -> the previous position
inline constexpr uint32_t kPbmSetRange32 = kWmUser + 6;  // low, high -> the previous range as kPbmSetRange
inline constexpr uint32_t kPbmGetRange = kWmUser + 7;    // nonzero: the low end, 0: the high end; PbRange* or 0
inline constexpr uint32_t kPbmGetPos = kWmUser + 8;      // -> the position

struct PbRange {
    int32_t low = 0;
    int32_t high = 0;
};

struct ProgressView {
    int32_t low = 0;
    int32_t high = 100;
    int32_t position = 0;
    int32_t step = 10;
};

// The bar's state (a new bar's for a window that has none).
ProgressView progressBarState(Hwnd bar);
// Whether the range or position changed since the last call, with the state in *state.
bool takeProgressMove(Hwnd bar, ProgressView* state);

// For os/ui_windows.cc: the messages the control answers, the answer, and its end with the window.
bool isProgressBarMessage(uint32_t message);
intptr_t progressBarMessage(Hwnd bar, uint32_t message, uintptr_t wParam, intptr_t lParam);
void forgetProgressBar(Hwnd bar);

}  // namespace hlx::os::ui
