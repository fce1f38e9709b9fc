/*
 * Searches, changes the case of and converts the narrow and wide text types. Both find members
 * share one template and differ only in the upper-casing function they hand it. The two
 * conversions use the same code page constant, count the terminator into the call and cut it off
 * the result. Nothing here reads codePage, and swapBytes alone reads bigEndian.
 */
#include "platform/pi_string.h"

#include <cctype>
#include <cwctype>
#include <string_view>
#include <utility>

#include "os/code_pages.h"

namespace {

// The conversions take the text up to its first NUL and convert it with its terminator; a text
// whose unit count would not fit the Windows calls' 32-bit lengths converts to nothing.
constexpr size_t kMaxConvertible = 0x3FFFFFFF;

// The search of PiString::find and PiWString::find: on upper-cased copies when asked.
template <class Text, class Char, class Upper>
typename Text::size_type findText(const Text& self, const Char* text, size_t length, size_t start, bool ignoreCase,
                                  Upper upper) {
    if (text == nullptr) {
        if (length != 0) return Text::npos;
        text = Text().c_str();
    }
    const std::basic_string_view<Char> needle(text, length);
    if (!ignoreCase) return std::basic_string_view<Char>(self).find(needle, start);
    Text haystack(self);
    std::basic_string<Char> wanted(needle);
    // Upper-casing replaces units one for one, so a position in the copy is also one in the
    // original: "B" is found in "abc" at 1.
    for (Char& unit : haystack) unit = upper(unit);
    for (Char& unit : wanted) unit = upper(unit);
    return std::basic_string_view<Char>(haystack).find(wanted, start);
}

// toupper is undefined for negative values other than EOF, so bytes from 0x80 up must go through
// unsigned char where char is signed.
char upperByte(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

char16_t upperUnit(char16_t unit) {
    const wint_t upper = std::towupper(static_cast<wint_t>(unit));
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}

}  // namespace

PiString::PiString(const PiString& other) = default;

// The base returns a std::string, so the result is built with default words. A position beyond the
// size throws std::out_of_range; one equal to it gives an empty string.
PiString PiString::substr(size_type position, size_type count) const {
    return PiString(std::string::substr(position, count));
}

PiString PiString::operator+(const char* text) const {
    PiString result(*this);
    if (text != nullptr) result.append(text);
    return result;
}

PiString& PiString::toLower() {
    for (char& c : *this) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return *this;
}

PiString& PiString::toUpper() {
    for (char& c : *this) c = upperByte(c);
    return *this;
}

PiString::size_type PiString::find(const char* text, size_type length, size_type start, bool ignoreCase) const {
    return findText(*this, text, length, start, ignoreCase, upperByte);
}

PiWString PiString::toWide() const {
    // Counting the terminator keeps n at least 1, so an empty text still passes one unit to the
    // conversion.
    const size_t n = std::char_traits<char>::length(c_str()) + 1;
    if (n > kMaxConvertible) return PiWString();
    PiWString result;
    result.resize(n);
    const int32_t units = hlx::os::multiByteToWideChar(hlx::os::kCpThreadAcp, 0, c_str(), static_cast<int32_t>(n),
                                                       result.data(), static_cast<int32_t>(n));
    if (units <= 0) return PiWString();
    // The returned count includes the terminator. If the code page is UTF-8, a two-byte "é" has n
    // = 3, converts to 2 units and ends with size 1.
    result.resize(static_cast<size_t>(units) - 1);
    return result;
}

// Streaming the text itself instead of c_str() would call this operator again without end.
std::ostream& operator<<(std::ostream& stream, const PiString& text) { return stream << text.c_str(); }

PiWString PiWString::substr(size_type position, size_type count) const {
    return PiWString(std::u16string::substr(position, count));
}

PiWString PiWString::operator+(const char16_t* text) const {
    PiWString result(*this);
    if (text != nullptr) result.append(text);
    return result;
}

PiWString& PiWString::toLower() {
    for (char16_t& unit : *this) {
        const wint_t lower = std::towlower(static_cast<wint_t>(unit));
        if (lower <= 0xFFFF) unit = static_cast<char16_t>(lower);
    }
    return *this;
}

PiWString::size_type PiWString::find(const char16_t* text, size_type length, size_type start,
                                     bool ignoreCase) const {
    return findText(*this, text, length, start, ignoreCase, upperUnit);
}

PiString PiWString::toNarrow() const {
    const size_t n = std::char_traits<char16_t>::length(c_str()) + 1;
    if (n > kMaxConvertible) return PiString();
    // Measured first: 2 x n bytes is too small for text in UTF-8 (up to 3 bytes a unit).
    const int32_t needed =
        hlx::os::wideCharToMultiByte(hlx::os::kCpThreadAcp, 0, c_str(), static_cast<int32_t>(n), nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return PiString();
    PiString result;
    result.resize(static_cast<size_t>(needed));
    const int32_t bytes = hlx::os::wideCharToMultiByte(hlx::os::kCpThreadAcp, 0, c_str(), static_cast<int32_t>(n),
                                                       result.data(), needed, nullptr, nullptr);
    if (bytes <= 0) return PiString();
    // Again the terminator goes: "é" in UTF-8 measures 3 bytes and leaves a size of 2.
    result.resize(static_cast<size_t>(bytes) - 1);
    return result;
}

void PiString::swapBytes() {
    // Comparing i + 1 with size() avoids size() - 1, which would wrap for an empty string. With 5
    // bytes, pairs 0-1 and 2-3 are swapped.
    for (size_t i = 0; i + 1 < size(); i += 2) std::swap((*this)[i], (*this)[i + 1]);
    bigEndian = bigEndian == 0 ? 1 : 0;
}
