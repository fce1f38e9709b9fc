// Reads of the environment-level policy trees, through the sibling policy library "hlxunpls.dll"
// (reached by ordinal: open, enumerate, query, close; os/policy_library.h) instead of the registry.
//
// They follow their registry twins (registry_primitives.h) step for step, less the scope, and differ
// in three ways: the library's own failure code is the result of a failed query, and the type is
// tested (8999) only after a successful one; policyGetString empties its output first, so that it is
// empty after any failure, and gives 0 with an empty text for an empty REG_SZ value; the outputs are
// written only on success. A library that cannot be reached gives 127. Nothing is traced.
#pragma once

#include <cstdint>
#include <vector>

#include "os/win_types.h"
#include "platform/pi_string.h"

// As regAddSubKeyNames / regGetSubKeyNames.
HLX_EXPORT uint32_t policyAddSubKeyNames(std::vector<PiString>& list, const PiString& path);
uint32_t policyAddSubKeyNamesW(std::vector<PiWString>& list, const PiWString& path);
HLX_EXPORT uint32_t policyGetSubKeyNames(std::vector<PiString>& list, const PiString& path);
uint32_t policyGetSubKeyNamesW(std::vector<PiWString>& list, const PiWString& path);

// As regGetString, regGetDword and regGetBinary (the binary read's `*length` is in: the capacity; out:
// the value's length; a longer value gives 234 and writes nothing).
HLX_EXPORT uint32_t policyGetString(const PiString& path, const PiString& name, PiString& out);
uint32_t policyGetStringW(const PiWString& path, const PiWString& name, PiWString& out);
HLX_EXPORT uint32_t policyGetDword(const PiString& path, const PiString& name, uint32_t* out);
uint32_t policyGetDwordW(const PiWString& path, const PiWString& name, uint32_t* out);
HLX_EXPORT uint32_t policyGetBinary(const PiString& path, const PiString& name, uint8_t* buffer, uint32_t* length);
uint32_t policyGetBinaryW(const PiWString& path, const PiWString& name, uint8_t* buffer, uint32_t* length);

// As regQueryValueInfo and regKeyExists; the scope is ignored (so that callers call both families
// alike).
uint32_t policyQueryValueInfo(int32_t scope, const PiString& path, const PiString& name, uint32_t* type,
                              uint32_t* size);
uint32_t policyQueryValueInfoW(int32_t scope, const PiWString& path, const PiWString& name, uint32_t* type,
                               uint32_t* size);
uint32_t policyKeyExists(int32_t scope, const PiString& path);
uint32_t policyKeyExistsW(int32_t scope, const PiWString& path);
