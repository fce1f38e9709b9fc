// Windows of the user-interface stand-in: CreateWindowEx and the window calls the library makes on
// dialogs and their controls.
//
// A window lives in this process only (the windows that receive the service daemon's messages are
// another kind: os/window_messages.h). It holds a class name, a text, a style and an extended style,
// a control id, a font, a menu and a rectangle; a child's rectangle is kept relative to its parent's
// client area, a top-level window's on the screen. Nothing is drawn: whatever a UI host shows
// (os/ui_host.h) it reads from here. A window with a caption (WS_CAPTION) has a frame of 3 pixels and
// a caption 23 pixels tall around its client area, one with WS_BORDER alone a 1-pixel border; other
// windows are all client area. Children are enumerated in creation order, depth first. Positions are
// kept within +-2^30 and sizes within 0 to 2^30 (what is given beyond is taken as the limit), and
// screen coordinates saturate at the 32-bit limits.
//
// All calls are safe from any thread; a call on a handle that names no window fails with 1400. No
// lock is held while a callback or a window handler runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "os/ui_types.h"
#include "os/win_types.h"

namespace hlx::os::ui {

// A window's handler (its window procedure): asked for every message the stand-in does not answer
// itself (kWmSetFont, kWmGetFont, kWmSetText, kWmGetText); it also gets kWmNcDestroy, last, when the
// window is destroyed.
using WindowHandler = std::function<intptr_t(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam)>;
inline constexpr uint32_t kWmNcDestroy = 0x0082;

// CreateWindowExW/A. The class name is required (1407 otherwise); the system classes ("Button",
// "Static", "Edit", "ComboBox", "ListBox", "ScrollBar", "SysHeader32", "#32770", ...) match without
// regard to case and keep their own spelling, any other name is kept as given. A child (WS_CHILD)
// needs a live parent (1406 without one, 1400 for a dead one) and takes menuOrId as its control id;
// a top-level window takes it as its menu (1401 when it names none), and its parent argument, when
// given, must be a live window (its owner, which the stand-in does not keep). kCwUseDefault gives
// position 0 and size 640 x 480. Narrow text is converted with the ANSI code page. 0 with the last
// error on failure.
Hwnd createWindowExW(uint32_t exStyle, const char16_t* className, const char16_t* windowName, uint32_t style,
                     int32_t x, int32_t y, int32_t width, int32_t height, Hwnd parent, uint32_t menuOrId,
                     ModuleHandle instance, void* param);
Hwnd createWindowExA(uint32_t exStyle, const char* className, const char* windowName, uint32_t style, int32_t x,
                     int32_t y, int32_t width, int32_t height, Hwnd parent, uint32_t menuOrId,
                     ModuleHandle instance, void* param);

// Destroys the window and its descendants (children first get kWmNcDestroy after their own children).
bool destroyWindow(Hwnd window);
bool isWindow(Hwnd window);

// GetWindowTextW/A: at most size - 1 characters (narrow: bytes, cut on a character boundary) and a
// terminator; the count copied. 0 with an empty buffer for no text, a dead window (1400) or size <= 0.
int32_t getWindowTextW(Hwnd window, char16_t* buffer, int32_t size);
int32_t getWindowTextA(Hwnd window, char* buffer, int32_t size);
int32_t getWindowTextLengthW(Hwnd window);
std::u16string windowText(Hwnd window);  // the whole text, for hosts and tests
bool setWindowTextW(Hwnd window, const char16_t* text);  // null: empty
bool setWindowTextA(Hwnd window, const char* text);

// GetClassNameA: at most size - 1 characters and a terminator; the count copied, 0 on failure.
int32_t getClassNameA(Hwnd window, char* buffer, int32_t size);
std::string windowClass(Hwnd window);

// GetWindowLong/SetWindowLong for kGwlStyle, kGwlExStyle and kGwlId (the control id); another index
// fails with 1413. Set returns the previous value. Both return 0 on failure.
uint32_t getWindowLong(Hwnd window, int32_t index);
uint32_t setWindowLong(Hwnd window, int32_t index, uint32_t value);
uint32_t getDlgCtrlID(Hwnd window);
Hwnd getDlgItem(Hwnd dialog, uint32_t controlId);  // the first direct child with the id, else 0
Hwnd getParent(Hwnd window);                       // 0 for a top-level window

bool setWindowHandler(Hwnd window, WindowHandler handler);

// SendMessage: the stand-in answers kWmSetFont (wParam the font; the window keeps it, 0), kWmGetFont
// (the font or 0), kWmSetText (lParam a const char16_t*; 1) and kWmGetText (wParam the size, lParam a
// char16_t buffer; the count), the edit messages kEmLimitText (wParam the most characters a user may
// type, 0 none), kEmGetLimitText, kEmSetReadOnly (wParam nonzero sets kEsReadOnly in the style, 0
// clears it), kEmSetSel (wParam the start, lParam the end; -1 the end of the text) and kEmGetSel
// (start | end << 16), the button messages kBmSetCheck and kBmGetCheck (kBstChecked or 0), and the
// messages of the tree view and the progress bar (os/ui_tree_view.h, os/ui_progress_bar.h) sent to
// windows of those classes; everything else goes to the window's handler (0 without one). A password field (kEsPassword) wipes
// its text when it is replaced and when the window is destroyed.
intptr_t sendMessage(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// GetWindowRect (screen coordinates), GetClientRect (0, 0, width, height of the client area),
// ClientToScreen and ScreenToClient.
bool getWindowRect(Hwnd window, Rect* rect);
bool getClientRect(Hwnd window, Rect* rect);
bool clientToScreen(Hwnd window, Point* point);
bool screenToClient(Hwnd window, Point* point);

// SetWindowPos: x and y in the parent's client coordinates (a top-level window's on the screen),
// kept with kSwpNoMove; cx and cy kept with kSwpNoSize, negative sizes taken as 0. The order of
// windows never changes (insertAfter is ignored).
bool setWindowPos(Hwnd window, Hwnd insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);

// EnumChildWindows: calls back for every descendant of the parent that lives when its turn comes,
// until the callback answers false. The descendants are those that existed at the call. False when
// the parent is no window or it has no descendants.
using EnumChildCallback = BOOL (*)(Hwnd window, intptr_t lParam);
bool enumChildWindows(Hwnd parent, EnumChildCallback callback, intptr_t lParam);

// GetWindowLongPtr/SetWindowLongPtr for the pointer-sized user-data word (kGwlpUserData, 0 at
// creation); another index fails with 1413. Set returns the previous value.
inline constexpr int32_t kGwlpUserData = -21;
intptr_t getWindowLongPtr(Hwnd window, int32_t index);
intptr_t setWindowLongPtr(Hwnd window, int32_t index, intptr_t value);

// ShowWindow: kSwHide hides the window, any other command shows it; whether it was visible before.
// A window is visible from its creation (nothing is drawn: hosts skip hidden controls).
inline constexpr int32_t kSwHide = 0;
inline constexpr int32_t kSwShow = 5;
bool showWindow(Hwnd window, int32_t command);
bool isWindowVisible(Hwnd window);  // false for a hidden or a dead window

// The window's menu (SetMenu/GetMenu): only a top-level window has one (1436 for a child).
bool setMenu(Hwnd window, Hmenu menu);
Hmenu getMenu(Hwnd window);

// The number of live windows, for tests that check nothing is left behind.
size_t liveWindowCountForTest();

}  // namespace hlx::os::ui
