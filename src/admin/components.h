// Installed components and their keys: whether a selectively installable component is installed, the
// registry paths of its configuration key and of its key in the Volatile tree, opening those keys,
// and clearing the Volatile trees.
//
// A component is installed when its key exists below the all-users
// "Software\VYR\Velmora\CurrentVersion\Selectively_Installable_Components"; a national-language
// variant (150 to 157) when that key's "Special NLV" equals the variant's text exactly; a composite
// id when any of its members is. Paths name the all-users product ("Velmora") for the root
// HKEY_LOCAL_MACHINE and the per-user product ("Velmora Quenda") for any other root; the "Software\"
// prefix is there only when asked for. Sizes count characters with the terminator.
//
// Codes: 0; 4014 a null pointer; 6001 an id without a table entry (the path builders give 31 with
// 6001 as the thread's last error); 31 a registry failure other than a missing key while testing the
// installed mark; 111 the buffer is too small (the needed size written back); 6 a root other than
// HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE when opening.
#pragma once

#include <cstdint>

#include "hlx/hlxad.h"
#include "os/registry_roots.h"
#include "os/win_types.h"

namespace hlx::admin {

inline constexpr uint32_t kUnknownComponent = HLXAD_UNKNOWN_COMPONENT;
inline constexpr uint32_t kGeneralFailure = HLXAD_GENERAL_FAILURE;

// The key name of the component into the wide buffer; *size receives the name's length plus one.
uint32_t getComponentNameW(uint32_t componentId, char16_t* buffer, uint32_t* size);

// The component's Volatile key path into a wide buffer (characters), as the narrow form below.
uint32_t getComponentVolatileKeyPathW(hlx::os::HKEY root, uint32_t componentId, char16_t* buffer, uint32_t* size,
                                      uint32_t prefix);

}  // namespace hlx::admin
