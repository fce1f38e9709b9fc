/*
 * Checks how a decimal context is filled in by kind, how its status collects conditions, and when
 * a trapped condition raises SIGFPE. The tests that watch for signals first install a counting
 * handler, which reports through one counter shared by the file, and then compare that count with
 * the status bits left in the context. The last test turns status bits into text and the
 * single-condition texts back into bits.
 */
#include "database/decimal/tallix_context.h"

#include <gtest/gtest.h>

#include <csignal>

#include "database/decimal/tallix_number.h"

namespace {

// A signal handler may portably write a static object of this type, which a plain int does not
// guarantee.
volatile std::sig_atomic_t gSignals = 0;
void countSignal(int) { gSignals = gSignals + 1; }

// Installs a counting SIGFPE handler for the test's duration.
class TrapCounter {
public:
    // The count is cleared before the handler goes in, so every TrapCounter starts at zero
    // although gSignals is shared between tests.
    TrapCounter() {
        gSignals = 0;
        previous_ = std::signal(SIGFPE, countSignal);
    }
    ~TrapCounter() { std::signal(SIGFPE, previous_); }
    int count() const { return gSignals; }

private:
    void (*previous_)(int);
};

TEST(TallixContext, KindsFillTheTableValues) {
    struct Case {
        int32_t kind, precision, emax, emin, rounding;
        uint32_t traps;
        uint8_t clamp;
    } cases[] = {
        {0, 9, 999999999, -999999999, kTallixRoundHalfUp, 0x22DF, 0},
        {32, 7, 96, -95, kTallixRoundHalfEven, 0, 1},
        {64, 16, 384, -383, kTallixRoundHalfEven, 0, 1},
        {128, 34, 6144, -6143, kTallixRoundHalfEven, 0, 1},
    };
    for (const Case& c : cases) {
        TallixContext context;
        // Starting from a dirty status lets the zero check below prove that filling in the
        // defaults also clears it.
        context.status = 0xFFFF;
        TallixContextDefault(&context, c.kind);
        EXPECT_EQ(context.precision, c.precision) << c.kind;
        EXPECT_EQ(context.emax, c.emax) << c.kind;
        EXPECT_EQ(context.emin, c.emin) << c.kind;
        EXPECT_EQ(context.rounding, c.rounding) << c.kind;
        EXPECT_EQ(context.traps, c.traps) << c.kind;
        EXPECT_EQ(context.clamp, c.clamp) << c.kind;
        EXPECT_EQ(context.status, 0u) << c.kind;
        EXPECT_EQ(context.decimalPoint, '.') << c.kind;
    }
}

TEST(TallixContext, UnknownKindGivesTheBaseContextAndTrapsInvalidOperation) {
    TrapCounter traps;
    TallixContext context;
    // 65 is none of the kinds in the table above. The base traps, 0x22DF, include 0x80 (invalid
    // operation), so recording that condition raises the signal once.
    TallixContextDefault(&context, 65);
    EXPECT_EQ(context.precision, 9);
    EXPECT_EQ(context.status, kTallixInvalidOperation);
    EXPECT_EQ(traps.count(), 1);
}

TEST(TallixContext, TrappedConditionsRaiseTheSignalAfterTheResultIsStored) {
    TrapCounter traps;
    TallixContext context;
    TallixContextDefault(&context, kTallixKind64);
    hlx::decimal::NumberBuffer number;
    TallixFromString(number.get(), "1.2.3", &context);
    EXPECT_EQ(traps.count(), 0);  // kind 64 traps nothing
    EXPECT_EQ(context.status, kTallixConversionSyntax);

    // Only this condition is trapped now, so a syntax error like the one that stayed silent above
    // raises exactly one signal.
    context.traps = kTallixConversionSyntax;
    context.status = 0;
    TallixFromString(number.get(), "x", &context);
    EXPECT_EQ(traps.count(), 1);
    EXPECT_EQ(number.get()->bits, kTallixQuietNaN);
    EXPECT_EQ(context.status, kTallixConversionSyntax);
    // Status is sticky: a good conversion adds nothing and clears nothing.
    TallixFromString(number.get(), "1", &context);
    EXPECT_EQ(context.status, kTallixConversionSyntax);
}

TEST(TallixContext, StatusTexts) {
    struct Case {
        uint32_t status;
        const char* text;
    } cases[] = {
        {0, "No status"},           {0x1, "Conversion syntax"}, {0x2, "Division by zero"},
        {0x4, "Division impossible"}, {0x8, "Division undefined"}, {0x10, "Insufficient storage"},
        {0x20, "Inexact"},          {0x40, "Invalid context"},  {0x80, "Invalid operation"},
        {0x200, "Overflow"},        {0x400, "Clamped"},         {0x800, "Rounded"},
        {0x1000, "Subnormal"},      {0x2000, "Underflow"},      {0x820, "Multiple status"},
        {0x100, "Multiple status"},
    };
    for (const Case& c : cases) {
        TallixContext context;
        TallixContextDefault(&context, kTallixKind64);
        context.status = c.status;
        EXPECT_STREQ(TallixContextStatusToString(&context), c.text) << c.status;
        // The excluded values have no text that converts back: 0x820 is Rounded (0x800) plus
        // Inexact (0x20), and both it and 0x100 read as Multiple status. Zero is tried after the
        // loop.
        if (c.status && c.status != 0x820 && c.status != 0x100) {
            context.status = 0;
            EXPECT_EQ(TallixContextSetStatusFromString(&context, c.text), &context);
            EXPECT_EQ(context.status, c.status);
        }
    }
    TallixContext context;
    TallixContextDefault(&context, kTallixKind64);
    EXPECT_EQ(TallixContextSetStatusFromString(&context, "No status"), &context);
    EXPECT_EQ(context.status, 0u);
    // Names are matched with their case, and a refused text returns null and leaves the status
    // untouched.
    EXPECT_EQ(TallixContextSetStatusFromString(&context, "inexact"), nullptr);
    EXPECT_EQ(TallixContextSetStatusFromString(&context, "Multiple status"), nullptr);
    EXPECT_EQ(context.status, 0u);
}

}  // namespace
