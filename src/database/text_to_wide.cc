/*
 * Copies byte text into client buffers, widened to 16-bit characters or left as bytes. textToWide
 * uses every whole character and may end without a zero, while the two copy functions give up text
 * to keep one.
 */
#include "database/text_to_wide.h"

#include <cstring>

#include "database/conversion_frame.h"

namespace {

// The target may be at an odd address, so the character is copied bytewise.
void putWide(uint8_t* target, uint32_t index, char16_t c) { std::memcpy(target + 2 * index, &c, sizeof c); }

}  // namespace

uint32_t textToWide(const char* text, uint32_t length, uint8_t* target, uint32_t targetLength) {
    uint32_t characters = targetLength / 2;
    uint32_t copied = length < characters ? length : characters;
    // The cast prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (uint32_t i = 0; i < copied; ++i) putWide(target, i, static_cast<unsigned char>(text[i]));
    for (uint32_t i = copied; i < characters; ++i) putWide(target, i, 0);
    // Four characters into 8 bytes all fit, yet return kConvValueCut for want of a zero.
    return length < characters ? 0 : kConvValueCut;
}

uint32_t copyWideText(const char* text, uint32_t length, uint8_t* target, uint32_t targetLength) {
    uint32_t characters = targetLength / 2;
    if (characters == 0) return kConvTextTruncated;
    bool fits = length < characters;
    uint32_t copied = fits ? length : characters - 1;
    for (uint32_t i = 0; i < copied; ++i) putWide(target, i, static_cast<unsigned char>(text[i]));
    putWide(target, copied, 0);
    return fits ? 0 : kConvTextTruncated;
}

uint32_t copyCharText(const char* text, uint32_t length, uint8_t* target, uint32_t targetLength) {
    if (length < targetLength) {
        std::memcpy(target, text, length);
        target[length] = 0;
        return 0;
    }
    if (targetLength != 0) {
        std::memcpy(target, text, targetLength - 1);
        target[targetLength - 1] = 0;
    }
    return kConvTextTruncated;
}
