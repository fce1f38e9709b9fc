// The return codes of the system configuration object (PiCoSCfg); the environment codes it shares
// come from environment_codes.h.
#pragma once

#include <cstdint>

#include "config/environment_codes.h"

namespace hlx::config::scfg {

inline constexpr uint32_t kInvalidStatus = 1;      // getSystemStatus
inline constexpr uint32_t kInvalidParameter = 87;  // removeSystem's status, a null buffer
inline constexpr uint32_t kBufferTooSmall = 111;   // getDefaultParms below 60 bytes
inline constexpr uint32_t kInvalidType = 4011;     // getUserID
inline constexpr uint32_t kNullPointer = 4014;
inline constexpr uint32_t kConfiguredNoOverwrite = 6116;
inline constexpr uint32_t kSystemNotAvailable = kEnvSystemNotAvailable;  // 8504
inline constexpr uint32_t kNoEnvironment = kEnvNotFound;                 // 8505
inline constexpr uint32_t kNoActiveEnvironment = kEnvLookupFailed;       // 8999

}  // namespace hlx::config::scfg
