// PiFixedString: a fixed-capacity narrow text buffer (length and capacity in bytes, the terminator
// not counted in the length, the text kept NUL-terminated), used to compose key paths and by other
// code as a bounded text buffer.
//
// It never grows and never writes past its capacity: an append that does not fit with its terminator
// is refused and leaves the text unchanged, so a caller can tell a whole text from a cut one.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class PiFixedString {
public:
    // Empty text; room for capacityBytes - 1 bytes and the terminator.
    explicit PiFixedString(uint32_t capacityBytes);

    uint32_t length() const { return length_; }      // bytes, without the terminator
    uint32_t capacity() const { return capacity_; }  // bytes, with the terminator
    const char* text() const { return text_.data(); }
    std::string_view view() const { return {text_.data(), length_}; }

    // Appends a NUL-terminated text (null appends nothing); false, unchanged, when it does not fit.
    bool append(const char* text);
    bool append(std::string_view text);
    // Replaces the text; false, and the text empty, when it does not fit.
    bool assign(std::string_view text);
    // Appends another fixed string's text; false, unchanged, when it does not fit.
    bool appendFixed(const PiFixedString& other);
    // Takes the length of the characters up to the first NUL (after the buffer was written through
    // data()); the last byte of the capacity is kept a NUL.
    void recount();
    // The buffer itself, capacity() bytes, for writers that fill it and then call recount().
    char* data() { return text_.data(); }

private:
    uint32_t length_ = 0;
    uint32_t capacity_;
    std::vector<char> text_;
};
