// The byte conversions between the client's narrow text and the host's EBCDIC user-ID characters
// (letters, digits, blank, "_", "`", "#", "$", "@" and "/").
//
// Narrow to EBCDIC upper-cases letters and maps a set of national characters onto the EBCDIC code
// points of "#", "$" and "@" (0x7B, 0x5B, 0x7C); every byte without a mapping becomes 0xFF, in both
// directions. These are fixed tables, not a code-page conversion: a user ID converts the same whatever
// the code pages of the process.
#pragma once

#include <cstdint>

#include "os/win_types.h"

// Zeroes targetLength bytes, converts min(sourceLength, targetLength) bytes and, when fillWithBlanks
// is set, fills the rest of the target with EBCDIC blanks (0x40).
HLX_EXPORT void asciiToEbcdic(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength,
                              bool fillWithBlanks);

// Zeroes targetLength bytes, converts min(sourceLength, targetLength) bytes; fillWithBlanks fills the
// rest with 0x20; cutAtBlank then replaces the first 0x20 of the target by a NUL, ending the text there.
HLX_EXPORT void ebcdicToAscii(const uint8_t* source, uint32_t sourceLength, uint8_t* target, uint32_t targetLength,
                              bool fillWithBlanks, bool cutAtBlank);
