// Opens arbitrary stored records: never reads or writes out of bounds, and whatever it accepts is a
// text of at most 128 characters that seals back into the very same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/password_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hlx::config;
    static const uint8_t kKey1[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    static const uint8_t kKey2[8] = {0x01, 0x80, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50};
    uint8_t record[kPasswordRecordSize] = {};
    std::memcpy(record, data, size < sizeof record ? size : sizeof record);
    char16_t password[kMaxPasswordLength + 1];
    uint32_t time = 0;
    if (!openPasswordRecordWith(kKey1, kKey2, record, password, &time)) return 0;
    std::u16string text(password);
    if (text.size() > kMaxPasswordLength) std::abort();
    // The tick word is part of the record; recover it to seal again.
    uint8_t plain[8];
    for (int i = 0; i < 8; ++i) plain[i] = static_cast<uint8_t>((record[i] ^ kKey1[i % 7]) - kKey2[i]);
    uint32_t tick = plain[4] | (plain[5] << 8) | (plain[6] << 16) | (static_cast<uint32_t>(plain[7]) << 24);
    uint8_t again[kPasswordRecordSize];
    if (!sealPasswordRecordWith(kKey1, kKey2, text, time, tick, again)) std::abort();
    if (std::memcmp(again, record, sizeof record) != 0) std::abort();
    return 0;
}
