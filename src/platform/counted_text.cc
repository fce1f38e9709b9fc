/*
 * Converts between ANSI and wide text within a stated size, and builds the record routines on
 * that. The conversions clamp input and output to the room left after the terminator. The record
 * routines derive a size from the length, bound it by the capacity and store the bytes written as
 * the count. The printf forms share one bounded formatter, which the append forms start at the
 * current count.
 */
#include "platform/counted_text.h"

#include <algorithm>
#include <cstdarg>

#include "os/code_pages.h"
#include "platform/windows_format.h"

using hlx::platform::narrowText;
using hlx::platform::wideText;

namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// With no output buffer the conversion only measures, returning the bytes that these units would
// need.
int32_t ansiBytesFor(const char16_t* text, uint32_t units) {
    return hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, text, static_cast<int32_t>(units), nullptr, 0, nullptr,
                                        nullptr);
}

// Formats at the given offset (in units) of a text whose room is `capacity` units.
template <typename CharT>
int32_t formatAt(CharT* text, uint32_t offset, uint32_t capacity, const CharT* format, va_list args) {
    // Keeps the subtraction below from wrapping. Nothing is written and 0 is returned, so an
    // append to a full record leaves its text and count alone.
    if (offset >= capacity) return 0;
    return static_cast<int32_t>(hlx::platform::formatWindowsV(text + offset, capacity - offset, format, args));
}

}  // namespace

uint32_t ansiToWideText(char16_t* target, const char* text, uint32_t targetSize, uint32_t textLength) {
    if (target == nullptr || targetSize < 2) return 0;
    // Room is in units, with one kept for the terminator: a target of 10 or 11 bytes has room for
    // 4.
    const uint32_t room = targetSize / 2 - 1;
    const uint32_t count = std::min(textLength, room);
    int32_t units = 0;
    if (count != 0 && text != nullptr) {
        units = hlx::os::multiByteToWideChar(hlx::os::kCpAcp, 0, text, static_cast<int32_t>(count), target,
                                             static_cast<int32_t>(room));
        // A failed conversion counts as no text, so the terminator below lands at index 0 and not
        // before the buffer.
        if (units < 0) units = 0;
    }
    target[units] = u'\0';
    return static_cast<uint32_t>(units) * 2;
}

uint32_t wideToAnsiText(char* target, const char16_t* text, uint32_t targetSize, uint32_t textLength) {
    if (target == nullptr || targetSize == 0) return 0;
    const uint32_t room = targetSize - 1;
    uint32_t units = text == nullptr ? 0 : std::min(room, textLength / 2);
    // In a multi-byte code page the units may need more bytes than there is room for: convert the
    // longest part that fits, never half a surrogate pair, rather than nothing.
    if (units != 0 && static_cast<uint32_t>(ansiBytesFor(text, units)) > room) {
        uint32_t fits = 0;  // the bytes grow with the units: the longest part that fits, by halving
        // The part of length fits always fits and the part of length tooMany never does; the loop
        // ends when they are neighbours. With 4 units of 2 bytes each and room for 5 bytes, it
        // tries 2 (4 bytes, fits), then 3 (6 bytes, too many), and keeps 2.
        for (uint32_t tooMany = units; tooMany - fits > 1;) {
            const uint32_t middle = fits + (tooMany - fits) / 2;
            (static_cast<uint32_t>(ansiBytesFor(text, middle)) <= room ? fits : tooMany) = middle;
        }
        units = fits;
        // The halving looks at byte counts only and may stop between the two halves of a pair, so
        // a trailing first half is dropped.
        if (units != 0 && isHighSurrogate(text[units - 1])) --units;
    }
    int32_t bytes = 0;
    if (units != 0) {
        bytes = hlx::os::wideCharToMultiByte(hlx::os::kCpAcp, 0, text, static_cast<int32_t>(units), target,
                                             static_cast<int32_t>(room), nullptr, nullptr);
        if (bytes < 0) bytes = 0;
    }
    target[bytes] = '\0';
    return static_cast<uint32_t>(bytes);
}

uint32_t countedTextFromWide(CountedText* record, const char16_t* text, uint32_t length) {
    if (record == nullptr) return 0;
    // Allows one byte per unit plus the terminator: a length of 6 gives size 4. Text that needs
    // more bytes is cut even when the capacity is larger.
    const uint32_t size = std::min(length / 2 + 1, record->capacity);
    record->count = wideToAnsiText(narrowText(record), text, size, length);
    return record->count;
}

uint32_t countedTextFromAnsi(CountedText* record, const char* text, uint32_t length) {
    if (record == nullptr) return 0;
    // Computed in 64 bits, since a length of 0x7FFFFFFF would already wrap a 32-bit size to 0.
    const uint64_t wanted = (static_cast<uint64_t>(length) + 1) * 2;
    const auto size = static_cast<uint32_t>(std::min<uint64_t>(wanted, record->capacity));
    record->count = ansiToWideText(wideText(record), text, size, length);
    return record->count;
}

int32_t countedTextPrintf(CountedText* record, const char* format, ...) {
    if (record == nullptr) return 0;
    va_list args;
    va_start(args, format);
    const int32_t n = formatAt(narrowText(record), 0, record->capacity, format, args);
    va_end(args);
    record->count = static_cast<uint32_t>(n);
    return n;
}

int32_t countedTextPrintfW(CountedText* record, const char16_t* format, ...) {
    if (record == nullptr) return 0;
    va_list args;
    va_start(args, format);
    // The formatter counts units while the record counts bytes, hence the halved capacity here and
    // the doubled count below.
    const int32_t n = formatAt(wideText(record), 0, record->capacity / 2, format, args);
    va_end(args);
    record->count = static_cast<uint32_t>(n) * 2;
    return n;
}

int32_t countedTextAppendf(CountedText* record, const char* format, ...) {
    if (record == nullptr) return 0;
    va_list args;
    va_start(args, format);
    // The count is also the terminator's offset, so the new text overwrites the old terminator and
    // continues the text.
    const int32_t n = formatAt(narrowText(record), record->count, record->capacity, format, args);
    va_end(args);
    record->count += static_cast<uint32_t>(n);
    return n;
}

int32_t countedTextAppendfW(CountedText* record, const char16_t* format, ...) {
    if (record == nullptr) return 0;
    va_list args;
    va_start(args, format);
    // With a count of 6 and a capacity of 20, formatting starts at unit 3 with 7 units left.
    const int32_t n = formatAt(wideText(record), record->count / 2, record->capacity / 2, format, args);
    va_end(args);
    record->count += static_cast<uint32_t>(n) * 2;
    return n;
}
