/*
 * Converts user-ID bytes one at a time by lookup in two 256-entry tables that are built at compile
 * time and only read afterwards, so calls share no changing state. The two functions use separate
 * tables and blank bytes, and only the way back can also cut the text. The tables are not
 * inverses: lower-case "a" (0x61) becomes 0xC1, which comes back as upper-case "A" (0x41).
 */
#include "security/user_id_ebcdic.h"

#include <array>
#include <cstring>

namespace {

using Table = std::array<uint8_t, 256>;

constexpr uint8_t kNoMapping = 0xFF;

constexpr void mapRange(Table& table, unsigned first, unsigned last, unsigned target) {
    for (unsigned b = first; b <= last; ++b) table[b] = static_cast<uint8_t>(target + (b - first));
}

constexpr Table makeToEbcdic() {
    Table t{};
    // A table left at zero would turn unmapped bytes into terminators, so the filler goes in
    // before the real entries replace it.
    for (auto& b : t) b = kNoMapping;
    t[0x00] = 0x00;
    t[0x20] = 0x40;
    mapRange(t, 0x30, 0x39, 0xF0);
    mapRange(t, 0x41, 0x49, 0xC1);
    mapRange(t, 0x61, 0x69, 0xC1);
    mapRange(t, 0x4A, 0x52, 0xD1);
    mapRange(t, 0x6A, 0x72, 0xD1);
    mapRange(t, 0x53, 0x5A, 0xE2);
    mapRange(t, 0x73, 0x7A, 0xE2);
    t[0x5F] = 0x6D;
    t[0x60] = 0x79;
    t[0xFD] = 0xC9;
    for (unsigned b : {0x23, 0x84, 0x8E, 0x91, 0x92, 0x9C, 0xA3, 0xA4, 0xA5, 0xAF, 0xBF, 0xC4, 0xC6, 0xD1, 0xE4,
                       0xE6, 0xF1}) {
        t[b] = 0x7B;
    }
    for (unsigned b : {0x24, 0x5C, 0x86, 0x8F, 0x9D, 0xC5, 0xDD, 0xE5}) t[b] = 0x5B;
    for (unsigned b : {0x15, 0x40, 0x85, 0x94, 0x99, 0xA7, 0xA8, 0xB8, 0xC0, 0xD0, 0xD6, 0xD8, 0xDE, 0xE0, 0xED,
                       0xF0, 0xF6, 0xF8, 0xFE}) {
        t[b] = 0x7C;
    }
    return t;
}

constexpr Table makeFromEbcdic() {
    Table t{};
    for (auto& b : t) b = kNoMapping;
    t[0x00] = 0x00;
    t[0x40] = 0x20;
    t[0x5B] = 0x24;
    t[0x61] = 0x2F;
    t[0x6D] = 0x5F;
    t[0x79] = 0x60;
    t[0x7B] = 0x23;
    t[0x7C] = 0x40;
    mapRange(t, 0x81, 0x89, 0x61);
    mapRange(t, 0x91, 0x99, 0x6A);
    mapRange(t, 0xA2, 0xA9, 0x73);
    mapRange(t, 0xC1, 0xC9, 0x41);
    mapRange(t, 0xD1, 0xD9, 0x4A);
    t[0xE0] = 0x5C;
    mapRange(t, 0xE2, 0xE9, 0x53);
    mapRange(t, 0xF0, 0xF9, 0x30);
    return t;
}

constexpr Table kToEbcdic = makeToEbcdic();
constexpr Table kFromEbcdic = makeFromEbcdic();

}  // namespace

void asciiToEbcdic(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength,
                   bool fillWithBlanks) {
    // The target is cleared before the source is read, so the two must not overlap.
    std::memset(target, 0, targetLength);
    const uint32_t count = sourceLength < targetLength ? sourceLength : targetLength;
    for (uint32_t i = 0; i < count; ++i) target[i] = kToEbcdic[source[i]];
    if (fillWithBlanks) std::memset(target + count, 0x40, targetLength - count);
}

void ebcdicToAscii(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength,
                   bool fillWithBlanks, bool cutAtBlank) {
    std::memset(target, 0, targetLength);
    const uint32_t count = sourceLength < targetLength ? sourceLength : targetLength;
    for (uint32_t i = 0; i < count; ++i) target[i] = kFromEbcdic[source[i]];
    if (fillWithBlanks) std::memset(target + count, 0x20, targetLength - count);
    if (cutAtBlank) {
        // The search covers the padding too, and bytes after the cut stay: C1 40 C2 into five
        // padded bytes gives 41 20 42 20 20, then 41 00 42 20 20.
        void* blank = std::memchr(target, 0x20, targetLength);
        if (blank != nullptr) *static_cast<uint8_t*>(blank) = 0;
    }
}
