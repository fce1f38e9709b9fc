// The client's dialog font: read and stored in the NLS settings ("Font", nls/pi_nl_cfg.h), applied
// to every control of a window, and chosen in the common font dialog, mirrored for right-to-left
// user interfaces.
#pragma once

#include <cstdint>

#include "os/icon_metrics.h"
#include "os/ui_types.h"
#include "os/win_types.h"

// The stored dialog font (the NLS settings' font, refreshed at most every 60 seconds).
HLX_EXPORT void getDialogFontW(hlx::os::LogFontW* font);
void getDialogFont(hlx::os::LogFontA* font);
// Stores the font; the settings' return code.
uint32_t setDialogFontW(const hlx::os::LogFontW* font);
uint32_t setDialogFont(const hlx::os::LogFontA* font);

// Sends every descendant of the window (controls inside group boxes too) the set-font message with
// the font and the redraw flag 1. The enumeration's result.
hlx::os::BOOL setChildWindowsFont(hlx::os::ui::Hwnd window, hlx::os::ui::Hfont font);

// The font dialog, starting from the record, or from the stored dialog font in a record of the call's
// own when the record is null (the font chosen then stays in that record: nothing is stored). Nonzero
// when the user confirmed a font. A failure's extended error is read and not passed on.
hlx::os::BOOL chooseDialogFontW(hlx::os::ModuleHandle instance, hlx::os::ui::Hwnd owner, hlx::os::LogFontW* font);
hlx::os::BOOL chooseDialogFont(hlx::os::ModuleHandle instance, hlx::os::ui::Hwnd owner, hlx::os::LogFontA* font);

// The font dialog's hook: on initialisation the title "My Font Dialog Title" and the right-to-left
// extended styles of bidiExStyle; 0 for every message, so that the dialog does its own work.
uintptr_t chooseFontHookProc(hlx::os::ui::Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
