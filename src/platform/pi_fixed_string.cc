#include "platform/pi_fixed_string.h"

#include <algorithm>
#include <cstring>

PiFixedString::PiFixedString(uint32_t capacityBytes)
    : capacity_(capacityBytes), text_(std::max<uint32_t>(capacityBytes, 1), '\0') {}

bool PiFixedString::append(const char* text) {
    return text == nullptr || append(std::string_view(text));
}

bool PiFixedString::append(std::string_view text) {
    // The room left for text, the terminator kept; compared without adding, so no length overflows.
    const size_t room = text_.size() - 1 - length_;
    if (text.size() > room) return false;
    std::copy(text.begin(), text.end(), text_.begin() + length_);
    length_ += static_cast<uint32_t>(text.size());
    text_[length_] = '\0';
    return true;
}

bool PiFixedString::assign(std::string_view text) {
    length_ = 0;
    text_[0] = '\0';
    return append(text);
}

bool PiFixedString::appendFixed(const PiFixedString& other) {
    // Also for the string itself: the characters copied, [0, length), and where they go, [length,
    // 2 x length), do not overlap.
    return append(other.view());
}

void PiFixedString::recount() {
    text_.back() = '\0';
    length_ = static_cast<uint32_t>(std::strlen(text_.data()));
}
