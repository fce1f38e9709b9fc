// The sibling policy library "hlxunpls.dll": reads of the environment-level policy trees and the host
// function-usage query, reached by ordinal (os/module.h: getProcAddressByOrdinal("hlxunpls.dll", n)).
//
// It stands in as a small module inside the library over the read-only environment-policy tree of the
// registry stand-in (kHkeyEnvironmentPolicies, written by the machine's owner). Every call returns 0
// or a Windows code:
//   2 / 52  open (root, path, out handle): the root must be 0xFFFFFA93 (else 6); 2 when the key is
//           missing; nothing is to be closed after a failure.
//   3 / 53  enumerate (handle, index, name buffer, in/out capacity in characters with the terminator;
//           out: the name's length without it): 259 past the last sub-key, 234 for a short buffer.
//   5 / 55  query (handle, value name, out type, data buffer or null, in/out size in bytes) as the
//           registry's query does (the narrow form converts string data to the ANSI code page).
//   4       close (handle).
//   1       function usage (NUL-terminated identifier, out denied flag): the value of that name in
//           the key "Function Usage" of the tree, a 32-bit number, non-zero meaning denied; status 0
//           and the flag untouched when there is none.
// Handles are the registry stand-in's key handles.
#pragma once

#include <cstdint>

namespace hlx::os::policy {

inline constexpr const char* kModuleName = "hlxunpls.dll";
inline constexpr uint32_t kEnvironmentRoot = 0xFFFFFA93;
inline constexpr const char16_t* kFunctionUsageKey = u"Function Usage";

// Ordinals.
inline constexpr uint32_t kFunctionUsageOrdinal = 1;
inline constexpr uint32_t kOpenOrdinal = 2;
inline constexpr uint32_t kEnumerateOrdinal = 3;
inline constexpr uint32_t kCloseOrdinal = 4;
inline constexpr uint32_t kQueryOrdinal = 5;
inline constexpr uint32_t kOpenWideOrdinal = 52;
inline constexpr uint32_t kEnumerateWideOrdinal = 53;
inline constexpr uint32_t kQueryWideOrdinal = 55;

using FunctionUsageCall = uint32_t (*)(const char* identifier, uint32_t* denied);
using OpenCall = uint32_t (*)(uint32_t root, const char* path, uint32_t* handle);
using OpenWideCall = uint32_t (*)(uint32_t root, const char16_t* path, uint32_t* handle);
using EnumerateCall = uint32_t (*)(uint32_t handle, uint32_t index, char* name, uint32_t* capacity);
using EnumerateWideCall = uint32_t (*)(uint32_t handle, uint32_t index, char16_t* name, uint32_t* capacity);
using QueryCall = uint32_t (*)(uint32_t handle, const char* name, uint32_t* type, uint8_t* data, uint32_t* size);
using QueryWideCall = uint32_t (*)(uint32_t handle, const char16_t* name, uint32_t* type, uint8_t* data,
                                   uint32_t* size);
using CloseCall = uint32_t (*)(uint32_t handle);

// Fault injection for tests: each code, when not 0, replaces the call's own result (the outputs are
// left untouched).
struct Faults {
    uint32_t openCode = 0;
    int64_t enumerationFailsAt = -1;  // the index whose enumeration fails (-1: none)
    uint32_t enumerationCode = 0;     // its code
    uint32_t queryCode = 0;           // every query gives this code
    uint32_t functionUsageCode = 0;
};

void setFaultsForTesting(const Faults& faults);
void clearFaultsForTesting();

}  // namespace hlx::os::policy
