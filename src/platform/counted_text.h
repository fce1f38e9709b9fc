// Counted texts: a caller's buffer holding a 32-bit byte count (the terminator not counted), a 32-bit
// capacity (the bytes available for the text, its terminator included), then the text, narrow or wide
// (UTF-16), with a terminator.
//
// Sibling programs call these routines with buffers whose size only the record states, so every
// routine stays inside the capacity: what does not fit is cut (a whole character at a time) and the
// count says what was written. Narrow text is in the process's ANSI code page. The formatted forms use
// the Windows printf rules (platform/windows_format.h); the library's own code calls the bounded
// formatter directly.
#pragma once

#include <cstdint>

#include "os/win_types.h"

struct CountedText {
    uint32_t count;     // bytes of text, the terminator not counted
    uint32_t capacity;  // bytes for the text, the terminator included
    // The text follows.
};

namespace hlx::platform {

inline char* narrowText(CountedText* record) { return reinterpret_cast<char*>(record + 1); }
inline char16_t* wideText(CountedText* record) { return reinterpret_cast<char16_t*>(record + 1); }

}  // namespace hlx::platform

// Converts at most min(textLength, targetSize / 2 - 1) ANSI bytes to wide text, then a terminator;
// returns the bytes of wide text written (units x 2). 0, and nothing written, for a size below 2.
HLX_EXPORT uint32_t ansiToWideText(char16_t* target, const char* text, uint32_t targetSize, uint32_t textLength);

// Converts at most min(targetSize - 1, textLength / 2) wide units to ANSI text, writing at most
// targetSize - 1 bytes (the longest whole-character part that fits), then a terminator; returns the
// bytes written. 0, and nothing written, for size 0.
HLX_EXPORT uint32_t wideToAnsiText(char* target, const char16_t* text, uint32_t targetSize, uint32_t textLength);

// The record's text becomes the ANSI form of the wide text (length in bytes), sized (length + 2) / 2
// bytes and bounded by the capacity; returns the new count.
HLX_EXPORT uint32_t countedTextFromWide(CountedText* record, const char16_t* text, uint32_t length);
// The record's text becomes the wide form of the ANSI text (length in bytes), sized (length + 1) x 2
// bytes and bounded by the capacity; returns the new count.
HLX_EXPORT uint32_t countedTextFromAnsi(CountedText* record, const char* text, uint32_t length);

// Formatted print into the record's text, or behind its current text (Appendf). Return the characters
// (narrow) or units (wide) written; the count becomes, or grows by, that many bytes.
HLX_EXPORT int32_t countedTextPrintf(CountedText* record, const char* format, ...);
HLX_EXPORT int32_t countedTextPrintfW(CountedText* record, const char16_t* format, ...);
HLX_EXPORT int32_t countedTextAppendf(CountedText* record, const char* format, ...);
HLX_EXPORT int32_t countedTextAppendfW(CountedText* record, const char16_t* format, ...);
