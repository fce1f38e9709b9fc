// Dialog sizing: translated texts loaded into a dialog and its menu by control id, and the dialog and
// its controls grown so that every text fits its control's font.
//
// Narrow (ANSI) text throughout. A growth factor is a 32-bit float, 1.0 for no change, never below
// 1.0 when computed here; horizontal and vertical factors are kept apart. A dialog grows by the
// largest factors of its controls: its size, and every control's offset from the dialog's client
// origin and (with the grow-all flag, or when the control has a text) its size. Handles are those of
// the user-interface stand-in (os/ui_types.h); a text module is a message-resource library
// (os/message_library.h), a menu module any module with menu resources (os/ui_menus.h).
#pragma once

#include <cstdint>

#include "os/win_types.h"

extern "C" {

// Loads the caption (when captionStringId is not 0 and the string exists) and the text of every control
// that has one (the string numbered like the control, when it exists), grows the dialog for the texts,
// then loads and translates the menu when menuId is not 0. 6002 without a text module (nothing done),
// 6001 when the menu does not load (after the dialog was translated and grown), else 0.
HLX_EXPORT uint32_t hlxNL_LoadDialogStrings(uint32_t textModule, uint32_t dialog, uint32_t captionStringId,
                                            uint16_t menuId, uint32_t menuModule, hlx::os::BOOL growAll);

// Measures the dialog and grows it by the factors found. 0.
HLX_EXPORT uint32_t hlxNL_SizeDialog(uint32_t dialog, hlx::os::BOOL growAll);

// The largest factors over the dialog's descendants. 4014 for a null out pointer, else 0.
HLX_EXPORT uint32_t hlxNL_CalcDialogGrowthXY(uint32_t dialog, float* factorX, float* factorY);

// The factors one control needs for its text in its own font, measured through the device context. A
// control without a text, or a side of zero size, needs 1.0. 4014 for a null out pointer, else 0.
HLX_EXPORT uint32_t hlxNL_CalcControlGrowthXY(uint32_t control, uint32_t deviceContext, float* factorX,
                                              float* factorY);

// Grows the dialog (a factor below 1.0 moved halfway to 1.0 for the dialog itself) and every
// descendant by the factors as given. Nothing when both are exactly 1.0. 0.
HLX_EXPORT uint32_t hlxNL_GrowDialogXY(uint32_t dialog, float factorX, float factorY, hlx::os::BOOL growAll);

// Moves one control (its offset from the dialog's client origin scaled) and resizes it (the factors with
// grow-all or a text, else 1.0; a combo box only moves; the edit field of a combo box is left alone). 0.
HLX_EXPORT uint32_t hlxNL_GrowControlXY(uint32_t control, uint32_t dialog, float factorX, float factorY,
                                        hlx::os::BOOL growAll);

// Translates every item of the menu (a pop-up's title is the string named by the placeholder item at
// the top of its sub-menu, which is then removed; other items by their command ids; "5099 - 9999" for
// a string that does not load) and attaches it to the window. 0 (at once for a null menu).
HLX_EXPORT uint32_t hlxNL_LoadMenuStrings(uint32_t window, uint32_t menu, uint32_t textModule);

// Loads the menu resource, translates and attaches it: the menu, or 0 when it does not load.
HLX_EXPORT uint32_t hlxNL_LoadMenu(uint32_t window, uint32_t menuModule, uint16_t menuId, uint32_t textModule);

}  // extern "C"
