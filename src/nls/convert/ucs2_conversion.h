// Conversion into UCS-2 big-endian (CCSID 13488, two bytes per character, high byte first) from the
// two sources that the signon flows convert: CCSID 37 (EBCDIC, US) and the process's ANSI code page
// (the placeholder 3).
//
// This is the least of the converters that the security subsystem needs; the general converter
// objects of national language support take its place once they exist. Nothing is cached, and the
// function keeps no copy of what it converts (passwords pass through it): its working copy is wiped.
#pragma once

#include <cstdint>

namespace hlx::nls {

inline constexpr uint32_t kCcsidProcessAnsi = 3;
inline constexpr uint32_t kCcsidEbcdicUs = 37;
inline constexpr uint32_t kCcsidUcs2 = 13488;

// Return codes, those of the converter objects.
inline constexpr uint32_t kConvertTargetTooSmall = 111;
inline constexpr uint32_t kConvertUnsupported = 6101;
inline constexpr uint32_t kConvertSubstituted = 6107;

enum class Ucs2Fill {
    kNone,    // *produced is the bytes of the converted text
    kBlanks,  // the rest of the target is filled with UCS-2 blanks (00 20); *produced is targetLength
};

// Converts sourceLength bytes of text in sourceCcsid into target. Returns 0; 111 when the target
// cannot hold the text (*produced: the bytes it needs; the target's content is then undefined); 6101
// for a source CCSID other than the two above; 6107 when the source holds bytes that are no character
// of its code page (nothing is substituted: the target's content is then undefined).
uint32_t convertToUcs2(uint32_t sourceCcsid, const uint8_t* source, uint32_t sourceLength, uint8_t* target,
                       uint32_t targetLength, Ucs2Fill fill, uint32_t* produced);

}  // namespace hlx::nls
