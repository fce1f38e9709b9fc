/*
 * Computes sums, products, quotients, remainders, extremes and exponent changes of decimal
 * numbers. A public function loads its operands into Value objects inside runOperation, applies
 * one value function under the limits of the context, and leaves the result and the collected
 * status to runOperation; addition, subtraction and multiplication first try a fast path. The
 * value functions settle NaNs first, then infinities and zeros, and work on exact digits after
 * that. Most results pass through finish, which applies the precision and exponent limits, so a
 * value is normally rounded once, at the end.
 */
#include <algorithm>

#include "database/decimal/tallix_fast.h"
#include "database/decimal/tallix_operations.h"
#include "database/decimal/tallix_value_ops.h"

namespace hlx::decimal {

namespace {

// The non-zero operand of a sum with a zero: rounded to the precision, then its exponent lowered
// toward the zero's by appending zeros, as far as the precision allows.
Value sumWithZero(Value x, int64_t zeroExponent, const Limits& limits, uint32_t& status) {
    Residue residue = Residue::exact;
    int64_t size = static_cast<int64_t>(x.coefficient.size());
    // Excess digits go first, so that the room computed below cannot be negative. The residue
    // keeps what was cut off for the rounding in finish.
    if (size > limits.precision) {
        int64_t drop = size - limits.precision;
        residue = dropDigits(x.coefficient, drop, residue);
        x.exponent += drop;
        status |= kTallixRounded;
    }
    // With 16 digits, 1.5 (15E-1) plus a zero of exponent -4 wants three zeros and becomes
    // 15000E-4, that is 1.5000.
    if (zeroExponent < x.exponent) {
        int64_t want = x.exponent - zeroExponent;
        int64_t room = limits.precision - static_cast<int64_t>(x.coefficient.size());
        // A 15-digit coefficient at precision 16 has room for one zero only; the wanted exponent
        // is then missed, which counts as rounded.
        if (want > room) {
            want = room;
            status |= kTallixRounded;
        }
        x.coefficient.shiftUp(static_cast<size_t>(want));
        x.exponent -= want;
    }
    finish(x, residue, limits, status);
    return x;
}

}  // namespace

Value addValues(const Value& a, const Value& bIn, bool subtract, const Limits& limits, uint32_t& status) {
    Value result;
    // The unchanged second operand is passed, before the sign flip below, so a subtraction does
    // not turn the sign of a NaN.
    if (propagateNaN(result, a, &bIn, limits, status)) return result;
    Value b = bIn;
    // From here on a subtraction is the addition of the negated operand.
    if (subtract) b.negative = !b.negative;
    bool differentSigns = a.negative != b.negative;
    if (a.isInfinite() || b.isInfinite()) {
        // Infinities of opposite effective sign have no sum; in the other cases the infinite
        // operand is the result, with its own sign.
        if (a.isInfinite() && b.isInfinite() && differentSigns) {
            status |= kTallixInvalidOperation;
            return quietNaN();
        }
        return a.isInfinite() ? a : b;
    }
    if (a.isZero()) {
        // Two zeros give a zero of the lower exponent. Equal signs are kept; unequal ones give a
        // positive zero, except when rounding toward the floor.
        if (b.isZero()) {
            result = b;
            result.exponent = std::min(a.exponent, b.exponent);
            if (differentSigns) result.negative = limits.rounding == kTallixRoundFloor;
            finish(result, Residue::exact, limits, status);
            return result;
        }
        return sumWithZero(std::move(b), a.exponent, limits, status);
    }
    if (b.isZero()) return sumWithZero(a, b.exponent, limits, status);

    // hi has the larger exponent. A lo lying wholly below both hi's last digit and two digits
    // past the precision acts on the rounding only by its sign, so it is replaced by one digit there.
    const Value* hi = a.exponent >= b.exponent ? &a : &b;
    const Value* lo = a.exponent >= b.exponent ? &b : &a;
    Value tiny;
    // With 16 digits, 1E+30 plus 1 gives a cut of min(30, 13) - 1 = 12. The 1 lies below that and
    // becomes 1E+12, so the 1 of hi is shifted by 18 places instead of 30. Without the
    // replacement, a wide exponent gap would need a coefficient as long as the gap.
    int64_t cut = std::min(hi->exponent, hi->adjusted() - limits.precision - 1) - 1;
    if (lo->adjusted() < cut) {
        tiny.negative = lo->negative;
        tiny.exponent = cut;
        tiny.coefficient = Digits(1);
        lo = &tiny;
    }
    Digits x = hi->coefficient;
    x.shiftUp(static_cast<size_t>(hi->exponent - lo->exponent));
    const Digits& y = lo->coefficient;
    result.exponent = lo->exponent;
    if (!differentSigns) {
        result.coefficient = addDigits(x, y);
        result.negative = a.negative;
    } else {
        int order = compareDigits(x, y);
        // Equal magnitudes cancel to a zero with the exponent of lo, so 1.50 - 1.5 is 0.00.
        if (order == 0) {
            result.coefficient = Digits(0);
            result.negative = limits.rounding == kTallixRoundFloor;
        } else if (order > 0) {
            // The smaller magnitude must be the one taken away; the result has the sign of the
            // larger.
            result.coefficient = subtractDigits(x, y);
            result.negative = hi->negative;
        } else {
            result.coefficient = subtractDigits(y, x);
            result.negative = lo->negative;
        }
    }
    // The digits are exact up to here, so this is the only rounding of the sum.
    finish(result, Residue::exact, limits, status);
    return result;
}

Value multiplyValues(const Value& a, const Value& b, const Limits& limits, uint32_t& status) {
    Value result;
    if (propagateNaN(result, a, &b, limits, status)) return result;
    bool negative = a.negative != b.negative;
    if (a.isInfinite() || b.isInfinite()) {
        // Infinity times zero is undefined; infinity times anything else is an infinity with the
        // product's sign.
        if (a.isZero() || b.isZero()) {
            status |= kTallixInvalidOperation;
            return quietNaN();
        }
        return infinity(negative);
    }
    result.negative = negative;
    result.exponent = a.exponent + b.exponent;
    // The full product is formed, up to the digits of both operands together, and finish rounds it
    // once.
    result.coefficient = multiplyDigits(a.coefficient, b.coefficient);
    finish(result, Residue::exact, limits, status);
    return result;
}

namespace {

// Places the remainder against half the divisor by doubling it, which avoids a fraction: for
// divisor 3, remainder 1 gives 2 < 3, below half, and remainder 2 gives 4 > 3, above half.
Residue remainderResidue(const Digits& remainder, const Digits& divisor) {
    if (remainder.isZero()) return Residue::exact;
    Digits twice = addDigits(remainder, remainder);
    int order = compareDigits(twice, divisor);
    return order < 0 ? Residue::belowHalf : order == 0 ? Residue::half : Residue::aboveHalf;
}

}  // namespace

Value divideValues(const Value& a, const Value& b, const Limits& limits, uint32_t& status) {
    Value result;
    if (propagateNaN(result, a, &b, limits, status)) return result;
    bool negative = a.negative != b.negative;
    if (a.isInfinite()) {
        if (b.isInfinite()) {
            status |= kTallixInvalidOperation;
            return quietNaN();
        }
        return infinity(negative);
    }
    // A finite number over infinity is a zero at the lowest exponent, reported as clamped. It
    // skips finish because it is already in its final form.
    if (b.isInfinite()) {
        result.negative = negative;
        result.exponent = limits.etiny();
        status |= kTallixClamped;
        return result;
    }
    // Zero over zero is undefined and gives a NaN; a non-zero dividend gives an infinity and a
    // different flag.
    if (b.isZero()) {
        if (a.isZero()) {
            status |= kTallixDivisionUndefined;
            return quietNaN();
        }
        status |= kTallixDivisionByZero;
        return infinity(negative);
    }
    // The exponent an exact quotient should have where its digits allow it.
    int64_t ideal = a.exponent - b.exponent;
    result.negative = negative;
    if (a.isZero()) {
        result.exponent = ideal;
        finish(result, Residue::exact, limits, status);
        return result;
    }
    // Lengthens the dividend so that the quotient has at least one digit more than the precision.
    // With 16 digits, 1 / 3 is shifted by 17 and gives seventeen 3s with exponent -17 and
    // remainder 1. The extra digit and the residue together decide the rounding.
    int64_t shift = std::max<int64_t>(0, limits.precision + 1 + static_cast<int64_t>(b.coefficient.size()) -
                                             static_cast<int64_t>(a.coefficient.size()));
    Digits dividend = a.coefficient;
    dividend.shiftUp(static_cast<size_t>(shift));
    Digits remainder;
    divideDigits(dividend, b.coefficient, result.coefficient, remainder);
    result.exponent = ideal - shift;
    Residue residue = remainderResidue(remainder, b.coefficient);
    // Takes back the zeros that the shift added to an exact quotient, but not beyond the ideal
    // exponent: 60 / 2 is shifted by 16 and gives 30 followed by 16 zeros, of which 16 are
    // stripped, leaving 30 and not 3E+1. An inexact quotient keeps all its digits.
    if (residue == Residue::exact && result.exponent < ideal) {
        int64_t strip = std::min<int64_t>(static_cast<int64_t>(result.coefficient.trailingZeros()), ideal - result.exponent);
        result.coefficient.dropLow(static_cast<size_t>(strip));
        result.exponent += strip;
    }
    finish(result, residue, limits, status);
    return result;
}

// Returns whether the value is a whole number; fits tells whether it also lies in the 32-bit
// range. The integer is set only when the digits were few enough to add up, so callers must test
// both answers before using it.
bool integerValue(const Value& a, int64_t& integer, bool& fits) {
    fits = false;
    if (!a.isFinite()) return false;
    Digits c = a.coefficient;
    if (a.exponent < 0) {
        int64_t fraction = -a.exponent;
        // Index 0 is the lowest digit, so this scans the fraction: 120E-1 passes and becomes 12,
        // while 5E-3 fails at its 5.
        for (int64_t i = 0; i < fraction && i < static_cast<int64_t>(c.size()); ++i) {
            if (c[static_cast<size_t>(i)] != 0) return false;
        }
        c.dropLow(static_cast<size_t>(std::min<int64_t>(fraction, static_cast<int64_t>(c.size()))));
    } else if (!c.isZero()) {
        // A non-zero value with such an exponent has at least 20 digits: whole, but too large.
        // Leaving here also avoids a huge shift.
        if (a.exponent > 18) return true;
        c.shiftUp(static_cast<size_t>(a.exponent));
    }
    c.normalise();
    // Ten digits cover the 32-bit range and cannot overflow the 64-bit sum below.
    if (c.size() > 10) return true;
    int64_t magnitude = 0;
    for (size_t i = c.size(); i-- > 0;) magnitude = magnitude * 10 + c[i];
    integer = a.negative ? -magnitude : magnitude;
    fits = integer >= INT32_MIN && integer <= INT32_MAX;
    return true;
}

// Gives a the exponent target, rounding or appending zeros. It expects a finite operand; the
// callers deal with NaNs and infinities first.
Value quantizeValue(const Value& a, int64_t target, const Limits& limits, uint32_t& status) {
    Value result = a;
    if (target < limits.etiny() || target > limits.emax) {
        status |= kTallixInvalidOperation;
        return quietNaN();
    }
    // A zero takes the new exponent without rounding and keeps its sign.
    if (a.isZero()) {
        result.coefficient = Digits(0);
        result.exponent = target;
    } else {
        int64_t adjust = target - a.exponent;
        // The digits left after the change: 12345E-3 brought to exponent -1 drops two and keeps
        // three. A coefficient that would not fit the precision is an error here, not a reason to
        // round.
        int64_t newDigits = static_cast<int64_t>(a.coefficient.size()) - adjust;
        if (newDigits > limits.precision) {
            status |= kTallixInvalidOperation;
            return quietNaN();
        }
        if (adjust > 0) {
            // The flags are held back until the carry check has passed, so a failed call reports
            // the invalid operation without rounding flags.
            uint32_t rounding = 0;
            Residue residue = dropDigits(result.coefficient, adjust, Residue::exact);
            // Dropping digits counts as rounded even if they were all zeros; only a non-zero
            // residue makes it inexact.
            rounding |= kTallixRounded;
            if (residue != Residue::exact) rounding |= kTallixInexact;
            int up = roundsUp(limits.rounding, a.negative, residue, result.coefficient);
            if (up < 0) rounding |= kTallixInvalidContext;
            if (up > 0) {
                incrementDigits(result.coefficient);
                // A carry can add a digit: at precision 2, 99.9 brought to exponent 0 is cut to 99
                // and rounds up to 100, which no longer fits.
                if (static_cast<int64_t>(result.coefficient.size()) > std::max<int64_t>(newDigits, 1) &&
                    static_cast<int64_t>(result.coefficient.size()) > limits.precision) {
                    status |= kTallixInvalidOperation;
                    return quietNaN();
                }
            }
            status |= rounding;
        } else if (adjust < 0) {
            // A lower exponent appends zeros: 15E-1 brought to exponent -3 becomes 1500E-3.
            result.coefficient.shiftUp(static_cast<size_t>(-adjust));
        }
        result.coefficient.normalise();
        result.exponent = target;
        // The target was in range, but the leading digit may still lie above the largest exponent.
        if (!result.coefficient.isZero() && result.adjusted() > limits.emax) {
            status |= kTallixInvalidOperation;
            return quietNaN();
        }
    }
    finish(result, Residue::exact, limits, status);
    // Quantising does not report underflow, even when finish finds the result below the normal
    // range.
    status &= ~kTallixUnderflow;
    return result;
}

namespace {

using Unary = Value (*)(const Value&, const Limits&, uint32_t&);
using Binary = Value (*)(const Value&, const Value&, const Limits&, uint32_t&);

TallixNumber* runBinary(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context,
                        Binary operation) {
    return runOperation(result, context, [&](Outcome& outcome) {
        Value x = load(a), y = load(b);
        // Taken from the operands, because the result alone does not show whether a NaN was passed
        // in or arose from the operation.
        outcome.fromNaN = x.isNaN() || y.isNaN();
        outcome.value = operation(x, y, limitsOf(*context), outcome.status);
    });
}

TallixNumber* runUnary(TallixNumber* result, const TallixNumber* a, TallixContext* context, Unary operation) {
    return runOperation(result, context, [&](Outcome& outcome) {
        Value x = load(a);
        outcome.fromNaN = x.isNaN();
        outcome.value = operation(x, limitsOf(*context), outcome.status);
    });
}

// A fresh Value is a positive zero; only its exponent needs setting.
Value zeroAt(int64_t exponent) {
    Value zero;
    zero.exponent = exponent;
    return zero;
}

enum class IntegerDivision { quotient, remainder, remainderNear };

// One long division serves all three kinds. The quotient has exponent 0 and the sign of the
// division; a remainder has the lower exponent of the operands and the sign of the dividend,
// unless the nearest multiple lies beyond the dividend.
Value divideInteger(const Value& a, const Value& b, const Limits& limits, uint32_t& status, IntegerDivision kind) {
    Value result;
    if (propagateNaN(result, a, &b, limits, status)) return result;
    bool negative = a.negative != b.negative;
    bool quotient = kind == IntegerDivision::quotient;
    if (a.isInfinite()) {
        // An infinite dividend has no remainder, and no quotient by another infinity.
        if (b.isInfinite() || !quotient) {
            status |= kTallixInvalidOperation;
            return quietNaN();
        }
        return infinity(negative);
    }
    // Infinity goes zero times into a finite number, so the whole dividend, rounded to the
    // precision, is the remainder.
    if (b.isInfinite()) {
        if (quotient) {
            result.negative = negative;
            return result;
        }
        result = a;
        finish(result, Residue::exact, limits, status);
        return result;
    }
    if (b.isZero()) {
        if (a.isZero()) {
            status |= kTallixDivisionUndefined;
            return quietNaN();
        }
        // For a non-zero dividend, only the quotient by zero counts as a division by zero; the
        // remainder is an invalid operation.
        if (!quotient) {
            status |= kTallixInvalidOperation;
            return quietNaN();
        }
        status |= kTallixDivisionByZero;
        return infinity(negative);
    }
    // The common unit in which both coefficients become whole numbers.
    int64_t exponent = std::min(a.exponent, b.exponent);
    if (a.isZero()) {
        if (quotient) {
            result.negative = negative;
            return result;
        }
        result = a;
        result.exponent = exponent;
        finish(result, Residue::exact, limits, status);
        return result;
    }
    // The quotient would have more digits than the precision. Testing the magnitudes first avoids
    // shifting coefficients across a wide gap.
    if (a.adjusted() - b.adjusted() > limits.precision) {
        status |= kTallixDivisionImpossible;
        return quietNaN();
    }
    Digits q, r;
    result.negative = a.negative;
    // Leaves the divisor unshifted, which matters when its exponent is far above that of the
    // dividend.
    if (a.adjusted() < b.adjusted() - 1) {
        // |a| < |b| / 10: the quotient is 0 and the nearest multiple too.
        q = Digits(0);
        r = a.coefficient;
        r.shiftUp(static_cast<size_t>(a.exponent - exponent));
    } else {
        Digits x = a.coefficient, y = b.coefficient;
        x.shiftUp(static_cast<size_t>(a.exponent - exponent));
        y.shiftUp(static_cast<size_t>(b.exponent - exponent));
        // For 7.5 and 2 the unit is 0.1: 75 by 20 gives quotient 3 and remainder 15, that is 1.5.
        divideDigits(x, y, q, r);
        // The estimate above lets a quotient of one digit too many through, so the real length is
        // tested too.
        if (static_cast<int64_t>(q.size()) > limits.precision) {
            status |= kTallixDivisionImpossible;
            return quietNaN();
        }
        if (kind == IntegerDivision::remainderNear) {
            Digits twice = addDigits(r, r);
            int order = compareDigits(twice, y);
            // Goes on to the next multiple when it is nearer, or on a tie when the quotient is
            // odd. For 7.5 and 2, twice 15 exceeds 20, so the quotient becomes 4 and the remainder
            // 20 - 15 = 5 with the sign turned: -0.5. For 5 and 2 the tie stays at the even 2,
            // remainder 1.
            if (order > 0 || (order == 0 && isOdd(q))) {
                incrementDigits(q);
                if (static_cast<int64_t>(q.size()) > limits.precision) {
                    status |= kTallixDivisionImpossible;
                    return quietNaN();
                }
                r = subtractDigits(y, r);
                result.negative = !a.negative;
            }
        }
    }
    if (quotient) {
        result.negative = negative;
        result.coefficient = q;
        result.exponent = 0;
    } else {
        result.coefficient = r;
        result.exponent = exponent;
    }
    finish(result, Residue::exact, limits, status);
    return result;
}

Value maxMin(const Value& a, const Value& b, const Limits& limits, uint32_t& status, bool maximum, bool& fromNaN) {
    Value result;
    fromNaN = false;
    if (a.isNaN() || b.isNaN()) {
        // A single quiet NaN loses to a number, which is returned as an ordinary result. Two NaNs,
        // or a signalling one, propagate instead.
        if (!a.isSignal() && !b.isSignal() && a.isNaN() != b.isNaN()) {
            result = a.isNaN() ? b : a;
            finish(result, Residue::exact, limits, status);
            return result;
        }
        fromNaN = true;
        propagateNaN(result, a, &b, limits, status);
        return result;
    }
    int order = compareValues(a, b);
    // Orders numerically equal operands so that the outcome does not depend on their position: -0
    // ranks below 0, and of two positive equals the one with the higher exponent is larger, so 1
    // ranks above 1.0. Between negatives this is reversed.
    if (order == 0) {
        if (a.negative != b.negative) {
            order = a.negative ? -1 : 1;
        } else if (a.exponent != b.exponent) {
            order = a.exponent > b.exponent ? 1 : -1;
            if (a.negative) order = -order;
        }
    }
    // The minimum is the maximum under the reversed order, including the tie rules.
    if (!maximum) order = -order;
    result = order > 0 ? a : b;
    finish(result, Residue::exact, limits, status);
    return result;
}

// Removes trailing zeros: all of them, or only those of the fraction; limited by the clamp rule
// when limits are given.
void trimValue(Value& value, bool all, const Limits* clampLimits) {
    if (!value.isFinite()) return;
    // A zero has no digits to drop, so its exponent is simply reset; the sign stays.
    if (value.coefficient.isZero()) {
        value.exponent = 0;
        return;
    }
    int64_t zeros = static_cast<int64_t>(value.coefficient.trailingZeros());
    if (!all) {
        // For a fraction, 150000E-2 has four trailing zeros but loses two and becomes 1500E0. With
        // exponent 0 nothing is removed, while a positive exponent lets all zeros go, as 10E2
        // becomes 1E3.
        if (value.exponent >= 0) {
            if (value.exponent == 0) zeros = 0;
        } else {
            zeros = std::min(zeros, -value.exponent);
        }
    }
    if (clampLimits && clampLimits->clamp) {
        // Each dropped zero raises the exponent, which under the clamp may not pass emax -
        // precision + 1. A value already above that has negative room and loses nothing.
        int64_t room = clampLimits->emax - clampLimits->precision + 1 - value.exponent;
        zeros = std::max<int64_t>(0, std::min(zeros, room));
    }
    value.coefficient.dropLow(static_cast<size_t>(zeros));
    value.exponent += zeros;
}

}  // namespace

}  // namespace hlx::decimal

using namespace hlx::decimal;

TallixNumber* TallixAdd(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context) {
    // When the fast path returns false, the general one computes the result from the operands.
    if (fastAdd(result, a, b, false, context)) return result;
    return runBinary(result, a, b, context, [](const Value& x, const Value& y, const Limits& l, uint32_t& s) {
        return addValues(x, y, false, l, s);
    });
}

TallixNumber* TallixSubtract(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context) {
    if (fastAdd(result, a, b, true, context)) return result;
    return runBinary(result, a, b, context, [](const Value& x, const Value& y, const Limits& l, uint32_t& s) {
        return addValues(x, y, true, l, s);
    });
}

TallixNumber* TallixPlus(TallixNumber* result, const TallixNumber* a, TallixContext* context) {
    return runUnary(result, a, context, [](const Value& x, const Limits& l, uint32_t& s) {
        // Adds a zero of the operand's own exponent, so no zeros are appended and the effect is
        // rounding alone. The sum rule for zeros turns -0 into 0, except when rounding toward the
        // floor.
        return addValues(zeroAt(x.exponent), x, false, l, s);
    });
}

TallixNumber* TallixMinus(TallixNumber* result, const TallixNumber* a, TallixContext* context) {
    return runUnary(result, a, context, [](const Value& x, const Limits& l, uint32_t& s) {
        // Subtracting from zero instead of flipping the sign applies the rounding and the zero
        // rule: minus 0 is 0, and is -0 only when rounding toward the floor.
        return addValues(zeroAt(x.exponent), x, true, l, s);
    });
}

TallixNumber* TallixAbs(TallixNumber* result, const TallixNumber* a, TallixContext* context) {
    return runUnary(result, a, context, [](const Value& x, const Limits& l, uint32_t& s) {
        // Subtracts a negative operand and adds a positive one, so both terms are positive and the
        // zero rule for unequal signs is not met. NaNs are settled before any sign is turned.
        return addValues(zeroAt(x.exponent), x, x.negative, l, s);
    });
}

TallixNumber* TallixMultiply(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context) {
    if (fastMultiply(result, a, b, context)) return result;
    return runBinary(result, a, b, context, multiplyValues);
}

TallixNumber* TallixDivide(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context) {
    return runBinary(result, a, b, context, divideValues);
}

TallixNumber* TallixDivideInteger(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context) {
    return runBinary(result, a, b, context, [](const Value& x, const Value& y, const Limits& l, uint32_t& s) {
        return divideInteger(x, y, l, s, IntegerDivision::quotient);
    });
}

TallixNumber* TallixRemainder(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context) {
    return runBinary(result, a, b, context, [](const Value& x, const Value& y, const Limits& l, uint32_t& s) {
        return divideInteger(x, y, l, s, IntegerDivision::remainder);
    });
}

TallixNumber* TallixRemainderNear(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context) {
    return runBinary(result, a, b, context, [](const Value& x, const Value& y, const Limits& l, uint32_t& s) {
        return divideInteger(x, y, l, s, IntegerDivision::remainderNear);
    });
}

TallixNumber* TallixMax(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context) {
    // Does not use runBinary, because an operand that is a NaN need not make the result one;
    // maxMin sets fromNaN itself.
    return runOperation(result, context, [&](Outcome& outcome) {
        Value x = load(a), y = load(b);
        outcome.value = maxMin(x, y, limitsOf(*context), outcome.status, true, outcome.fromNaN);
    });
}

TallixNumber* TallixMin(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context) {
    return runOperation(result, context, [&](Outcome& outcome) {
        Value x = load(a), y = load(b);
        outcome.value = maxMin(x, y, limitsOf(*context), outcome.status, false, outcome.fromNaN);
    });
}

namespace {

Value quantizeOperands(const Value& a, const Value& b, const Limits& limits, uint32_t& status, bool rescale) {
    Value result;
    if (propagateNaN(result, a, &b, limits, status)) return result;
    // Two infinities give back the first one, in both modes; an infinity paired with a finite
    // number is invalid.
    if (a.isInfinite() || b.isInfinite()) {
        if (a.isInfinite() && b.isInfinite() && !rescale) return a;
        if (a.isInfinite() && b.isInfinite()) return a;
        status |= kTallixInvalidOperation;
        return quietNaN();
    }
    // Quantising reads just the exponent of the second operand, rescaling its value: 1E-2 for the
    // former and -2 for the latter both ask for two decimals.
    int64_t target = b.exponent;
    if (rescale) {
        int64_t integer = 0;
        bool fits = false;
        // The requested exponent must be a whole number within 32 bits; 2.00 is accepted, 2.5 is
        // not.
        if (!integerValue(b, integer, fits) || !fits) {
            status |= kTallixInvalidOperation;
            return quietNaN();
        }
        target = integer;
    }
    return quantizeValue(a, target, limits, status);
}

}  // namespace

TallixNumber* TallixQuantize(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context) {
    return runBinary(result, a, b, context, [](const Value& x, const Value& y, const Limits& l, uint32_t& s) {
        return quantizeOperands(x, y, l, s, false);
    });
}

TallixNumber* TallixRescale(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context) {
    return runBinary(result, a, b, context, [](const Value& x, const Value& y, const Limits& l, uint32_t& s) {
        return quantizeOperands(x, y, l, s, true);
    });
}

TallixNumber* TallixToIntegralValue(TallixNumber* result, const TallixNumber* a, TallixContext* context) {
    return runUnary(result, a, context, [](const Value& x, const Limits& l, uint32_t& s) {
        Value value;
        if (propagateNaN(value, x, nullptr, l, s)) return value;
        // Already whole, so it is returned as it is, even with more digits than the precision.
        if (x.isInfinite() || x.exponent >= 0) return x;
        Limits exact = l;
        // With the operand's own length as precision, quantising cannot fail for lack of digits.
        // At least one digit is dropped, which leaves room for a carry: 9.9 becomes 10.
        exact.precision = static_cast<int64_t>(x.coefficient.size());
        // The rounding flags are thrown away, so of the steps here only a NaN operand can set the
        // status.
        uint32_t discarded = 0;
        return quantizeValue(x, 0, exact, discarded);
    });
}

TallixNumber* TallixSameQuantum(TallixNumber* result, const TallixNumber* a, const TallixNumber* b) {
    constexpr uint8_t kNaN = kTallixQuietNaN | kTallixSignalNaN;
    // Compares exponents alone: 1.23 and 4.56 match, 1.2 and 1.20 do not. Two NaNs match, as do
    // two infinities whatever their signs, and there is no status to set.
    bool same = ((a->bits & kNaN) && (b->bits & kNaN)) ||
                ((a->bits & kTallixInfinity) && (b->bits & kTallixInfinity)) ||
                (!(a->bits & kTallixSpecial) && !(b->bits & kTallixSpecial) && a->exponent == b->exponent);
    return TallixFromInt32(result, same ? 1 : 0);
}

TallixNumber* TallixNormalize(TallixNumber* result, const TallixNumber* a, TallixContext* context) {
    return runUnary(result, a, context, [](const Value& x, const Limits& l, uint32_t& s) {
        Value value;
        if (propagateNaN(value, x, nullptr, l, s)) return value;
        value = x;
        // Rounding comes before trimming because a carry can create new trailing zeros: 9.996 at
        // three digits becomes 10.0, which then trims to 1E+1.
        finish(value, Residue::exact, l, s);
        trimValue(value, true, &l);
        return value;
    });
}

TallixNumber* TallixTrim(TallixNumber* number) {
    try {
        Value value = load(number);
        if (value.isFinite()) {
            // Without limits the clamp rule is not applied, and only zeros of the fraction go:
            // 1.500 becomes 1.5, while 100 stays.
            trimValue(value, false, nullptr);
            store(value, number);
        }
    } catch (const std::exception&) {
        // Without work space the number stays as it is: trimming has no status to report.
    }
    return number;
}
