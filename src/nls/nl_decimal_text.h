// The number in a decimal text of the NLS settings (a code page, a CCSID, a flag), read as the
// run-time library reads one: leading blanks and one sign are allowed and the digits up to the first
// other character count; text without leading digits reads as 0. A negative value, or one beyond 32
// bits, also reads as 0, so that a stored text never stands for a code page that wrapped around.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

template <class Char>
uint32_t nlDecimalValue(std::basic_string_view<Char> text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == Char(' ') || text[i] == Char('\t'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == Char('+') || text[i] == Char('-'))) negative = text[i++] == Char('-');
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= Char('0') && text[i] <= Char('9'); ++i) {
        value = value * 10 + static_cast<uint32_t>(text[i] - Char('0'));
        if (value > std::numeric_limits<uint32_t>::max()) return 0;
    }
    return negative ? 0 : static_cast<uint32_t>(value);
}
