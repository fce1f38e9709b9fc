/*
 * Checks the arithmetic, selection and mathematical operations for result text and status bits.
 * One table drives the ordinary cases: the binary and unary wrappers give both function shapes a
 * single signature, and operands are parsed exactly, so that any rounding comes from the operation
 * under test. The other tests cover the operations that take no context, and contexts or operands
 * that an operation refuses with a NaN or an error status.
 */
#include "database/decimal/tallix_operations.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tallix_test_util.h"

namespace {

using hlx::decimal::NumberBuffer;
using hlx::test::contextOf;
using hlx::test::exactNumber;
using hlx::test::textOf;

constexpr uint32_t kIR = kTallixInexact | kTallixRounded;
constexpr uint32_t kInvalid = kTallixInvalidOperation;

using Binary = TallixNumber* (*)(TallixNumber*, const TallixNumber*, const TallixNumber*, TallixContext*);
using Unary = TallixNumber* (*)(TallixNumber*, const TallixNumber*, TallixContext*);

struct Case {
    // Used in failure messages alone; op decides what runs. Rows labelled "add" may call
    // TallixSubtract.
    const char* name;
    std::function<TallixNumber*(TallixNumber*, const TallixNumber*, const TallixNumber*, TallixContext*)> op;
    const char* a;
    // Null for unary operations. The loop then builds a "0" that the unary wrapper ignores,
    // because exactNumber needs a text.
    const char* b;
    int32_t rounding;
    // Compared as text, so trailing zeros and the sign of zero count: 2.50 does not match 2.5, nor
    // -0 match 0.
    const char* result;
    // Compared for equality, so an unexpected extra bit fails the case as well as a missing one.
    uint32_t status;
};

std::function<TallixNumber*(TallixNumber*, const TallixNumber*, const TallixNumber*, TallixContext*)> binary(Binary f) {
    return f;
}
std::function<TallixNumber*(TallixNumber*, const TallixNumber*, const TallixNumber*, TallixContext*)> unary(Unary f) {
    // Captures the function pointer by value, so the wrapper stays valid after this call returns.
    // The second operand is accepted and dropped.
    return [f](TallixNumber* r, const TallixNumber* a, const TallixNumber*, TallixContext* c) { return f(r, a, c); };
}

// The operations' defined cases under kind 64 (rounding -1: the kind's half-even).
TEST(TallixOperations, DefinedCasesUnderKind64) {
    // Some rows turn on a single digit. Subtracting 1E-30 from 1 must still give sixteen nines
    // under round-down. remainderNear takes the nearest quotient, ties to even: 10/6 goes to 2,
    // leaving 10 - 12 = -2, and 10/4 = 2.5 also goes to 2, leaving 2. Quantizing sixteen nines to
    // 1E+1 carries to a 16-digit coefficient, which fits; with seventeen nines the carry needs 17
    // digits, so the result is NaN. max and min order equal values by exponent: 1 beats 1.0, but
    // -1.0 beats -1.
    const Case cases[] = {
        {"add", binary(TallixAdd), "1", "1E-20", -1, "1.000000000000000", kIR},
        {"add", binary(TallixSubtract), "1", "1", -1, "0", 0},
        {"add", binary(TallixSubtract), "1", "1", kTallixRoundFloor, "-0", 0},
        {"add", binary(TallixAdd), "1.30", "1.2", -1, "2.50", 0},
        {"add", binary(TallixAdd), "Infinity", "-Infinity", -1, "NaN", kInvalid},
        {"add", binary(TallixSubtract), "1", "1E-30", kTallixRoundDown, "0.9999999999999999", kIR},
        {"add", binary(TallixAdd), "sNaN5", "NaN7", -1, "NaN5", kInvalid},
        {"multiply", binary(TallixMultiply), "2", "0", -1, "0", 0},
        {"multiply", binary(TallixMultiply), "0", "Infinity", -1, "NaN", kInvalid},
        {"multiply", binary(TallixMultiply), "-2", "3", -1, "-6", 0},
        {"multiply", binary(TallixMultiply), "1.20", "3", -1, "3.60", 0},
        {"divide", binary(TallixDivide), "1", "3", -1, "0.3333333333333333", kIR},
        {"divide", binary(TallixDivide), "1", "0", -1, "Infinity", kTallixDivisionByZero},
        {"divide", binary(TallixDivide), "0", "0", -1, "NaN", kTallixDivisionUndefined},
        {"divide", binary(TallixDivide), "12", "12", -1, "1", 0},
        {"divide", binary(TallixDivide), "2.40", "2", -1, "1.20", 0},
        {"divide", binary(TallixDivide), "1", "Infinity", -1, "0E-398", kTallixClamped},
        {"remainder", binary(TallixRemainder), "10", "3", -1, "1", 0},
        {"remainder", binary(TallixRemainder), "-1", "1", -1, "-0", 0},
        {"remainderNear", binary(TallixRemainderNear), "10", "6", -1, "-2", 0},
        {"remainderNear", binary(TallixRemainderNear), "10", "4", -1, "2", 0},
        {"divideInteger", binary(TallixDivideInteger), "1E+16", "1", -1, "NaN", kTallixDivisionImpossible},
        {"divideInteger", binary(TallixDivideInteger), "-7", "2", -1, "-3", 0},
        {"quantize", binary(TallixQuantize), "2.17", "0.001", -1, "2.170", 0},
        {"quantize", binary(TallixQuantize), "2.17", "0.01", -1, "2.17", 0},
        {"quantize", binary(TallixQuantize), "2.17", "0.1", -1, "2.2", kIR},
        {"quantize", binary(TallixQuantize), "2.17", "1E+1", -1, "0E+1", kIR},
        {"quantize", binary(TallixQuantize), "9999999999999999", "1E+1", -1, "1.000000000000000E+16", kIR},
        {"quantize", binary(TallixQuantize), "99999999999999999", "1E+1", -1, "NaN", kInvalid},
        {"rescale", binary(TallixRescale), "2.17", "-2", -1, "2.17", 0},
        {"rescale", binary(TallixRescale), "2.17", "0.5", -1, "NaN", kInvalid},
        {"max", binary(TallixMax), "1", "1.0", -1, "1", 0},
        {"max", binary(TallixMax), "-1", "-1.0", -1, "-1.0", 0},
        {"max", binary(TallixMax), "NaN", "1", -1, "1", 0},
        {"min", binary(TallixMin), "1", "1.0", -1, "1.0", 0},
        {"min", binary(TallixMin), "sNaN", "1", -1, "NaN", kInvalid},
        {"power", binary(TallixPower), "2", "3", -1, "8", 0},
        {"power", binary(TallixPower), "2", "-2", -1, "0.25", 0},
        {"power", binary(TallixPower), "0", "0", -1, "NaN", kInvalid},
        {"power", binary(TallixPower), "0", "0.5", -1, "0", 0},
        {"power", binary(TallixPower), "Infinity", "0", -1, "1", 0},
        {"power", binary(TallixPower), "-2", "0.5", -1, "NaN", kInvalid},
        {"power", binary(TallixPower), "1", "Infinity", -1, "1.000000000000000", kIR},
        {"power", binary(TallixPower), "-2", "3", -1, "-8", 0},
        {"exp", unary(TallixExp), "0", nullptr, -1, "1", 0},
        {"exp", unary(TallixExp), "1", nullptr, -1, "2.718281828459045", kIR},
        {"exp", unary(TallixExp), "1", nullptr, kTallixRoundDown, "2.718281828459045", kIR},
        {"ln", unary(TallixLn), "0", nullptr, -1, "-Infinity", 0},
        {"ln", unary(TallixLn), "1", nullptr, -1, "0", 0},
        {"ln", unary(TallixLn), "10", nullptr, -1, "2.302585092994046", kIR},
        {"ln", unary(TallixLn), "-1", nullptr, -1, "NaN", kInvalid},
        {"log10", unary(TallixLog10), "1000", nullptr, -1, "3", 0},
        {"log10", unary(TallixLog10), "0.001", nullptr, -1, "-3", 0},
        {"log10", unary(TallixLog10), "2", nullptr, -1, "0.3010299956639812", kIR},
        {"squareRoot", unary(TallixSquareRoot), "4", nullptr, -1, "2", 0},
        {"squareRoot", unary(TallixSquareRoot), "0.04", nullptr, -1, "0.2", 0},
        {"squareRoot", unary(TallixSquareRoot), "2", nullptr, -1, "1.414213562373095", kIR},
        {"squareRoot", unary(TallixSquareRoot), "-0", nullptr, -1, "-0", 0},
        {"squareRoot", unary(TallixSquareRoot), "-4", nullptr, -1, "NaN", kInvalid},
        {"normalize", unary(TallixNormalize), "1.200", nullptr, -1, "1.2", 0},
        {"normalize", unary(TallixNormalize), "120E+1", nullptr, -1, "1.2E+3", 0},
        {"normalize", unary(TallixNormalize), "-0.00", nullptr, -1, "-0", 0},
        {"toIntegralValue", unary(TallixToIntegralValue), "2.5", nullptr, -1, "2", 0},
        {"toIntegralValue", unary(TallixToIntegralValue), "-2.5", nullptr, kTallixRoundFloor, "-3", 0},
        {"toIntegralValue", unary(TallixToIntegralValue), "7E+3", nullptr, -1, "7E+3", 0},
        {"plus", unary(TallixPlus), "-0", nullptr, -1, "0", 0},
        {"minus", unary(TallixMinus), "1.5", nullptr, -1, "-1.5", 0},
        {"abs", unary(TallixAbs), "-Infinity", nullptr, -1, "Infinity", 0},
        {"abs", unary(TallixAbs), "-12345678901234567", nullptr, -1, "1.234567890123457E+16", kIR},
    };
    for (const Case& c : cases) {
        // A new context for each row, because status bits from an earlier row would break the
        // equality check.
        TallixContext context = contextOf(kTallixKind64, c.rounding);
        NumberBuffer result;
        NumberBuffer a = exactNumber(c.a);
        NumberBuffer b = exactNumber(c.b ? c.b : "0");
        c.op(result.get(), a.get(), b.get(), &context);
        EXPECT_EQ(textOf(result.get()), c.result) << c.name << "(" << c.a << ", " << (c.b ? c.b : "") << ")";
        EXPECT_EQ(context.status, c.status) << c.name << "(" << c.a << ", " << (c.b ? c.b : "") << ")";
    }
}

TEST(TallixOperations, MathematicalFunctionsRejectContextsBeyondTheirLimits) {
    TallixContext context = contextOf(kTallixKindBase);
    // Traps are off so that the error is left in the status for the checks below.
    context.traps = 0;
    NumberBuffer result;
    // The temporary number lives until the end of this full expression, so its pointer holds for
    // the call but must not be kept.
    TallixExp(result.get(), exactNumber("1").get(), &context);  // emax 999999999
    EXPECT_EQ(textOf(result.get()), "NaN");
    EXPECT_EQ(context.status, kTallixInvalidContext);
    context = contextOf(kTallixKind64);
    // Now the context is within the limits but the operand's exponent is not, which reports an
    // invalid operation rather than an invalid context.
    TallixLn(result.get(), exactNumber("1E+1000000").get(), &context);
    EXPECT_EQ(context.status, kInvalid);
}

// Trimming removes trailing zeros of the fraction, or of a coefficient with a positive exponent:
// 1.20E+3 is 120 with exponent 1 and becomes 12 with exponent 2. 120 has exponent 0 and keeps its
// zero, unlike under a full normalize. A zero falls back to exponent 0 and keeps its sign.
TEST(TallixOperations, TrimAndSameQuantumNeedNoContext) {
    struct Case {
        const char* in;
        const char* out;
    } trims[] = {{"1.200", "1.2"}, {"120", "120"}, {"1.20E+3", "1.2E+3"}, {"12E+2", "1.2E+3"},
                 {"0.000", "0"},   {"-0E+5", "-0"}, {"100E+1", "1E+3"},   {"Infinity", "Infinity"}};
    for (const Case& c : trims) {
        NumberBuffer number = exactNumber(c.in);
        TallixTrim(number.get());
        EXPECT_EQ(textOf(number.get()), c.out) << c.in;
    }
    // The answer is the number 1 or 0, not a bool. Finite numbers match by exponent, whatever
    // their values; two NaNs match even if one signals, and two infinities match whatever their
    // signs.
    struct Quantum {
        const char* a;
        const char* b;
        const char* same;
    } quanta[] = {{"1.00", "2.00", "1"}, {"1.0", "1.00", "0"}, {"NaN", "sNaN", "1"},
                  {"Infinity", "-Infinity", "1"}, {"Infinity", "1", "0"}, {"NaN", "1", "0"}};
    for (const Quantum& q : quanta) {
        NumberBuffer result;
        TallixSameQuantum(result.get(), exactNumber(q.a).get(), exactNumber(q.b).get());
        EXPECT_EQ(textOf(result.get()), q.same) << q.a << " " << q.b;
    }
}

TEST(TallixOperations, UnknownRoundingModeIsAnInvalidContextWhenRoundingIsNeeded) {
    // 8 is not a known rounding mode. The mode is looked at when digits must be dropped: 1 + 2 is
    // exact and succeeds, while 1/3 needs rounding and fails.
    TallixContext context = contextOf(kTallixKind64, 8);
    NumberBuffer result;
    TallixAdd(result.get(), exactNumber("1").get(), exactNumber("2").get(), &context);
    EXPECT_EQ(textOf(result.get()), "3");
    EXPECT_EQ(context.status, 0u);
    TallixDivide(result.get(), exactNumber("1").get(), exactNumber("3").get(), &context);
    EXPECT_EQ(textOf(result.get()), "NaN");
    // Masked to one bit, since the division may set others besides it.
    EXPECT_EQ(context.status & kTallixInvalidContext, kTallixInvalidContext);
}

TEST(TallixOperations, ResultsBeyondTheRecordsExponentRangeAreRefused) {
    // A context whose subnormal range reaches below the 32-bit exponent of the record.
    TallixContext context = contextOf(kTallixKindBase);
    context.traps = 0;
    // The tiny operand's exponent, -1999999998, stays above this emin of -2147483646 and parses
    // without status. Its square would need -3999999996, which a 32-bit exponent cannot hold, so
    // the multiplication has to refuse instead of wrapping around.
    context.emin = INT32_MIN + 2;
    NumberBuffer result, tiny;
    TallixFromString(tiny.get(), "1E-1999999998", &context);
    // Stops the test here if the operand was not read exactly, as the product would then prove
    // nothing.
    ASSERT_EQ(context.status, 0u);
    TallixMultiply(result.get(), tiny.get(), tiny.get(), &context);
    EXPECT_EQ(textOf(result.get()), "NaN");
    EXPECT_EQ(context.status & kTallixInvalidContext, kTallixInvalidContext);
}

TEST(TallixOperations, IntegerPowersBeyondTheWorkingPrecisionAreInvalid) {
    TallixContext context = contextOf(kTallixKindBase);
    context.traps = 0;
    // Close to a billion digits of precision leaves the power too little room for the extra digits
    // it works with. The refusal must come before any digits are produced: 2 to the 2147483647 has
    // about 646 million of them, and the result buffer has its default size.
    context.precision = 999999990;
    NumberBuffer result;
    TallixPower(result.get(), exactNumber("2").get(), exactNumber("2147483647").get(), &context);
    EXPECT_EQ(textOf(result.get()), "NaN");
    EXPECT_EQ(context.status, kInvalid);
}

}  // namespace
