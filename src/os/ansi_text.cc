/*
 * Converts text between UTF-16 and the ANSI code page. Widening makes one call into a string sized
 * for the worst case and trims it; narrowing tries the whole text in one call and, when that
 * yields nothing, goes character by character until the buffer is full.
 */
#include "os/ansi_text.h"

#include <algorithm>

#include "os/code_pages.h"

namespace hlx::os {

std::u16string ansiToWide(const char* text) {
    return text == nullptr ? std::u16string() : ansiToWide(std::string_view(text));
}

std::u16string ansiToWide(std::string_view text) {
    if (text.empty()) return {};
    const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), 0x7FFFFFFF));
    std::u16string wide(static_cast<size_t>(length), u'\0');  // never more units than bytes
    const int32_t units = multiByteToWideChar(kCpAcp, 0, text.data(), length, wide.data(), length);
    wide.resize(units > 0 ? static_cast<size_t>(units) : 0);
    return wide;
}

int32_t copyAsAnsi(std::u16string_view text, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    // One byte is kept back for the terminator, so a size of 1 gives an empty string.
    const int32_t room = size - 1;
    const auto units = static_cast<int32_t>(std::min<size_t>(text.size(), 0x7FFFFFFF));
    // The whole text when it fits (a target size of 0 would only ask for the size).
    int32_t written = room > 0 && units > 0
                          ? wideCharToMultiByte(kCpAcp, 0, text.data(), units, buffer, room, nullptr, nullptr)
                          : 0;
    if (written <= 0) {
        // Too long: whole characters while their bytes fit.
        written = 0;
        for (size_t pos = 0; pos < text.size();) {
            // Both halves of a surrogate pair must reach the converter in one call, as neither is
            // a character alone.
            const bool pair = text[pos] >= 0xD800 && text[pos] <= 0xDBFF && pos + 1 < text.size();
            const size_t length = pair ? 2 : 1;
            char bytes[8];
            const int32_t n = wideCharToMultiByte(kCpAcp, 0, text.data() + pos, static_cast<int32_t>(length), bytes,
                                                  sizeof bytes, nullptr, nullptr);
            // With size 4, room is 3: after two single bytes, a two-byte character fails 2 > 3 - 2
            // and the loop stops.
            if (n <= 0 || n > room - written) break;
            std::copy_n(bytes, n, buffer + written);
            written += n;
            pos += length;
        }
    }
    buffer[written] = '\0';
    return written;
}

}  // namespace hlx::os
