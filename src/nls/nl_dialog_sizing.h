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

#include "hlx/hlxnl.h"
#include "os/win_types.h"
