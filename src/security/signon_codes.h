// The return codes of the security family: the signon client and the security object.
#pragma once

#include <cstdint>

namespace hlx::signon {

inline constexpr uint32_t kRcOutOfMemory = 8;
inline constexpr uint32_t kRcNotSupported = 50;  // a request the host's server level does not take
inline constexpr uint32_t kRcInvalidValue = 87;
inline constexpr uint32_t kRcBufferTooSmall = 111;
inline constexpr uint32_t kRcInvalidParameter = 4011;
inline constexpr uint32_t kRcNullPointer = 4014;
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
inline constexpr uint32_t kRcKerberosDownlevel = 8054;
inline constexpr uint32_t kRcNewPasswordTooLong = 8257;
inline constexpr uint32_t kRcNotReturned = 8402;
inline constexpr uint32_t kRcUnexpected = 8999;

}  // namespace hlx::signon
