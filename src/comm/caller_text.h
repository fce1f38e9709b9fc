// The caller's text of the list and environment calls as the configuration takes it: the OEM text of
// the plain forms goes to wide text and back in one conversion each; the text of the wide forms
// passes through.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "os/code_pages.h"
#include "platform/pi_string.h"

namespace hlx::comm {

// The text rules of a form: what a caller's text is as the wide text the configuration takes, and
// what a wide text of the configuration is as the caller's text.
template <class Char>
struct Text;

template <>
struct Text<char> {
    static constexpr uint32_t kUnit = 1;
    // The OEM text as wide text (empty when it cannot be converted).
    static PiWString wide(const char* oem) {
        if (oem == nullptr || *oem == '\0') return {};
        const size_t size = std::strlen(oem);
        if (size > static_cast<size_t>(INT32_MAX)) return {};
        std::u16string out(size, u'\0');  // a byte never becomes more than one unit
        const int32_t units = hlx::os::multiByteToWideChar(hlx::os::kCpOemCp, 0, oem, static_cast<int32_t>(size),
                                                           out.data(), static_cast<int32_t>(size));
        out.resize(units > 0 ? static_cast<size_t>(units) : 0);
        return PiWString(out);
    }
    // The wide text in the OEM code page, characters it lacks as its default character (empty when
    // the conversion fails).
    static std::string out(const std::u16string& wide) {
        if (wide.empty() || wide.size() > static_cast<size_t>(INT32_MAX / 3)) return {};
        // No code page takes more than 3 bytes a unit: one conversion into room for the longest form.
        const int32_t units = static_cast<int32_t>(wide.size());
        std::string text(static_cast<size_t>(units) * 3, '\0');
        const int32_t bytes = hlx::os::wideCharToMultiByte(hlx::os::kCpOemCp, 0, wide.data(), units, text.data(),
                                                           units * 3, nullptr, nullptr);
        text.resize(bytes > 0 ? static_cast<size_t>(bytes) : 0);
        return text;
    }
};

template <>
struct Text<char16_t> {
    static constexpr uint32_t kUnit = 2;
    static PiWString wide(const char16_t* text) { return PiWString(text != nullptr ? text : u""); }
    static std::u16string out(const std::u16string& wide) { return wide; }
};

template <class Char>
bool isEmpty(const Char* text) {
    return text == nullptr || *text == Char{};
}

}  // namespace hlx::comm
