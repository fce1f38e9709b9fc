// The CCSIDs and placeholders that code outside the catalogue names by value.
#pragma once

#include <cstdint>

namespace hlx::nls {

inline constexpr uint32_t kCcsidProcessAnsi = 3;  // the placeholder of the process's ANSI code page
inline constexpr uint32_t kCcsidEbcdicUs = 37;
inline constexpr uint32_t kCcsidUtf16 = 1200;     // UCS-2, high byte first
inline constexpr uint32_t kCcsidUtf16Le = 1202;   // UCS-2, low byte first
inline constexpr uint32_t kCcsidUtf8 = 1208;
inline constexpr uint32_t kCcsidUcs2 = 13488;     // UCS-2, high byte first
inline constexpr uint32_t kCcsidKoreanUcs2 = 61952;

}  // namespace hlx::nls
