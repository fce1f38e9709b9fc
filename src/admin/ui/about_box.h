// The client's about box: a modal dialog of the message-box library ("hlxmsgb.dll", dialog 1821)
// showing the product name, its version line from the product configuration, the calling program's
// text and an icon.
//
// Controls whose text is wider than the control grow one text line for each further control width;
// the controls below them grow by the same running total, the OK button and the dialog last. Only
// heights change. Both forms return 0 whatever the dialog does, also when it cannot be shown.
#pragma once

#include <cstdint>
#include <string>

#include "hlx/hlxmsgb.h"
#include "os/ui_icons.h"
#include "os/ui_types.h"
#include "os/win_types.h"

namespace hlx::admin {

// Resource and control numbers of the about box.
inline constexpr uint32_t kAboutDialog = 1821;
inline constexpr uint32_t kAboutIcon = 1822;
inline constexpr uint32_t kAboutDefaultTitle = 1810;
inline constexpr uint32_t kAboutVersionLabel = 1811;
inline constexpr uint32_t kAboutReleaseLabel = 1812;
inline constexpr uint32_t kAboutModificationLabel = 1813;
inline constexpr uint32_t kAboutProductName = 1836;
inline constexpr uint32_t kAboutVersionLine = 1837;
inline constexpr uint32_t kAboutCallerText = 1838;
inline constexpr uint32_t kAboutIconPlace = 1851;

// The version line: label 1811, version, label 1812, release, label 1813, modification level, the
// current fix level and the driver, each label followed by a blank and each part by two.
std::u16string aboutVersionLine();

}  // namespace hlx::admin
