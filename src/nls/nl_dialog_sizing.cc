/*
 * Loads translated texts into dialogs and menus and enlarges a dialog until its texts fit. Work on
 * a dialog takes two passes over its child windows: the first, optionally replacing texts, gathers
 * the largest horizontal and vertical factors in a Collection, and the second applies them through
 * a Growth. The order matters, since the factors must be final before any window is resized. Both
 * structures live on the caller's stack and reach the callbacks as the enumeration's context
 * value. Menus are handled separately, by a recursive walk that takes each pop-up's title from the
 * first item of its sub-menu.
 */
#include "nls/nl_dialog_sizing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "nls/nls_codes.h"
#include "os/message_library.h"
#include "os/ui_device_contexts.h"
#include "os/ui_menus.h"
#include "os/ui_windows.h"

namespace ui = hlx::os::ui;

namespace {

using hlx::nls::rc::kMenuNotLoaded;
using hlx::nls::rc::kNoTextModule;
using hlx::nls::rc::kNullPointer;
// Counts the terminator, so at most 254 characters of a text are read, measured or loaded.
constexpr int32_t kTextCapacity = 255;
constexpr int32_t kMenuTextCapacity = 81;
constexpr int32_t kClassCapacity = 50;
constexpr char kMissingMenuText[] = "5099 - 9999";

// The running maxima of a dialog's controls, and where texts come from while they are loaded.
struct Collection {
    // Read only by translateControl; a pass that merely measures leaves it 0.
    uint32_t textModule;
    ui::Hdc dc;
    float maxX;
    float maxY;
};

struct Growth {
    ui::Hwnd dialog;
    float factorX;
    float factorY;
    hlx::os::BOOL growAll;
};

bool classIs(ui::Hwnd window, const char* name) {
    char buffer[kClassCapacity];
    ui::getClassNameA(window, buffer, kClassCapacity);
    return std::strcmp(buffer, name) == 0;
}

bool hasText(ui::Hwnd window) {
    char text[kTextCapacity];
    return ui::getWindowTextA(window, text, kTextCapacity) > 0;
}

// The distance from one coordinate to another, which 32 bits may not hold.
int64_t span(int32_t from, int32_t to) { return static_cast<int64_t>(to) - from; }

// A scaled coordinate or size: the product in 32-bit float, as the factors are, truncated toward zero
// and kept within 32 bits (a huge or undefined factor must not become an undefined conversion).
int32_t scaled(int64_t value, float factor) {
    // Truncation drops the fraction on either side of zero: 101 by 1.5 is 151.5 and gives 151, and
    // -10 by 1.25 is -12.5 and gives -12.
    const double result = std::trunc(static_cast<double>(static_cast<float>(value) * factor));
    if (std::isnan(result)) return 0;
    return static_cast<int32_t>(std::clamp(result, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                           static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// (needed - have) / have + 1.0, never below 1.0. A side of no size has nothing to grow from.
float factorFor(int64_t needed, int64_t have) {
    if (have <= 0) return 1.0f;
    // With 150 needed and 100 present this is 50 / 100 + 1 = 1.5; with 80 needed it is 0.8, which
    // the next line lifts to 1.0 so that spare room never shrinks anything.
    const float factor = static_cast<float>(needed - have) / static_cast<float>(have) + 1.0f;
    return factor < 1.0f ? 1.0f : factor;
}

// The two maxima are raised independently, so the final pair may come from two different controls,
// one too narrow and another too low.
void raise(Collection* c, ui::Hwnd control) {
    float x = 1.0f;
    float y = 1.0f;
    hlxNL_CalcControlGrowthXY(control, c->dc, &x, &y);
    if (x > c->maxX) c->maxX = x;
    if (y > c->maxY) c->maxY = y;
}

hlx::os::BOOL measureControl(ui::Hwnd control, intptr_t context) {
    raise(reinterpret_cast<Collection*>(context), control);
    return hlx::os::kTrue;
}

hlx::os::BOOL translateControl(ui::Hwnd control, intptr_t context) {
    auto* c = reinterpret_cast<Collection*>(context);
    const uint32_t id = ui::getDlgCtrlID(control);
    // The control's id doubles as its string id. A control without text stays without, and a
    // failed load keeps the text already there.
    if (hasText(control)) {
        char text[kTextCapacity];
        if (hlx::os::loadStringA(c->textModule, id, text, kTextCapacity) > 0) ui::setWindowTextA(control, text);
    }
    // Must follow the replacement above, because the measurement reads the text back from the
    // control.
    raise(c, control);
    return hlx::os::kTrue;
}

hlx::os::BOOL growControl(ui::Hwnd control, intptr_t context) {
    const auto* g = reinterpret_cast<const Growth*>(context);
    hlxNL_GrowControlXY(control, g->dialog, g->factorX, g->factorY, g->growAll);
    return hlx::os::kTrue;
}

void loadMenuText(uint32_t textModule, uint32_t id, char (&text)[kMenuTextCapacity]) {
    if (hlx::os::loadStringA(textModule, id, text, kMenuTextCapacity) <= 0) {
        // The copy includes the terminator, and its 12 bytes fit well within the 81 of the buffer.
        std::memcpy(text, kMissingMenuText, sizeof kMissingMenuText);
    }
}

// Translates one menu at a depth (0 for the menu bar) and returns the string id that its placeholder
// names (0 when it has none).
uint16_t translateMenu(ui::Hmenu menu, uint32_t textModule, int depth) {
    uint16_t titleId = 0;
    bool placeholder = false;
    const int32_t count = ui::getMenuItemCount(menu);
    // Positions stay valid throughout the walk because the placeholder is deleted only after the
    // loop.
    for (int32_t position = 0; position < count; ++position) {
        const auto at = static_cast<uint32_t>(position);
        const uint32_t state = ui::getMenuState(menu, at, ui::kMfByPosition);
        char text[kMenuTextCapacity];
        if ((state & ui::kMfPopup) != 0) {
            const ui::Hmenu subMenu = ui::getSubMenu(menu, position);
            // The recursion finishes the sub-menu first, since its placeholder supplies the string
            // id for this item's own title. An id of 0 is looked up like any other.
            const uint16_t id = translateMenu(subMenu, textModule, depth + 1);
            loadMenuText(textModule, id, text);
            // The high byte of a pop-up's state is its item count, no flag: all of it is cleared.
            ui::modifyMenuA(menu, at, (state & ~0xFF00u) | ui::kMfByPosition | ui::kMfPopup, subMenu, text);
        } else if (position == 0 && depth > 0) {
            // Tested before the separator case, so the first item of a sub-menu is taken as the
            // placeholder whatever it is, unless it is a pop-up. On the menu bar, at depth 0, the
            // first item is translated like the rest.
            titleId = static_cast<uint16_t>(ui::getMenuItemID(menu, 0));
            placeholder = true;
        } else if ((state & ui::kMfSeparator) == 0) {
            const uint32_t id = ui::getMenuItemID(menu, position);
            loadMenuText(textModule, id, text);
            ui::modifyMenuA(menu, at, state | ui::kMfByPosition, id, text);
        }
    }
    // Only a placeholder is removed: a sub-menu that starts with a pop-up keeps it.
    if (placeholder) ui::deleteMenu(menu, 0, ui::kMfByPosition);
    return titleId;
}

}  // namespace

// Compares the space the control's text needs with the control's window rectangle. For a control
// that is not static, 80 wide and 20 high, with a text extent of 90 by 14, the needs are 100 and
// 16: factorX becomes 20 / 80 + 1 = 1.25, and factorY stays 1.0.
uint32_t hlxNL_CalcControlGrowthXY(uint32_t control, uint32_t deviceContext, float* factorX, float* factorY) {
    if (factorX == nullptr || factorY == nullptr) return kNullPointer;
    *factorX = 1.0f;
    *factorY = 1.0f;
    char text[kTextCapacity];
    const int32_t length = ui::getWindowTextA(control, text, kTextCapacity);
    // A control without text asks for no growth; both factors were already set to 1.0.
    if (length <= 0) return 0;
    ui::Rect rect;
    ui::getWindowRect(control, &rect);
    const int64_t width = span(rect.left, rect.right);
    const int64_t height = span(rect.top, rect.bottom);

    ui::Size extent;
    const auto font = static_cast<ui::Hfont>(ui::sendMessage(control, ui::kWmGetFont, 0, 0));
    if (font != 0) {
        const ui::Hfont previous = ui::selectFont(deviceContext, font);
        ui::getTextExtentPoint32A(deviceContext, text, length, &extent);
        // The device context is shared by all controls of a pass, so the earlier font goes back
        // before the next one is measured.
        ui::selectFont(deviceContext, previous);
    } else {
        ui::getTextExtentPoint32A(deviceContext, text, length, &extent);
    }

    char className[kClassCapacity];
    ui::getClassNameA(control, className, kClassCapacity);
    const uint32_t style = ui::getWindowLong(control, ui::kGwlStyle);
    const bool isStatic = std::strcmp(className, "Static") == 0;
    int32_t padding = 10;
    if (std::strcmp(className, "Button") == 0 && (style & 0xF) != 0) padding = 20;

    const int64_t neededWidth = static_cast<int64_t>(extent.cx) + padding;
    int64_t neededHeight = static_cast<int64_t>(extent.cy) + 2;
    if (isStatic) {
        ui::TextMetrics metrics;
        ui::getTextMetricsA(deviceContext, &metrics);
        neededHeight = metrics.ascent;
    }
    // A static control with neither of these style bits set never asks for more width, only for
    // height.
    const bool horizontal = !isStatic || (style & 0xC) != 0;
    if (horizontal && neededWidth != width) *factorX = factorFor(neededWidth, width);
    if (neededHeight != height) *factorY = factorFor(neededHeight, height);
    return 0;
}

uint32_t hlxNL_CalcDialogGrowthXY(uint32_t dialog, float* factorX, float* factorY) {
    if (factorX == nullptr || factorY == nullptr) return kNullPointer;
    // One device context serves the whole enumeration and is released only after the last control
    // has been measured.
    Collection c{0, ui::getDC(dialog), 1.0f, 1.0f};
    ui::enumChildWindows(dialog, measureControl, reinterpret_cast<intptr_t>(&c));
    ui::releaseDC(dialog, c.dc);
    *factorX = c.maxX;
    *factorY = c.maxY;
    return 0;
}

uint32_t hlxNL_GrowDialogXY(uint32_t dialog, float factorX, float factorY, hlx::os::BOOL growAll) {
    // Exactly 1.0 both ways means nothing to do, so no window is moved or resized.
    if (factorX == 1.0f && factorY == 1.0f) return 0;
    // A factor below 1.0 can only come from a direct caller. The dialog then shrinks by half as
    // much as its controls: 0.5 gives (1 - 0.5) / 2 + 0.5 = 0.75 here, while the controls still
    // receive 0.5.
    const float ownX = factorX < 1.0f ? (1.0f - factorX) / 2.0f + factorX : factorX;
    const float ownY = factorY < 1.0f ? (1.0f - factorY) / 2.0f + factorY : factorY;
    ui::Rect rect;
    ui::getWindowRect(dialog, &rect);
    ui::setWindowPos(dialog, 0, rect.left, rect.top, scaled(span(rect.left, rect.right), ownX),
                     scaled(span(rect.top, rect.bottom), ownY), ui::kSwpNoZOrder);
    Growth g{dialog, factorX, factorY, growAll};
    ui::enumChildWindows(dialog, growControl, reinterpret_cast<intptr_t>(&g));
    return 0;
}

uint32_t hlxNL_GrowControlXY(uint32_t control, uint32_t dialog, float factorX, float factorY, hlx::os::BOOL growAll) {
    // The enumeration also reaches windows nested inside a control, such as the edit field of a
    // combo box; these are left alone, as the offsets below are relative to the dialog and not to
    // the combo box.
    if (classIs(ui::getParent(control), "ComboBox")) return 0;
    float sizeX = factorX;
    float sizeY = factorY;
    // Only the size is held back here: a textless control still moves by the full factors, keeping
    // its place among the neighbours that grow.
    if (!growAll && !hasText(control)) sizeX = sizeY = 1.0f;
    ui::Rect rect;
    ui::getWindowRect(control, &rect);
    ui::Point origin{0, 0};
    ui::clientToScreen(dialog, &origin);
    // Screen coordinates become an offset from the dialog's client origin before scaling: a left
    // edge at 130 with the origin at 100 and a factor of 1.5 gives 45.
    const int32_t left = scaled(span(origin.x, rect.left), factorX);
    const int32_t top = scaled(span(origin.y, rect.top), factorY);
    const int32_t width = scaled(span(rect.left, rect.right), sizeX);
    const int32_t height = scaled(span(rect.top, rect.bottom), sizeY);
    // A combo box is moved but keeps its size; the no-size flag makes the width and height passed
    // along irrelevant.
    const bool comboBox = classIs(control, "ComboBox");
    ui::setWindowPos(control, 0, left, top, width, height,
                     comboBox ? ui::kSwpNoSize | ui::kSwpNoZOrder : ui::kSwpNoZOrder);
    return 0;
}

// Measures the texts the dialog already holds and grows it in one call, without loading anything.
uint32_t hlxNL_SizeDialog(uint32_t dialog, hlx::os::BOOL growAll) {
    float x = 1.0f;
    float y = 1.0f;
    uint32_t rc = hlxNL_CalcDialogGrowthXY(dialog, &x, &y);
    if (rc == 0) rc = hlxNL_GrowDialogXY(dialog, x, y, growAll);
    return rc;
}

uint32_t hlxNL_LoadDialogStrings(uint32_t textModule, uint32_t dialog, uint32_t captionStringId, uint16_t menuId,
                                 uint32_t menuModule, hlx::os::BOOL growAll) {
    if (textModule == 0) return kNoTextModule;
    if (captionStringId != 0) {
        char caption[kTextCapacity];
        // If the string cannot be loaded, the dialog keeps its present caption and the work goes
        // on.
        if (hlx::os::loadStringA(textModule, captionStringId, caption, kTextCapacity) > 0) {
            ui::setWindowTextA(dialog, caption);
        }
    }
    Collection c{textModule, ui::getDC(dialog), 1.0f, 1.0f};
    ui::enumChildWindows(dialog, translateControl, reinterpret_cast<intptr_t>(&c));
    ui::releaseDC(dialog, c.dc);
    hlxNL_GrowDialogXY(dialog, c.maxX, c.maxY, growAll);
    // The menu comes last, so when this code is returned the dialog's texts and sizes have already
    // been changed and stay so.
    if (menuId != 0 && hlxNL_LoadMenu(dialog, menuModule, menuId, textModule) == 0) return kMenuNotLoaded;
    return 0;
}

uint32_t hlxNL_LoadMenuStrings(uint32_t window, uint32_t menu, uint32_t textModule) {
    if (menu == 0) return 0;
    translateMenu(menu, textModule, 0);
    // Attached only after translation, so the window receives the menu with its placeholders
    // already removed.
    ui::setMenu(window, menu);
    return 0;
}

// Returns the menu handle, not a return code: 0 means that the menu could not be loaded, which
// hlxNL_LoadDialogStrings turns into an error code.
uint32_t hlxNL_LoadMenu(uint32_t window, uint32_t menuModule, uint16_t menuId, uint32_t textModule) {
    const ui::Hmenu menu = ui::loadMenu(menuModule, menuId);
    if (menu == 0) return 0;
    hlxNL_LoadMenuStrings(window, menu, textModule);
    return menu;
}
