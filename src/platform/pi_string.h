// PiString and PiWString: the library's two text value types.
//
// PiString is a standard narrow string (any bytes, also 16-bit text stored two bytes a unit) that
// remembers the code page of its bytes in two words: codePage (the code page or CCSID; 0 for the
// process's current code page) and bigEndian (1 for big-endian 16-bit text and for all text that is
// not 16-bit, 0 for UTF-16 little-endian as in CCSID 1202). Every constructor sets 0 and 1, and so
// does substr; copies and assignments carry both words along; only convert() produces other values.
//
// PiWString is a standard UTF-16 string (std::u16string, no further fields) with the same few
// members. The two convert into each other with the process's ANSI code page, ignoring codePage;
// a failed conversion gives an empty string, never an error.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "os/win_types.h"

class PiWString;

class HLX_EXPORT PiString : public std::string {
public:
    PiString() = default;
    PiString(const char* text) : std::string(text != nullptr ? text : "") {}  // NOLINT: implicit by design
    PiString(const char* bytes, size_type length) : std::string(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0) {}
    PiString(const std::string& text) : std::string(text) {}  // NOLINT
    PiString(std::string&& text) : std::string(std::move(text)) {}  // NOLINT
    PiString(const PiString& other);
    PiString(PiString&& other) noexcept = default;
    PiString& operator=(const PiString& other) = default;
    PiString& operator=(PiString&& other) noexcept = default;
    ~PiString() = default;

    // A new string of the substring (standard rules for position and count), with codePage 0 and
    // bigEndian 1 whatever this string has.
    PiString substr(size_type position = 0, size_type count = npos) const;
    // This text with `text` (NUL-terminated; null appends nothing) appended; keeps this string's words.
    PiString operator+(const char* text) const;

    // Change the case in place, byte by byte, with the C library's tolower/toupper in its current
    // locale (each byte passed as an unsigned char); return the string itself.
    PiString& toLower();
    PiString& toUpper();

    // The text up to its first NUL, converted from the ANSI code page.
    PiWString toWide() const;

    using std::string::find;
    // The position of the first occurrence of the `length` bytes at `text` at or after `start`, or
    // npos. With ignoreCase, upper-cased copies of both sides (toUpper) are compared. A null text is
    // found nowhere unless its length is 0 (an empty text is found at `start`, when within the text).
    size_type find(const char* text, size_type length, size_type start, bool ignoreCase) const;

    // A copy converted from codePage (0: the current code page) to the target code page or CCSID
    // (0: the current code page) through the shared converter of the pair. Equal pages give a plain
    // copy with both words; otherwise the copy carries the target and bigEndian 0 exactly for 1202,
    // and holds what the converter produced (empty for a pair it does not support). Without any
    // converter (no memory) the result is empty with codePage 0 and bigEndian 1. Characters the target
    // lacks become its substitution character. UCS-2 text with bigEndian 0 is read low byte first.
    // This string is not changed. Defined by the converter core, the layer above the base
    // (nls/convert/pi_string_convert.cc): code of the base itself does not call it.
    PiString convert(uint32_t targetCcsid) const;

    // Swaps each byte pair in place (an odd last byte stays) and toggles bigEndian (0 becomes 1,
    // anything else 0).
    void swapBytes();

    uint32_t codePage = 0;
    uint32_t bigEndian = 1;
};

// Writes the text up to its first NUL.
HLX_EXPORT std::ostream& operator<<(std::ostream& stream, const PiString& text);

class HLX_EXPORT PiWString : public std::u16string {
public:
    PiWString() = default;
    PiWString(const char16_t* text) : std::u16string(text != nullptr ? text : u"") {}  // NOLINT
    PiWString(const char16_t* units, size_type length)
        : std::u16string(units != nullptr ? units : u"", units != nullptr ? length : 0) {}
    PiWString(const std::u16string& text) : std::u16string(text) {}  // NOLINT
    PiWString(std::u16string&& text) : std::u16string(std::move(text)) {}  // NOLINT

    PiWString substr(size_type position = 0, size_type count = npos) const;
    // This text with `text` (NUL-terminated; null appends nothing) appended.
    PiWString operator+(const char16_t* text) const;

    // Lower-cases in place unit by unit with the C library's towlower in its current locale (a
    // result beyond 16 bits leaves the unit as it was); returns the string itself.
    PiWString& toLower();
    // Removes the leading and trailing blanks (spaces and tabs) in place; returns the string itself.
    PiWString& trim() {
        const size_type first = find_first_not_of(u" \t");
        if (first == npos) {
            clear();
            return *this;
        }
        erase(find_last_not_of(u" \t") + 1);
        erase(0, first);
        return *this;
    }

    using std::u16string::find;
    // As PiString::find for 16-bit units; ignoreCase upper-cases unit by unit with the C library's
    // towupper in its current locale (a result beyond 16 bits leaves the unit as it was).
    size_type find(const char16_t* text, size_type length, size_type start, bool ignoreCase) const;

    // The text up to its first NUL, converted to the ANSI code page (codePage 0, bigEndian 1). The
    // result is sized by measuring first, so that it holds the whole text in any code page.
    PiString toNarrow() const;
};
