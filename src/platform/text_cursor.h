// TextCursor: a bounded writing position over a caller's character buffer (the current position and
// the end, one past the buffer's last character).
//
// append never writes past the end and always leaves the text terminated: it copies at most the
// room left less one character, writes a NUL after them and advances by the characters copied; at
// the end of the buffer it writes nothing. TextCursorW is the same over 16-bit units.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

template <class Char>
struct BasicTextCursor {
    Char* position;
    Char* end;

    BasicTextCursor& append(const Char* text, size_t length) {
        if (position == nullptr || position >= end) return *this;
        const size_t room = static_cast<size_t>(end - position);
        const size_t count = text != nullptr ? std::min(length, room - 1) : 0;
        if (count != 0) std::memmove(position, text, count * sizeof(Char));
        position[count] = Char();
        position += count;
        return *this;
    }
};

using TextCursor = BasicTextCursor<char>;
using TextCursorW = BasicTextCursor<char16_t>;
