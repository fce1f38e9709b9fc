#include "platform/pi_fixed_string.h"

#include <algorithm>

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
