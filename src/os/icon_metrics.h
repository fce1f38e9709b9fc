// The Windows logical-font records (LOGFONTW, LOGFONTA) and the icon-title font of the desktop (the
// SystemParametersInfoW icon metrics).
//
// The records keep the Windows fields; their stored form is the Windows in-memory layout, written and
// read field by field: five 32-bit little-endian words (height, width, escapement, orientation,
// weight), eight bytes (italic, underline, strike-out, character set, output precision, clip
// precision, quality, pitch and family), then the face name of 32 characters: 16-bit little-endian
// units in the wide form (92 bytes), bytes in the narrow form (60 bytes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace hlx::os {

inline constexpr size_t kLogFontWSize = 92;
inline constexpr size_t kLogFontASize = 60;
inline constexpr size_t kLogFontHeadSize = 28;  // the fields before the face name
inline constexpr size_t kFaceNameLength = 32;   // characters, the terminator included

// The logical font over the character type of its face name.
template <class Char>
struct BasicLogFont {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    Char faceName[kFaceNameLength] = {};

    // The fields before the face name of another form.
    template <class Other>
    void copyHeadFrom(const BasicLogFont<Other>& other) {
        height = other.height;
        width = other.width;
        escapement = other.escapement;
        orientation = other.orientation;
        weight = other.weight;
        italic = other.italic;
        underline = other.underline;
        strikeOut = other.strikeOut;
        charSet = other.charSet;
        outPrecision = other.outPrecision;
        clipPrecision = other.clipPrecision;
        quality = other.quality;
        pitchAndFamily = other.pitchAndFamily;
    }
};

using LogFontW = BasicLogFont<char16_t>;
using LogFontA = BasicLogFont<char>;

// The stored forms.
void encodeLogFontW(const LogFontW& font, uint8_t out[kLogFontWSize]);
LogFontW decodeLogFontW(const uint8_t in[kLogFontWSize]);

// The icon-title font: the desktop's, or, without one (the stand-in has no desktop settings), a
// 9-point regular "Sans" of the default character set. False only when the metrics cannot be had.
bool getIconTitleFont(LogFontW* font);

}  // namespace hlx::os
