// The handles, geometry and flag values that the user-interface stand-in (windows, device contexts,
// fonts, menus, dialogs, message boxes) shares with its callers.
//
// Every handle is a 32-bit id handed out by one counter and looked up in the table of live objects of
// its kind, never an address; 0 names nothing. Coordinates are signed 32-bit pixels.
#pragma once

#include <cstdint>

namespace hlx::os::ui {

using Hwnd = uint32_t;   // a window: a dialog, a control, a top-level window
using Hdc = uint32_t;    // a device context
using Hfont = uint32_t;  // a font
using Hmenu = uint32_t;  // a menu or pop-up menu

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

struct Size {
    int32_t cx = 0;
    int32_t cy = 0;
};

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Window styles and extended styles that the stand-in itself looks at.
inline constexpr uint32_t kWsChild = 0x40000000;
inline constexpr uint32_t kWsPopup = 0x80000000;
inline constexpr uint32_t kWsCaption = 0x00C00000;  // border and dialog frame
inline constexpr uint32_t kWsBorder = 0x00800000;
inline constexpr uint32_t kWsSysMenu = 0x00080000;
inline constexpr uint32_t kWsTabStop = 0x00010000;
inline constexpr uint32_t kWsDisabled = 0x08000000;
inline constexpr uint32_t kBsDefPushButton = 0x0001;  // a push button drawn as the dialog's default
inline constexpr uint32_t kEsPassword = 0x0020;  // an Edit control that hides what is typed
inline constexpr uint32_t kEsReadOnly = 0x0800;  // an Edit control that shows its text only
inline constexpr uint32_t kBsAutoRadioButton = 0x0009;  // a button of a group of choices
inline constexpr uint32_t kBstChecked = 1;
inline constexpr int32_t kCwUseDefault = static_cast<int32_t>(0x80000000u);

// Window-long indexes.
inline constexpr int32_t kGwlStyle = -16;
inline constexpr int32_t kGwlExStyle = -20;
inline constexpr int32_t kGwlId = -12;

// SetWindowPos flags.
inline constexpr uint32_t kSwpNoSize = 0x1;
inline constexpr uint32_t kSwpNoMove = 0x2;
inline constexpr uint32_t kSwpNoZOrder = 0x4;

// Window messages the stand-in answers itself (the rest go to a dialog's handler).
inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmSetText = 0x000C;
inline constexpr uint32_t kWmGetText = 0x000D;
inline constexpr uint32_t kWmSetFont = 0x0030;
inline constexpr uint32_t kWmGetFont = 0x0031;
inline constexpr uint32_t kWmInitDialog = 0x0110;
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kEmGetSel = 0x00B0;
inline constexpr uint32_t kEmSetSel = 0x00B1;
inline constexpr uint32_t kEmLimitText = 0x00C5;
inline constexpr uint32_t kEmSetReadOnly = 0x00CF;
inline constexpr uint32_t kEmGetLimitText = 0x00D5;
inline constexpr uint32_t kBmGetCheck = 0x00F0;
inline constexpr uint32_t kBmSetCheck = 0x00F1;
// Messages the stand-in leaves to a dialog's handler.
inline constexpr uint32_t kWmPaint = 0x000F;
inline constexpr uint32_t kWmHelp = 0x0053;         // the help key
inline constexpr uint32_t kWmCommandHelp = 0x0365;  // the framework's command help
inline constexpr uint32_t kWmActivateApp = 0x001C;  // wParam 0: the application was deactivated
inline constexpr uint32_t kWmTimer = 0x0113;        // wParam the timer's id
inline constexpr uint32_t kWmUser = 0x0400;

// What kWmHelp carries in lParam (HELPINFO).
struct HelpInfo {
    uint32_t size = sizeof(HelpInfo);
    int32_t contextType = 1;  // HELPINFO_WINDOW
    int32_t controlId = 0;
    Hwnd item = 0;
    uintptr_t contextId = 0;
    Point mousePos;
};

// Dialog and message-box results.
inline constexpr int32_t kIdOk = 1;
inline constexpr int32_t kIdCancel = 2;
inline constexpr int32_t kIdAbort = 3;
inline constexpr int32_t kIdRetry = 4;
inline constexpr int32_t kIdIgnore = 5;
inline constexpr int32_t kIdYes = 6;
inline constexpr int32_t kIdNo = 7;

// The calls' Windows error codes are in os/win_errors.h (1400 to 1459, 1814).

}  // namespace hlx::os::ui
