// The return codes of the system objects; the shared codes come from platform/return_codes.h, the
// connection codes from the transport's (transport/transport_codes.h), the mandate code from the
// configuration store's (config/config_codes.h).
#pragma once

#include <cstdint>

#include "config/config_codes.h"
#include "hlx/hlxco.h"
#include "platform/return_codes.h"
#include "transport/transport_codes.h"

namespace hlx::comm::rc {

using hlx::config::rc::kMandated;  // a property whose value the administrator mandates; restriction 3603
using hlx::rc::kBufferTooSmall;
using hlx::rc::kInvalidParameter;
using hlx::rc::kNullPointer;
using hlx::rc::kOutOfMemory;
using hlx::rc::kNoSuchObject;  // a handle or object that is not in the list
inline constexpr uint32_t kValidated = 8400;     // the signon is validated: the property is frozen
inline constexpr uint32_t kCopyFailed = 8408;    // createLike could not copy every property
inline constexpr uint32_t kConnectionLive = 8401;     // the service's connection is up: options are fixed
inline constexpr uint32_t kHostValueUnknown = 8402;   // the security object holds no such host value
inline constexpr uint32_t kInvalidService = 8406;     // a service value out of range
inline constexpr uint32_t kPortLookupOnly = 8407;     // no port for a port lookup mode of 2
using hlx::transport::kNotConnected;                  // no server for the service, or not connected
inline constexpr uint32_t kCcsidNotKnown = 8410;      // the host CCSID is not known: 500 in its place
using hlx::transport::kUnexpected;
inline constexpr uint32_t kFirstSecurityCode = 8000;  // a connect failure in this range retries a signon
inline constexpr uint32_t kLastSecurityCode = 8299;
inline constexpr uint32_t kVrmNotKnown = HLXCO_VRM_NOT_KNOWN;  // the host has not reported its version
inline constexpr uint32_t kNotSignedOn = HLXCO_NOT_SIGNED_ON;  // the signon is not validated
using hlx::config::kEnvSystemNotAvailable;       // 8504: no system object matches a lookup

}  // namespace hlx::comm::rc
