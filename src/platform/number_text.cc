/*
 * Converts 32-bit integers to text and back without touching errno or the locale. Both formatting
 * functions reduce their value to an unsigned magnitude and a sign for writeNumber(); parsing
 * accumulates in 64 bits so that overflow shows before it is cut off.
 */
#include "platform/number_text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool validBase(int32_t base) { return base >= 2 && base <= 36; }

// Writes the magnitude's digits behind an optional minus sign.
char* writeNumber(uint32_t magnitude, bool negative, char* buffer, int32_t base) {
    if (!validBase(base) || buffer == nullptr) return nullptr;
    char* p = buffer;
    if (negative) *p++ = '-';
    char* first = p;
    const auto b = static_cast<uint32_t>(base);
    // Digits come out lowest first, so they are reversed afterwards without the sign: 6 in base 2
    // is written "011" and becomes "110". Testing at the end gives 0 its one digit.
    do {
        *p++ = kDigits[magnitude % b];
        magnitude /= b;
    } while (magnitude != 0);
    *p = '\0';
    std::reverse(first, p);
    return buffer;
}

// The value of a digit character, or 36 (no digit in any base).
uint32_t digitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A' + 10);
    return 36;
}

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool hasHexPrefix(const char* p) { return p[0] == '0' && (p[1] == 'x' || p[1] == 'X'); }

}  // namespace

char* intToText(int32_t value, char* buffer, int32_t base) {
    const bool negative = value < 0;
    // Negated as unsigned because the most negative value has no positive int32_t; it yields
    // 0x80000000.
    const uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return writeNumber(magnitude, negative, buffer, base);
}

char* uintToText(uint32_t value, char* buffer, int32_t base) { return writeNumber(value, false, buffer, base); }

char* reverseText(char* text) {
    if (text != nullptr) std::reverse(text, text + std::strlen(text));
    return text;
}

uint32_t textToUint(const char* text, int32_t base) {
    if (text == nullptr || (base != 0 && !validBase(base))) return 0;
    const char* p = text;
    while (isSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (base == 0) base = hasHexPrefix(p) ? 16 : (p[0] == '0' ? 8 : 10);
    // The prefix is skipped only before a hex digit; in "0xg" just the 0 is read and parsing stops
    // at the x.
    if (base == 16 && hasHexPrefix(p) && digitValue(p[2]) < 16) p += 2;
    const auto b = static_cast<uint32_t>(base);
    uint64_t value = 0;
    bool overflow = false;
    // The terminator has digit value 36, which ends the loop in any base.
    for (uint32_t d; (d = digitValue(*p)) < b; ++p) {
        value = value * b + d;
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            // Clamping keeps the next multiplication within 64 bits. The flag is needed as well:
            // "-4294967296" must give 0xFFFFFFFF, not the negated clamp, 1.
            value = 0xFFFFFFFFu;
        }
    }
    if (overflow) return 0xFFFFFFFFu;
    const auto result = static_cast<uint32_t>(value);
    return negative ? 0u - result : result;
}
