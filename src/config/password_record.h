// The cached-password record: the 266-byte binary value "Function Admin Timestamp".
//
// Plain form, little-endian:
//   bytes 0-3    time of storing, seconds since 1970 (low 32 bits); 0 when stored without a stamp
//   bytes 4-7    tick count at storing (milliseconds)
//   bytes 8-265  the password area: the password in UTF-16 with its terminator, at most 128
//                characters; the remaining bytes 0
// Two scrambling layers (PasswordScrambler): the password area with keys formed from the record's own
// header (exclusive-or key: time word then tick word; additive key: tick word then time word), then
// the whole record with the process keys (key 1 exclusive-or, key 2 additive).
//
// A record is accepted only when, after both layers are undone, its text ends within the 128
// characters and every byte after the terminator is 0: a record scrambled with other keys (another
// machine's, or a process that had none of the machine) is refused instead of being read as garbage.
#pragma once

#include <cstdint>
#include <string_view>

namespace hlx::config {

inline constexpr uint32_t kPasswordRecordSize = 266;
inline constexpr uint32_t kPasswordTimeOffset = 0;
inline constexpr uint32_t kPasswordTickOffset = 4;
inline constexpr uint32_t kPasswordAreaOffset = 8;
inline constexpr uint32_t kPasswordAreaSize = 258;
inline constexpr uint32_t kMaxPasswordLength = 128;  // characters, the terminator not counted

// Builds the scrambled record of a password of at most kMaxPasswordLength characters (false and
// nothing written for a longer one), using the process keys. Clear copies are wiped.
bool sealPasswordRecord(std::u16string_view password, uint32_t time, uint32_t tick,
                        uint8_t record[kPasswordRecordSize]);

// The same with explicit process keys.
bool sealPasswordRecordWith(const uint8_t* key1, const uint8_t* key2, std::u16string_view password, uint32_t time,
                            uint32_t tick, uint8_t record[kPasswordRecordSize]);

// Undoes both layers with the process keys. True with the password and its terminator in `password`
// (room for kMaxPasswordLength + 1 characters) and the time word; false, writing nothing, for a
// record that does not hold a valid text. Clear copies are wiped.
bool openPasswordRecord(const uint8_t record[kPasswordRecordSize], char16_t* password, uint32_t* time);

bool openPasswordRecordWith(const uint8_t* key1, const uint8_t* key2, const uint8_t record[kPasswordRecordSize],
                            char16_t* password, uint32_t* time);

}  // namespace hlx::config
