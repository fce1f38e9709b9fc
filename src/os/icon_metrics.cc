/*
 * Converts the wide logical font to and from its 92-byte stored form and supplies the icon-title
 * font. Encoding and decoding go through the byte helpers of os/little_endian.h, so the layout
 * depends on neither struct padding nor host byte order.
 */
#include "os/icon_metrics.h"

#include "os/little_endian.h"

namespace hlx::os {

namespace {

template <class Font>
void putHead(const Font& font, uint8_t* out) {
    const int32_t words[] = {font.height, font.width, font.escapement, font.orientation, font.weight};
    // The cast keeps the bit pattern of negative values: a height of -12 is stored as F4 FF FF FF.
    for (size_t i = 0; i < 5; ++i) put32le(out + 4 * i, static_cast<uint32_t>(words[i]));
    const uint8_t bytes[] = {font.italic,       font.underline,     font.strikeOut, font.charSet,
                             font.outPrecision, font.clipPrecision, font.quality,   font.pitchAndFamily};
    for (size_t i = 0; i < 8; ++i) out[20 + i] = bytes[i];
}

}  // namespace

void encodeLogFontW(const LogFontW& font, uint8_t out[kLogFontWSize]) {
    putHead(font, out);
    // All 32 units are written, whatever follows the terminator; the last lands at 28 + 62 = 90
    // and ends the 92 bytes.
    for (size_t i = 0; i < kFaceNameLength; ++i) put16le(out + kLogFontHeadSize + 2 * i, font.faceName[i]);
}

LogFontW decodeLogFontW(const uint8_t in[kLogFontWSize]) {
    LogFontW font;
    // The order here and in the byte list below must match putHead, or fields swap silently.
    int32_t* words[] = {&font.height, &font.width, &font.escapement, &font.orientation, &font.weight};
    for (size_t i = 0; i < 5; ++i) *words[i] = static_cast<int32_t>(get32le(in + 4 * i));
    uint8_t* bytes[] = {&font.italic,       &font.underline,     &font.strikeOut, &font.charSet,
                        &font.outPrecision, &font.clipPrecision, &font.quality,   &font.pitchAndFamily};
    for (size_t i = 0; i < 8; ++i) *bytes[i] = in[20 + i];
    for (size_t i = 0; i < kFaceNameLength; ++i) font.faceName[i] = get16le(in + kLogFontHeadSize + 2 * i);
    return font;
}

bool getIconTitleFont(LogFontW* font) {
    if (font == nullptr) return false;
    LogFontW title;
    title.height = -12;  // 9 points at 96 dots an inch
    title.weight = 400;
    title.charSet = 1;   // DEFAULT_CHARSET
    const char16_t face[] = u"Sans";
    // The count of 5 includes the terminator; the remaining units are already zero.
    for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i) title.faceName[i] = face[i];
    *font = title;
    return true;
}

}  // namespace hlx::os
