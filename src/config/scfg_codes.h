// The return codes of the system configuration object (PiCoSCfg); the environment codes it shares
// come from environment_codes.h.
#pragma once

#include <cstdint>

#include "config/environment_codes.h"
#include "platform/return_codes.h"

namespace hlx::config::scfg {

inline constexpr uint32_t kInvalidStatus = 1;      // getSystemStatus
using hlx::rc::kInvalidParameter;  // removeSystem's status, a null buffer
using hlx::rc::kBufferTooSmall;    // getDefaultParms below 60 bytes
using hlx::config::rc::kInvalidType;  // getUserID
using hlx::rc::kNullPointer;
using hlx::config::rc::kConfiguredNoOverwrite;
inline constexpr uint32_t kSystemNotAvailable = kEnvSystemNotAvailable;  // 8504
inline constexpr uint32_t kNoEnvironment = kEnvNotFound;                 // 8505
inline constexpr uint32_t kNoActiveEnvironment = kEnvLookupFailed;       // 8999

}  // namespace hlx::config::scfg
