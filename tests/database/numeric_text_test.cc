/*
 * Parses number texts into NumericText records, shifts and copies the parsed text, and converts
 * texts into client integers and big-endian host integers. A record has to be filled by parse
 * before shiftPoint or copyText works on it, and its status tells whether the text was a number
 * and fitted. The integer tests look for a range error, a lost fraction or an unwritten target.
 * Small helpers for EBCDIC digits, fixed-width digits and byte order are checked at the end. Each
 * test builds its own records, so nothing is shared between them.
 */
#include "database/numeric_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "database/conversion_frame.h"

namespace {

// The expected state of a record after parsing. The text has neither leading zeros nor zeros at
// the end of its fraction, and the digit counts describe that shortened text.
struct ParseCase {
    const char* input;
    // 0 is an accepted number and 2 a text that is none. After a 2 the record still holds what was
    // read up to the error, such as "1" from "1-2".
    uint32_t status;
    const char* text;
    uint32_t integerDigits;
    uint32_t fractionDigits;
    uint8_t negative;
};

// A blank after the digits ends the number, so "12 abc" is accepted as 12. The separator is kept
// as written, an exponent stays in the text without being counted, and "-0" has the text "0" with
// the negative flag set.
TEST(NumericText, ParsesAndNormalisesNumberTexts) {
    const ParseCase cases[] = {
        {"  -012.3400", 0, "-12.34", 2, 2, 1},
        {"+.5", 0, ".5", 0, 1, 0},
        {"0.000", 0, "0", 0, 0, 0},
        {"-0", 0, "0", 0, 0, 1},
        {"12 abc", 0, "12", 2, 0, 0},
        {"1.5E-3", 0, "1.5E-3", 1, 1, 0},
        {"0E5", 0, "0", 0, 0, 0},
        {"- 7", 0, "-7", 1, 0, 1},
        {".", 0, "0", 0, 0, 0},
        {"100", 0, "100", 3, 0, 0},
        {"1,250", 0, "1,25", 1, 2, 0},
        {"", 2, "0", 0, 0, 0},
        {"   ", 2, "0", 0, 0, 0},
        {"-", 2, "0", 0, 0, 1},
        {"1-2", 2, "1", 1, 0, 0},
        {"++1", 2, "0", 0, 0, 0},
        {"1E", 2, "1E", 1, 0, 0},
        {"1.2.3", 2, "1.2", 1, 1, 0},
    };
    for (const ParseCase& c : cases) {
        NumericText record;
        NumericText::parse(&record, c.input);
        SCOPED_TRACE(c.input);
        EXPECT_EQ(record.status, c.status);
        EXPECT_STREQ(record.text, c.text);
        EXPECT_EQ(record.length, std::strlen(c.text));
        EXPECT_EQ(record.integerDigits, c.integerDigits);
        EXPECT_EQ(record.fractionDigits, c.fractionDigits);
        EXPECT_EQ(record.negative, c.negative);
    }
}

TEST(NumericText, TextTooLongForTheRecordIsOutOfRange) {
    // Ten digits more than the record can store, none of them a zero that could be dropped.
    std::string digits(NumericText::kCapacity + 10, '7');
    NumericText record;
    NumericText::parse(&record, digits.c_str());
    EXPECT_EQ(record.status, kNumericOutOfRange);
    // The length stays below the capacity, which leaves room for the terminator.
    EXPECT_LT(record.length, NumericText::kCapacity);
    // Leading zeros and blanks are not stored, so they never overflow the record.
    std::string padded = std::string(1000, ' ') + std::string(1000, '0') + "5";
    NumericText::parse(&record, padded.c_str());
    EXPECT_EQ(record.status, kNumericValid);
    EXPECT_STREQ(record.text, "5");
}

// One text and the integer converter it goes through. The converters share one signature, so the
// target is untyped and size gives the number of bytes to compare.
struct IntegerCase {
    uint32_t (*convert)(const char*, void*);
    size_t size;
    const char* text;
    uint32_t code;
    int64_t value;  // compared in the target's width when the code stores one
};

// The range check comes before the fraction: "2147483648.5" is out of range, not cut. A negative
// fraction such as "-0.5" is refused for unsigned targets although it would cut to zero, while
// "-0" is accepted. These converters pass over an exponent, so "1E9" stores 1.
TEST(NumericText, TextToClientIntegersCheckRangeAndFraction) {
    const IntegerCase cases[] = {
        {textToI8, 1, "127", 0, 127},
        {textToI8, 1, "128", kConvIntegerOutOfRange, 0},
        {textToI8, 1, "-128", 0, -128},
        {textToI8, 1, "12.5", kConvFractionTruncated, 12},
        {textToI8, 1, "1000", kConvIntegerOutOfRange, 0},
        {textToU8, 1, "-1", kConvIntegerOutOfRange, 0},
        {textToU8, 1, "-0.5", kConvIntegerOutOfRange, 0},
        {textToU8, 1, "255.9", kConvFractionTruncated, 255},
        {textToU8, 1, "-0", 0, 0},
        {textToI16, 2, "-32768", 0, -32768},
        {textToI16, 2, "32768", kConvIntegerOutOfRange, 0},
        {textToU16, 2, "65535", 0, 65535},
        {textToI32, 4, "2147483647", 0, 2147483647},
        {textToI32, 4, "2147483648", kConvIntegerOutOfRange, 0},
        {textToI32, 4, "-2147483648", 0, -2147483648LL},
        {textToI32, 4, "-2147483649", kConvIntegerOutOfRange, 0},
        {textToI32, 4, "2147483648.5", kConvIntegerOutOfRange, 0},
        {textToI32, 4, "1E9", 0, 1},
        {textToU32, 4, "4294967295", 0, 4294967295LL},
        {textToU32, 4, "4294967296", kConvIntegerOutOfRange, 0},
        {textToI64, 8, "-9223372036854775808", 0, INT64_MIN},
        {textToI64, 8, "9223372036854775808", kConvIntegerOutOfRange, 0},
        {textToU64, 8, "18446744073709551615", 0, -1},
        {textToU64, 8, "18446744073709551616", kConvIntegerOutOfRange, 0},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t target[8] = {};
        EXPECT_EQ(c.convert(c.text, target), c.code);
        // Comparing the first bytes of the 64-bit value works because the client is little-endian.
        // The expected -1 has the same bits as 18446744073709551615.
        if (c.code != kConvIntegerOutOfRange) EXPECT_EQ(std::memcmp(target, &c.value, c.size), 0);
    }
}

TEST(NumericText, TextThatIsNoNumberLeavesTheTargetUnwritten) {
    // Two different start values show that neither byte of the 16-bit target is touched.
    uint8_t target[2] = {0xAA, 0xBB};
    EXPECT_EQ(textToI16("abc", target), kConvInvalidData);
    EXPECT_EQ(target[0], 0xAA);
    EXPECT_EQ(target[1], 0xBB);
}

// The high byte comes first: -2 is FF FE, and 258 is 00 00 01 02. A lost fraction is reported as
// kConvValueCut here, where the client integers report kConvFractionTruncated.
TEST(NumericText, TextToHostIntegersAreBigEndian) {
    uint8_t target[8] = {};
    EXPECT_EQ(textToHostSmallint("-2", target), 0u);
    EXPECT_EQ(target[0], 0xFF);
    EXPECT_EQ(target[1], 0xFE);
    EXPECT_EQ(textToHostInteger("258.7", target), kConvValueCut);
    const uint8_t integer[] = {0, 0, 1, 2};
    EXPECT_EQ(std::memcmp(target, integer, 4), 0);
    EXPECT_EQ(textToHostBigint("99999999999999999999", target), kConvIntegerOutOfRange);
}

// A positive shift moves the point left, a negative one right, adding zeros as needed: "5" by 2
// becomes ".05", "12" by -3 becomes "12000". Both digit counts must follow the new text, and zero
// stays "0" whatever the shift.
TEST(NumericText, ShiftPointMovesTheDecimalPoint) {
    struct Case { const char* text; int32_t shift; const char* result; uint32_t integerDigits, fractionDigits; };
    const Case cases[] = {
        {"5", 2, ".05", 0, 2},        {"-1234", 2, "-12.34", 2, 2}, {"1.5", -2, "150", 3, 0},
        {"1.5", 2, ".015", 0, 3},     {"-5", 3, "-.005", 0, 3},    {"12", -3, "12000", 5, 0},
        {"0", 4, "0", 0, 0},          {"123.456", -1, "1234.56", 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NumericText record;
        NumericText::parse(&record, c.text);
        NumericText::shiftPoint(&record, c.shift, '.');
        EXPECT_EQ(record.status, kNumericValid);
        EXPECT_STREQ(record.text, c.result);
        EXPECT_EQ(record.integerDigits, c.integerDigits);
        EXPECT_EQ(record.fractionDigits, c.fractionDigits);
    }
    NumericText record;
    NumericText::parse(&record, "1");
    // This would need 100000 added zeros, more than the record holds, so the status changes
    // instead of the text running over.
    NumericText::shiftPoint(&record, -100000, '.');
    EXPECT_EQ(record.status, kNumericOutOfRange);
}

// The capacity includes the terminator: "12.34" needs 6. A cut returns 4 even at capacity 0, so
// the result is a code and not the number of characters copied.
TEST(NumericText, CopyTextCutsToTheCapacity) {
    NumericText record;
    NumericText::parse(&record, "12.34");
    char target[8];
    EXPECT_EQ(NumericText::copyText(&record, target, 5), 4u);
    EXPECT_STREQ(target, "12.3");
    EXPECT_EQ(NumericText::copyText(&record, target, 6), 0u);
    EXPECT_STREQ(target, "12.34");
    EXPECT_EQ(NumericText::copyText(&record, target, 0), 4u);
}

// In contrast to parse, the minus of a negative zero stays in the text, and an empty source gives
// an empty text with code 0. Characters after the number are reported, but the number before them
// is still written.
TEST(NumericText, NormaliseDropsSignZerosAndBlanks) {
    struct Case { const char* source; const char* text; uint32_t code; };
    const Case cases[] = {
        {"  +007.500  ", "7.5", 0}, {"-0.000", "-0", 0}, {"12x", "12", kConvInvalidData},
        {"", "", 0},                {".00", "0", 0},     {"1,20", "1,2", 0},
    };
    for (const Case& c : cases) {
        char target[32];
        EXPECT_EQ(normaliseNumericText(c.source, target, sizeof target), c.code) << c.source;
        EXPECT_STREQ(target, c.text) << c.source;
    }
    // Room for two digits and a terminator. The cut text is ended inside the array and reported as
    // invalid data.
    char small[3];
    EXPECT_EQ(normaliseNumericText("12345", small, sizeof small), kConvInvalidData);
    EXPECT_STREQ(small, "12");
}

TEST(NumericText, DigitHelpers) {
    const uint8_t digits[] = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5};
    EXPECT_EQ(ebcdicDigits3(digits), 123u);
    EXPECT_EQ(ebcdicDigits5(digits), 12345u);
    // Six digits and a zero fit. Because the array starts zeroed, the text is ended even if a
    // helper writes digits only.
    char text[7] = {};
    formatDigits4(42, text);
    EXPECT_STREQ(text, "0042");
    formatDigits6(123456, text);
    EXPECT_STREQ(text, "123456");
    uint8_t bytes[4];
    putU32BigEndian(bytes, 0x01020304);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
}

}  // namespace
