#include "os/ansi_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstring>
#include <vector>

#include "os/code_pages.h"
#include "os/win_types.h"

namespace hlx::os {

namespace {

// The Unicode case rules of the C library, independent of the process's locale (which stays "C",
// whose rules know ASCII only). Built once, kept for the life of the process.
locale_t unicodeLocale() {
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (l == static_cast<locale_t>(nullptr)) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return locale;
}

// The bytes of one character of the ANSI page, or 0 when the page lacks it.
int32_t ansiBytes(char16_t unit, char* out) {
    BOOL usedDefault = kFalse;
    const int32_t n = wideCharToMultiByte(kCpAcp, 0, &unit, 1, out, 4, nullptr, &usedDefault);
    return usedDefault ? 0 : n;
}

}  // namespace

char16_t charUpperW(char16_t unit) {
    if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit;
    if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
    const locale_t locale = unicodeLocale();
    if (locale == static_cast<locale_t>(nullptr)) return unit;
    const wint_t upper = towupper_l(static_cast<wint_t>(unit), locale);
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}

void charUpperBuffW(char16_t* text, uint32_t length) {
    if (text == nullptr) return;
    for (uint32_t i = 0; i < length; ++i) text[i] = charUpperW(text[i]);
}

void charUpperBuffA(char* text, uint32_t length) {
    if (text == nullptr || length == 0) return;
    const int32_t units = multiByteToWideChar(kCpAcp, 0, text, static_cast<int32_t>(length), nullptr, 0);
    if (units <= 0) return;
    std::vector<char16_t> wide(static_cast<size_t>(units));
    multiByteToWideChar(kCpAcp, 0, text, static_cast<int32_t>(length), wide.data(), units);
    std::string out;
    out.reserve(length);
    for (char16_t unit : wide) {
        char original[4], upper[4];
        const int32_t n = wideCharToMultiByte(kCpAcp, 0, &unit, 1, original, 4, nullptr, nullptr);
        const char16_t up = charUpperW(unit);
        const int32_t m = up != unit ? ansiBytes(up, upper) : 0;
        // The upper-case form only where the page holds it in as many bytes as the character.
        if (m > 0 && m == n) out.append(upper, static_cast<size_t>(m));
        else out.append(original, static_cast<size_t>(n > 0 ? n : 0));
    }
    if (out.size() == length) std::memcpy(text, out.data(), length);
    explicit_bzero(out.data(), out.size());
    explicit_bzero(wide.data(), wide.size() * sizeof(char16_t));
}

void charUpperA(char* text) {
    if (text != nullptr) charUpperBuffA(text, static_cast<uint32_t>(std::strlen(text)));
}

void charUpperA(std::string& text) { charUpperBuffA(text.data(), static_cast<uint32_t>(text.size())); }

}  // namespace hlx::os
