/*
 * Converts between number text and packed decimal, zoned decimal, the 19-byte numeric record,
 * 128-bit magnitudes and floating-point values by calling the conversion functions directly. The
 * tests feed in literal text or bytes and compare the return code, the output or both. A cut
 * fraction comes with a code and a stored result, while a refused value gives zeros in a packed
 * target and leaves a zoned target or a record as it was. The tests depend on no order among
 * themselves; the one that changes the process-wide numeric locale sets it back.
 */
#include "database/numeric_forms.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "database/conversion_frame.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Two digits go into a byte, with the sign in the last half byte: D for negative, F for positive.
// The digits are placed by scale: "-123.456" at precision 5 and scale 2 keeps 12345, and "1234.5"
// would need the six digits 123450 and is refused. A scale above the precision is invalid.
TEST(NumericForms, TextToPackedLaysOutDigitsAndSign) {
    struct Case { const char* text; int32_t precision, scale; uint32_t code; Bytes bytes; };
    const Case cases[] = {
        {"-123.456", 5, 2, kConvValueCut, {0x12, 0x34, 0x5D}},
        {"1234.5", 5, 2, kConvIntegerOutOfRange, {0x00, 0x00, 0x00}},
        {"12", 4, 0, 0, {0x00, 0x01, 0x2F}},
        {"  +0.5 ", 3, 1, 0, {0x00, 0x5F}},
        {"abc", 3, 0, kConvInvalidData, {0x00, 0x00}},
        {"1E3", 3, 0, kConvInvalidData, {0x00, 0x00}},
        {"7", 1, 2, kConvInvalidData, {0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The expected bytes also give the target's size, so each list must have precision / 2 + 1
        // bytes.
        Bytes target(c.bytes.size(), 0xEE);
        EXPECT_EQ(textToPacked(c.text, target.data(), c.precision, c.scale), c.code);
        EXPECT_EQ(target, c.bytes);
    }
}

// Each digit takes a byte with zone F, and zone D in the last byte marks a negative value. Unlike
// the packed form, a refused text does not zero the target.
TEST(NumericForms, TextToZonedLeavesTheTargetOnRejection) {
    Bytes target(3, 0xEE);
    EXPECT_EQ(textToZoned("-1.5", target.data(), 3, 1), 0u);
    EXPECT_EQ(target, (Bytes{0xF0, 0xF1, 0xD5}));
    Bytes untouched(3, 0xEE);
    EXPECT_EQ(textToZoned("x", untouched.data(), 3, 1), kConvInvalidData);
    // At scale 1 the text stands for 1234.0, five digits where three are allowed.
    EXPECT_EQ(textToZoned("1234", untouched.data(), 3, 1), kConvIntegerOutOfRange);
    EXPECT_EQ(untouched, Bytes(3, 0xEE));
}

// Sign half bytes C, E and F read as positive, B and D as negative. A value below one has no zero
// before the point, but zero itself prints as "0.00", and a negative zoned zero keeps its minus.
TEST(NumericForms, PackedAndZonedReadBackAsNumberText) {
    struct Case { Bytes bytes; bool zoned; uint32_t scale; uint32_t code; const char* text; };
    const Case cases[] = {
        {{0x00, 0x12, 0x3C}, false, 2, 0, "1.23"},
        {{0x00, 0x00, 0x5D}, false, 2, 0, "-.05"},
        {{0x00, 0x00, 0x0F}, false, 2, 0, "0.00"},
        {{0x12, 0x34, 0x5B}, false, 0, 0, "-12345"},
        {{0x12, 0x34, 0x5E}, false, 1, 0, "1234.5"},
        {{0x1A, 0x3C}, false, 0, kConvInvalidData, ""},  // digit nibble A
        {{0x12, 0x35}, false, 0, kConvInvalidData, ""},  // sign nibble 5
        {{0x1C}, false, 2, kConvInvalidData, ""},        // scale beyond the digits
        {{0xF1, 0xF2, 0xD3}, true, 1, 0, "-12.3"},
        {{0xF0, 0xF0, 0xB0}, true, 2, 0, "-0.00"},
        {{0xF1, 0xFA}, true, 0, kConvInvalidData, ""},
        {{0xF1}, true, 2, kConvInvalidData, ""},
    };
    for (const Case& c : cases) {
        char text[80] = "";
        uint32_t length = 0;
        // With the sixth argument true the zoned reader writes a leading minus and a decimal
        // point; the host-form test below passes false.
        uint32_t code = c.zoned ? zonedToText(c.bytes.data(), c.bytes.size(), text, sizeof text, c.scale, true, &length)
                                : packedToText(c.bytes.data(), c.bytes.size(), text, sizeof text, c.scale, &length);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(code, c.code);
        // The text and its length are compared on success only, because a refusal promises nothing
        // about them.
        if (code == 0) {
            EXPECT_STREQ(text, c.text);
            EXPECT_EQ(length, std::strlen(c.text));
        }
    }
    // Forty bytes are 79 digits and a sign half byte. The text buffer has room for them, so the
    // refusal is due to the source.
    Bytes tooLong(40, 0x11);
    char text[200];
    uint32_t length;
    EXPECT_EQ(packedToText(tooLong.data(), tooLong.size(), text, sizeof text, 0, &length), kConvInvalidData);
}

// The last byte 0xD3 becomes 0x73, the letter s in ASCII. This form has no decimal point, although
// the scale is 1.
TEST(NumericForms, ZonedHostFormMarksNegativeWithZone7) {
    const uint8_t zoned[] = {0xF1, 0xF2, 0xD3};
    char text[8];
    uint32_t length = 0;
    ASSERT_EQ(zonedToText(zoned, 3, text, sizeof text, 1, false, &length), 0u);
    EXPECT_STREQ(text, "12s");
    EXPECT_EQ(length, 3u);
}

// Byte 2 is the sign, with 1 for positive. The fraction is cut and not rounded: 123.456 at scale 2
// stores 12345.
TEST(NumericForms, NumericRecordFromText) {
    uint8_t record[kNumericRecordSize];
    ASSERT_EQ(textToNumericRecord("123.456", record, 5, 2), kConvFractionTruncated);
    EXPECT_EQ(record[0], 5);
    EXPECT_EQ(record[1], 2);
    EXPECT_EQ(record[2], 1);
    EXPECT_EQ(record[3] | record[4] << 8, 12345);
    std::memset(record, 0xEE, sizeof record);
    // Precision 0 leaves no room for a digit, and the record must stay untouched.
    EXPECT_EQ(textToNumericRecord("-1", record, 0, 0), kConvIntegerOutOfRange);
    EXPECT_EQ(record[0], 0xEE);
    // A negative value cut to zero is a positive zero.
    ASSERT_EQ(textToNumericRecord("-0.4", record, 5, 0), kConvFractionTruncated);
    EXPECT_EQ(record[2], 1);
    // 38 integer digits do not fit the 37-digit magnitude, whatever the precision.
    EXPECT_EQ(textToNumericRecord(std::string(38, '9').c_str(), record, 40, 0), kConvIntegerOutOfRange);
    EXPECT_EQ(textToNumericRecord("1", record, 5, 200), kConvInvalidData);
    // The largest magnitude: 37 nines, compared with (10**37 - 1).to_bytes(16, 'little').
    ASSERT_EQ(textToNumericRecord(std::string(37, '9').c_str(), record, 37, 0), 0u);
    const Bytes expected = {255, 255, 255, 255, 159, 54, 244, 0, 217, 70, 218, 213, 16, 238, 133, 7};
    EXPECT_EQ(Bytes(record + 3, record + 19), expected);
}

TEST(NumericForms, NumericRecordToText) {
    // The sign byte 0 means negative, 0x3039 is 12345, and the initialiser zeroes the other
    // magnitude bytes.
    uint8_t record[kNumericRecordSize] = {5, 2, 0, 0x39, 0x30};
    char text[64];
    EXPECT_EQ(numericRecordToText(record, text, sizeof text, ','), 0u);
    EXPECT_STREQ(text, "-123,45");
    // Capacity 5 counts the terminator, so four characters remain.
    EXPECT_EQ(numericRecordToText(record, text, 5, ','), kConvValueCut);
    EXPECT_STREQ(text, "-123");
    // All bits set give a number of 39 digits, beyond the 37 a record may hold.
    std::memset(record + 3, 0xFF, 16);
    EXPECT_EQ(numericRecordToText(record, text, sizeof text, '.'), kConvInvalidData);
}

// A positive shift moves the point to the left after adding zeros in front, so "123" by 2 becomes
// "001.23". A negative shift moves it to the right, and a comma becomes a point. Text that would
// outgrow the buffer is left unchanged.
TEST(NumericForms, DecimalPointAndFractionEdits) {
    char text[32] = "123";
    ASSERT_TRUE(shiftDecimalPoint(text, sizeof text, 2));
    EXPECT_STREQ(text, "001.23");
    std::strcpy(text, "-1,5");
    ASSERT_TRUE(shiftDecimalPoint(text, sizeof text, -2));
    EXPECT_STREQ(text, "-150.0");
    std::strcpy(text, "12");
    EXPECT_FALSE(shiftDecimalPoint(text, sizeof text, 40));
    EXPECT_STREQ(text, "12");

    struct Case { const char* text; int32_t digits; int32_t result; const char* edited; };
    // The result is -1 only when a nonzero digit is dropped: "1.25" to one digit loses the 5,
    // "1.20" loses nothing. Digits are cut, not rounded, and the point goes when no fraction is
    // left.
    const Case cases[] = {{"1.5", 3, 0, "1.500"}, {"1.25", 1, -1, "1.2"}, {"1.20", 1, 0, "1.2"},
                          {"7", 2, 0, "7.00"},     {"7.9", 0, -1, "7"}};
    for (const Case& c : cases) {
        std::strcpy(text, c.text);
        EXPECT_EQ(setFractionDigits(text, sizeof text, c.digits), c.result) << c.text;
        EXPECT_STREQ(text, c.edited) << c.text;
    }
}

// The output is always 37 digits wide, so this 36-digit number comes back with a leading zero. The
// array has one more place for the terminator.
TEST(NumericForms, MagnitudesOf37Digits) {
    U128 value;
    EXPECT_EQ(decimalTextToU128(&value, "340282366920938463463374607431768211"), 0u);
    char text[38];
    EXPECT_EQ(u128ToDecimalText(value, text), 0u);
    EXPECT_STREQ(text, "0340282366920938463463374607431768211");
    EXPECT_EQ(decimalTextToU128(&value, std::string(38, '1').c_str()), 1u);
    // The high half comes first. This is 10**37, one above the largest magnitude, and is refused.
    EXPECT_EQ(u128ToDecimalText(U128{0x0785EE10D5DA46D9ull, 0x00F436A000000000ull}, text), 1u);
}

TEST(NumericForms, TextToDoubleAcceptsEitherSeparator) {
    EXPECT_EQ(textToDouble("1,5"), 1.5);
    EXPECT_EQ(textToDouble("1.5"), 1.5);
    // setlocale returns null when the German locale is not installed, and the check is then passed
    // over. In that locale the C library expects a comma as decimal separator.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
        EXPECT_EQ(textToDouble("1.5"), 1.5);
        // The locale belongs to the whole process and would otherwise affect tests that run later.
        std::setlocale(LC_NUMERIC, "C");
    }
}

// 1e39 lies above the largest float, and 1e-50 would turn into zero; both are reported. Negative
// zero is a real zero and passes.
TEST(NumericForms, DoubleToFloatReportsWhatDoesNotFit) {
    float value;
    EXPECT_EQ(doubleToFloatChecked(1.5, &value), 0u);
    EXPECT_EQ(value, 1.5f);
    EXPECT_EQ(doubleToFloatChecked(1e39, &value), kConvOutOfRange);
    EXPECT_EQ(doubleToFloatChecked(1e-50, &value), kConvOutOfRange);
    EXPECT_EQ(doubleToFloatChecked(-0.0, &value), 0u);
}

}  // namespace
