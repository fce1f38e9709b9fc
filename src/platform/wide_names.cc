/*
 * Converts UTF-16 text one character at a time and returns nothing at the first unit it cannot
 * represent, so a caller does not get a shortened name. An empty text gives an empty string, not
 * nothing; text must not be null.
 */
#include "platform/wide_names.h"

namespace hlx::platform {

std::optional<std::string> wideToUtf8(const char16_t* text) {
    std::string out;
    for (const char16_t* p = text; *p != 0; ++p) {
        uint32_t unit = *p;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Reading p[1] is valid even at the last unit: it is then the NUL, which fails this
            // test.
            if (p[1] < 0xDC00 || p[1] > 0xDFFF) return std::nullopt;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98
            // 80.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<uint32_t>(p[1]) - 0xDC00);
            ++p;
        }
        if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit < 0x800) {
            out += static_cast<char>(0xC0 | (unit >> 6));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit < 0x10000) {
            out += static_cast<char>(0xE0 | (unit >> 12));
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (unit >> 18));
            out += static_cast<char>(0x80 | ((unit >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return out;
}

std::optional<std::string> wideToAscii(const char16_t* text) {
    std::string out;
    for (const char16_t* p = text; *p != 0; ++p) {
        if (*p >= 0x80) return std::nullopt;
        out += static_cast<char>(*p);
    }
    return out;
}

}  // namespace hlx::platform
