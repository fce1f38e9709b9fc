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

namespace {

// The walk of unescaping: emit(byte) for every byte that the text stands for; the count of them.
template <class Emit>
uint32_t walkEscaped(const uint8_t* source, Emit&& emit) {
    uint32_t out = 0;
    for (const uint8_t* p = source; *p != 0; ++p) {
        if (*p != kEscape) {
            emit(out++, *p);
            continue;
        }
        // Never read past the terminator: a lone ESC before it is dropped.
        if (p[1] == 0) break;
        ++p;
        emit(out++, *p == kNulMark ? uint8_t{0} : *p);
    }
    return out;
}

}  // namespace

uint32_t unescapeNulBytes(const uint8_t* source, uint8_t* target) {
    const uint32_t out = walkEscaped(source, [target](uint32_t at, uint8_t b) { target[at] = b; });
    target[out] = 0;
    return out;
}

uint32_t unescapedNulBytesLength(const uint8_t* source) {
    return walkEscaped(source, [](uint32_t, uint8_t) {});
}
