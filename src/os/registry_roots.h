// Registry key handles and the predefined roots (HKEY_CURRENT_USER, ...).
//
// A registry key handle is a 32-bit number, as on Windows; the roots keep their Windows values, since
// stored data and callers compare them.
#pragma once

#include <cstdint>

namespace hlx::os {

using HKEY = uint32_t;

inline constexpr HKEY kHkeyClassesRoot = 0x80000000u;
inline constexpr HKEY kHkeyCurrentUser = 0x80000001u;
inline constexpr HKEY kHkeyLocalMachine = 0x80000002u;
inline constexpr HKEY kHkeyUsers = 0x80000003u;

}  // namespace hlx::os
