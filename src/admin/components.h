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

#include "os/registry_roots.h"
#include "os/win_types.h"

namespace hlx::admin {

inline constexpr uint32_t kUnknownComponent = 6001;
inline constexpr uint32_t kGeneralFailure = 31;

// The key name of the component into the wide buffer; *size receives the name's length plus one.
uint32_t getComponentNameW(uint32_t componentId, char16_t* buffer, uint32_t* size);

// The component's Volatile key path into a wide buffer (characters), as the narrow form below.
uint32_t getComponentVolatileKeyPathW(hlx::os::HKEY root, uint32_t componentId, char16_t* buffer, uint32_t* size,
                                      uint32_t prefix);

}  // namespace hlx::admin

extern "C" {

// 1 into *installed when the component is installed, else 0.
HLX_EXPORT uint32_t hlxAD_IsComponentInstalled(uint32_t componentId, uint32_t* installed);
HLX_EXPORT uint32_t hlxAD_GetComponentName(uint32_t componentId, char* buffer, uint32_t* size);

// The component key: prefix, "VYR\", the product's "\CurrentVersion\", for component 25
// "Selectively_Installable_Components\", then the key name. `prefix` 1 puts "Software\" in front.
HLX_EXPORT uint32_t hlxAD_GetComponentKeyPath(hlx::os::HKEY root, uint32_t componentId, char* buffer, uint32_t* size,
                                              uint32_t prefix);
HLX_EXPORT uint32_t hlxAD_GetComponentKeyPathW(hlx::os::HKEY root, uint32_t componentId, char16_t* buffer,
                                               uint32_t* size, uint32_t prefix);
// The component's Volatile key: prefix, "VYR\", the product, "\CurrentVersion\Volatile\", the key name.
HLX_EXPORT uint32_t hlxAD_GetComponentVolatileKeyPath(hlx::os::HKEY root, uint32_t componentId, char* buffer,
                                                      uint32_t* size, uint32_t prefix);

// Opens the key (with "Software\") with the access mask into *key. Under HKEY_CURRENT_USER a missing
// key is created (the Volatile key as a volatile key, below an ordinary product tree); under
// HKEY_LOCAL_MACHINE it is only opened. The third argument is not read. The registry's code.
HLX_EXPORT uint32_t hlxAD_OpenComponentKey(hlx::os::HKEY root, uint32_t componentId, uint32_t unused, uint32_t access,
                                           hlx::os::HKEY* key);
HLX_EXPORT uint32_t hlxAD_OpenComponentVolatileKeyW(hlx::os::HKEY root, uint32_t componentId, uint32_t unused,
                                                    uint32_t access, hlx::os::HKEY* key);

// Deletes the all-users and then the current user's Volatile tree; the second deletion's code.
HLX_EXPORT uint32_t hlxAD_ClearVolatileKeys();

}  // extern "C"
