/*
 * Exercises a Win32-style window layer through its public calls: font measuring, window geometry
 * and trees, device contexts and menus. The tests create objects as plain integer handles, act on
 * them, then read the result back through query calls, with 0 or false for a refusal and the
 * reason in the last-error value. Fonts feed the device contexts, whose text measurements depend
 * on the font selected at that moment, and menus attach to windows. Live windows and menus are
 * counted for the whole process, so the tests that check for leaks take the count first and
 * compare it after their own teardown.
 */
#include "os/ui_windows.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "os/last_error.h"
#include "os/ui_device_contexts.h"
#include "os/ui_fonts.h"
#include "os/ui_menus.h"

namespace {

namespace ui = hlx::os::ui;

// The 8 x 16 font makes the class factors readable: narrow 4, regular 8, wide 12, East Asian wide
// 16. The mixed row adds up to 12 + 4 + 4 + 4 + 8 = 32, which also shows that a space counts as
// narrow. Even the empty text keeps the full line height of 16.
TEST(UiFontTest, MeasuresEachCharacterByItsClass) {
    const ui::FontModel font{"Test", 8, 16, 12};
    struct Case {
        std::u16string text;
        int32_t width;
    };
    const Case cases[] = {
        {u"", 0},
        {u"abc", 24},           // regular: a cell each
        {u"il.", 12},           // narrow: half a cell
        {u"MW@", 36},           // wide: one and a half
        {u"\u65E5\u672C", 32},  // East Asian wide: two cells
        {u"\U0001F600", 16},    // a surrogate pair is one character
        {u"e\u0301", 8},        // a combining mark takes no room
        {u"Mil a", 8 * 3 / 2 + 4 + 4 + 4 + 8},
    };
    for (const Case& c : cases) {
        // The trace label cuts each UTF-16 unit down to a char, so labels of non-Latin rows are
        // unreadable; only the failure message is affected.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const ui::Size size = ui::measureText(font, c.text);
        EXPECT_EQ(size.cx, c.width);
        EXPECT_EQ(size.cy, 16);
    }
    // A model without size is one pixel wide and tall; its ascent stays within its height.
    const ui::Hfont tiny = ui::createFont({"Tiny", 0, -3, 9});
    ui::FontModel kept;
    ASSERT_TRUE(ui::fontModel(tiny, &kept));
    // The 0 and the -3 are both raised to 1, and the ascent of 9 is then cut to the height of 1.
    EXPECT_EQ(kept.cellWidth, 1);
    EXPECT_EQ(kept.cellHeight, 1);
    EXPECT_EQ(kept.ascent, 1);
    const ui::Hfont huge = ui::createFont({"Huge", INT32_MAX, INT32_MAX, 5});
    ASSERT_TRUE(ui::fontModel(huge, &kept));
    // Cell sizes are capped at 4096, so INT32_MAX does not reach the width calculations.
    EXPECT_EQ(kept.cellWidth, 4096);
    EXPECT_EQ(kept.cellHeight, 4096);
    EXPECT_TRUE(ui::deleteFont(huge));
    EXPECT_TRUE(ui::deleteFont(tiny));
    // The first delete ended the handle, so a second one fails with an error instead of passing as
    // a harmless repeat.
    EXPECT_FALSE(ui::deleteFont(tiny));
    EXPECT_EQ(hlx::os::getLastError(), 6u);
    EXPECT_TRUE(ui::deleteFont(ui::getStockFont(ui::kSystemFont)));  // stock fonts stay
    // With a null output the call only answers whether the font exists, which here proves that the
    // delete reported as successful above removed nothing.
    EXPECT_TRUE(ui::fontModel(ui::getStockFont(ui::kSystemFont), nullptr));
}

// Checks one chain of three windows, top, group and inner, in which each position is relative to
// the client area of the window above it. A screen position is therefore the sum of the offsets,
// borders and captions along the chain.
TEST(UiWindowTest, KeepsChildrenInClientCoordinatesOfTheirParent) {
    // A captioned window at (100, 50): frame 3, caption 23, so its client area starts at (103, 76).
    const ui::Hwnd top = ui::createWindowExW(0, u"#32770", u"Top", ui::kWsPopup | ui::kWsCaption, 100, 50, 306, 229,
                                             0, 0, nullptr, nullptr);
    ASSERT_NE(top, 0u);
    // Created with a lower-case class name on purpose, for the spelling check below. For a child
    // window the menu argument carries the control id, here 7.
    const ui::Hwnd group = ui::createWindowExW(0, u"button", u"", ui::kWsChild | ui::kWsBorder, 10, 20, 200, 100,
                                               top, 7, nullptr, nullptr);
    const ui::Hwnd inner = ui::createWindowExW(0, u"Static", u"x", ui::kWsChild, 5, 6, 50, 10, group, 8, nullptr,
                                               nullptr);
    ASSERT_NE(inner, 0u);
    EXPECT_EQ(ui::windowClass(group), "Button");  // system classes keep their own spelling

    ui::Rect rect;
    ASSERT_TRUE(ui::getWindowRect(top, &rect));
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.bottom, 279);
    ASSERT_TRUE(ui::getClientRect(top, &rect));
    // The frame is taken off both sides: 306 - 3 - 3 = 300 wide, and 229 - 23 - 3 = 200 high,
    // where 23 is the caption with the top frame left out and the remaining 6 are the two frames.
    EXPECT_EQ(rect.right, 300);
    EXPECT_EQ(rect.bottom, 200);
    ASSERT_TRUE(ui::getWindowRect(inner, &rect));  // 103 + 10 + 1 (group border) + 5
    EXPECT_EQ(rect.left, 119);
    EXPECT_EQ(rect.top, 76 + 20 + 1 + 6);
    EXPECT_EQ(rect.right - rect.left, 50);

    ui::Point point{0, 0};
    ASSERT_TRUE(ui::clientToScreen(top, &point));
    EXPECT_EQ(point.x, 103);
    EXPECT_EQ(point.y, 76);
    // The same point goes back through the inverse conversion, so the pair must cancel out
    // exactly.
    ASSERT_TRUE(ui::screenToClient(top, &point));
    EXPECT_EQ(point.x, 0);

    struct Move {
        uint32_t flags;
        ui::Rect expected;  // in the parent's client coordinates
    };
    // The requested rectangle is always 30, 40 with size 50 x 60, and the group starts at 10, 20
    // with size 200 x 100. A flag keeps the old half: without resizing the right edge is 30 + 200
    // = 230, without moving it is 10 + 50 = 60.
    const Move moves[] = {
        {ui::kSwpNoZOrder, {30, 40, 80, 100}},
        {ui::kSwpNoSize | ui::kSwpNoZOrder, {30, 40, 230, 140}},
        {ui::kSwpNoMove | ui::kSwpNoZOrder, {10, 20, 60, 80}},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.flags);
        // Puts the group back to its starting rectangle, since each row's expectation counts from
        // there and not from the previous row's result.
        ui::setWindowPos(group, 0, 10, 20, 200, 100, ui::kSwpNoZOrder);
        ASSERT_TRUE(ui::setWindowPos(group, 0, 30, 40, 50, 60, m.flags));
        ASSERT_TRUE(ui::getWindowRect(group, &rect));
        // 103 and 76 are the screen origin of the top window's client area; taking them off turns
        // the screen rectangle into the parent's client coordinates.
        EXPECT_EQ(rect.left - 103, m.expected.left);
        EXPECT_EQ(rect.top - 76, m.expected.top);
        EXPECT_EQ(rect.right - 103, m.expected.right);
        EXPECT_EQ(rect.bottom - 76, m.expected.bottom);
    }
    // Beyond the limits: positions and sizes end at 2^30, screen coordinates at the 32-bit limits.
    ASSERT_TRUE(ui::setWindowPos(inner, 0, INT32_MAX, INT32_MIN, INT32_MAX, -5, ui::kSwpNoZOrder));
    ASSERT_TRUE(ui::getWindowRect(inner, &rect));
    EXPECT_EQ(rect.left, (1 << 30) + 103 + 10 + 1);
    EXPECT_EQ(rect.right, INT32_MAX);
    EXPECT_EQ(rect.top, 76 + 20 + 1 - (1 << 30));
    EXPECT_EQ(rect.bottom, rect.top);
    EXPECT_TRUE(ui::destroyWindow(top));
    // The inner window is a grandchild, so its end shows that destruction reaches the whole tree
    // below the window.
    EXPECT_FALSE(ui::isWindow(inner));
}

// Enumeration callback; the integer argument carries a pointer to the caller's vector, so it must
// not be 0 when a window is visited. It stores the window first and then answers whether to go on,
// so the third window is still kept and the fourth is never seen.
hlx::os::BOOL collect(ui::Hwnd window, intptr_t list) {
    auto* windows = reinterpret_cast<std::vector<ui::Hwnd>*>(list);
    windows->push_back(window);
    return windows->size() < 3;
}

// The tree is top with children a and b, each with one child of its own. The full depth-first
// order would be a, a1, b, b1, and the callback ends it before b1.
TEST(UiWindowTest, EnumeratesDescendantsDepthFirstUntilTheCallbackStops) {
    const size_t before = ui::liveWindowCountForTest();
    const ui::Hwnd top = ui::createWindowExA(0, "Frame", "", 0, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
    const ui::Hwnd a = ui::createWindowExA(0, "Static", "a", ui::kWsChild, 0, 0, 1, 1, top, 1, nullptr, nullptr);
    const ui::Hwnd b = ui::createWindowExA(0, "Static", "b", ui::kWsChild, 0, 0, 1, 1, top, 2, nullptr, nullptr);
    const ui::Hwnd a1 = ui::createWindowExA(0, "Edit", "", ui::kWsChild, 0, 0, 1, 1, a, 3, nullptr, nullptr);
    const ui::Hwnd b1 = ui::createWindowExA(0, "Edit", "", ui::kWsChild, 0, 0, 1, 1, b, 4, nullptr, nullptr);
    // An owned pop-up is no child of its owner.
    const ui::Hwnd owned = ui::createWindowExA(0, "Frame", "", ui::kWsPopup, 0, 0, 1, 1, top, 0, nullptr, nullptr);
    EXPECT_EQ(ui::getParent(owned), 0u);
    std::vector<ui::Hwnd> seen;
    // The call succeeds although the callback ended the walk early, so its result does not tell a
    // complete walk from a shortened one.
    EXPECT_TRUE(ui::enumChildWindows(top, collect, reinterpret_cast<intptr_t>(&seen)));
    EXPECT_EQ(seen, (std::vector<ui::Hwnd>{a, a1, b}));  // the third answer stops it
    EXPECT_EQ(ui::getDlgItem(top, 2), b);
    EXPECT_EQ(ui::getDlgItem(top, 4), 0u);  // only direct children
    EXPECT_EQ(ui::getParent(b1), b);

    std::vector<ui::Hwnd> destroyed;
    // Only three of the five windows in the tree get a handler, so a1 and b are destroyed without
    // a trace in the list. The handlers hold a reference to the vector, which must outlive these
    // windows.
    for (ui::Hwnd w : {top, a, b1}) {
        ui::setWindowHandler(w, [&destroyed](ui::Hwnd window, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
            if (message == ui::kWmNcDestroy) destroyed.push_back(window);
            return 0;
        });
    }
    EXPECT_TRUE(ui::destroyWindow(top));
    EXPECT_EQ(destroyed, (std::vector<ui::Hwnd>{a, b1, top}));  // children are told before their parents
    // The owned pop-up is still alive after its owner is gone, so it needs a call of its own
    // before the counts can match.
    EXPECT_TRUE(ui::destroyWindow(owned));
    EXPECT_EQ(ui::liveWindowCountForTest(), before);
    // The list argument is 0, which works only because a dead window is refused before the
    // callback runs.
    EXPECT_FALSE(ui::enumChildWindows(top, collect, 0));
}

// Each row makes one refused call and names the error code it must leave. The menu argument has
// two meanings here: a child takes it as its control id, so 5 is accepted for the edit window,
// while a top-level window takes it as a menu handle, so 12345 is refused.
TEST(UiWindowTest, RefusesWhatWindowsRefusesWithItsCodes) {
    const ui::Hwnd top = ui::createWindowExW(0, u"Frame", nullptr, 0, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
    const ui::Hwnd child = ui::createWindowExW(0, u"Edit", nullptr, ui::kWsChild, 0, 0, 1, 1, top, 5, nullptr, nullptr);
    const ui::Hmenu menu = ui::createMenu();
    struct Case {
        const char* what;
        // Returns true when the call was refused, so the loop can treat calls with different
        // return types alike.
        std::function<bool()> fails;
        uint32_t error;
    };
    const Case cases[] = {
        {"no class", [] { return ui::createWindowExW(0, u"", nullptr, 0, 0, 0, 1, 1, 0, 0, nullptr, nullptr) == 0; },
         1407},
        {"child without parent",
         [] { return ui::createWindowExW(0, u"Edit", nullptr, ui::kWsChild, 0, 0, 1, 1, 0, 0, nullptr, nullptr) == 0; },
         1406},
        {"child of a dead parent",
         [] {
             // The handle 0x7FFFFFF0 is assumed to name no live window; the same value serves the
             // last row.
             return ui::createWindowExW(0, u"Edit", nullptr, ui::kWsChild, 0, 0, 1, 1, 0x7FFFFFF0, 0, nullptr,
                                        nullptr) == 0;
         },
         1400},
        {"top level with no such menu",
         [] { return ui::createWindowExW(0, u"Frame", nullptr, 0, 0, 0, 1, 1, 0, 12345, nullptr, nullptr) == 0; },
         1401},
        {"bad index", [&] { return ui::getWindowLong(top, 4) == 0; }, 1413},
        {"menu of a child", [&] { return !ui::setMenu(child, menu); }, 1436},
        {"dead window", [] { return !ui::setWindowTextW(0x7FFFFFF0, u"x"); }, 1400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the code left by the previous row, so that a call which fails without setting an
        // error cannot pass on an old value.
        hlx::os::setLastError(0);
        EXPECT_TRUE(c.fails());
        EXPECT_EQ(hlx::os::getLastError(), c.error);
    }
    // The result is the previous style, so this 0 is a value and not a failure.
    EXPECT_EQ(ui::setWindowLong(child, ui::kGwlExStyle, 0x200), 0u);
    EXPECT_EQ(ui::getWindowLong(child, ui::kGwlExStyle), 0x200u);
    EXPECT_EQ(ui::getDlgCtrlID(child), 5u);
    EXPECT_TRUE(ui::setMenu(top, menu));
    EXPECT_EQ(ui::getMenu(top), menu);
    ui::destroyMenu(menu);
    ui::destroyWindow(top);
}

// Buffer sizes include the terminator, while the results leave it out. The title has eight UTF-16
// units, the last two being one surrogate pair.
TEST(UiWindowTest, CopiesTextsWithinTheCallersBuffer) {
    const ui::Hwnd w = ui::createWindowExW(0, u"Static", u"Gr\u00FC\u00DFe \U0001F600", 0, 0, 0, 1, 1, 0, 0, nullptr,
                                           nullptr);
    char narrow[8];
    // The pair has no place in 1252 and becomes a single question mark, so the text takes seven
    // bytes and the terminator fills the eighth.
    EXPECT_EQ(ui::getWindowTextA(w, narrow, sizeof narrow), 7);  // ANSI 1252: one byte per Latin letter
    // The literal is split because a hex escape takes in all hex digits that follow, and the
    // letter e is one.
    EXPECT_EQ(std::string(narrow), "Gr\xFC\xDF" "e ?");
    char16_t wide[8];
    // Seven units fit beside the terminator, but the seventh would be the first half of the pair,
    // so the copy ends after six.
    EXPECT_EQ(ui::getWindowTextW(w, wide, 8), 6);  // the cut never splits the surrogate pair
    EXPECT_EQ(std::u16string(wide), u"Gr\u00FC\u00DFe ");
    EXPECT_EQ(ui::getWindowTextW(w, wide, 0), 0);
    ASSERT_TRUE(ui::setWindowTextA(w, "caf\xE9"));
    EXPECT_EQ(ui::windowText(w), u"caf\u00E9");
    // The message takes the buffer size in characters, terminator included: a size of 3 leaves
    // room for two letters.
    EXPECT_EQ(ui::sendMessage(w, ui::kWmGetText, 3, reinterpret_cast<intptr_t>(wide)), 2);
    EXPECT_EQ(std::u16string(wide), u"ca");
    char cls[4];
    EXPECT_EQ(ui::getClassNameA(w, cls, sizeof cls), 3);
    EXPECT_EQ(std::string(cls), "Sta");
    ui::destroyWindow(w);
    EXPECT_EQ(ui::getWindowTextA(w, narrow, sizeof narrow), 0);
    // A failed read still ends the buffer at its first byte, so a caller who ignores the result
    // does not see the old text.
    EXPECT_EQ(narrow[0], '\0');
    EXPECT_EQ(hlx::os::getLastError(), 1400u);
}

// Follows one device context from getDC to releaseDC; the selected font and the text alignment are
// state of the context and shape the later calls.
TEST(UiDeviceContextTest, MeasuresWithTheSelectedFontAndRecordsDrawing) {
    const ui::Hwnd w = ui::createWindowExW(0, u"Static", u"", 0, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
    const ui::Hdc dc = ui::getDC(w);
    ASSERT_NE(dc, 0u);
    ui::Size size;
    ASSERT_TRUE(ui::getTextExtentPoint32A(dc, "abcdef", 3, &size));  // the system font, 8 x 16
    EXPECT_EQ(size.cx, 24);
    EXPECT_EQ(size.cy, 16);
    const ui::Hfont font = ui::createFont({"Big", 10, 20, 15});
    // Selecting hands back the font it replaces, which for a fresh context is the stock system
    // font.
    const ui::Hfont previous = ui::selectFont(dc, font);
    EXPECT_EQ(previous, ui::getStockFont(ui::kSystemFont));
    ASSERT_TRUE(ui::getTextExtentPoint32W(dc, u"ab", 2, &size));
    EXPECT_EQ(size.cx, 20);
    ui::TextMetrics metrics;
    ASSERT_TRUE(ui::getTextMetricsA(dc, &metrics));
    EXPECT_EQ(metrics.ascent, 15);
    // The descent is the rest of the cell below the ascent: 20 - 15 = 5.
    EXPECT_EQ(metrics.descent, 5);
    // A count of -1 is refused here, while drawTextW below accepts it and measures up to the
    // terminator.
    EXPECT_FALSE(ui::getTextExtentPoint32A(dc, "ab", -1, &size));
    EXPECT_EQ(hlx::os::getLastError(), 87u);

    EXPECT_EQ(ui::setTextAlign(dc, 0x102), 0u);
    ui::Rect rect{5, 6, 0, 0};
    // Returns the height of the line and moves the right edge to 5 + 3 * 10 = 35; the left edge
    // stays.
    EXPECT_EQ(ui::drawTextW(dc, u"abc", -1, &rect, ui::kDtCalcRect), 20);
    EXPECT_EQ(rect.right, 35);
    EXPECT_EQ(ui::drawTextA(dc, "xyz", 2, &rect, 0x20002), 20);
    EXPECT_TRUE(ui::extTextOutW(dc, 1, 2, 0x80, nullptr, u"hello", 4, nullptr));
    const std::vector<ui::DrawnText> drawn = ui::drawnTexts(dc);
    ASSERT_EQ(drawn.size(), 2u);  // the measuring call draws nothing
    EXPECT_EQ(drawn[0].text, u"xy");
    EXPECT_EQ(drawn[0].flags, 0x20002u);
    // The alignment set earlier is stored with the drawn text.
    EXPECT_EQ(drawn[0].textAlign, 0x102u);
    EXPECT_EQ(drawn[1].call, ui::DrawCall::kExtTextOut);
    EXPECT_EQ(drawn[1].text, u"hell");
    EXPECT_EQ(drawn[1].flags, 0x80u);

    ui::deleteFont(font);  // deleted while selected: measured with the system font again
    ASSERT_TRUE(ui::getTextExtentPoint32A(dc, "ab", 2, &size));
    EXPECT_EQ(size.cx, 16);
    // A context is released only through the window it was taken from; the refused call leaves it
    // usable for the matching release.
    EXPECT_EQ(ui::releaseDC(0, dc), 0);  // not the screen's
    EXPECT_EQ(ui::releaseDC(w, dc), 1);
    EXPECT_EQ(ui::setTextAlign(dc, 0), ui::kGdiError);
    ui::destroyWindow(w);
}

// A sub-menu belongs to the item that opens it, and this decides what may be attached and what is
// destroyed along with an item or a menu.
TEST(UiMenuTest, KeepsItemsStatesAndSubMenusAsWindowsDoes) {
    const size_t before = ui::liveMenuCountForTest();
    const ui::Hmenu bar = ui::createMenu();
    const ui::Hmenu sub = ui::createPopupMenu();
    for (uint32_t id = 1; id <= 17; ++id) ui::appendMenuA(sub, 0, id, "item");
    ASSERT_TRUE(ui::appendMenuW(bar, ui::kMfPopup, sub, u"File"));
    ASSERT_TRUE(ui::appendMenuW(bar, ui::kMfChecked, 40, u"Go"));
    // The bar already opens sub, so adding the bar to sub would close a circle.
    EXPECT_FALSE(ui::appendMenuW(sub, ui::kMfPopup, bar, u"loop"));  // a menu never opens itself
    EXPECT_EQ(hlx::os::getLastError(), 1401u);

    // A pop-up: its flags in the low byte, its item count in the next.
    EXPECT_EQ(ui::getMenuState(bar, 0, ui::kMfByPosition), (17u << 8) | ui::kMfPopup);
    EXPECT_EQ(ui::getMenuState(bar, 40, ui::kMfByCommand), ui::kMfChecked);
    EXPECT_EQ(ui::getMenuState(bar, 17, ui::kMfByCommand), 0u);  // found in the sub-menu
    EXPECT_EQ(ui::getMenuState(bar, 5, ui::kMfByPosition), ui::kMenuItemMissing);
    // An item that opens a sub-menu has no command id to return, so it gives the same value as a
    // missing item.
    EXPECT_EQ(ui::getMenuItemID(bar, 0), ui::kMenuItemMissing);
    EXPECT_EQ(ui::getSubMenu(bar, 0), sub);

    // Replaced by a pop-up of the same sub-menu, it stays; deleted, it goes with its item.
    ASSERT_TRUE(ui::modifyMenuA(bar, 0, ui::kMfByPosition | ui::kMfPopup, sub, "Datei"));
    EXPECT_EQ(ui::menuItemText(bar, 0), u"Datei");
    EXPECT_TRUE(ui::isMenu(sub));
    ASSERT_TRUE(ui::deleteMenu(bar, 0, ui::kMfByPosition));
    EXPECT_FALSE(ui::isMenu(sub));
    EXPECT_EQ(ui::getMenuItemCount(bar), 1);

    // Registers a template of one pop-up holding item 9 under the pair 77 and 3; loading builds
    // menus from it.
    ui::registerMenuResource(77, 3, {{ui::kMfPopup, 0, u"P", {{0, 9, u"nine", {}}}}});
    const ui::Hmenu loaded = ui::loadMenu(77, 3);
    ASSERT_NE(loaded, 0u);
    const ui::Hmenu again = ui::loadMenu(77, 3);
    EXPECT_NE(again, loaded);  // a new menu each time
    EXPECT_EQ(ui::getMenuItemID(ui::getSubMenu(loaded, 0), 0), 9u);
    EXPECT_EQ(ui::loadMenu(77, 4), 0u);
    EXPECT_EQ(hlx::os::getLastError(), 1814u);
    ui::destroyMenu(bar);
    ui::destroyMenu(loaded);
    ui::destroyMenu(again);
    // The sub-menus of the loaded menus were never destroyed by name, so equal counts show that
    // destroyMenu takes them along.
    EXPECT_EQ(ui::liveMenuCountForTest(), before);
}

}  // namespace
