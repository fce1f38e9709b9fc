// The return codes of the configuration store's families (the configuration key and its environment
// operations, the communication values, PiCoSCfg, the product paths); the shared codes come from
// platform/return_codes.h.
#pragma once

#include <cstdint>

#include "platform/return_codes.h"

namespace hlx::config {

namespace rc {
using hlx::rc::kNullPointer;
inline constexpr uint32_t kNotFound = 4028;     // a missing configuration value; an empty name in a getter
inline constexpr uint32_t kInvalid = hlx::rc::kInvalidParameter;  // an empty name in a setter, a name that does not fit
inline constexpr uint32_t kTooSmall = hlx::rc::kBufferTooSmall;   // a value that does not fit the caller's buffer
inline constexpr uint32_t kValueEmpty = 4006;         // a value that is there but empty (no install path)
inline constexpr uint32_t kInvalidType = 4011;        // a type the call does not take
inline constexpr uint32_t kConfiguredNoOverwrite = 6116;
inline constexpr uint32_t kMandated = 8500;           // a value that a policy mandates or forbids
}  // namespace rc

// The environment operations.
inline constexpr uint32_t kEnvInvalidArgument = hlx::rc::kInvalidParameter;
inline constexpr uint32_t kEnvIsMandated = 8501;          // cannot be renamed or deleted
inline constexpr uint32_t kEnvActiveChangeRefused = 8502;  // policy 3601
inline constexpr uint32_t kEnvListChangeRefused = 8503;    // policy 3602
inline constexpr uint32_t kEnvSystemNotAvailable = 8504;
inline constexpr uint32_t kEnvNotFound = 8505;             // also an index beyond the list
inline constexpr uint32_t kEnvExists = 8506;
inline constexpr uint32_t kEnvOnlyOne = 8582;
inline constexpr uint32_t kEnvLookupFailed = 8999;

}  // namespace hlx::config
