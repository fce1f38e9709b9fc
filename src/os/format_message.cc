/*
 * Expands a format string with typed inserts and delivers the text, in one set of templates that
 * serves both char and char16_t. The entry checks the flags and pointers, builds the complete text
 * in a string and only then copies it to the caller's buffer or a new block, so a failed call
 * leaves the output untouched. The expansion walks the source from one percent mark to the next;
 * each insert's conversion is parsed into a small record, which decides how the text or number is
 * appended.
 */
#include "os/format_message.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "os/last_error.h"
#include "os/local_memory.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace {

constexpr uint32_t kMaxFieldWidth = 4096;

// A printf conversion between exclamation marks, parsed.
struct Conversion {
    std::string flags;
    uint32_t width = 0;
    // Kept apart from the value because a precision of 0 has a meaning: "%1!.0s!" writes nothing
    // of a text, while no precision writes all of it.
    bool hasPrecision = false;
    uint32_t precision = 0;
    char type = 's';
};

template <class Char>
bool isDigit(Char c) {
    return c >= '0' && c <= '9';
}

// Whether c is one of the ASCII characters of set.
template <class Char>
bool isOneOf(Char c, const char* set) {
    // The lower bound is needed because strchr also finds the terminator of set, so a zero
    // character would count as a member. The upper bound stops narrowing: U+0173 would otherwise
    // be cut to 0x73 and pass for the letter s.
    return c > 0 && c < 0x80 && std::strchr(set, static_cast<int>(c)) != nullptr;
}

// Parses the text between the marks (excluding them); false for anything the formatter refuses.
template <class Char>
bool parseConversion(std::basic_string_view<Char> spec, Conversion* out) {
    size_t at = 0;
    while (at < spec.size() && isOneOf(spec[at], "-+ #0")) {
        out->flags.push_back(static_cast<char>(spec[at++]));
    }
    // Reads zero or more digits, and none gives 0, so a missing width and a lone "." both pass.
    // Testing the limit after each digit keeps v at 40969 or less, so a long run of digits cannot
    // overflow it.
    auto number = [&](uint32_t* value) {
        uint64_t v = 0;
        while (at < spec.size() && isDigit(spec[at])) {
            v = v * 10 + static_cast<uint64_t>(spec[at++] - '0');
            if (v > kMaxFieldWidth) return false;
        }
        *value = static_cast<uint32_t>(v);
        return true;
    };
    if (!number(&out->width)) return false;
    if (at < spec.size() && spec[at] == '.') {
        ++at;
        out->hasPrecision = true;
        if (!number(&out->precision)) return false;
    }
    // Length modifiers change nothing for 32-bit values and typed texts.
    while (at < spec.size() && (spec[at] == 'h' || spec[at] == 'l' || spec[at] == 'w')) ++at;
    if (at + 3 <= spec.size() && spec[at] == 'I' && spec[at + 1] == '3' && spec[at + 2] == '2') at += 3;
    if (at + 1 != spec.size()) return false;
    if (!isOneOf(spec[at], "sSdiuxXoc")) return false;
    out->type = static_cast<char>(spec[at]);
    return true;
}

template <class Char>
void pad(std::basic_string<Char>& out, size_t count, Char c) {
    out.append(count, c);
}

template <class Char>
bool appendInsert(std::basic_string<Char>& out, const FormatInsert<Char>& insert, const Conversion& c) {
    const bool textType = c.type == 's' || c.type == 'S';
    if (textType && !insert.isNumber) {
        std::basic_string_view<Char> text = insert.text != nullptr ? insert.text : std::basic_string_view<Char>();
        // The cut comes before the padding, so "%1!5.2s!" with abc writes three blanks and ab.
        if (c.hasPrecision && text.size() > c.precision) text = text.substr(0, c.precision);
        const size_t fill = c.width > text.size() ? c.width - text.size() : 0;
        const bool left = c.flags.find('-') != std::string::npos;
        if (!left) pad(out, fill, static_cast<Char>(' '));
        out.append(text);
        if (left) pad(out, fill, static_cast<Char>(' '));
        return true;
    }
    if (!insert.isNumber) return false;  // a text is never read as a number
    // The specification is put together again from the parsed values: "!08x!" has the flag 0 and
    // the width 8, gives "%08x", and writes 255 as 000000ff.
    std::string spec = "%" + c.flags;
    if (c.width != 0) spec += std::to_string(c.width);
    if (c.hasPrecision) spec += "." + std::to_string(c.precision);
    // Width and precision are each at most kMaxFieldWidth, so twice that and some room for a sign
    // or prefix hold the longest result.
    char digits[kMaxFieldWidth * 2 + 32];
    int n = 0;
    // For a number written as a text, a precision is the least count of digits and not a cut:
    // "!.2s!" writes 12345 in full.
    if (textType || c.type == 'u') {
        n = std::snprintf(digits, sizeof digits, (spec + "u").c_str(), insert.number);
    } else if (c.type == 'd' || c.type == 'i') {
        // The cast brings the sign back: 4294967295 is written as -1.
        n = std::snprintf(digits, sizeof digits, (spec + "d").c_str(), static_cast<int32_t>(insert.number));
    } else if (c.type == 'c') {
        out.append(c.width > 1 ? c.width - 1 : 0, static_cast<Char>(' '));
        // Appended directly rather than through snprintf, so that a char16_t message keeps a unit
        // above 0xFF.
        out.push_back(static_cast<Char>(insert.number));
        return true;
    } else {
        n = std::snprintf(digits, sizeof digits, (spec + c.type).c_str(), insert.number);
    }
    if (n < 0) return false;
    for (int i = 0; i < n && i < static_cast<int>(sizeof digits) - 1; ++i) out.push_back(static_cast<Char>(digits[i]));
    return true;
}

// The formatted text, or false with the error to report.
template <class Char>
bool expand(std::basic_string_view<Char> source, bool ignoreInserts, std::span<const FormatInsert<Char>> arguments,
            std::basic_string<Char>* out, uint32_t* error) {
    for (size_t at = 0; at < source.size();) {
        const size_t mark = source.find(static_cast<Char>('%'), at);
        // With no mark left, mark is npos and differs from at, so the tail of the source is copied
        // here too.
        if (mark != at) {  // the run of plain text up to the next mark, at once
            const size_t end = mark == std::basic_string_view<Char>::npos ? source.size() : mark;
            out->append(source.substr(at, end - at));
            at = end;
            continue;
        }
        ++at;
        if (at == source.size()) break;  // a lone '%' at the end stands for nothing
        const Char next = source[at];
        // Only the mark is written and at stays on the digit, so the next round copies the rest as
        // plain text and "%1!u!" comes out as it stood. "%0" and "%n" still act when inserts are
        // ignored.
        if (ignoreInserts && (isDigit(next) && next != '0')) {
            out->push_back('%');
            continue;
        }
        if (next == '0') return true;
        if (next == 'n') {
            out->push_back('\n');
            ++at;
            continue;
        }
        if (!isDigit(next)) {
            out->push_back(next);
            ++at;
            continue;
        }
        uint32_t number = static_cast<uint32_t>(next - '0');
        ++at;
        // At most two digits belong to the number: "%123" is insert 12 followed by the text 3.
        if (at < source.size() && isDigit(source[at])) number = number * 10 + static_cast<uint32_t>(source[at++] - '0');
        Conversion conversion;
        if (at < source.size() && source[at] == '!') {
            // A mark right after the number opens a conversion even where punctuation was meant,
            // so a message that wants an exclamation mark behind an insert writes "%1%!".
            const size_t end = source.find(static_cast<Char>('!'), at + 1);
            if (end == std::basic_string_view<Char>::npos ||
                !parseConversion(source.substr(at + 1, end - at - 1), &conversion)) {
                *error = err::kInvalidParameter;
                return false;
            }
            at = end + 1;
        }
        // number is at least 1, except for no case: a leading 0 ended the output above, so number
        // - 1 cannot wrap.
        if (number > arguments.size() || !appendInsert(*out, arguments[number - 1], conversion)) {
            *error = err::kInvalidParameter;
            return false;
        }
    }
    return true;
}

template <class Char>
uint32_t formatMessage(uint32_t flags, const Char* source, void* buffer, uint32_t size,
                       std::span<const FormatInsert<Char>> arguments) {
    const bool ignoreInserts = (flags & kFormatMessageIgnoreInserts) != 0;
    if ((flags & kFormatMessageFromString) == 0 || source == nullptr || buffer == nullptr ||
        (!ignoreInserts && (flags & kFormatMessageArgumentArray) == 0)) {
        setLastError(err::kInvalidParameter);
        return 0;
    }
    try {
        std::basic_string<Char> text;
        text.reserve(256);  // most messages with their inserts fit without growing
        uint32_t error = 0;
        if (!expand(std::basic_string_view<Char>(source), ignoreInserts, arguments, &text, &error)) {
            setLastError(error);
            return 0;
        }
        const auto length = static_cast<uint32_t>(text.size());
        if ((flags & kFormatMessageAllocateBuffer) != 0) {
            const size_t units = std::max<size_t>(text.size() + 1, size);
            auto* block = static_cast<Char*>(localAlloc(units * sizeof(Char)));
            if (block == nullptr) return 0;
            std::memcpy(block, text.c_str(), (text.size() + 1) * sizeof(Char));
            *static_cast<Char**>(buffer) = block;
            return length;
        }
        // The terminator has to fit as well: a text of 10 units needs a size of 11.
        if (size < length + 1) {
            setLastError(err::kInsufficientBuffer);
            return 0;
        }
        std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Char));
        return length;
    } catch (const std::bad_alloc&) {
        setLastError(err::kNotEnoughMemory);
        return 0;
    }
}

}  // namespace

uint32_t formatMessageA(uint32_t flags, const char* source, uint32_t, uint32_t, void* buffer, uint32_t size,
                        std::span<const FormatInsert<char>> arguments) {
    return formatMessage(flags, source, buffer, size, arguments);
}

uint32_t formatMessageW(uint32_t flags, const char16_t* source, uint32_t, uint32_t, void* buffer, uint32_t size,
                        std::span<const FormatInsert<char16_t>> arguments) {
    return formatMessage(flags, source, buffer, size, arguments);
}

}  // namespace hlx::os
