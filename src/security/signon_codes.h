// The security return codes (the signon client's, the security object's and the Kerberos tickets');
// the shared codes come from platform/return_codes.h.
#pragma once

#include <cstdint>

#include "platform/return_codes.h"

namespace hlx::signon {

inline constexpr uint32_t kRcOutOfMemory = hlx::rc::kOutOfMemory;
inline constexpr uint32_t kRcNotSupported = hlx::rc::kNotSupported;  // a request the host's server level does not take
inline constexpr uint32_t kRcInvalidValue = hlx::rc::kInvalidParameter;
inline constexpr uint32_t kRcBufferTooSmall = hlx::rc::kBufferTooSmall;
inline constexpr uint32_t kRcInvalidParameter = 4011;  // a record of the wrong size
inline constexpr uint32_t kRcNullPointer = hlx::rc::kNullPointer;
inline constexpr uint32_t kRcUserIDUnknown = 8001;
inline constexpr uint32_t kRcPasswordIncorrect = 8002;
inline constexpr uint32_t kRcPasswordTooLong = 8004;
inline constexpr uint32_t kRcInvalidReply = 8006;
inline constexpr uint32_t kRcUnexpectedHost = 8007;
inline constexpr uint32_t kRcUserIDDisabled = 8011;
inline constexpr uint32_t kRcCancelled = 8013;
inline constexpr uint32_t kRcInvalidSystemName = 8014;
inline constexpr uint32_t kRcUserIDTooLong = 8015;
inline constexpr uint32_t kRcVerifyMismatch = 8019;
inline constexpr uint32_t kRcAdminDateMissing = 8050;
inline constexpr uint32_t kRcClientCredentialsNotFound = 8051;
inline constexpr uint32_t kRcServiceTicketNotFound = 8052;
inline constexpr uint32_t kRcServerCannotBeContacted = 8053;
inline constexpr uint32_t kRcKerberosDownlevel = 8054;
inline constexpr uint32_t kRcKerberosNotAvailable = 8055;
inline constexpr uint32_t kRcNewPasswordTooLong = 8257;
inline constexpr uint32_t kRcNotReturned = 8402;
inline constexpr uint32_t kRcUnsupportedFunction = 8998;
inline constexpr uint32_t kRcUnexpected = 8999;

}  // namespace hlx::signon
