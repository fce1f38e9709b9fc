/*
 * Checks the decimal floating-point entries: comparing and normalising UTF-16 numbers, reducing a
 * context's status bits to one return code, and converting between a DECFLOAT cell and another
 * type. Trouble is reported through the return code, except in the comparison, which returns only
 * an ordering. The tests share no state and can run in any order. The last one covers the scratch
 * buffer for cell data.
 */
#include "database/decfloat_entries.h"

#include <gtest/gtest.h>

#include <string>

#include "database/cell_scratch.h"
#include "database/conversion_frame.h"

namespace {

TEST(DecFloatEntries, CompareTexts) {
    struct Case { const char16_t* left; const char16_t* right; int32_t result; };
    // Order is by value and not by text, so 2 comes before 10. A null or unreadable side also
    // gives 0, so 0 alone doesn't prove equality.
    const Case cases[] = {{u"1.0", u"1", 0},  {u"-0", u"0", 0},   {u"abc", u"1", 0}, {u"2", u"10", -1},
                          {u"10", u"2", 1},   {nullptr, u"1", 0}, {u"-1E-5", u"0", -1}};
    for (const Case& c : cases) EXPECT_EQ(DecFloatCompare(c.left, c.right), c.result);
}

TEST(DecFloatEntries, NormaliseRoundsAndReportsTheStatus) {
    struct Case { const char16_t* input; uint32_t wide; uint32_t code; std::u16string text; };
    // With wide at 0 the result keeps 16 digits. Losing only zeros gives kConvBinaryTruncated,
    // losing other digits gives kConvDecFloatInexact. With wide at 1 all 18 digits fit.
    const Case cases[] = {
        {u"1.0000000000000000000", 0, kConvBinaryTruncated, u"1.000000000000000"},
        {u"1.23456789012345678", 0, kConvDecFloatInexact, u"1.234567890123457"},
        {u"1.23456789012345678", 1, 0, u"1.23456789012345678"},
        {u"x", 0, kConvNotPossible, u"NaN"},
    };
    for (const Case& c : cases) {
        char16_t output[40];
        std::fill(std::begin(output), std::end(output), u'#');
        EXPECT_EQ(DecFloatNormalize(c.input, output, c.wide, sizeof output), c.code);
        EXPECT_EQ(std::u16string(output), c.text);
        EXPECT_EQ(output[39], u'\0');
    }
    char16_t small[3] = {u'#', u'#', u'#'};
    // The size counts bytes: 4 holds two UTF-16 units, so "12" is written without a terminator.
    DecFloatNormalize(u"12345", small, 0, 4);
    EXPECT_EQ(small[0], u'1');
    EXPECT_EQ(small[1], u'2');
    EXPECT_EQ(small[2], u'#');
}

// Several bits can be set at once, and one code must win: overflow goes before inexact, and
// inexact before rounded.
TEST(DecFloatEntries, StatusPrecedence) {
    TallixContext context{};
    EXPECT_EQ(DecFloatStatusToRc(context), 0u);
    context.status = kTallixInexact | kTallixRounded;
    EXPECT_EQ(DecFloatStatusToRc(context), kConvDecFloatInexact);
    context.status = kTallixRounded | kTallixClamped;
    EXPECT_EQ(DecFloatStatusToRc(context), kConvBinaryTruncated);
    context.status = kTallixOverflow | kTallixInexact;
    EXPECT_EQ(DecFloatStatusToRc(context), kConvDecFloatOverflow);
    context.status = kTallixSubnormal;
    EXPECT_EQ(DecFloatStatusToRc(context), kConvDecFloatSubnormal);
    context.status = 0x100;
    EXPECT_EQ(DecFloatStatusToRc(context), kConvDecFloatDivision);
}

TEST(DecFloatEntries, ConvertNeedsOneDecFloatSide) {
    uint8_t source[8] = {}, target[8] = {};
    uint32_t outLength = 7;
    // Exactly one side must be type 996. Otherwise the call is refused and the length keeps its 7.
    EXPECT_EQ(ConvertDecFloat(1, 2, 8, 8, source, target, &outLength, 0, 0, 0), kConvInvalidType);
    EXPECT_EQ(outLength, 7u);
    EXPECT_EQ(ConvertDecFloat(996, 996, 8, 8, source, target, &outLength, 0, 0, 0), kConvInvalidType);
    // Host to client converts (eight zero bytes are the decimal64 zero of the lowest exponent);
    // char text into DECFLOAT is not built yet and answers as unsupported.
    EXPECT_EQ(ConvertDecFloat(996, 1, 8, 8, source, target, &outLength, 0, 0, 0), 0u);
    EXPECT_EQ(outLength, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(target), 6), "0E-398");
    EXPECT_EQ(ConvertDecFloat(1, 996, 8, 8, source, target, &outLength, 0, 0, 0), kConvNotPossible);
    EXPECT_EQ(outLength, 0u);
}

// One byte is added to a long request, so index 5000 is valid. A short request reports the whole
// in-place size.
TEST(CellScratch, HoldsShortDataInPlaceAndLongDataOnTheHeap) {
    CellScratch small(99);
    EXPECT_EQ(small.size(), CellScratch::kInPlace);
    CellScratch large(5000);
    EXPECT_EQ(large.size(), 5001u);
    large.data()[5000] = 1;
    EXPECT_EQ(large.data()[0], 0);
}

}  // namespace
