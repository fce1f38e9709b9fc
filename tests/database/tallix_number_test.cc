/*
 * Checks how Tallix numbers are read from text, stored, compared and written back. Text cases
 * parse under a context, which may round, clamp or reject the input, and then compare both the
 * written form and the status bits. Other tests look straight into the record, run operations
 * whose result is also an operand, and use a buffer sized for a long precision.
 */
#include "database/decimal/tallix_number.h"

#include <gtest/gtest.h>

#include "database/decimal/tallix_operations.h"
#include "tallix_test_util.h"

namespace {

using hlx::decimal::NumberBuffer;
using hlx::test::contextOf;
using hlx::test::exactNumber;
using hlx::test::textOf;

constexpr uint32_t kIR = kTallixInexact | kTallixRounded;

// 0.000001 is written plainly, but one place further down the text switches to 1E-7. 1E+384 is
// padded to sixteen digits so that its exponent comes down to 369. 1E-390 is subnormal yet exact,
// so it reports nothing more; 1.5E-398 lies below the last storable place, and the tie goes to the
// even 2E-398.
TEST(TallixText, ParsesAndWritesUnderKind64) {
    struct Case {
        const char* in;
        const char* out;
        uint32_t status;
    } cases[] = {
        {"1.200", "1.200", 0},
        {"0.000001", "0.000001", 0},
        {"0.0000001", "1E-7", 0},
        {"123E+3", "1.23E+5", 0},
        {"-0", "-0", 0},
        {"-Inf", "-Infinity", 0},
        {"-infinity", "-Infinity", 0},
        {"sNaN", "sNaN", 0},
        {"NaN0012", "NaN12", 0},
        {"1e999999999999", "Infinity", kTallixOverflow | kIR},
        {"12345678901234567", "1.234567890123457E+16", kIR},
        {"1E+384", "1.000000000000000E+384", kTallixClamped},
        {"0E+500", "0E+369", kTallixClamped},
        {"1E-390", "1E-390", kTallixSubnormal},
        {"1.5E-398", "2E-398", kTallixSubnormal | kTallixUnderflow | kIR},
        {"1E-400", "0E-398", kTallixSubnormal | kTallixUnderflow | kIR | kTallixClamped},
        {".5", "0.5", 0},
        {"5.", "5", 0},
        {"1234567890123456", "1234567890123456", 0},
        {"NaN1234567890123456", "NaN1234567890123456", 0},
    };
    for (const Case& c : cases) {
        TallixContext context = contextOf(kTallixKind64);
        NumberBuffer number;
        TallixFromString(number.get(), c.in, &context);
        EXPECT_EQ(textOf(number.get()), c.out) << c.in;
        EXPECT_EQ(context.status, c.status) << c.in;
    }
}

// Malformed text yields a quiet NaN with no sign and a digit count of 1, not 0. Surrounding blanks
// are not skipped, and a NaN payload longer than the 16-digit precision counts as a syntax error.
TEST(TallixText, RejectsMalformedText) {
    const char* cases[] = {"", "+", "1..2", "1e", "1e+", " 1", "1 ", "Infinit", "NaN12345678901234567", "1.2.3",
                           "--1", "+-1", "1e1.5", ".", "e5", ".Inf", "1E+1x", "0x10", "NaN1a"};
    for (const char* text : cases) {
        TallixContext context = contextOf(kTallixKind64);
        NumberBuffer number;
        TallixFromString(number.get(), text, &context);
        EXPECT_EQ(context.status, kTallixConversionSyntax) << "'" << text << "'";
        EXPECT_EQ(number.get()->bits, kTallixQuietNaN) << "'" << text << "'";
        EXPECT_EQ(number.get()->digits, 1);
    }
}

TEST(TallixText, KeepsTheExponentOfTrailingZeros) {
    TallixContext context = contextOf(kTallixKind64);
    NumberBuffer number;
    TallixFromString(number.get(), "1.200", &context);
    EXPECT_EQ(number.get()->digits, 4);
    EXPECT_EQ(number.get()->exponent, -3);
    // One decimal digit per unit, lowest first: 1.200 is 1200 with exponent -3, so the zeros lead.
    const uint8_t units[] = {0, 0, 2, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(number.get()->coefficient[i], units[i]);
}

TEST(TallixText, UsesTheContextsDecimalPoint) {
    TallixContext context = contextOf(kTallixKind64);
    context.decimalPoint = ',';
    NumberBuffer number;
    TallixFromString(number.get(), "1,200", &context);
    EXPECT_EQ(context.status, 0u);
    EXPECT_EQ(number.get()->exponent, -3);
    EXPECT_EQ(textOf(number.get(), ','), "1,200");
    // With a comma set, the dot is no longer accepted as an alternative.
    TallixFromString(number.get(), "1.200", &context);
    EXPECT_EQ(context.status, kTallixConversionSyntax);
}

// The written exponent is a multiple of three. Nonzero numbers move the point or gain zeros, as
// 1E+4 becomes 10E+3. A zero gets fraction zeros that preserve its exponent: 0E+1 becomes 0.00E+3,
// since 3 - 2 = 1.
TEST(TallixText, EngineeringForm) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"123E+3", "123E+3"}, {"0E+1", "0.00E+3"}, {"0E+2", "0.0E+3"}, {"1E+4", "10E+3"},
        {"12E+1", "120"},     {"1.5E-7", "150E-9"}, {"0E-7", "0.0E-6"},  {"-1E+5", "-100E+3"},
    };
    for (const Case& c : cases) {
        NumberBuffer number = exactNumber(c.in);
        EXPECT_EQ(textOf(number.get(), '.', true), c.out) << c.in;
    }
}

// The result is itself a number: -1, 0, 1 or NaN. Operands are not rounded to the context first:
// the 34-digit pair differs in its last digit and still gives -1 with precision 16. A quiet NaN
// passes without status; a signalling one is invalid.
TEST(TallixCompare, OrdersByValue) {
    struct Case {
        const char* a;
        const char* b;
        const char* result;
        uint32_t status;
    } cases[] = {
        {"1.0", "1.00", "0", 0}, {"-0", "0", "0", 0},          {"NaN", "1", "NaN", 0},
        {"1", "sNaN", "NaN", kTallixInvalidOperation},       {"2", "1E+1", "-1", 0},
        {"-Infinity", "-1E+999", "-1", 0},                   {"Infinity", "Infinity", "0", 0},
        {"12345678901234567890123456789012.34", "12345678901234567890123456789012.35", "-1", 0},
    };
    for (const Case& c : cases) {
        TallixContext context = contextOf(kTallixKind64);
        NumberBuffer result;
        TallixCompare(result.get(), exactNumber(c.a).get(), exactNumber(c.b).get(), &context);
        EXPECT_EQ(textOf(result.get()), c.result) << c.a << " " << c.b;
        EXPECT_EQ(context.status, c.status) << c.a << " " << c.b;
    }
}

TEST(TallixNumber, SmallHelpers) {
    NumberBuffer number;
    // The minimum is written as a subtraction because 2147483648 does not fit a 32-bit int. Its
    // magnitude does not fit int32_t either, so the conversion cannot simply negate it.
    EXPECT_EQ(textOf(TallixFromInt32(number.get(), -2147483647 - 1)), "-2147483648");
    EXPECT_EQ(textOf(TallixFromInt32(number.get(), 2147483647)), "2147483647");
    EXPECT_EQ(textOf(TallixFromInt32(number.get(), 0)), "0");
    EXPECT_EQ(textOf(TallixZero(number.get())), "0");
    NumberBuffer copy;
    TallixCopy(copy.get(), exactNumber("-12.50").get());
    EXPECT_EQ(textOf(copy.get()), "-12.50");
    EXPECT_STREQ(TallixVersion(), "Tallix 3.32");
}

// The result may overwrite either operand. The second call reads the 2.50 left by the first: 250 *
// 12 = 3000 with exponent -2 - 1 = -3, hence 3.000.
TEST(TallixNumber, ResultMayBeAnOperand) {
    TallixContext context = contextOf(kTallixKind64);
    NumberBuffer a = exactNumber("1.30");
    NumberBuffer b = exactNumber("1.2");
    TallixAdd(a.get(), a.get(), b.get(), &context);
    EXPECT_EQ(textOf(a.get()), "2.50");
    TallixMultiply(b.get(), a.get(), b.get(), &context);
    EXPECT_EQ(textOf(b.get()), "3.000");
}

TEST(TallixNumber, WideBuffersHoldLongPrecisions) {
    TallixContext context = contextOf(kTallixKindBase);
    context.precision = 200;
    context.traps = 0;
    // The buffer must be sized to match the precision, or the 200 digits of the quotient would not
    // be sure to fit.
    NumberBuffer result(200);
    TallixDivide(result.get(), exactNumber("1").get(), exactNumber("7").get(), &context);
    std::string text = textOf(result.get());
    // 200 digits after the leading "0."; the first of them is already nonzero, so all are
    // significant.
    EXPECT_EQ(text.size(), 202u);
    EXPECT_EQ(text.substr(0, 14), "0.142857142857");
    EXPECT_EQ(context.status, kIR);
}

}  // namespace
