// Fuzzes the decimal package: text and interchange-format round trips must be stable, and the
// arithmetic must keep its results within the context's precision.
//
// Input: byte 0 selects the case, byte 1 the rounding mode and format, the rest is text or an
// encoding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/decimal/tallix_interchange.h"
#include "database/decimal/tallix_operations.h"

namespace {

using hlx::decimal::NumberBuffer;

// A failed condition aborts in every build, since this does not depend on `NDEBUG` as `assert`
// does.
void check(bool condition) {
    if (!condition) std::abort();
}

// Rounding is taken from the whole selector byte, so the flag bits shift it too: 0xC3 is 195, and
// 195 % 7 gives rounding 6 along with a comma as decimal point.
TallixContext contextFor(uint8_t selector, bool wide) {
    TallixContext context;
    TallixContextDefault(&context, wide ? kTallixKind128 : kTallixKind64);
    context.rounding = selector % 7;
    context.decimalPoint = selector & 0x80 ? ',' : '.';
    return context;
}

// The 16 spare characters leave room for what the text holds besides digits, such as sign, point,
// exponent and the terminating NUL.
std::string numberText(const TallixNumber* number, const TallixContext& context) {
    std::string text(static_cast<size_t>(number->digits) + 16, '\0');
    TallixToString(number, text.data(), &context);
    // Cuts the unused padding off, so that comparing two texts compares only what was written.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Encode, decode, write and parse again: the second encoding equals the first.
template <class Format>
void roundTrip(const TallixNumber* number, TallixContext& context,
               Format* (*fromNumber)(Format*, const TallixNumber*, TallixContext*),
               TallixNumber* (*toNumber)(const Format*, TallixNumber*),
               Format* (*fromString)(Format*, const char*, TallixContext*)) {
    Format first, second;
    fromNumber(&first, number, &context);
    NumberBuffer decoded;
    toNumber(&first, decoded.get());
    check(decoded.get()->digits >= 1 && decoded.get()->digits <= kTallixStandardUnits);
    std::string text = numberText(decoded.get(), context);
    // Reads with the context that wrote the text, so both sides agree on the decimal point
    // character.
    fromString(&second, text.c_str(), &context);
    // Comparing bytes is stricter than comparing values: 1.0 and 1.00 are equal numbers but encode
    // differently.
    check(std::memcmp(first.bytes, second.bytes, sizeof first.bytes) == 0);
    // A NaN never compares equal, and a rounded value may rightly differ from the number, so both
    // cases are left out.
    if (!(number->bits & kTallixSpecial) && !(decoded.get()->bits & kTallixSpecial) && !(context.status & kTallixInexact)) {
        // Without rounding the encoded value is the number itself.
        NumberBuffer order;
        TallixCompare(order.get(), number, decoded.get(), &context);
        // The comparison delivers its answer as a number; a single digit 0 means equal.
        check(order.get()->digits == 1 && order.get()->coefficient[0] == 0);
    }
}

// Splits the text at its first space into two operands: "12 3" gives 12 and 3, while "12" alone
// gives 12 and 7. Both are then run through each operation under a context built from the
// selector.
void arithmetic(const uint8_t* data, size_t size, uint8_t selector) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t split = text.find(' ');
    std::string left = text.substr(0, split), right = split == std::string::npos ? "7" : text.substr(split + 1);
    TallixContext context;
    TallixContextDefault(&context, kTallixKindBase);
    // With no traps set, conditions such as division by zero still leave a result to check.
    context.traps = 0;
    // Precision runs from 1 to 40. Selector 71 gives precision 32, rounding 1 and, through bit
    // 0x40, the large exponent range.
    context.precision = 1 + selector % 40;
    context.rounding = selector % 7;
    context.emax = selector & 0x40 ? 999999 : 384;
    // Keeps the exponent range balanced: emax 384 goes with emin -383.
    context.emin = -context.emax + 1;
    context.clamp = selector >> 7;
    // The size of 48 stays above the largest precision; widening that range means enlarging these
    // buffers too.
    NumberBuffer a(48), b(48), result(48);
    TallixFromString(a.get(), left.c_str(), &context);
    TallixFromString(b.get(), right.c_str(), &context);
    using Binary = TallixNumber* (*)(TallixNumber*, const TallixNumber*, const TallixNumber*, TallixContext*);
    using Unary = TallixNumber* (*)(TallixNumber*, const TallixNumber*, TallixContext*);
    const Binary binary[] = {TallixAdd, TallixSubtract, TallixMultiply, TallixDivide, TallixDivideInteger,
                             TallixRemainder, TallixRemainderNear, TallixCompare, TallixMax, TallixMin,
                             TallixQuantize, TallixRescale, TallixPower};
    const Unary unary[] = {TallixPlus, TallixMinus, TallixAbs, TallixToIntegralValue, TallixNormalize,
                           TallixExp, TallixLn, TallixLog10, TallixSquareRoot};
    for (Binary op : binary) {
        op(result.get(), a.get(), b.get(), &context);
        // The lower bound applies to NaN and infinite results as well.
        check(result.get()->digits >= 1 && result.get()->digits <= context.precision);
    }
    for (Unary op : unary) {
        op(result.get(), a.get(), &context);
        check(result.get()->digits >= 1 && result.get()->digits <= context.precision);
    }
}

}  // namespace

// The first byte modulo 3 picks text (0), raw encoding (1) or arithmetic (2); 5 therefore means
// arithmetic. Failures show only as an abort from `check`.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 200) return 0;
    uint8_t mode = data[0] % 3, selector = data[1];
    data += 2;
    size -= 2;
    // The same bit chooses the exponent range when the case is arithmetic.
    bool wide = selector & 0x40;
    TallixContext context = contextFor(selector, wide);
    if (mode == 0) {
        std::string text(reinterpret_cast<const char*>(data), size);
        NumberBuffer number(64);
        // Parses with more digits and a far larger exponent range than either format holds, so
        // rounding and overflow are left to the encoder under test.
        TallixContext parse = context;
        parse.precision = 60;
        parse.emax = 999999999;
        parse.emin = -999999999;
        parse.clamp = 0;
        TallixFromString(number.get(), text.c_str(), &parse);
        check(number.get()->digits >= 1 && number.get()->digits <= 60);
        if (wide) {
            roundTrip<TallixDecimal128>(number.get(), context, Tallix128FromNumber, Tallix128ToNumber, Tallix128FromString);
        } else {
            roundTrip<TallixDecimal64>(number.get(), context, Tallix64FromNumber, Tallix64ToNumber, Tallix64FromString);
        }
    } else if (mode == 1) {
        // Any bit pattern decodes; its text encodes to a pattern that decodes to the same text.
        NumberBuffer number;
        std::string first, second;
        // A wide selector with only 8 to 15 bytes falls through to the 64-bit form.
        if (wide && size >= 16) {
            TallixDecimal128 d, again;
            std::memcpy(d.bytes, data, 16);
            Tallix128ToNumber(&d, number.get());
            // The first text must be taken here, because the second decoding reuses the same
            // buffer.
            first = numberText(number.get(), context);
            Tallix128FromString(&again, first.c_str(), &context);
            Tallix128ToNumber(&again, number.get());
        } else if (size >= 8) {
            TallixDecimal64 d, again;
            std::memcpy(d.bytes, data, 8);
            Tallix64ToNumber(&d, number.get());
            first = numberText(number.get(), context);
            Tallix64FromString(&again, first.c_str(), &context);
            Tallix64ToNumber(&again, number.get());
        } else {
            return 0;
        }
        second = numberText(number.get(), context);
        // A NaN payload of the full precision is dropped when encoded; everything else survives.
        if (first.find("NaN") == std::string::npos) check(first == second);
    } else {
        arithmetic(data, size, selector);
    }
    return 0;
}
