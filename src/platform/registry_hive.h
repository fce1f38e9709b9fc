// The registry root that a configuration scope number lives under.
#pragma once

#include <cstdint>

#include "os/registry_roots.h"
#include "os/win_types.h"

// 0 HKEY_CURRENT_USER; 1 and 2 (all users, and all users writable) HKEY_LOCAL_MACHINE; 3 HKEY_USERS;
// any other value HKEY_CURRENT_USER.
HLX_EXPORT hlx::os::HKEY hiveFromIndex(uint32_t scope);
