// Dialogs of the user-interface stand-in: a dialog is built from a model (its caption, client size,
// font and controls by id) and driven by its handler, the library's dialog procedure.
//
// createDialog makes the dialog window (class "#32770") and one child window per control, in the
// model's order, gives every control the dialog's font (kWmSetFont) and then sends the handler
// kWmInitDialog (wParam the first control, lParam the caller's parameter). dialogBox does the same,
// has the UI host (os/ui_host.h) run the dialog until the handler calls endDialog, destroys it and
// returns the result. The handler sees every message the window does not answer itself
// (os/ui_windows.h), kWmCommand among them (wParam: the control id in the low 16 bits, the
// notification in the high 16; lParam: the control).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/ui_fonts.h"
#include "os/ui_types.h"
#include "os/ui_windows.h"

namespace hlx::os::ui {

struct ControlModel {
    uint32_t id = 0;
    std::string className;  // "Button", "Static", "Edit", "ComboBox", ...
    std::u16string text;
    uint32_t style = 0;     // kWsChild is added
    uint32_t exStyle = 0;
    int32_t x = 0;          // in the dialog's client coordinates, pixels
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
};

struct DialogModel {
    std::u16string caption;
    uint32_t style = kWsPopup | kWsCaption | kWsSysMenu;
    uint32_t exStyle = 0;
    int32_t x = 0;   // the window's screen position
    int32_t y = 0;
    int32_t cx = 0;  // the client area's size
    int32_t cy = 0;
    std::optional<FontModel> font;  // none: the stock dialog font
    std::vector<ControlModel> controls;
};

// Builds the dialog (modeless). 0 with the last error when a window could not be made (nothing is
// left behind then).
Hwnd createDialog(const DialogModel& model, Hwnd owner, WindowHandler handler, intptr_t initParam);
// Builds, runs through the UI host and destroys the dialog: the result of endDialog, or -1 with the
// last error.
intptr_t dialogBox(const DialogModel& model, Hwnd owner, WindowHandler handler, intptr_t initParam);

// EndDialog: marks the dialog ended with the result (the host stops running it). False with 1400 for
// a window that is no dialog.
bool endDialog(Hwnd dialog, intptr_t result);
// Whether endDialog was called, and with which result.
bool dialogEnded(Hwnd dialog, intptr_t* result);

// What a user does: a click on a button sends the dialog kWmCommand (id, BN_CLICKED 0).
void clickButton(Hwnd dialog, uint32_t controlId);

}  // namespace hlx::os::ui
