// Host numeric values into client types through ConvertHostToC, case by case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "database/conversion_frame.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Holds what one conversion left behind. Tests compare outLength and target with their starting
// patterns to see whether the converter wrote to them.
struct Call {
    uint32_t code;
    uint32_t outLength;
    Bytes target;
};

// Runs one host-to-client conversion with zeroed descriptors, in which only the scale and
// precision arguments are filled in. A null pointer goes in for the tenth argument.
Call convert(int32_t hostType, int32_t clientType, const Bytes& source, uint32_t targetLength, uint16_t hostScale = 0,
             uint16_t clientPrecision = 0, uint16_t clientScale = 0) {
    SqlFieldDesc host{};
    host.scale = hostScale;
    SqlFieldDesc client{};
    client.precision = clientPrecision;
    client.scale = clientScale;
    ConvertOptions options{};
    // The out-length starts as 0xDEAD and each target byte as 0xEE, so a test can tell "left
    // alone" from "set to zero".
    Call call{0, 0xDEAD, Bytes(targetLength, 0xEE)};
    call.code = ConvertHostToC(hostType, clientType, source.data(), call.target.data(), static_cast<uint32_t>(source.size()),
                               targetLength, &host, &client, &call.outLength, nullptr, &options);
    return call;
}

// Reads up to the first zero byte, so it may only be used where the conversion has put a
// terminator inside the target.
std::string charText(const Call& call) { return reinterpret_cast<const char*>(call.target.data()); }

// Copies the bytes out instead of casting the pointer, which avoids alignment and aliasing
// trouble. The target must be at least as long as T.
template <typename T>
T valueOf(const Call& call) {
    T value;
    std::memcpy(&value, call.target.data(), sizeof value);
    return value;
}

// An odd type code selects the same row as the even code below it: 453 goes with 452, 501 with
// 500. A nonzero scale moves SMALLINT and INTEGER to their scaled rows, while 492 stays in
// kRowBigint even at scale 3.
TEST(ConversionFrame, TypeCodesSelectRows) {
    EXPECT_EQ(SqlTypeToRow(452, 0), kRowChar);
    EXPECT_EQ(SqlTypeToRow(453, 0), kRowChar);
    EXPECT_EQ(SqlTypeToRow(2453, 0), kRowXml);
    EXPECT_EQ(SqlTypeToRow(2456, 0), kRowNone);
    EXPECT_EQ(SqlTypeToRow(0, 0), kRowNone);
    EXPECT_EQ(SqlTypeToRow(-500, 0), kRowNone);
    EXPECT_EQ(SqlTypeToRow(500, 2), kRowSmallintScaled);
    EXPECT_EQ(SqlTypeToRow(501, 0), kRowSmallint);
    EXPECT_EQ(SqlTypeToRow(497, 1), kRowIntegerScaled);
    EXPECT_EQ(SqlTypeToRow(492, 3), kRowBigint);
}

// Client types run from 1 to 19, so 0, 20 and -1 lie just outside or are negative. Such a type is
// refused before the out-length is set, unlike a valid pair without a conversion, which sets it to
// 0.
TEST(ConversionFrame, InvalidTypesLeaveTheOutLengthAlone) {
    for (int32_t clientType : {0, 20, -1}) {
        Call call = convert(496, clientType, {0, 0, 0, 1}, 4);
        EXPECT_EQ(call.code, kConvInvalidType);
        EXPECT_EQ(call.outLength, 0xDEADu);
    }
    EXPECT_EQ(convert(2456, 10, {0, 0, 0, 1}, 4).code, kConvInvalidType);
    EXPECT_EQ(convert(0, 10, {0, 0, 0, 1}, 4).code, kConvInvalidType);
}

TEST(ConversionFrame, PairsWithoutACellAreUnsupported) {
    // Numeric rows into date-time records, DECIMAL and FLOAT into their host form, the host form of
    // CHAR and DBCLOB, BLOB into bit, a locator into char text, DATE into a time record, TIME into
    // a date record, DECFLOAT into a date record, XML into double.
    const std::pair<int32_t, int32_t> pairs[] = {{500, 16}, {496, 18}, {484, 19}, {480, 19}, {452, 19},
                                                 {412, 19}, {404, 3},  {960, 1},  {384, 17}, {388, 16},
                                                 {996, 16}, {2452, 14}};
    // Both types of each pair are valid on their own, so the refusal comes from the table cell.
    // The out-length must then be 0 and no longer 0xDEAD.
    for (auto [hostType, clientType] : pairs) {
        Call call = convert(hostType, clientType, Bytes(16, 0xF1), 16);
        EXPECT_EQ(call.code, kConvNotPossible) << hostType << " " << clientType;
        EXPECT_EQ(call.outLength, 0u);
    }
}

TEST(ConversionFrame, EveryPairOutsideTheMatrixDashesHasACell) {
    // The host-to-client matrix: "-" marks the pairs that are not supported.
    const char* const matrix[kHostRowCount] = {
        "CCCCCCCCCCCCCCRCCC-", "CCCCCCCCCCCCCCRCCCV", "CCCCCCCCCCCCCCRCCCV", "GGGGGGGGGGGGGGRGGG-",
        "GGGGGGGGGGGGGGRGGGV", "GGGGGGGGGGGGGGRGGGV", "IIIIIIISIIIIIIR---S", "JJJJJJJJJJJJJJR---S",
        "IIIIIIIIISIIIIR---S", "JJJJJJJJJJJJJJR---S", "IIIIIIIIIISIIIR---S", "PPPPPPPPPPPPPPR----",
        "ZZZZZZZZZZZZZZR---Z", "FFFFFFFFFFFFFFR----", "BB------------R----", "--------LL----L---L",
        "CCCCCCCCCCCCCCRCCC-", "--------LL----L---L", "GGGGGGGGGGGGGGRGGG-", "--------LL----L---L",
        "DD------------RD-DH", "DD------------R-DDH", "DD------------RDDDH", "CCCCCCCCCCCCCCRCCC-",
        "CCCCCCCCCCCCCCRCCC-", "CCCCCCCCCCCCCCRCCC-", "CCCCCCCCCCCCCCRCCCV", "XXXXXXXXXXXXXXR----",
        "--------LL----L---L",
    };
    // Rows and client types count from 1, hence the minus one when the matrix is indexed.
    for (uint32_t row = 1; row <= kHostRowCount; ++row) {
        for (uint32_t type = 1; type <= kClientTypeCount; ++type) {
            bool dash = matrix[row - 1][type - 1] == '-';
            // Comparing two truth values catches both directions: a dash that has gained a
            // converter and a letter that has lost its own.
            EXPECT_EQ(hostToClientCell(static_cast<HostSqlRow>(row), type) == convertUnsupported, dash)
                << "row " << row << " type " << type;
        }
    }
}

// A null source, target, host descriptor or out-length pointer gives kConvInvalidData instead of a
// crash.
TEST(ConversionFrame, NullArgumentsAreRefused) {
    SqlFieldDesc desc{};
    uint32_t outLength = 0;
    uint8_t value[4] = {0, 0, 0, 1};
    uint8_t target[4];
    EXPECT_EQ(ConvertHostToC(496, 10, nullptr, target, 4, 4, &desc, &desc, &outLength, nullptr, nullptr), kConvInvalidData);
    EXPECT_EQ(ConvertHostToC(496, 10, value, nullptr, 4, 4, &desc, &desc, &outLength, nullptr, nullptr), kConvInvalidData);
    EXPECT_EQ(ConvertHostToC(496, 10, value, target, 4, 4, nullptr, &desc, &outLength, nullptr, nullptr), kConvInvalidData);
    EXPECT_EQ(ConvertHostToC(496, 10, value, target, 4, 4, &desc, &desc, nullptr, nullptr, nullptr), kConvInvalidData);
    // The opposite direction runs with its last two arguments null. The client bytes 0, 0, 0, 1
    // are the little-endian integer 0x01000000, so the big-endian host value is 1, 0, 0, 0.
    EXPECT_EQ(ConvertCToHost(10, 496, value, target, 4, 4, &desc, &desc, &outLength, nullptr, nullptr), 0u);
    EXPECT_EQ(std::memcmp(target, "\1\0\0\0", 4), 0);
}

// One conversion into character text. The hostScale places the decimal point, and text is the
// expected target up to its terminator.
struct TextCase {
    int32_t hostType;
    int32_t clientType;
    Bytes source;
    uint32_t targetLength;
    uint16_t hostScale;
    uint32_t code;
    // Length of the complete text without its terminator, also when the target was too small:
    // "123.45" cut to "12" still reports 6.
    uint32_t outLength;
    const char* text;
};

// The bytes FF 85 are -123, and 0x3039 is 12345, which scale 2 turns into 123.45. Zeros at the end
// of the fraction are dropped (12300 at scale 2 gives 123), and no zero is written before the
// point (-5 gives -.05). Floating values come out with six significant digits.
TEST(HostToClient, CharTextOfNumbers) {
    const TextCase cases[] = {
        {500, 1, {0xFF, 0x85}, 10, 0, 0, 4, "-123"},
        {500, 1, {0xFF, 0x85}, 4, 0, kConvTextTruncated, 4, "-12"},
        {496, 1, {0, 0, 0x30, 0x39}, 10, 2, 0, 6, "123.45"},
        {496, 1, {0xFF, 0xFF, 0xFF, 0xFB}, 10, 2, 0, 4, "-.05"},
        {496, 1, {0, 0, 0x30, 0x0C}, 10, 2, 0, 3, "123"},
        {484, 1, {0x12, 0x34, 0x5C}, 10, 2, 0, 6, "123.45"},
        {484, 1, {0x12, 0x34, 0x5D}, 10, 2, 0, 7, "-123.45"},
        {484, 1, {0x12, 0x34, 0x5C}, 10, 0, 0, 5, "12345"},
        {488, 1, {0xF1, 0xF2, 0xF3, 0xF4, 0xF5}, 3, 2, kConvTextTruncated, 6, "12"},
        {488, 19, {0xF1, 0xF2, 0xD3}, 10, 0, 0, 3, "12s"},
        {480, 1, {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, 10, 0, 0, 3, "1.5"},
        {480, 1, {0x41, 0x9D, 0x6F, 0x34, 0x54, 0, 0, 0}, 20, 0, 0, 11, "1.23457E+08"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        Call call = convert(c.hostType, c.clientType, c.source, c.targetLength, c.hostScale);
        EXPECT_EQ(call.code, c.code);
        EXPECT_EQ(call.outLength, c.outLength);
        EXPECT_EQ(charText(call), c.text);
    }
}

// Wide text counts in bytes: four characters and a terminator take 10, and the out-length of 8
// leaves out the terminator.
TEST(HostToClient, WideTextFitsExactlyWithItsTerminator) {
    // "-123" needs 10 bytes with its zero character.
    Call exact = convert(500, 2, {0xFF, 0x85}, 10);
    EXPECT_EQ(exact.code, 0u);
    EXPECT_EQ(exact.outLength, 8u);
    EXPECT_EQ(valueOf<char16_t>(exact), u'-');
    // Nine bytes hold four whole characters, the last of which must be the zero. The odd ninth
    // byte stays 0xEE.
    Call cut = convert(500, 2, {0xFF, 0x85}, 9);
    EXPECT_EQ(cut.code, kConvTextTruncated);
    char16_t wide[4];
    std::memcpy(wide, cut.target.data(), 8);
    EXPECT_EQ(std::u16string(wide, 4), (std::u16string{u'-', u'1', u'2', 0}));
    EXPECT_EQ(cut.target[8], 0xEE);
    // The decimal families fill the rest of the target and report a missing terminator.
    Call decimal = convert(484, 2, {0x12, 0x3C}, 6, 1);
    EXPECT_EQ(decimal.code, kConvValueCut);
    EXPECT_EQ(decimal.outLength, 8u);
}

TEST(HostToClient, IntegerTargets) {
    // A negative SMALLINT does not fit the unsigned target of type 7, and the target stays
    // unwritten. Type 11 is signed and 8 bytes long, so the same bytes are sign-extended to -1.
    EXPECT_EQ(convert(500, 7, {0xFF, 0xFF}, 2).code, kConvIntegerOutOfRange);
    EXPECT_EQ(convert(500, 7, {0xFF, 0xFF}, 2).target, (Bytes{0xEE, 0xEE}));
    EXPECT_EQ(valueOf<int64_t>(convert(500, 11, {0xFF, 0xFF}, 8)), -1);
    // The value is 300 in both lines, too large for one byte. INTEGER and BIGINT report this with
    // different codes, which callers can tell apart.
    EXPECT_EQ(convert(496, 5, {0, 0, 1, 0x2C}, 1).code, kConvIntegerOutOfRange);
    EXPECT_EQ(convert(492, 5, {0, 0, 0, 0, 0, 0, 1, 0x2C}, 1).code, kConvOutOfRange);
    // 12345 at scale 2 is 123.45. The integer target still receives 123, so this code is a warning
    // beside a stored value.
    Call scaled = convert(496, 10, {0, 0, 0x30, 0x39}, 4, 2);
    EXPECT_EQ(scaled.code, kConvFractionTruncated);
    EXPECT_EQ(valueOf<int32_t>(scaled), 123);
    // The exact comparison needs the double nearest to 123.45, the same one the compiler picks for
    // the literal.
    EXPECT_EQ(valueOf<double>(convert(496, 14, {0, 0, 0x30, 0x39}, 8, 2)), 123.45);
    // The host form of a SMALLINT is a number in client byte order: 01 02 gives 258.
    EXPECT_EQ(valueOf<uint16_t>(convert(500, 19, {0x01, 0x02}, 2)), 258);
    EXPECT_EQ(valueOf<int16_t>(convert(500, 8, {0x01, 0x02}, 2)), 258);
    // The packed bytes 05 0C hold the digits 050, which scale 2 makes 0.50, so the integer part is
    // 0 and a fraction is lost.
    Call decimal = convert(484, 10, {0x05, 0x0C}, 4, 2);
    EXPECT_EQ(decimal.code, kConvFractionTruncated);
    EXPECT_EQ(valueOf<int32_t>(decimal), 0);
    EXPECT_EQ(convert(484, 5, {0x30, 0x0C}, 1).code, kConvIntegerOutOfRange);
}

TEST(HostToClient, FloatingPointTargets) {
    // These bytes are 1.5 as a big-endian double.
    const Bytes half = {0x3F, 0xF8, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(valueOf<int32_t>(convert(480, 10, half, 4)), 1);
    EXPECT_EQ(convert(480, 3, half, 1).target[0], 1);
    // The source length selects the format: 4 bytes are read as a single-precision value. The
    // fraction is cut toward zero with code 0, where scaled integers and packed decimals report
    // it.
    Call single = convert(480, 6, {0xC0, 0x20, 0, 0}, 1);  // -2.5
    EXPECT_EQ(single.code, 0u);
    EXPECT_EQ(valueOf<int8_t>(single), -2);
    // The range is checked before the fraction is cut. -128.5 would become -128, which fits a
    // signed byte, and is still refused; 255.5 is refused for the unsigned byte in the same way,
    // while 255.0 passes.
    EXPECT_EQ(convert(480, 6, {0xC3, 0x00, 0x80, 0x00}, 1).code, kConvOutOfRange);  // -128.5
    EXPECT_EQ(convert(480, 5, {0x43, 0x7F, 0x80, 0x00}, 1).code, kConvOutOfRange);  // 255.5
    EXPECT_EQ(valueOf<uint8_t>(convert(480, 5, {0x43, 0x7F, 0x00, 0x00}, 1)), 255);
    // A quiet NaN has no text here: the target stays unwritten and the out-length is 0. The double
    // target takes it over as a NaN.
    const Bytes nan = {0x7F, 0xF8, 0, 0, 0, 0, 0, 0};
    Call text = convert(480, 1, nan, 10);
    EXPECT_EQ(text.code, kConvOutOfRange);
    EXPECT_EQ(text.outLength, 0u);
    EXPECT_EQ(text.target, Bytes(10, 0xEE));
    EXPECT_TRUE(std::isnan(valueOf<double>(convert(480, 14, nan, 8))));
    // A FLOAT cut in a binary target reports kConvTextTruncated, where BIGINT reports
    // kConvBinaryTruncated.
    Call binary = convert(480, 15, half, 4);
    EXPECT_EQ(binary.code, kConvTextTruncated);
    EXPECT_EQ(binary.outLength, 8u);
    // The largest finite double does not fit a 4-byte float.
    EXPECT_EQ(convert(480, 13, {0x7F, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 4).code, kConvOutOfRange);
}

TEST(HostToClient, BinaryTargetsCopyTheHostBytes) {
    // Bytes are copied in host order without conversion. The out-length is that of the whole
    // value, 8, although only 4 bytes fit.
    Call bigint = convert(492, 15, {1, 2, 3, 4, 5, 6, 7, 8}, 4);
    EXPECT_EQ(bigint.code, kConvBinaryTruncated);
    EXPECT_EQ(bigint.outLength, 8u);
    EXPECT_EQ(bigint.target, (Bytes{1, 2, 3, 4}));
    Call packed = convert(484, 15, {0x12, 0x3C}, 4, 1);
    EXPECT_EQ(packed.code, 0u);
    EXPECT_EQ(packed.outLength, 2u);
}

TEST(HostToClient, NumericRecordTargets) {
    // The record starts with precision and scale, and its magnitude is little-endian from byte 3.
    // Reducing 123.45 to scale 1 cuts it to 1234, that is 123.4.
    Call record = convert(496, 4, {0, 0, 0x30, 0x39}, 19, 2, 7, 1);  // 123.45 at scale 1
    EXPECT_EQ(record.code, kConvFractionTruncated);
    EXPECT_EQ(record.target[0], 7);
    EXPECT_EQ(record.target[1], 1);
    EXPECT_EQ(record.target[3] | record.target[4] << 8, 1234);
    // A numeric record takes 19 bytes. With 18 nothing is written, not even the part that would
    // fit.
    Call shortTarget = convert(484, 4, {0x12, 0x3C}, 18, 1, 5, 0);
    EXPECT_EQ(shortTarget.code, kConvInvalidData);
    EXPECT_EQ(shortTarget.target, Bytes(18, 0xEE));
    // Positive infinity cannot be written as a decimal.
    EXPECT_EQ(convert(480, 4, {0x7F, 0xF0, 0, 0, 0, 0, 0, 0}, 19, 0, 10, 0).code, kConvOutOfRange);
}

TEST(HostToClient, MalformedHostValuesAreInvalidData) {
    struct Case { int32_t hostType; int32_t clientType; Bytes source; uint32_t targetLength; uint16_t hostScale; };
    const Case cases[] = {
        {500, 10, {0x01}, 4, 0},                          // SMALLINT shorter than 2 bytes
        {500, 19, {0x01}, 2, 0},                          // host form of a short SMALLINT
        {496, 8, {0, 0, 1}, 2, 0},                        // INTEGER shorter than 4 bytes
        {496, 10, {0, 0, 0, 1}, 2, 0},                    // i32 target of 2 bytes
        {492, 1, {1, 2, 3, 4}, 20, 0},                    // BIGINT of 4 bytes
        {480, 14, {0x3F, 0xF8, 0, 0, 0}, 8, 0},           // FLOAT of 5 bytes
        {484, 1, {0x1A, 0x3C}, 10, 0},                    // digit nibble A
        {484, 1, {0x12, 0x34}, 10, 0},                    // sign nibble 4
        {484, 1, {0x12, 0x3C}, 10, 4},                    // scale beyond the 3 digits
        {484, 1, {}, 10, 0},                              // empty packed value
        {488, 1, {0xF1, 0xFC}, 10, 0},                    // zoned digit C
        {496, 1, {0, 0, 0, 1}, 10, 64},                   // scale beyond any host decimal
        {484, 1, Bytes(40, 0x99), 100, 0},                // packed longer than 63 digits
    };
    // Each refusal must leave the whole target at 0xEE, so the value has to be checked before the
    // first byte is stored.
    for (const Case& c : cases) {
        Call call = convert(c.hostType, c.clientType, c.source, c.targetLength, c.hostScale);
        EXPECT_EQ(call.code, kConvInvalidData) << c.hostType << "/" << c.clientType;
        EXPECT_EQ(call.target, Bytes(c.targetLength, 0xEE)) << c.hostType << "/" << c.clientType;
    }
}

// In the client form the last digit carries the sign: 0x73 is digit 3 with zone 7, meaning
// negative, and becomes the host byte 0xD3.
TEST(ClientToHost, NumericHostFormBecomesZonedDecimal) {
    auto toHost = [](const Bytes& source, uint32_t targetLength) {
        SqlFieldDesc desc{};
        ConvertOptions options{};
        Call call{0, 0, Bytes(targetLength, 0xEE)};
        call.code = ConvertCToHost(19, 488, source.data(), call.target.data(), static_cast<uint32_t>(source.size()),
                                   targetLength, &desc, &desc, &call.outLength, nullptr, &options);
        return call;
    };
    // The value -123 is filled up on the left with zoned zeros, 0xF0, to the target's five digits.
    Call wide = toHost({0x31, 0x32, 0x73}, 5);
    EXPECT_EQ(wide.code, 0u);
    EXPECT_EQ(wide.outLength, 5u);
    EXPECT_EQ(wide.target, (Bytes{0xF0, 0xF0, 0xF1, 0xF2, 0xD3}));
    // A short target keeps the leading digits and puts the sign on the last one kept, so -123
    // becomes -12 and is reported as cut.
    Call narrow = toHost({0x31, 0x32, 0x73}, 2);
    EXPECT_EQ(narrow.code, kConvValueCut);
    EXPECT_EQ(narrow.target, (Bytes{0xF1, 0xD2}));
}

}  // namespace
