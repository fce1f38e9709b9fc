// The return codes of the system objects; the shared codes come from platform/return_codes.h.
#pragma once

#include <cstdint>

#include "platform/return_codes.h"

namespace hlx::comm::rc {

using hlx::rc::kBufferTooSmall;
using hlx::rc::kInvalidParameter;
using hlx::rc::kNullPointer;
using hlx::rc::kOutOfMemory;
inline constexpr uint32_t kNoSuchObject = 4010;   // a handle or object that is not in the list
inline constexpr uint32_t kValidated = 8400;      // the signon is validated: the property is frozen
inline constexpr uint32_t kCopyFailed = 8408;     // createLike could not copy every property
inline constexpr uint32_t kNoMatch = 8504;        // no system object matches a lookup
inline constexpr uint32_t kMandated = 8500;       // mandated by a policy, or refused by a restriction

}  // namespace hlx::comm::rc
