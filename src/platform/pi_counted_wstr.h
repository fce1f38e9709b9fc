// PiCountedWStr: a fixed-capacity counted wide text (length and capacity in bytes, the terminator not
// counted in the length), used for key paths, key-database paths and passwords.
//
// It never grows: an assignment, append or copy that does not fit (with its terminator) is refused and
// leaves the text unchanged (a copy that does not fit is empty).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class PiCountedWStr {
public:
    explicit PiCountedWStr(uint32_t capacityBytes);
    // A copy of other's text with another capacity; empty when the text does not fit it (its
    // terminator included), as an assignment would refuse it.
    PiCountedWStr(const PiCountedWStr& other, uint32_t capacityBytes);

    uint32_t length() const { return length_; }      // bytes, without the terminator
    uint32_t capacity() const { return capacity_; }  // bytes, with the terminator
    const char16_t* text() const { return text_.data(); }
    char16_t* data() { return text_.data(); }
    std::u16string_view view() const { return {text_.data(), length_ / 2}; }

    // Replaces the text; false (unchanged) when it does not fit.
    bool assign(std::u16string_view text);
    // Appends behind the current text; false (unchanged) when it does not fit.
    bool append(std::u16string_view text);
    // Re-measures the length after a call wrote into data().
    void reMeasure();

    bool operator==(const PiCountedWStr& other) const;

private:
    uint32_t length_ = 0;
    uint32_t capacity_;
    std::vector<char16_t> text_;
};
