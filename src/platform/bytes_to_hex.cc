/*
 * Indexes a digit table with each nibble, so the bytes 0A F0 become the text 0af0.
 */
#include "platform/bytes_to_hex.h"

char* bytesToHex(const uint8_t* bytes, char* target, uint32_t count) {
    static constexpr char kHex[] = "0123456789abcdef";
    char* p = target;
    for (uint32_t i = 0; i < count; ++i) {
        *p++ = kHex[bytes[i] >> 4];
        *p++ = kHex[bytes[i] & 0x0F];
    }
    *p = '\0';
    return target;
}
