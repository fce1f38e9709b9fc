// The system-object record: a system object as 2240 bytes, the form in which it is cloned or passed
// to another process of the user (kept in a per-user registry value, so a stored format).
//
// Numbers are 32-bit little-endian words; texts are UTF-16 little-endian units, NUL-terminated within
// their field (the address override is narrow text). Every byte that no field fills is 0. The two
// reserved ranges held words of the writing process; a reader accepts any value there and reads
// nothing from them. A record is outside input: a reader ends each text at its field's end.
#pragma once

#include <cstdint>

namespace hlx::comm::record {

inline constexpr uint32_t kSize = 2240;

struct TextField {
    uint32_t offset;
    uint32_t bytes;
};

inline constexpr TextField kSystemName{0, 512};        // at most 255 characters
inline constexpr TextField kDescription{512, 514};     // at most 256 characters
inline constexpr TextField kUserId{1026, 22};          // at most 10 characters
inline constexpr TextField kDefaultUserId{1048, 22};   // at most 10 characters
inline constexpr uint32_t kPassword = 1070;            // the security object's protected form
inline constexpr uint32_t kPasswordBytes = 514;        // zero unless the password-set flag is 1
inline constexpr TextField kResourceText{1584, 520};   // at most 259 characters
inline constexpr uint32_t kValidated = 2104;           // 0 or 1
inline constexpr uint32_t kPasswordSet = 2108;         // 1 when the object held a password
inline constexpr uint32_t kResourceSignon = 2112;
inline constexpr uint32_t kPromptMode = 2116;
inline constexpr uint32_t kDefaultUserMode = 2120;
inline constexpr uint32_t kValidateMode = 2124;
inline constexpr uint32_t kPersistenceMode = 2128;
inline constexpr uint32_t kUserIdOrigin = 2132;
// The connection properties, in their block's order.
inline constexpr uint32_t kIpAddressLookupMode = 2136;
inline constexpr uint32_t kPortLookupMode = 2140;
inline constexpr uint32_t kSecureSockets = 2144;       // 0 or 1
inline constexpr TextField kIpAddressOverride{2148, 48};  // narrow dotted text; empty for none
inline constexpr TextField kReservedWriterWords{2196, 12};
inline constexpr uint32_t kConnectTimeout = 2208;      // seconds
inline constexpr TextField kReservedWriterNames{2212, 28};

}  // namespace hlx::comm::record
