#include "security/nul_escape.h"

namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kNulMark = 0x2A;  // "*"

}  // namespace

uint32_t escapeNulBytes(const uint8_t* source, uint32_t length, uint8_t* target) {
    uint32_t out = 0;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t b = source[i];
        if (b == 0) {
            target[out++] = kEscape;
            target[out++] = kNulMark;
        } else if (b == kEscape) {
            target[out++] = kEscape;
            target[out++] = kEscape;
        } else {
            target[out++] = b;
        }
    }
    target[out] = 0;
    return out;
}

uint32_t unescapeNulBytes(const uint8_t* source, uint8_t* target) {
    uint32_t out = 0;
    for (const uint8_t* p = source; *p != 0; ++p) {
        if (*p != kEscape) {
            target[out++] = *p;
            continue;
        }
        // Never read past the terminator: a lone ESC before it is dropped.
        if (p[1] == 0) break;
        ++p;
        target[out++] = *p == kNulMark ? 0 : *p;
    }
    target[out] = 0;
    return out;
}
