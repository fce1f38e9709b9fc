// Icons of the user-interface stand-in: an icon resource of a module becomes a handle, and drawing
// it is recorded in the device context's place, as drawn text is (os/ui_device_contexts.h).
//
// The same module and resource number always give the same handle; it lives as long as the process.
// A handle the caller made itself (any other nonzero value) can be drawn too: the record keeps it.
#pragma once

#include <cstdint>
#include <vector>

#include "os/message_library.h"
#include "os/ui_types.h"
#include "os/win_types.h"

namespace hlx::os::ui {

using Hicon = uint32_t;

// The system icons, loaded from module 0.
inline constexpr uint32_t kIdiApplication = 32512;
inline constexpr uint32_t kIdiHand = 32513;         // stop
inline constexpr uint32_t kIdiQuestion = 32514;
inline constexpr uint32_t kIdiExclamation = 32515;
inline constexpr uint32_t kIdiAsterisk = 32516;     // information
inline constexpr uint32_t kIdiError = kIdiHand;
inline constexpr uint32_t kIdiWarning = kIdiExclamation;
inline constexpr uint32_t kIdiInformation = kIdiAsterisk;

// LoadIcon. Module 0 gives the system icons above, and 0 with 1813 (resource type not found) for
// any other number.
Hicon loadIcon(MessageLibrary module, uint32_t resourceId);
// The resource number of an icon made by loadIcon, 0 for any other handle.
uint32_t iconResourceId(Hicon icon);

// DrawIcon: FALSE with 1402 (invalid cursor handle) for icon 0, else the drawing is recorded (the
// last 256 per device context).
BOOL drawIcon(Hdc dc, int32_t x, int32_t y, Hicon icon);

struct DrawnIcon {
    Hdc dc = 0;
    Hicon icon = 0;
    int32_t x = 0;
    int32_t y = 0;
};
// The drawings in one device context, or in every one for dc 0 (the last 256 of them).
std::vector<DrawnIcon> drawnIcons(Hdc dc);

}  // namespace hlx::os::ui
