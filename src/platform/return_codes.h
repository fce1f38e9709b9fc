// The return codes that every family of the library shares: 0 for success, the Windows error codes
// that keep their values, and the product's general codes. A family's own codes live in its family
// header (config/config_codes.h, service/service_codes.h, security/signon_codes.h, ...), which takes
// the shared ones from here by name; no file defines one of these numbers again.
#pragma once

#include <cstdint>

namespace hlx::rc {

inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kInvalidHandle = 6;         // a handle that is not registered
inline constexpr uint32_t kOutOfMemory = 8;           // no object could be made
inline constexpr uint32_t kNotSupported = 50;
inline constexpr uint32_t kInvalidParameter = 87;
inline constexpr uint32_t kBufferTooSmall = 111;      // the needed length is reported with it
inline constexpr uint32_t kNoSuchObject = 4010;       // a handle or object that names no live object
inline constexpr uint32_t kNullPointer = 4014;        // a required pointer argument is null
// The text translation (platform/nl_trn.h).
inline constexpr uint32_t kTranslationParameter = 4016;    // a null text or target
inline constexpr uint32_t kDefaultCharacterUsed = 4027;    // converted, with the code page's default character

}  // namespace hlx::rc
