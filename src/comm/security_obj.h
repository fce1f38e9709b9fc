// SecurityObj: what an hlxSY_ security handle names in securityObjHandles (platform/handle_tables.h):
// the system object that hlxSY_SetSys made for the caller, or none yet. While it points to a system
// object the record holds one use count of it, given back when the system is replaced or the record
// deleted.
//
// The record itself is not guarded: a handle may be used by one thread at a time, and a delete takes
// the record out of the table in one step (HandleTable::take), so that of two deletes of one handle
// only one destroys it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hlx/hlxsy.h"

class PiCoSystem;

class SecurityObj {
  public:
    PiCoSystem* system = nullptr;
};

namespace hlx::comm::sy {

// The codes of the hlxSY_ calls themselves (include/hlx/hlxsy.h); the others are the system object's,
// folded by mapSecurityRC.
inline constexpr uint32_t kInvalidHandle = HLXSY_INVALID_HANDLE;
inline constexpr uint32_t kOutOfMemory = HLXSY_OUT_OF_MEMORY;
inline constexpr uint32_t kInvalidParameter = HLXSY_INVALID_PARAMETER;
inline constexpr uint32_t kNullPointer = HLXSY_NULL_POINTER;
inline constexpr uint32_t kRequestFailed = HLXSY_REQUEST_FAILED;
inline constexpr uint32_t kNoUserId = HLXSY_NO_USER_ID;
inline constexpr uint32_t kNoSystemObject = HLXSY_NO_SYSTEM_OBJECT;
inline constexpr uint32_t kValueNotAvailable = HLXSY_VALUE_NOT_AVAILABLE;
// The longest system name the calls take, in bytes.
inline constexpr size_t kMaxSystemName = 255;

}  // namespace hlx::comm::sy
