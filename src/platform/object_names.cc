/*
 * Converts names to UTF-8 by asking for the size first and then converting into a string of that
 * size. ANSI text goes through UTF-16, so both input forms end in the same encoder.
 */
#include "platform/object_names.h"

#include "os/code_pages.h"

namespace hlx::platform {

std::optional<std::string> utf8FromWide(const char16_t* text) {
    int32_t needed = hlx::os::wideCharToMultiByte(hlx::os::kCpUtf8, hlx::os::kWcErrInvalidChars, text, -1, nullptr, 0,
                                                  nullptr, nullptr);
    // The size includes the terminator, so empty text needs 1 byte and yields an empty string; 0
    // always means failure.
    if (needed <= 0) return std::nullopt;
    std::string out(static_cast<size_t>(needed), '\0');
    // A length other than the measured one is treated as failure, so no partly filled string is
    // returned.
    if (hlx::os::wideCharToMultiByte(hlx::os::kCpUtf8, hlx::os::kWcErrInvalidChars, text, -1, out.data(), needed,
                                     nullptr, nullptr) != needed) {
        return std::nullopt;
    }
    out.pop_back();  // the terminator
    return out;
}

std::optional<std::string> utf8FromAnsi(const char* text) {
    int32_t needed = hlx::os::multiByteToWideChar(hlx::os::kCpAcp, hlx::os::kMbErrInvalidChars, text, -1, nullptr, 0);
    if (needed <= 0) return std::nullopt;
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    if (hlx::os::multiByteToWideChar(hlx::os::kCpAcp, hlx::os::kMbErrInvalidChars, text, -1, wide.data(), needed) !=
        needed) {
        return std::nullopt;
    }
    return utf8FromWide(wide.c_str());
}

}  // namespace hlx::platform
