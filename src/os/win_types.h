// Fixed-width stand-ins for the Windows types that the library's interfaces use.
//
// A Windows BOOL, long and unsigned long are 32-bit: on Linux they are int32_t and uint32_t, never
// long (64-bit here). Wide text is UTF-16 in char16_t units everywhere; wchar_t is never used for it.
#pragma once

#include <cstdint>

namespace hlx::os {

using HLXWCHAR = char16_t;
using BOOL = int32_t;
inline constexpr BOOL kTrue = 1;
inline constexpr BOOL kFalse = 0;

// A module handle: pointer-sized on Linux (the base address of the loaded image).
using ModuleHandle = void*;

}  // namespace hlx::os

// Marks a declaration as part of the exported interface. Which symbols libhlxcore.so exports is fixed
// by hlxcore.def (through the generated version script); this only lifts -fvisibility=hidden.
#define HLX_EXPORT __attribute__((visibility("default")))
