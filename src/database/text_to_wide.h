// Client text into wide client text: each byte of an ASCII text becomes one 16-bit character in
// the machine's byte order, and the rest of the target, counted in whole characters, is filled with
// zero characters.
#ifndef HLX_DATABASE_TEXT_TO_WIDE_H
#define HLX_DATABASE_TEXT_TO_WIDE_H

#include <cstdint>

// 31011 when no zero character fits after the text (the text is cut to the target), else 0.
uint32_t textToWide(const char* text, uint32_t length, uint8_t* target, uint32_t targetLength);

// Widens the text with its zero character when 2 x length + 2 bytes fit; else as many whole
// characters as leave room for a zero character (nothing below 2 bytes): 31003.
uint32_t copyWideText(const char* text, uint32_t length, uint8_t* target, uint32_t targetLength);

// Copies the text with its zero byte when length < targetLength; else targetLength - 1 bytes and
// a zero byte (nothing for 0 bytes): 31003.
uint32_t copyCharText(const char* text, uint32_t length, uint8_t* target, uint32_t targetLength);

#endif
