// The parsed form of a number text and the range-checked conversions built on it.
//
// `NumericText::parse` reads a text such as "  -012.3400" into a normalised text ("-12.34") with its
// digit counts. The text lives in the record (kCapacity bytes); a number whose normalised text would
// not fit is reported out of range (status 3). The extractors take a typed integer out of the record
// and set the status: 3 out of range, 1 fraction digits dropped. The exponent of a text is kept but
// never applied to the counts or the values.
#ifndef HLX_DATABASE_NUMERIC_TEXT_H
#define HLX_DATABASE_NUMERIC_TEXT_H

#include <cstdint>

constexpr uint32_t kNumericValid = 0;
constexpr uint32_t kNumericFractionDropped = 1;
constexpr uint32_t kNumericNotANumber = 2;
constexpr uint32_t kNumericOutOfRange = 3;

struct NumericText {
    static constexpr uint32_t kCapacity = 400;

    uint32_t status;
    uint32_t integerDigits;   // leading zeros not counted
    uint32_t fractionDigits;  // trailing zeros not counted
    uint32_t length;          // of text, its zero byte not counted
    uint8_t allZero;
    uint8_t negative;
    char text[kCapacity];

    static void parse(NumericText* record, const char* text);

    static void fromI8(NumericText* record, int8_t value);
    static void fromU8(NumericText* record, uint8_t value);
    static void fromI16(NumericText* record, int16_t value);
    static void fromU16(NumericText* record, uint16_t value);
    static void fromI32(NumericText* record, int32_t value);
    static void fromU32(NumericText* record, uint32_t value);
    static void fromI64(NumericText* record, int64_t value);
    static void fromU64(NumericText* record, uint64_t value);

    static int8_t toI8(NumericText* record);
    static uint8_t toU8(NumericText* record);
    static int16_t toI16(NumericText* record);
    static uint16_t toU16(NumericText* record);
    static int32_t toI32(NumericText* record);
    static uint32_t toU32(NumericText* record);
    static int64_t toI64(NumericText* record);
    static uint64_t toU64(NumericText* record);

    // Divides the value by 10^shift (shift > 0) or multiplies it (shift < 0) by moving the decimal
    // point; `point` is written where a point is inserted. The edited text is parsed into the record.
    static void shiftPoint(NumericText* record, int32_t shift, char point);

    // Copies the text and its zero byte: 0; when it does not fit, capacity - 1 bytes and a zero
    // byte (nothing for capacity 0): 4.
    static uint32_t copyText(NumericText* record, char* target, uint32_t capacity);
};

// Text to client integer in machine byte order: 0, 31005 (not a number; target unwritten),
// 31007 (fraction dropped) or 31012 (out of range). The target needs the type's size.
uint32_t textToI8(const char* text, void* target);
uint32_t textToU8(const char* text, void* target);
uint32_t textToI16(const char* text, void* target);
uint32_t textToU16(const char* text, void* target);
uint32_t textToI32(const char* text, void* target);
uint32_t textToU32(const char* text, void* target);
uint32_t textToI64(const char* text, void* target);
uint32_t textToU64(const char* text, void* target);

// Text to host big-endian integer of 2, 4 or 8 bytes: 0, 31005, 31011 (fraction dropped), 31012.
uint32_t textToHostSmallint(const char* text, void* target);
uint32_t textToHostInteger(const char* text, void* target);
uint32_t textToHostBigint(const char* text, void* target);

// Normalises a number text ("  +007.500 " to "7.5") into at most `capacity` bytes with its zero
// byte. 0, or 31005 when anything but blanks follows the number or the target is too small.
uint32_t normaliseNumericText(const char* source, char* target, uint32_t capacity);

// Digit helpers: the low four bits of consecutive zoned or EBCDIC digit bytes, fixed-width ASCII
// digits, and a 32-bit value stored most significant byte first.
uint32_t ebcdicDigits3(const uint8_t* digits);
uint32_t ebcdicDigits5(const uint8_t* digits);
void formatDigits4(uint32_t value, char* target);
void formatDigits6(uint32_t value, char* target);
void putU32BigEndian(uint8_t* target, uint32_t value);

#endif
