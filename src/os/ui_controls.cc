/*
 * Implements the calls on dialog controls and on the screen, mostly as thin layers over the window
 * functions. The calls that take a control id first turn it into a window handle with getDlgItem,
 * then send a message or read or set text; an id the dialog lacks ends in 0 or false. Only two
 * pieces of state live here: the flash table behind its own mutex, and the current cursor in an
 * atomic.
 */
#include "os/ui_controls.h"

#include <atomic>
#include <map>
#include <mutex>

#include "os/last_error.h"
#include "os/leak_check.h"
#include "os/ui_screen.h"
#include "os/ui_windows.h"
#include "os/win_errors.h"

namespace hlx::os::ui {

namespace {

struct FlashTable {
    std::mutex lock;
    // An entry appears at a window's first flashWindow call and is not removed when the window
    // goes, so flashCountForTest still answers afterwards.
    std::map<Hwnd, std::pair<bool, uint32_t>> windows;  // flashed, count of inversions
};

FlashTable& flashes() {
    static FlashTable* table = keepForever(new FlashTable());
    return *table;
}

std::atomic<Hcursor> currentCursor{0};

}  // namespace

bool checkRadioButton(Hwnd dialog, uint32_t first, uint32_t last, uint32_t check) {
    if (!isWindow(dialog)) {
        setLastError(err::kInvalidWindowHandle);
        return false;
    }
    // Ids in the range without a control are skipped. With first 10, last 12 and check 11, buttons
    // 10 and 12 are cleared and 11 is set; a check outside the range clears them all.
    for (uint32_t id = first; id <= last; ++id) {
        const Hwnd button = getDlgItem(dialog, id);
        if (button != 0) sendMessage(button, kBmSetCheck, id == check ? kBstChecked : 0, 0);
    }
    return true;
}

uint32_t isDlgButtonChecked(Hwnd dialog, uint32_t id) {
    const Hwnd button = getDlgItem(dialog, id);
    return button == 0 ? 0 : static_cast<uint32_t>(sendMessage(button, kBmGetCheck, 0, 0));
}

int32_t getDlgItemTextW(Hwnd dialog, uint32_t id, char16_t* buffer, int32_t size) {
    // Terminated before the lookup, so that a missing control leaves the caller an empty string
    // instead of old buffer contents.
    if (buffer != nullptr && size > 0) buffer[0] = u'\0';
    const Hwnd control = getDlgItem(dialog, id);
    return control == 0 ? 0 : getWindowTextW(control, buffer, size);
}

bool setDlgItemTextW(Hwnd dialog, uint32_t id, const char16_t* text) {
    const Hwnd control = getDlgItem(dialog, id);
    return control != 0 && setWindowTextW(control, text);
}

intptr_t sendDlgItemMessage(Hwnd dialog, uint32_t id, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    const Hwnd control = getDlgItem(dialog, id);
    return control == 0 ? 0 : sendMessage(control, message, wParam, lParam);
}

bool flashWindow(Hwnd window, bool invert) {
    if (!isWindow(window)) {
        setLastError(err::kInvalidWindowHandle);
        return false;
    }
    FlashTable& t = flashes();
    std::lock_guard<std::mutex> guard(t.lock);
    // A new entry starts as not flashed with count 0. The names are references into the map, so
    // the changes below need the lock.
    auto& [flashed, count] = t.windows[window];
    const bool before = flashed;
    if (invert) {
        flashed = !flashed;
        ++count;
    } else {
        flashed = false;
    }
    return before;
}

uint32_t flashCountForTest(Hwnd window) {
    FlashTable& t = flashes();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.windows.find(window);
    return it == t.windows.end() ? 0 : it->second.second;
}

bool bringWindowToTop(Hwnd window) {
    if (isWindow(window)) return true;
    setLastError(err::kInvalidWindowHandle);
    return false;
}

Hcursor loadCursor(uint32_t instance, uint32_t id) { return instance == 0 && id >= kIdcArrow ? id : 0; }
// One atomic exchange, so two threads setting cursors at once each get the handle they really
// replaced.
Hcursor setCursor(Hcursor cursor) { return currentCursor.exchange(cursor); }
Hcursor getCursor() { return currentCursor.load(); }

uint32_t getCaretBlinkTime() { return 530; }

int32_t getSystemMetrics(int32_t index) {
    switch (index) {
        case kSmCxScreen: return kScreenWidth;
        case kSmCyScreen: return kScreenHeight;
        case kSmCxSmIcon:
        case kSmCySmIcon: return 16;
        default: return 0;
    }
}

}  // namespace hlx::os::ui
