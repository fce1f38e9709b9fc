/*
 * Turns a password into its scrambled fixed-size record and back. Sealing lays out the plain
 * record in a local buffer, scrambles the password area with keys taken from the header, then
 * scrambles the whole record with the two outer keys; opening undoes the layers in reverse order.
 * The inner keys are not stored apart, because the header yields them again once the outer layer
 * is off.
 */
#include "config/password_record.h"

#include <cstring>

#include "platform/byte_order.h"
#include "platform/password_scrambler.h"
#include "platform/wiped_bytes.h"

namespace hlx::config {

namespace {

using hlx::platform::get16le;
using hlx::platform::get32le;
using hlx::platform::put16le;
using hlx::platform::put32le;

constexpr uint32_t kAreaUnits = kPasswordAreaSize / 2;  // 129: 128 characters and the terminator

// The keys of the inner layer, formed from the plain header: time word then tick word, and the reverse.
void innerKeys(const uint8_t* header, uint8_t xorKey[8], uint8_t addKey[8]) {
    std::memcpy(xorKey, header + kPasswordTimeOffset, 4);
    std::memcpy(xorKey + 4, header + kPasswordTickOffset, 4);
    std::memcpy(addKey, header + kPasswordTickOffset, 4);
    std::memcpy(addKey + 4, header + kPasswordTimeOffset, 4);
}

}  // namespace

bool sealPasswordRecordWith(const uint8_t* key1, const uint8_t* key2, std::u16string_view password, uint32_t time,
                            uint32_t tick, uint8_t record[kPasswordRecordSize]) {
    // 128 characters fill 256 of the area's 258 bytes, which leaves two for the terminator.
    if (password.size() > kMaxPasswordLength) return false;
    // The zero fill supplies the terminator and the padding that opening checks for.
    uint8_t plain[kPasswordRecordSize] = {};
    put32le(plain + kPasswordTimeOffset, time);
    put32le(plain + kPasswordTickOffset, tick);
    uint8_t* area = plain + kPasswordAreaOffset;
    for (size_t i = 0; i < password.size(); ++i) put16le(area + 2 * i, password[i]);
    uint8_t xorKey[8], addKey[8];
    // Both header words must be in place and still plain here, or opening would form different
    // inner keys.
    innerKeys(plain, xorKey, addKey);
    PasswordScrambler::scramble(xorKey, addKey, area, area, kPasswordAreaSize);
    PasswordScrambler::scramble(key1, key2, plain, record, kPasswordRecordSize);
    hlx::platform::wipe(plain, sizeof plain);
    hlx::platform::wipe(xorKey, sizeof xorKey);
    hlx::platform::wipe(addKey, sizeof addKey);
    return true;
}

bool sealPasswordRecord(std::u16string_view password, uint32_t time, uint32_t tick,
                        uint8_t record[kPasswordRecordSize]) {
    return sealPasswordRecordWith(PasswordScrambler::getKey1(), PasswordScrambler::getKey2(), password, time, tick,
                                  record);
}

bool openPasswordRecordWith(const uint8_t* key1, const uint8_t* key2, const uint8_t record[kPasswordRecordSize],
                            char16_t* password, uint32_t* time) {
    uint8_t plain[kPasswordRecordSize];
    PasswordScrambler::unscramble(key1, key2, record, plain, kPasswordRecordSize);
    uint8_t xorKey[8], addKey[8];
    innerKeys(plain, xorKey, addKey);
    uint8_t* area = plain + kPasswordAreaOffset;
    PasswordScrambler::unscramble(xorKey, addKey, area, area, kPasswordAreaSize);

    // The text must end within its 128 characters and be followed by zeros only.
    uint32_t length = 0;
    while (length < kAreaUnits && get16le(area + 2 * length) != 0) ++length;
    // Without a terminator the scan stops at 129, one above the limit, and the record is refused.
    bool valid = length <= kMaxPasswordLength;
    // For a text of 5 characters this checks bytes 10 to 257, the terminator included.
    for (uint32_t i = 2 * length; valid && i < kPasswordAreaSize; ++i) valid = area[i] == 0;
    if (valid) {
        for (uint32_t i = 0; i < length; ++i) password[i] = static_cast<char16_t>(get16le(area + 2 * i));
        password[length] = 0;
        if (time != nullptr) *time = get32le(plain + kPasswordTimeOffset);
    }
    // Reached for a refused record too, so its unscrambled bytes are wiped as well.
    hlx::platform::wipe(plain, sizeof plain);
    hlx::platform::wipe(xorKey, sizeof xorKey);
    hlx::platform::wipe(addKey, sizeof addKey);
    return valid;
}

bool openPasswordRecord(const uint8_t record[kPasswordRecordSize], char16_t* password, uint32_t* time) {
    return openPasswordRecordWith(PasswordScrambler::getKey1(), PasswordScrambler::getKey2(), record, password,
                                  time);
}

}  // namespace hlx::config
