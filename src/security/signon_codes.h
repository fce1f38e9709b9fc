// The security return codes that the signon client gives.
#pragma once

#include <cstdint>

namespace hlx::signon {

inline constexpr uint32_t kRcNullPointer = 4014;
inline constexpr uint32_t kRcUserIDUnknown = 8001;
inline constexpr uint32_t kRcPasswordIncorrect = 8002;
inline constexpr uint32_t kRcPasswordTooLong = 8004;
inline constexpr uint32_t kRcInvalidReply = 8006;
inline constexpr uint32_t kRcUnexpectedHost = 8007;
inline constexpr uint32_t kRcUserIDDisabled = 8011;
inline constexpr uint32_t kRcUserIDTooLong = 8015;
inline constexpr uint32_t kRcVerifyMismatch = 8019;
inline constexpr uint32_t kRcKerberosDownlevel = 8054;
inline constexpr uint32_t kRcNotReturned = 8402;
inline constexpr uint32_t kRcUnexpected = 8999;

}  // namespace hlx::signon
