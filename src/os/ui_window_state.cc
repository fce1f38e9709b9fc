/*
 * Keeps the input state of windows that live in the table behind isWindow and getWindowLong. The
 * enabled flag and a button's style are bits of the window's own style word there, while the focus
 * and the foreground window are bare handles held here. Destroying a window does not reset those
 * handles; they pass through alive() when read, so a dead one reads as 0.
 */
#include "os/ui_window_state.h"

#include <atomic>
#include <map>
#include <mutex>

#include "os/last_error.h"
#include "os/leak_check.h"
#include "os/ui_windows.h"
#include "os/win_errors.h"

namespace hlx::os::ui {

namespace {

// The focus belongs to the thread, as on Windows (each thread's windows have their own input state).
thread_local Hwnd tFocus = 0;
std::atomic<Hwnd> gForeground{0};

// The window while it lives, else 0.
Hwnd alive(Hwnd window) { return window != 0 && isWindow(window) ? window : 0; }

struct UpdateCounts {
    std::mutex lock;
    std::map<Hwnd, uint32_t> counts;
};

UpdateCounts& updates() {
    static UpdateCounts* counts = keepForever(new UpdateCounts());
    return *counts;
}

}  // namespace

bool updateWindow(Hwnd window) {
    if (!isWindow(window)) {
        setLastError(err::kInvalidWindowHandle);
        return false;
    }
    // isWindow has released the table's lock by now, so the two locks are never held together.
    UpdateCounts& u = updates();
    std::lock_guard<std::mutex> guard(u.lock);
    ++u.counts[window];
    return true;
}

uint32_t updateCountForTest(Hwnd window) {
    UpdateCounts& u = updates();
    std::lock_guard<std::mutex> guard(u.lock);
    // A lookup with find() adds no entry for a window that was never updated.
    const auto found = u.counts.find(window);
    return found == u.counts.end() ? 0 : found->second;
}

bool enableWindow(Hwnd window, bool enable) {
    if (!isWindow(window)) {
        setLastError(err::kInvalidWindowHandle);
        return false;
    }
    const uint32_t style = getWindowLong(window, kGwlStyle);
    setWindowLong(window, kGwlStyle, enable ? style & ~kWsDisabled : style | kWsDisabled);
    // Tests the style read before the write, so disabling an enabled window answers false.
    return (style & kWsDisabled) != 0;
}

bool isWindowEnabled(Hwnd window) {
    return isWindow(window) && (getWindowLong(window, kGwlStyle) & kWsDisabled) == 0;
}

Hwnd setFocus(Hwnd window) {
    if (window != 0 && !isWindow(window)) {
        setLastError(err::kInvalidWindowHandle);
        return 0;
    }
    const Hwnd previous = alive(tFocus);
    tFocus = window;
    return previous;
}

Hwnd getFocus() { return alive(tFocus); }

bool setForegroundWindow(Hwnd window) {
    if (!isWindow(window)) {
        setLastError(err::kInvalidWindowHandle);
        return false;
    }
    gForeground.store(window);
    return true;
}

Hwnd getForegroundWindow() { return alive(gForeground.load()); }

bool setButtonStyle(Hwnd button, uint32_t style) {
    if (!isWindow(button)) {
        setLastError(err::kInvalidWindowHandle);
        return false;
    }
    const uint32_t current = getWindowLong(button, kGwlStyle);
    // With current 0x50010003 and style 1 the result is 0x50010001: the upper half survives.
    setWindowLong(button, kGwlStyle, (current & 0xFFFF0000u) | (style & 0xFFFFu));
    return true;
}

}  // namespace hlx::os::ui
