// FormatMessageA and FormatMessageW on a format string with an argument array: the message formatter
// of the message texts.
//
// Only the form the library uses is provided: the source is a format string
// (kFormatMessageFromString), the inserts come as an array (kFormatMessageArgumentArray) unless they
// are ignored (kFormatMessageIgnoreInserts), and the output is either the caller's buffer of `size`
// units or, with kFormatMessageAllocateBuffer, a block of at least `size` units that the formatter
// allocates and the caller frees with localFree (os/local_memory.h); `buffer` is then a Char**.
//
// The escapes of the format string: "%1" to "%99" an insert, optionally followed by a printf
// conversion between exclamation marks ("%2!u!", "%1!-10s!"; the default is "!s!"); "%0" ends the
// output there; "%n" a line feed; "%%", "%.", "%!" and "% " the character itself; "%" before any
// other character that character. A line feed ends lines, so a "%n" gives "\n", not "\r\n".
//
// Inserts are typed, so a text never reads a number as an address: a text insert takes the text
// conversions (s, S, hs, ls, ws), a number the integer ones (d, i, u, x, X, o, c); a number asked
// for as a text ("%2" or "%2!s!") is written in unsigned decimal. A text insert asked for as a number,
// an insert number beyond the array, a width or precision of "*" or above 4096, or another conversion
// fails the call with 87; an inserted text is copied as it stands, never formatted again. Returns
// the units written without the terminator, or 0 with the last error (87; 122 for a caller's buffer
// that is too small; 8).
#pragma once

#include <cstdint>
#include <span>

namespace hlx::os {

inline constexpr uint32_t kFormatMessageAllocateBuffer = 0x00000100;
inline constexpr uint32_t kFormatMessageIgnoreInserts = 0x00000200;
inline constexpr uint32_t kFormatMessageFromString = 0x00000400;
inline constexpr uint32_t kFormatMessageArgumentArray = 0x00002000;

// One insert: a text (null reads as the empty text) or a 32-bit number.
template <class Char>
struct FormatInsert {
    const Char* text = nullptr;
    uint32_t number = 0;
    bool isNumber = false;

    static FormatInsert ofText(const Char* value) { return {value, 0, false}; }
    static FormatInsert ofNumber(uint32_t value) { return {nullptr, value, true}; }
};

uint32_t formatMessageA(uint32_t flags, const char* source, uint32_t messageId, uint32_t languageId, void* buffer,
                        uint32_t size, std::span<const FormatInsert<char>> arguments);
uint32_t formatMessageW(uint32_t flags, const char16_t* source, uint32_t messageId, uint32_t languageId,
                        void* buffer, uint32_t size, std::span<const FormatInsert<char16_t>> arguments);

}  // namespace hlx::os
