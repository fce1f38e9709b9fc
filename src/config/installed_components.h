// Whether a selectively installable component of the client is installed: its key exists below the
// all-users "Software\VYR\Velmora\CurrentVersion\Selectively_Installable_Components"; a
// national-language variant (150 to 157) when that key's "Special NLV" equals the variant's text
// exactly; a composite id when any of its members is.
//
// Codes: 0 (*installed 1 or 0); 4014 a null pointer; 6001 an id without a table entry; 31 a registry
// failure other than a missing key.
#pragma once

#include <cstdint>

namespace hlx::config {

// The all-users tree of the installed marks, with its trailing backslash.
inline constexpr const char16_t* kInstalledMarkRoot =
    u"Software\\VYR\\Velmora\\CurrentVersion\\Selectively_Installable_Components\\";

uint32_t isComponentInstalled(uint32_t componentId, uint32_t* installed);

// True when isComponentInstalled reports the component installed.
bool componentInstalled(uint32_t componentId);

}  // namespace hlx::config
