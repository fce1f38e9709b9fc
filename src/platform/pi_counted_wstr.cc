/*
 * Keeps text in a buffer sized once, counting units inside and bytes in length_, so lengths are
 * halved on the way in and doubled on the way out.
 */
#include "platform/pi_counted_wstr.h"

#include <algorithm>

PiCountedWStr::PiCountedWStr(uint32_t capacityBytes)
    : capacity_(capacityBytes), text_(std::max<uint32_t>(capacityBytes / 2, 1), u'\0') {}

PiCountedWStr::PiCountedWStr(const PiCountedWStr& other, uint32_t capacityBytes) : PiCountedWStr(capacityBytes) {
    assign(other.view());
}

bool PiCountedWStr::assign(std::u16string_view text) {
    size_t units = text_.size();
    if (text.size() + 1 > units) return false;
    std::copy(text.begin(), text.end(), text_.begin());
    text_[text.size()] = u'\0';
    length_ = static_cast<uint32_t>(text.size() * 2);
    return true;
}

bool PiCountedWStr::append(std::u16string_view text) {
    size_t used = length_ / 2;
    // With 5 units and a length of 4 bytes, used is 2: two more units fit (2 + 2 + 1 = 5), three
    // are refused.
    if (used + text.size() + 1 > text_.size()) return false;
    std::copy(text.begin(), text.end(), text_.begin() + static_cast<std::ptrdiff_t>(used));
    text_[used + text.size()] = u'\0';
    length_ = static_cast<uint32_t>((used + text.size()) * 2);
    return true;
}

void PiCountedWStr::reMeasure() {
    // Guarantees that the scan below stops inside the buffer, even if the writer filled it to the
    // end.
    text_.back() = u'\0';
    size_t units = 0;
    while (text_[units] != u'\0') ++units;
    length_ = static_cast<uint32_t>(units * 2);
}

bool PiCountedWStr::operator==(const PiCountedWStr& other) const {
    // Capacities may differ; equal lengths, tested first, keep the comparison inside both buffers.
    return length_ == other.length_ && std::equal(text_.begin(), text_.begin() + length_ / 2, other.text_.begin());
}
