// The message loop of a modal dialog: messages posted to its windows (PostMessage) and its timers
// (SetTimer, KillTimer), delivered on the thread that runs the dialog.
//
// A UI host runs pumpMessages while it shows a dialog (os/ui_host.h), so that whatever a dialog's
// handler posts to itself, and every timer it starts, reaches the handler on the dialog's own thread,
// as Windows' modal loop delivers them. A post to a window that is destroyed before it is delivered is
// dropped, and a destroyed window's timers stop. Posting and the timer calls are safe from any thread.
#pragma once

#include <cstdint>

#include "os/ui_types.h"

namespace hlx::os::ui {

// PostMessage: queues the message; false with 1400 for a dead window.
bool postMessage(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// SetTimer: (re)starts the window's timer `id`, due every elapse milliseconds (at least 10); the id,
// or 0 with 1400 for a dead window or 87 for id 0. KillTimer: false when no such timer runs.
uint32_t setTimer(Hwnd window, uint32_t id, uint32_t elapseMilliseconds);
bool killTimer(Hwnd window, uint32_t id);

// Delivers to the handlers (os/ui_windows.h sendMessage), in order, the posted messages of the dialog
// and its descendants, then kWmTimer (wParam the id) for each of their timers that is due, each once.
// When nothing is ready it waits up to waitMilliseconds for a post or the next due timer. Returns the
// number of messages delivered.
uint32_t pumpMessages(Hwnd dialog, uint32_t waitMilliseconds);

// The milliseconds until the next of the dialog's timers is due (0 when one is due now), or
// UINT32_MAX when it has none.
uint32_t nextTimerDue(Hwnd dialog);

}  // namespace hlx::os::ui
