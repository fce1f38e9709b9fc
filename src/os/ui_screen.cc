/*
 * Answers the window queries with constants and keeps the cursor in one atomic 64-bit value, so a
 * reader never pairs x from one setCursorPos call with y from another.
 */
#include "os/ui_screen.h"

#include <atomic>

namespace hlx::os::ui {

namespace {

constexpr Hwnd kDesktopWindow = 0x0000FFFF;

std::atomic<int64_t> cursor{0};  // x in the high 32 bits, y in the low

}  // namespace

Hwnd getDesktopWindow() { return kDesktopWindow; }

Hwnd getActiveWindow() { return 0; }

bool getCursorPos(Point* point) {
    if (point == nullptr) return false;
    const uint64_t both = static_cast<uint64_t>(cursor.load());
    point->x = static_cast<int32_t>(static_cast<uint32_t>(both >> 32));
    point->y = static_cast<int32_t>(static_cast<uint32_t>(both));
    return true;
}

bool setCursorPos(int32_t x, int32_t y) {
    // Going through uint32_t prevents sign extension; otherwise y = -1 would overwrite x with
    // ones.
    cursor.store(static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) |
                                      static_cast<uint32_t>(y)));
    return true;
}

}  // namespace hlx::os::ui
