// The return codes of the system objects; the shared codes come from platform/return_codes.h, the
// mandate code from the configuration store's (config/config_codes.h).
#pragma once

#include <cstdint>

#include "config/config_codes.h"
#include "platform/return_codes.h"

namespace hlx::comm::rc {

using hlx::config::rc::kMandated;  // a property whose value the administrator mandates; restriction 3603
using hlx::rc::kBufferTooSmall;
using hlx::rc::kInvalidParameter;
using hlx::rc::kNullPointer;
using hlx::rc::kOutOfMemory;
using hlx::rc::kNoSuchObject;  // a handle or object that is not in the list
inline constexpr uint32_t kValidated = 8400;     // the signon is validated: the property is frozen
inline constexpr uint32_t kCopyFailed = 8408;    // createLike could not copy every property
using hlx::config::kEnvSystemNotAvailable;       // 8504: no system object matches a lookup

}  // namespace hlx::comm::rc
