/*
 * Checks the conversions between Tallix numbers, text and the 8-byte and 16-byte decimal
 * interchange formats. Encoding cases go from text through exactNumber to the encoder and compare
 * the bytes as hex; decoding cases go from hex through bytes64 back to text. The context passed to
 * a call supplies rounding mode and decimal point and collects status bits. The bytes are
 * big-endian, so the first one carries the sign.
 */
#include "database/decimal/tallix_interchange.h"

#include <gtest/gtest.h>

#include <string>

#include "tallix_test_util.h"

namespace {

using hlx::decimal::NumberBuffer;
using hlx::test::contextOf;
using hlx::test::exactNumber;
using hlx::test::textOf;

std::string hex(const uint8_t* bytes, size_t n) {
    std::string text;
    char digit[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(digit, sizeof digit, "%02X", bytes[i]);
        text += digit;
    }
    return text;
}

// Expects sixteen hex digits. Byte i comes from characters 2i and 2i + 1.
TallixDecimal64 bytes64(const std::string& hexText) {
    TallixDecimal64 d;
    for (size_t i = 0; i < 8; ++i) d.bytes[i] = static_cast<uint8_t>(std::stoul(hexText.substr(2 * i, 2), nullptr, 16));
    return d;
}

// The leading bits hold sign, exponent and top digit. 1 gives 2238...: biased exponent 398 for 0,
// with the digit in the lowest declet. -7.50 gives A230...: sign set, biased exponent 396 for -2,
// declet 3D0 for 750. 1E+384 is past the largest stored exponent, 369, so it becomes a 1 with
// fifteen zeros at 369 and reports clamped.
TEST(TallixInterchange, EncodesDecimal64) {
    struct Case {
        const char* number;
        // -1 keeps the kind's half-even mode: 12345678901234565 drops a 5 behind an even 6, so the
        // 6 stays and the exponent rises by one. Under round-down, 1E+385 stops at the largest
        // finite value instead of Infinity.
        int32_t rounding;
        const char* bytes;
        uint32_t status;
    } cases[] = {
        {"1", -1, "2238000000000001", 0},
        {"-0", -1, "A238000000000000", 0},
        {"Infinity", -1, "7800000000000000", 0},
        {"-Infinity", -1, "F800000000000000", 0},
        {"NaN", -1, "7C00000000000000", 0},
        {"sNaN", -1, "7E00000000000000", 0},
        {"9999999999999999E+369", -1, "77FCFF3FCFF3FCFF", 0},
        {"1E+385", -1, "7800000000000000", kTallixOverflow | kTallixInexact | kTallixRounded},
        {"1E+385", kTallixRoundDown, "77FCFF3FCFF3FCFF", kTallixOverflow | kTallixInexact | kTallixRounded},
        {"1E+384", -1, "47FC000000000000", kTallixClamped},
        {"0E+999", -1, "43FC000000000000", kTallixClamped},
        {"0E-999", -1, "0000000000000000", kTallixClamped},
        {"NaN1234567890123456", -1, "7C00000000000000", 0},
        {"NaN123456", -1, "7C00000000028E56", 0},
        {"1234567890123456", -1, "263934B9C1E28E56", 0},
        {"-7.50", -1, "A2300000000003D0", 0},
        {"12345678901234565", -1, "263D34B9C1E28E56", kTallixInexact | kTallixRounded},
        {"1E-399", -1, "0000000000000000", kTallixSubnormal | kTallixUnderflow | kTallixInexact | kTallixRounded | kTallixClamped},
    };
    for (const Case& c : cases) {
        TallixContext context = contextOf(kTallixKind64, c.rounding);
        TallixDecimal64 d;
        Tallix64FromNumber(&d, exactNumber(c.number).get(), &context);
        EXPECT_EQ(hex(d.bytes, 8), c.bytes) << c.number;
        EXPECT_EQ(context.status, c.status) << c.number;
    }
}

TEST(TallixInterchange, EncodesDecimal128) {
    TallixContext context = contextOf(kTallixKind128);
    TallixDecimal128 d;
    Tallix128FromNumber(&d, exactNumber("1").get(), &context);
    EXPECT_EQ(hex(d.bytes, 16), "22080000000000000000000000000001");
    Tallix128FromNumber(&d, exactNumber("-Infinity").get(), &context);
    EXPECT_EQ(hex(d.bytes, 16), "F8000000000000000000000000000000");
    EXPECT_EQ(context.status, 0u);
}

TEST(TallixInterchange, DecodesToNumbersAndText) {
    struct Case {
        const char* bytes;
        const char* text;
        const char* commaText;
    } cases[] = {
        {"2238000000000001", "1", "1"},
        {"2234000000000010", "1.0", "1,0"},
        {"A2300000000003D0", "-7.50", "-7,50"},
        {"7E00000000000000", "sNaN", "sNaN"},
        {"FFFFFFFFFFFFFFFF", "-sNaN999999999999999", "-sNaN999999999999999"},
        {"7C000000000049C5", "NaN12345", "NaN12345"},
        {"77FCFF3FCFF3FCFF", "9.999999999999999E+384", "9,999999999999999E+384"},
        {"0000000000000001", "1E-398", "1E-398"},
        {"7800000000000123", "Infinity", "Infinity"},
        // A non-canonical declet decodes by the table: 0x3FF is 999.
        {"22380000000003FF", "999", "999"},
    };
    for (const Case& c : cases) {
        TallixDecimal64 d = bytes64(c.bytes);
        // Sixteen digits, plus room for sign, point, leading zeros or exponent, and the
        // terminator.
        char text[16 + 15];
        TallixContext context = contextOf(kTallixKind64);
        EXPECT_STREQ(Tallix64ToString(&d, text, &context), c.text) << c.bytes;
        context.decimalPoint = ',';
        EXPECT_STREQ(Tallix64ToString(&d, text, &context), c.commaText) << c.bytes;
        EXPECT_EQ(context.status, 0u);
    }
    char text[16 + 15];
    TallixContext context = contextOf(kTallixKind64);
    TallixDecimal64 d = bytes64("2240000000000001");  // 1E+2
    EXPECT_STREQ(Tallix64ToEngString(&d, text, &context), "100");
}

TEST(TallixInterchange, TextToFormatUsesTheCallersRoundingAndPoint) {
    TallixContext context = contextOf(kTallixKindBase);
    context.traps = 0;
    // Round-down cuts the surplus nines, where half-even would carry up to 2.
    context.rounding = kTallixRoundDown;
    context.decimalPoint = ',';
    TallixDecimal64 d;
    Tallix64FromString(&d, "1,99999999999999999", &context);
    char text[16 + 15];
    EXPECT_STREQ(Tallix64ToString(&d, text, &context), "1,999999999999999");
    EXPECT_EQ(context.status, kTallixInexact | kTallixRounded);

    // Clears the bits of the previous conversion so that the next check sees its own.
    context.status = 0;
    Tallix64FromString(&d, "abc", &context);
    EXPECT_EQ(hex(d.bytes, 8), "7C00000000000000");
    EXPECT_EQ(context.status, kTallixConversionSyntax);

    TallixDecimal128 q;
    // A kind 64 context does not limit the result to 16 digits: the target format sets the
    // precision, here 34. The dropped .5 is a tie behind an even 4, so the 4 stays.
    context = contextOf(kTallixKind64);
    Tallix128FromString(&q, "1234567890123456789012345678901234.5", &context);
    char wide[34 + 15];
    EXPECT_STREQ(Tallix128ToString(&q, wide, &context), "1234567890123456789012345678901234");
    EXPECT_EQ(context.status, kTallixInexact | kTallixRounded);
}

// The format has room for 15 payload digits, one fewer than the precision. A 16-digit payload
// still parses but is dropped by the encoder without any status, while 17 digits exceed the
// precision and already fail as a syntax error.
TEST(TallixInterchange, NaNPayloadsSurviveOnlyBelowThePrecision) {
    TallixContext context = contextOf(kTallixKind64);
    struct Case {
        const char* text;
        const char* back;
        uint32_t status;
    } cases[] = {
        {"NaN123456789012345", "NaN123456789012345", 0},
        {"-sNaN123456789012345", "-sNaN123456789012345", 0},
        {"NaN1234567890123456", "NaN", 0},
        {"NaN12345678901234567", "NaN", kTallixConversionSyntax},
    };
    for (const Case& c : cases) {
        context.status = 0;
        TallixDecimal64 d;
        Tallix64FromString(&d, c.text, &context);
        char text[16 + 15];
        EXPECT_STREQ(Tallix64ToString(&d, text, &context), c.back) << c.text;
        EXPECT_EQ(context.status, c.status) << c.text;
    }
}

}  // namespace
