// The intermediate forms that numbers take on their way between host and client: numeric text,
// the 19-byte numeric record, host packed and zoned decimal, the ASCII zoned text of the NUMERIC
// host form, 128-bit magnitudes, doubles and decimal-float text.
//
// Packed decimal of precision p: p / 2 + 1 bytes, digits in nibbles high first, the sign in the low
// nibble of the last byte (written F or D; read D or B negative, A, C, E, F positive, 0 to 9 invalid).
// Zoned decimal: one byte per digit, zone high, digit low; the last byte's zone D or B is negative.
// Host values come from outside: every reader checks its digits, sign and scale.
#ifndef HLX_DATABASE_NUMERIC_FORMS_H
#define HLX_DATABASE_NUMERIC_FORMS_H

#include <cstdint>

#include "database/decimal/tallix_context.h"

// The largest number of digits of a host DECIMAL or NUMERIC field.
constexpr uint32_t kMaxHostDecimalDigits = 63;

// A 128-bit unsigned magnitude, high half first; limited to 37 decimal digits.
struct U128 {
    uint64_t high;
    uint64_t low;
};

// The client numeric record: precision, scale, sign (1 positive or zero, 0 negative), magnitude.
constexpr uint32_t kNumericRecordSize = 19;
namespace numeric_record {
constexpr uint32_t kPrecision = 0;
constexpr uint32_t kScale = 1;
constexpr uint32_t kSign = 2;
constexpr uint32_t kMagnitude = 3;  // 16 bytes, least significant first
}  // namespace numeric_record

// Gives the text exactly `digits` fraction digits (it needs room for them); 0, or -1 when a
// non-zero digit was dropped.
int32_t setFractionDigits(char* text, uint32_t capacity, int32_t digits);

// Moves the decimal point `places` to the left (> 0) or right (< 0), writing "."; the text needs
// room for |places| + 1 more characters. False when the capacity would be exceeded (text unchanged).
bool shiftDecimalPoint(char* text, uint32_t capacity, int32_t places);

// Digit text (at most 37 digits) to a magnitude: 0, or 1 when the text is longer.
uint32_t decimalTextToU128(U128* result, const char* digits);
// A magnitude to exactly 37 digits and a zero byte (38 bytes): 0, or 1 when it is 10^37 or more.
uint32_t u128ToDecimalText(const U128& value, char* text);

// Text to double by the runtime's conversion, accepting "." or "," as the decimal separator.
double textToDouble(const char* text);
// Stores the value rounded to single precision; 31004 when that overflowed, underflowed or was
// invalid.
uint32_t doubleToFloatChecked(double value, float* target);

// Number text to packed decimal of p / 2 + 1 bytes: 0, 31005 (not a number, target cleared),
// 31011 (fraction digits dropped), 31012 (integer digits do not fit, target cleared).
uint32_t textToPacked(const char* text, uint8_t* target, int32_t precision, int32_t scale);
// Number text to zoned decimal of p bytes; as textToPacked, but the target is left untouched on
// 31005 and 31012.
uint32_t textToZoned(const char* text, uint8_t* target, int32_t precision, int32_t scale);

// Packed decimal of `length` bytes with `scale` fraction digits to number text (".05", "-123.45",
// "0.00") in `capacity` bytes; its length in *textLength. 31005 for a digit nibble above 9, a sign
// nibble 0 to 9, a scale beyond the digits, a field longer than 63 digits or a short capacity.
uint32_t packedToText(const uint8_t* source, uint32_t length, char* text, uint32_t capacity,
                      uint32_t scale, uint32_t* textLength);
// Zoned decimal to number text (plain) or to the ASCII zoned text of the host form; the same
// checks as packedToText for the digit nibbles and the scale.
uint32_t zonedToText(const uint8_t* source, uint32_t length, char* text, uint32_t capacity,
                     uint32_t scale, bool plain, uint32_t* textLength);

// Number text to the 19-byte record with the precision and scale: 0, 31007 (fraction digits
// dropped toward zero), 31012 (integer digits beyond the precision or 37, record unchanged), 31005
// (not a number, or a precision or scale that the record cannot hold).
uint32_t textToNumericRecord(const char* text, uint8_t* record, int32_t precision, uint32_t scale);
// The record to zero-ended text with `point` as separator: 0, 31011 (cut to the target), 31005
// (a magnitude of 10^37 or more).
uint32_t numericRecordToText(const uint8_t* record, char* target, uint32_t targetLength, char point);

// Scientific text of a decimal64 (precision 16) or decimal128 value; the text needs 44 bytes.
void decFloatToText(const uint8_t* source, char* text, uint16_t precision, uint16_t separatorCode);

// "," for the separator code 1, "." for every other code.
char decimalSeparatorFor(uint16_t code);

// The decimal context's rounding mode for a rounding code of the conversion options: 0 half-even,
// 1 half-up, 2 down, 3 ceiling, 4 floor, 5 half-down, 6 up, any other code round-05up.
int32_t decFloatRoundingFor(uint32_t code);

#endif
