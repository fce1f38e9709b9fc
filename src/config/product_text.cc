/*
 * Moves text into fixed path buffers on an all-or-nothing rule: what does not fit or convert
 * leaves an empty string and false, not a shortened path. Both copyText forms share one template,
 * and the two converters rely on the system call to enforce the limit. narrowText has no fixed
 * buffer and sizes its result first.
 */
#include "config/product_text.h"

#include <cstring>

#include "config/try_stretch_path.h"
#include "os/code_pages.h"

namespace hlx::config {

namespace {

template <typename Char>
bool copyBounded(Char* target, std::basic_string_view<Char> text, uint32_t capacity) {
    if (capacity == 0) return false;
    // With a capacity of 260, 259 characters fit and 260 do not, as the terminator needs a place.
    // An embedded null is refused because later readers would see a shorter path.
    if (text.size() >= capacity || text.find(Char(0)) != std::basic_string_view<Char>::npos) {
        target[0] = Char(0);
        return false;
    }
    std::memcpy(target, text.data(), text.size() * sizeof(Char));
    target[text.size()] = Char(0);
    return true;
}

}  // namespace

bool copyText(char16_t* target, std::u16string_view text, uint32_t capacity) {
    return copyBounded(target, text, capacity);
}

bool copyText(char* target, std::string_view text, uint32_t capacity) { return copyBounded(target, text, capacity); }

bool ansiToWide(const char* text, char16_t* target) {
    if (hlx::os::multiByteToWideChar(hlx::os::kCpAcp, 0, text, -1, target, kProductMaxPath) > 0) return true;
    target[0] = u'\0';
    return false;
}

bool wideToAnsi(const char16_t* text, char* target) {
    if (hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, text, -1, target, kProductMaxPath, nullptr, nullptr) > 0) {
        return true;
    }
    target[0] = '\0';
    return false;
}

std::string narrowText(std::u16string_view text) {
    // The bound keeps the cast to int32_t in range and leaves room for several bytes per
    // character.
    if (text.empty() || text.size() > 0x7FFFFFF) return {};
    int32_t length = static_cast<int32_t>(text.size());
    // The first call only measures. The explicit length means the view need not be terminated and
    // no terminator is counted.
    int32_t bytes = hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace hlx::config
