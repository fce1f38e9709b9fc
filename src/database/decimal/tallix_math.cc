// The mathematical functions: power, exponential, logarithms and square root.
//
// Results that cannot be exact are computed at a working precision with a known bound on the
// relative error and accepted when the whole error interval rounds to one result at the caller's
// precision; otherwise the working precision grows and the value is computed again. The result is
// thus the correctly rounded one. Square root and integer powers are computed exactly where the
// result allows it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "database/decimal/tallix_operations.h"
#include "database/decimal/tallix_value_ops.h"

namespace hlx::decimal {

namespace {

// Limits of the operands and contexts the mathematical functions accept.
constexpr int64_t kMathLimit = 999999;
// The bound applies to exponent plus digit count, which is one more than the exponent of the
// leading digit.
constexpr int64_t kMathLowest = -1999996;

// A refusal only sets the status bit; expOf, logarithmSpecial and powerOf turn the false into a
// quiet NaN. emin is negative, so it is negated before the comparison.
bool checkMathContext(const Limits& limits, uint32_t& status) {
    if (limits.precision > kMathLimit || limits.emax > kMathLimit || -limits.emin > kMathLimit) {
        status |= kTallixInvalidContext;
        return false;
    }
    return true;
}

// NaNs, infinities and zeros pass, because the callers decide those cases themselves. For 123E+5
// the digit count is 3 and top is 8, while the leading digit stands at 10^7; that offset is why
// the upper test is against kMathLimit + 1.
bool checkMathOperand(const Value& a, uint32_t& status) {
    if (!a.isFinite() || a.isZero()) return true;
    int64_t top = a.exponent + static_cast<int64_t>(a.coefficient.size());
    if (static_cast<int64_t>(a.coefficient.size()) > kMathLimit || top > kMathLimit + 1 || top < kMathLowest) {
        status |= kTallixInvalidOperation;
        return false;
    }
    return true;
}

Value one() { return fromInteger(1); }

// 1 followed by precision - 1 zeros: the inexact result at 1.
Value inexactOne(const Limits& limits, uint32_t& status) {
    // At precision 5 this gives 10000E-4, that is 1.0000: the zeros show that the result was
    // rounded to full precision, unlike the bare 1 of an exact result.
    Value value = one();
    value.coefficient.shiftUp(static_cast<size_t>(limits.precision - 1));
    value.exponent = 1 - limits.precision;
    status |= kTallixInexact | kTallixRounded;
    return value;
}

// A value far beyond the limits on either side, as the true result that overflows or underflows.
Value beyondLimits(bool huge, bool negative, const Limits& limits, uint32_t& status) {
    Value value = one();
    value.negative = negative;
    value.exponent = huge ? limits.emax + 10 : limits.etiny() - 10;
    finish(value, Residue::belowHalf, limits, status);
    return value;
}

// Working arithmetic: exact where cheap, rounded to the working precision otherwise.
struct Work {
    // The status gathers here and is not passed on by the code that creates a Work, so roundings
    // of intermediate steps do not reach the caller's conditions.
    Limits limits;
    uint32_t status = 0;
    explicit Work(int64_t precision) : limits(workLimits(precision)) {}
    Value add(const Value& a, const Value& b) { return addValues(a, b, false, limits, status); }
    Value sub(const Value& a, const Value& b) { return addValues(a, b, true, limits, status); }
    Value mul(const Value& a, const Value& b) { return multiplyValues(a, b, limits, status); }
    Value div(const Value& a, const Value& b) { return divideValues(a, b, limits, status); }
};

// Multiplies by 10^power exactly: only the exponent of the by-value copy moves, so no digit is
// lost.
Value scaled(Value a, int64_t power) {
    a.exponent += power;
    return a;
}

// e^x for finite |x| < 10^8 with a relative error below 10^-w.
Value expApprox(const Value& x, int64_t w) {
    if (x.isZero()) return one();
    // Dividing x by 10^k brings it below 0.1 in magnitude, where the series converges fast. For x
    // = 25 the leading digit is at 10^1, so k = 3 and r = 0.025. Each later tenth power multiplies
    // the relative error by about ten, so the working precision carries k extra digits besides the
    // 6 guard digits.
    int64_t k = std::max<int64_t>(0, x.adjusted() + 2);
    Work work(w + k + 6);
    Value r = scaled(x, -k);
    Value sum = one(), term = one();
    for (int64_t n = 1;; ++n) {
        // Each term comes from the one before, r^n/n! = r^(n-1)/(n-1)! x r/n, so no factorial is
        // built. The loop ends once a term lies below the last digit the sum can hold.
        term = work.div(work.mul(term, r), fromInteger(n));
        if (term.isZero() || term.adjusted() < sum.adjusted() - work.limits.precision - 1) break;
        sum = work.add(sum, term);
    }
    // Undoes the scaling: k rounds of raising to the tenth power, each as s^4 x s^4 x s^2 with
    // four multiplications. For x = 25, e^0.025 is raised to the 1000th power in three rounds.
    for (int64_t i = 0; i < k; ++i) {
        Value square = work.mul(sum, sum);
        Value fourth = work.mul(square, square);
        sum = work.mul(work.mul(fourth, fourth), square);
    }
    return sum;
}

// Gives a as about mantissa x 10^exponent from its leading 17 digits at most. Index 0 of the
// coefficient is the lowest digit, so reading starts at n - 1. With 20 digits, three are left out
// and the exponent grows by 3. Good only for estimates; the value must have digits other than zero
// if its logarithm is taken.
double leadingAsDouble(const Value& a, int64_t& exponent) {
    double mantissa = 0;
    size_t n = a.coefficient.size();
    size_t take = std::min<size_t>(n, 17);
    for (size_t i = 0; i < take; ++i) mantissa = mantissa * 10 + a.coefficient[n - 1 - i];
    exponent = a.exponent + static_cast<int64_t>(n - take);
    return mantissa;
}

// ln(a) for finite positive a != 1 with a relative error below 10^-w.
Value lnApprox(const Value& a, int64_t w) {
    int64_t exponent = 0;
    double mantissa = leadingAsDouble(a, exponent);
    double estimate = std::log(mantissa) + static_cast<double>(exponent) * std::log(10.0);
    // Near 1 the logarithm is small and its digits are lost to cancellation: work wider.
    uint32_t ignored = 0;
    Value distance = addValues(a, one(), true, workLimits(static_cast<int64_t>(a.coefficient.size()) + 2), ignored);
    // Counts the digits lost near 1: for a = 1.0001 the distance is 1E-4, so extra is 4 and the
    // target grows by 4. Away from 1 the distance is not small and extra stays 0.
    int64_t extra = distance.isZero() ? 0 : std::max<int64_t>(0, -distance.adjusted());
    int64_t target = w + extra + 4;
    Value r;
    {
        // The double becomes a decimal by way of text and the number parser, in a context of its
        // own, so conditions of this conversion stay away from the caller.
        TallixContext context;
        TallixContextDefault(&context, kTallixKind64);
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", estimate);
        NumberBuffer parsed;
        TallixFromString(parsed.get(), text, &context);
        r = load(parsed.get());
        // Zero is a usable start too: the first Newton step then gives a - 1, the leading term of
        // the logarithm near 1.
        if (!r.isFinite()) r = Value{};
    }
    // Newton: r <- r + a e^-r - 1, doubling the precision to the target and then once more.
    int64_t precision = 16;
    // Makes the loop run once more after the first pass at the target precision. With a target of
    // 45 the passes run at 32, 45 and 45 digits.
    bool last = false;
    while (true) {
        precision = std::min(precision * 2, target);
        Work work(precision + 2);
        Value minusR = r;
        minusR.negative = !minusR.negative;
        if (r.isZero()) minusR.negative = false;
        // If r is too large by d, then a e^-r - 1 = e^-d - 1, about -d + d^2/2. Adding it leaves
        // an error near d^2/2, which is why each pass about doubles the correct digits and the
        // precision may double with it.
        Value correction = work.sub(work.mul(a, expApprox(minusR, precision + 2)), one());
        r = work.add(r, correction);
        if (last) break;
        if (precision == target) last = true;
    }
    return r;
}

// Finds the correctly rounded result of a function known only approximately: `approx(w)` gives a
// value whose relative error is below 10^-w.
Value correctlyRounded(const std::function<Value(int64_t)>& approx, const Limits& limits, uint32_t& status) {
    // The first try carries 6 digits beyond the result. For precision 16 the widths are 22, 33,
    // 49, 73, 109, 163 and 244, the last being past the cap of 184. The cap guarantees an end when
    // the interval keeps straddling a rounding boundary.
    int64_t w = limits.precision + 6;
    const int64_t cap = 4 * limits.precision + 120;
    while (true) {
        Value y = approx(w);
        if (!y.isFinite() || y.isZero()) {
            finish(y, Residue::exact, limits, status);
            return y;
        }
        // At least w digits, so that the rounded result has the full precision.
        int64_t size = static_cast<int64_t>(y.coefficient.size());
        // The padding does not change the value. A short y such as 2 would otherwise be returned
        // with fewer digits than the precision, as if it were exact.
        if (size < w) {
            y.coefficient.shiftUp(static_cast<size_t>(w - size));
            y.exponent -= w - size;
        }
        // One unit in the w-th digit of y. For y = 2.5 and w = 22 that is 1E-21, more than the
        // 2.5E-22 the error bound allows. It takes the sign of y, so low is always the end nearer
        // zero and high the one farther from it.
        Value delta = one();
        delta.exponent = y.adjusted() - w + 1;
        delta.negative = y.negative;
        // Wide enough that neither end of the interval is itself rounded; a rounded end could make
        // the two agree wrongly.
        Work exact(static_cast<int64_t>(y.coefficient.size()) + w + 8);
        Value low = exact.sub(y, delta), high = exact.add(y, delta);
        uint32_t lowStatus = 0, highStatus = 0, status2 = 0;
        finish(low, Residue::exact, limits, lowStatus);
        finish(high, Residue::exact, limits, highStatus);
        Value rounded = y;
        // The belowHalf residue tells the rounding that the true value goes on past the digits of
        // y, which matters when the dropped digits of y are all zero.
        finish(rounded, Residue::belowHalf, limits, status2);
        bool same = low.special == high.special && low.negative == high.negative &&
                    (low.special || (low.exponent == high.exponent && compareDigits(low.coefficient, high.coefficient) == 0));
        // Only the conditions of the accepted value are reported, those of low and high are
        // dropped. Inexact and Rounded are added in every case, so results that can be exact have
        // to be settled before this function is called. At the cap the rounding of y is taken
        // although the ends differ: 4^0.5 rounded down is such a case, since low gives 1.99... and
        // high 2.00... at any width.
        if (same || w >= cap) {
            status |= status2 | kTallixInexact | kTallixRounded;
            return rounded;
        }
        w += std::max<int64_t>(10, w / 2);
    }
}

Value expOf(const Value& a, const Limits& limits, uint32_t& status) {
    Value result;
    if (propagateNaN(result, a, nullptr, limits, status)) return result;
    if (!checkMathContext(limits, status) || !checkMathOperand(a, status)) return quietNaN();
    if (a.isInfinite()) return a.negative ? Value{} : infinity(false);
    if (a.isZero()) return one();
    // |a| <= 4 x 10^-precision (4 x 10^(-precision - 1) when negative): e^a rounds to 1.
    Value bound = fromInteger(4);
    // At precision 5 the bound is 4E-5 for positive a: e^a is about 1.00004, less than half a unit
    // above 1.0000. Below 1 the digits are ten times finer, so a negative a must stay within 4E-6,
    // where e^a is about 0.999996.
    bound.exponent = -limits.precision - (a.negative ? 1 : 0);
    Value magnitude = a;
    magnitude.negative = false;
    if (compareValues(magnitude, bound) <= 0) return inexactOne(limits, status);
    // From 10^8 on, e^a has an exponent of more than 43 million digits, far outside the 999999
    // that checkMathContext allows. The test also keeps the argument within the range expApprox
    // needs.
    if (a.adjusted() >= 8) return beyondLimits(!a.negative, false, limits, status);
    return correctlyRounded([&](int64_t w) { return expApprox(a, w); }, limits, status);
}

// Recognises 1 in all its spellings: 1.00 is 100E-2, with two trailing zeros that cancel the
// exponent.
bool isExactlyOne(const Value& a) {
    if (!a.isFinite() || a.negative || a.isZero()) return false;
    size_t zeros = a.coefficient.trailingZeros();
    return a.coefficient[zeros] == 1 && a.coefficient.size() == zeros + 1 &&
           a.exponent + static_cast<int64_t>(zeros) == 0;
}

// The special cases shared by ln and log10; true when they decided the result.
bool logarithmSpecial(const Value& a, const Limits& limits, uint32_t& status, Value& result) {
    if (propagateNaN(result, a, nullptr, limits, status)) return true;
    if (!checkMathContext(limits, status) || !checkMathOperand(a, status)) {
        result = quietNaN();
        return true;
    }
    if (a.isInfinite() && !a.negative) {
        result = infinity(false);
        return true;
    }
    // Zero is tested before the sign, so that a negative zero also gives minus infinity. Negative
    // infinity passes the test above and ends in the invalid branch below.
    if (a.isZero()) {
        result = infinity(true);
        return true;
    }
    if (a.negative) {
        status |= kTallixInvalidOperation;
        result = quietNaN();
        return true;
    }
    // The exact zero has to be returned here: lnApprox excludes 1, where no relative error can be
    // kept.
    if (isExactlyOne(a)) {
        result = Value{};
        return true;
    }
    return false;
}

Value lnOf(const Value& a, const Limits& limits, uint32_t& status) {
    Value result;
    if (logarithmSpecial(a, limits, status, result)) return result;
    return correctlyRounded([&](int64_t w) { return lnApprox(a, w); }, limits, status);
}

Value log10Of(const Value& a, const Limits& limits, uint32_t& status) {
    Value result;
    if (logarithmSpecial(a, limits, status, result)) return result;
    // Powers of ten have an integer logarithm: 1000 and 1E+3 both give 3. Through correctlyRounded
    // the 3 would be padded with zeros and marked inexact. finish is still needed, as the integer
    // may have more digits than the precision.
    size_t zeros = a.coefficient.trailingZeros();
    if (a.coefficient.size() == zeros + 1 && a.coefficient[zeros] == 1) {
        result = fromInteger(a.exponent + static_cast<int64_t>(zeros));
        finish(result, Residue::exact, limits, status);
        return result;
    }
    return correctlyRounded(
        [&](int64_t w) {
            // Both logarithms and the quotient carry 3 more digits, so that their errors together
            // stay below the 10^-w promised to correctlyRounded.
            Work work(w + 3);
            return work.div(lnApprox(a, w + 3), lnApprox(fromInteger(10), w + 3));
        },
        limits, status);
}

// ---- Square root ----

Digits halve(const Digits& a) {
    Digits half;
    half.resize(a.size());
    int carry = 0;
    for (size_t i = a.size(); i-- > 0;) {
        int d = carry * 10 + a[i];
        half[i] = static_cast<uint8_t>(d / 2);
        carry = d % 2;
    }
    half.normalise();
    return half;
}

// The integer square root, by Newton's iteration from above.
Digits integerSquareRoot(const Digits& n) {
    if (n.isZero()) return Digits(0);
    Digits x = Digits(1);
    // The start, a power of ten, must not lie below the root: from there the iterates fall until
    // they reach the floor, and the first one that does not fall ends the loop. For n = 50 they
    // are 10, 7, 7. A start of 1 would go up at once and be returned as the answer.
    x.shiftUp((n.size() + 1) / 2);
    while (true) {
        Digits q, r;
        divideDigits(n, x, q, r);
        Digits y = halve(addDigits(x, q));
        if (compareDigits(y, x) >= 0) return x;
        x = std::move(y);
    }
}

Value squareRootOf(const Value& a, const Limits& limits, uint32_t& status) {
    Value result;
    if (propagateNaN(result, a, nullptr, limits, status)) return result;
    if (a.isInfinite()) {
        if (a.negative) {
            status |= kTallixInvalidOperation;
            return quietNaN();
        }
        return a;
    }
    // Half the exponent rounded towards minus infinity: -3 gives -2, where plain integer division
    // would give -1. An exact root is brought as near to this exponent as its trailing zeros
    // allow.
    int64_t ideal = a.exponent >= 0 ? a.exponent / 2 : -((-a.exponent + 1) / 2);
    if (a.isZero()) {
        result = a;
        result.exponent = ideal;
        finish(result, Residue::exact, limits, status);
        return result;
    }
    if (a.negative) {
        status |= kTallixInvalidOperation;
        return quietNaN();
    }
    int64_t digits = static_cast<int64_t>(a.coefficient.size());
    // Widening to at least twice the precision gives a root with at least the full precision, and
    // the exponent left over must be even to be halved. For 2 at precision 5 the shift is 9, made
    // 10: the root of 2 x 10^10 is 141421 with exponent -5.
    int64_t shift = std::max<int64_t>(0, 2 * limits.precision - digits);
    if ((a.exponent - shift) % 2 != 0) ++shift;
    Digits n = a.coefficient;
    n.shiftUp(static_cast<size_t>(shift));
    result.coefficient = integerSquareRoot(n);
    result.exponent = (a.exponent - shift) / 2;
    Digits remainder = subtractDigits(n, multiplyDigits(result.coefficient, result.coefficient));
    Residue residue = Residue::exact;
    if (!remainder.isZero()) {
        // The root r lies more than half a unit too low when n > r^2 + r + 1/4, which for integers
        // means a remainder above r. An exact half cannot occur. For 2 at precision 5 the
        // remainder 100759 is below 141421, so belowHalf.
        residue = compareDigits(remainder, result.coefficient) > 0 ? Residue::aboveHalf : Residue::belowHalf;
    } else if (result.exponent < ideal) {
        // An exact root sheds the zeros the widening added, but only up to the ideal exponent: the
        // root of 4 at precision 5 comes out as 200000E-5 and becomes 2.
        int64_t strip = std::min<int64_t>(static_cast<int64_t>(result.coefficient.trailingZeros()), ideal - result.exponent);
        result.coefficient.dropLow(static_cast<size_t>(strip));
        result.exponent += strip;
    }
    finish(result, residue, limits, status);
    return result;
}

// ---- Power ----

// a^n for a finite non-zero a and an integer n != 0 that fits 32 bits.
Value integerPower(const Value& a, int64_t n, const Limits& limits, uint32_t& status) {
    bool negative = a.negative && (n % 2 != 0);
    uint64_t count = static_cast<uint64_t>(n < 0 ? -n : n);
    Value base = a;
    base.negative = false;
    // Trailing zeros are kept out of the multiplications, as they only add to the exponent: 1200
    // is raised as 12.
    size_t zeros = base.coefficient.trailingZeros();
    Digits stripped = base.coefficient;
    stripped.dropLow(zeros);

    int64_t leadExponent = 0;
    double lead = leadingAsDouble(Value{false, 0, 0, stripped}, leadExponent);
    // For 1200^5, digitsEstimate is 5 x log10(12), about 5.4, the length of 12^5 = 248832;
    // magnitude is 5 x log10(1200), about 15.4, the size of the whole result. The first chooses
    // between the exact and the approximate way, the second screens out overflow and underflow.
    double digitsEstimate = static_cast<double>(count) * (std::log10(lead) + static_cast<double>(leadExponent));
    double magnitude = static_cast<double>(count) * (std::log10(lead) + static_cast<double>(leadExponent + base.exponent + static_cast<int64_t>(zeros)));
    if (n < 0) magnitude = -magnitude;
    // The margin of 2 covers the error of the doubles; results near a limit go on and are judged
    // by finish on their real digits.
    if (magnitude > static_cast<double>(limits.emax) + 2) return beyondLimits(true, negative, limits, status);
    if (magnitude < static_cast<double>(limits.etiny()) - 2) return beyondLimits(false, negative, limits, status);

    if (digitsEstimate <= static_cast<double>(2 * limits.precision + 60)) {
        // Exact: the stripped coefficient's power, its zeros restored as far as they can matter.
        Digits power = Digits(1);
        // Works from the highest bit down, squaring each time and multiplying where the bit is
        // set: for 5, binary 101, the power goes a, a^2, a^4 x a. The leading zero bits just
        // square 1.
        for (int bit = 63; bit >= 0; --bit) {
            power = multiplyDigits(power, power);
            if ((count >> bit) & 1) power = multiplyDigits(power, stripped);
        }
        Value exact;
        exact.coefficient = std::move(power);
        exact.exponent = base.exponent * static_cast<int64_t>(count);
        int64_t zeroDigits = static_cast<int64_t>(zeros) * static_cast<int64_t>(count);
        int64_t size = static_cast<int64_t>(exact.coefficient.size());
        if (size + zeroDigits <= 2 * limits.precision + 60) {
            exact.coefficient.shiftUp(static_cast<size_t>(zeroDigits));
        } else {
            // Too many zeros to write out: the coefficient is filled to two digits past the
            // precision, so finish still rounds it, and the rest goes to the exponent. For 10^1000
            // at precision 5, six zeros are written and 994 are added to the exponent.
            int64_t fill = std::max<int64_t>(0, limits.precision + 2 - size);
            exact.coefficient.shiftUp(static_cast<size_t>(fill));
            exact.exponent += zeroDigits - fill;
            if (n > 0) status |= kTallixRounded;
        }
        if (n > 0) {
            exact.negative = negative;
            finish(exact, Residue::exact, limits, status);
            return exact;
        }
        exact.negative = negative;
        // A status of its own, so that the test below sees whether this division was exact. Only
        // an exact quotient may lose trailing zeros, moving towards the ideal exponent; those of a
        // rounded one are part of its precision.
        uint32_t divisionStatus = 0;
        Value quotient = divideValues(one(), exact, limits, divisionStatus);
        if (!(divisionStatus & kTallixInexact) && quotient.isFinite() && !quotient.isZero()) {
            int64_t ideal = -base.exponent * static_cast<int64_t>(count);
            int64_t strip = std::min<int64_t>(static_cast<int64_t>(quotient.coefficient.trailingZeros()), ideal - quotient.exponent);
            if (strip > 0) {
                quotient.coefficient.dropLow(static_cast<size_t>(strip));
                quotient.exponent += strip;
            }
        }
        status |= divisionStatus;
        return quotient;
    }
    // Too long to compute exactly: binary exponentiation at a working precision.
    return correctlyRounded(
        [&](int64_t w) {
            // Rounding errors grow with the exponent, so the guard digits grow with its length: a
            // count of 5000 gives 3 + 7 + 2 = 12.
            int64_t guard = 3 + static_cast<int64_t>(std::log10(static_cast<double>(count)) * 2) + 2;
            Work work(w + guard);
            Value acc = one();
            for (int bit = 63; bit >= 0; --bit) {
                acc = work.mul(acc, acc);
                if ((count >> bit) & 1) acc = work.mul(acc, base);
            }
            // The reciprocal is taken once at the end, and the sign is set last, as the loop works
            // on the magnitude only.
            if (n < 0) acc = work.div(one(), acc);
            acc.negative = negative;
            return acc;
        },
        limits, status);
}

Value powerOf(const Value& a, const Value& b, const Limits& limits, uint32_t& status) {
    Value result;
    if (propagateNaN(result, a, &b, limits, status)) return result;
    int64_t integer = 0;
    bool fits = false;
    bool isInteger = integerValue(b, integer, fits);
    bool oddInteger = false;
    if (isInteger) {
        if (fits) {
            oddInteger = integer % 2 != 0;
        } else {
            // Only the parity of such a large integer is needed. A positive exponent means the
            // units digit is 0, hence even; otherwise it stands at index -exponent: for
            // 12345678901.0, stored with exponent -1, index 1 holds the 1, so it is odd.
            uint8_t units = b.exponent > 0 ? 0 : b.coefficient.at(static_cast<size_t>(-b.exponent));
            oddInteger = units & 1;
        }
    }
    bool bPositive = !b.negative && !b.isZero();
    if (a.isInfinite()) {
        if (b.isZero()) return one();
        if (a.negative && !isInteger) {
            status |= kTallixInvalidOperation;
            return quietNaN();
        }
        bool negative = a.negative && oddInteger;
        if (bPositive) return infinity(negative);
        // Here b is negative, and result is still the default zero, which only needs its sign:
        // (-Infinity)^-3 is -0.
        result.negative = negative;
        return result;
    }
    if (a.isZero()) {
        if (b.isZero()) {
            status |= kTallixInvalidOperation;
            return quietNaN();
        }
        bool negative = a.negative && oddInteger;
        if (bPositive) {
            result.negative = negative;
            return result;
        }
        return infinity(negative);
    }
    if (b.isInfinite()) {
        if (a.negative) {
            status |= kTallixInvalidOperation;
            return quietNaN();
        }
        int order = compareValues(a, one());
        if (order == 0) return inexactOne(limits, status);
        // The result is infinite when a > 1 with b = +Infinity or a < 1 with b = -Infinity:
        // 0.5^-Infinity is Infinity, 0.5^Infinity is 0.
        bool large = (order > 0) == !b.negative;
        return large ? infinity(false) : Value{};
    }
    if (b.isZero()) return one();
    if (isInteger && fits) {
        // The working precision of an integer power: the precision, the integer digits of b and 2.
        int64_t working = limits.precision + static_cast<int64_t>(b.coefficient.size()) + b.exponent + 2;
        if (working > 999999999) {
            status |= kTallixInvalidOperation;
            return quietNaN();
        }
        // This way is taken before checkMathContext, so integer powers also work in contexts
        // outside the limits of the mathematical functions.
        return integerPower(a, integer, limits, status);
    }

    if (a.negative && !isInteger) {
        status |= kTallixInvalidOperation;
        return quietNaN();
    }
    if (!checkMathContext(limits, status) || !checkMathOperand(a, status) || !checkMathOperand(b, status))
        return quietNaN();
    if (isInteger && isExactlyOne(a)) {
        // 1 to any integer power is 1; written with trailing zeros, those of the exact power as far
        // as the precision holds them.
        if (a.exponent == 0) return one();
        result = inexactOne(limits, status);
        // The value is exactly 1, so Inexact is withdrawn, while Rounded stays for the zeros that
        // did not fit.
        status &= ~kTallixInexact;
        return result;
    }
    Value base = a;
    base.negative = false;
    bool negative = a.negative && oddInteger;
    // Reached by 1 with a fractional b, or by -1 with an integer too large for integerPower. It
    // must be settled here because lnApprox does not accept 1.
    if (isExactlyOne(base)) {
        result = inexactOne(limits, status);
        result.negative = negative;
        return result;
    }
    // The size of b x ln(a) decides overflow and underflow, and how wide ln(a) must be.
    Value estimate = multiplyValues(b, lnApprox(base, 20), workLimits(20), status);
    if (estimate.adjusted() >= 8) return beyondLimits(!estimate.negative, negative, limits, status);
    // An absolute error in b x ln(a) becomes a relative error of the power, so the digits before
    // the decimal point need to be added. For an exponent near 12345 extra is 4 + 3 = 7, and the
    // absolute error stays about 10^-(w+3).
    int64_t extra = std::max<int64_t>(0, estimate.adjusted()) + 3;
    return correctlyRounded(
        [&](int64_t w) {
            Work work(w + extra);
            Value exponent = work.mul(b, lnApprox(base, w + extra));
            Value power = expApprox(exponent, w + 2);
            power.negative = negative;
            return power;
        },
        limits, status);
}

}  // namespace

}  // namespace hlx::decimal

using namespace hlx::decimal;

namespace {

// Changes only the rounding of its own copy; precision and exponent range stay those of the
// context.
Limits halfEven(Limits limits) {
    limits.rounding = kTallixRoundHalfEven;
    return limits;
}

// The operation is a plain function pointer, so the lambdas passed in cannot capture anything; all
// they need comes through the value, the limits and the status.
TallixNumber* runMath(TallixNumber* result, const TallixNumber* a, TallixContext* context,
                      Value (*operation)(const Value&, const Limits&, uint32_t&)) {
    return runOperation(result, context, [&](Outcome& outcome) {
        Value x = load(a);
        outcome.fromNaN = x.isNaN();
        outcome.value = operation(x, limitsOf(*context), outcome.status);
    });
}

}  // namespace

TallixNumber* TallixPower(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context) {
    return runOperation(result, context, [&](Outcome& outcome) {
        Value x = load(a), y = load(b);
        outcome.fromNaN = x.isNaN() || y.isNaN();
        outcome.value = powerOf(x, y, limitsOf(*context), outcome.status);
        // Some branches of powerOf, such as the plain 1 or a zero, return without having gone
        // through finish, so it is applied here. A propagated NaN is left as propagateNaN made it.
        if (!outcome.fromNaN) finish(outcome.value, Residue::exact, limitsOf(*context), outcome.status);
    });
}

// The exponential, the logarithms and the square root round half-even whatever the context's
// rounding mode.
TallixNumber* TallixExp(TallixNumber* result, const TallixNumber* a, TallixContext* context) {
    return runMath(result, a, context, [](const Value& x, const Limits& l, uint32_t& s) { return expOf(x, halfEven(l), s); });
}

TallixNumber* TallixLn(TallixNumber* result, const TallixNumber* a, TallixContext* context) {
    return runMath(result, a, context, [](const Value& x, const Limits& l, uint32_t& s) { return lnOf(x, halfEven(l), s); });
}

TallixNumber* TallixLog10(TallixNumber* result, const TallixNumber* a, TallixContext* context) {
    return runMath(result, a, context, [](const Value& x, const Limits& l, uint32_t& s) { return log10Of(x, halfEven(l), s); });
}

TallixNumber* TallixSquareRoot(TallixNumber* result, const TallixNumber* a, TallixContext* context) {
    // squareRootOf does not call checkMathContext or checkMathOperand, so the limits of the
    // exponential and the logarithms do not apply to it.
    return runMath(result, a, context, [](const Value& x, const Limits& l, uint32_t& s) { return squareRootOf(x, halfEven(l), s); });
}
