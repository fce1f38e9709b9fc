/*
 * Provides the arithmetic core: digit strings with one decimal digit per byte, least significant
 * first, and values that join such a string with a sign, an exponent and special flags. Records
 * are loaded into values, the digits are computed on, and what was cut off travels as a Residue to
 * finish, which rounds the value into the limits. completeOperation then turns errors into a NaN,
 * writes the record and reports the status. Comparison and rounding count digits, so coefficients
 * must have no leading zeros there; sums, differences, products and quotients are normalised
 * before they are returned.
 */
#include "database/decimal/tallix_work.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace hlx::decimal {

// ---- Digits ----

Digits::Digits(uint64_t value) {
    // Runs at least once, so the value 0 gets one digit.
    do {
        resize(size_ + 1);
        data()[size_ - 1] = static_cast<uint8_t>(value % 10);
        value /= 10;
    } while (value != 0);
}

Digits& Digits::operator=(const Digits& other) {
    // Self-assignment has to be skipped, because assign clears the digits before it copies.
    if (this != &other) assign(other.data(), other.size());
    return *this;
}

Digits& Digits::operator=(Digits&& other) noexcept {
    if (this == &other) return *this;
    if (other.heap_) {
        heap_ = std::move(other.heap_);
        capacity_ = other.capacity_;
    } else {
        heap_.reset();
        capacity_ = kInline;
        // Without a heap block the digits fit the inline array, as resize moves to the heap beyond
        // its capacity.
        std::memcpy(inline_, other.inline_, other.size_);
    }
    size_ = other.size_;
    // The source is left empty, without even a zero digit, and back on its inline capacity, so it
    // can be assigned or resized again.
    other.size_ = 0;
    other.capacity_ = kInline;
    return *this;
}

// Growing adds zeros at the most significant end; shrinking cuts digits off that end and keeps the
// low ones. Capacity at least doubles, so digit-by-digit growth does not copy the string each
// time.
void Digits::resize(size_t n) {
    if (n > capacity_) {
        size_t capacity = std::max(n, capacity_ * 2);
        std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
        std::memcpy(grown.get(), data(), size_);
        heap_ = std::move(grown);
        capacity_ = capacity;
    }
    if (n > size_) std::memset(data() + size_, 0, n - size_);
    size_ = n;
}

// The source must not lie in this object's own storage: with size_ at 0, resize zeroes all n units
// before the copy.
void Digits::assign(const uint8_t* digits, size_t n) {
    size_ = 0;
    resize(n);
    if (n) std::memmove(data(), digits, n);
}

void Digits::normalise() {
    while (size_ > 1 && data()[size_ - 1] == 0) --size_;
    if (size_ == 0) resize(1);
}

bool Digits::isZero() const {
    const uint8_t* d = data();
    for (size_t i = 0; i < size_; ++i) {
        if (d[i]) return false;
    }
    return true;
}

// Multiplies by ten to the n. A zero is left alone, since shifting it would create leading zeros.
void Digits::shiftUp(size_t n) {
    if (n == 0 || isZero()) return;
    size_t old = size_;
    resize(size_ + n);
    std::memmove(data() + n, data(), old);
    std::memset(data(), 0, n);
}

void Digits::dropLow(size_t n) {
    if (n >= size_) {
        // The size must drop to 0 first, so that resize clears the one digit left; otherwise an
        // old digit would survive.
        size_ = 0;
        resize(1);
        return;
    }
    std::memmove(data(), data() + n, size_ - n);
    size_ -= n;
}

size_t Digits::trailingZeros() const {
    // The top digit is not counted, so at least one digit is left when the zeros are dropped, even
    // for a zero.
    size_t n = 0;
    while (n + 1 < size_ && data()[n] == 0) ++n;
    return n;
}

// Both operands must be normalised, because the longer one is taken as the greater without looking
// at its digits.
int compareDigits(const Digits& a, const Digits& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

Digits addDigits(const Digits& a, const Digits& b) {
    Digits sum;
    size_t n = std::max(a.size(), b.size());
    // One unit more than the longer operand takes the last carry: 95 + 7 fills units 2, 0, 1.
    sum.resize(n + 1);
    int carry = 0;
    for (size_t i = 0; i < n; ++i) {
        int d = a.at(i) + b.at(i) + carry;
        carry = d >= 10;
        sum[i] = static_cast<uint8_t>(carry ? d - 10 : d);
    }
    sum[n] = static_cast<uint8_t>(carry);
    sum.normalise();
    return sum;
}

// Needs a >= b, since a borrow left after the top digit is lost. 100 - 1 gives units 9, 9, 0 and
// normalises to 99.
Digits subtractDigits(const Digits& a, const Digits& b) {
    Digits difference;
    difference.resize(a.size());
    int borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int d = a[i] - b.at(i) - borrow;
        borrow = d < 0;
        difference[i] = static_cast<uint8_t>(borrow ? d + 10 : d);
    }
    difference.normalise();
    return difference;
}

// Multiplication and division work in limbs of nine digits: the digit arrays are regrouped on the
// way in and out.
namespace {

using Limbs = std::vector<uint32_t>;
// The largest power of ten whose limbs fit uint32_t with nine full digits; a product of two limbs
// plus carries stays within uint64_t.
constexpr uint64_t kLimbBase = 1000000000;

Limbs toLimbs(const Digits& d) {
    Limbs limbs((d.size() + 8) / 9, 0);
    // Goes from the top digit down, so each limb builds up in reading order: 1234567890 gives
    // limbs 234567890 and 1.
    for (size_t i = d.size(); i-- > 0;) limbs[i / 9] = limbs[i / 9] * 10 + d[i];
    return limbs;
}

Digits fromLimbs(const Limbs& limbs) {
    Digits d;
    d.resize(limbs.size() * 9 + 1);
    for (size_t i = 0; i < limbs.size(); ++i) {
        uint32_t limb = limbs[i];
        for (size_t k = 0; k < 9; ++k) {
            d[i * 9 + k] = static_cast<uint8_t>(limb % 10);
            limb /= 10;
        }
    }
    d.normalise();
    return d;
}

void trimLimbs(Limbs& limbs) {
    while (limbs.size() > 1 && limbs.back() == 0) limbs.pop_back();
}

// Divides by a one-limb divisor in place; returns the remainder.
uint32_t divideShort(Limbs& u, uint32_t v) {
    uint64_t rest = 0;
    for (size_t i = u.size(); i-- > 0;) {
        // rest is below v, so the quotient is below kLimbBase and fits a limb. v must not be 0.
        uint64_t current = rest * kLimbBase + u[i];
        u[i] = static_cast<uint32_t>(current / v);
        rest = current % v;
    }
    return static_cast<uint32_t>(rest);
}

void multiplyShort(Limbs& u, uint32_t m) {
    uint64_t carry = 0;
    for (uint32_t& limb : u) {
        uint64_t p = static_cast<uint64_t>(limb) * m + carry;
        limb = static_cast<uint32_t>(p % kLimbBase);
        carry = p / kLimbBase;
    }
    if (carry) u.push_back(static_cast<uint32_t>(carry));
}

// Long division of limb arrays (the divisor has at least two limbs), after Knuth's algorithm D.
void divideLimbs(Limbs u, Limbs v, Limbs& q, Limbs& r) {
    size_t n = v.size();
    // Scales both operands so that the divisor's top limb is at least half the base, which keeps
    // the quotient estimates close. A top limb of 1 gives scale 500000000. The quotient is
    // unaffected, while the remainder grows by the scale and is divided back at the end.
    uint32_t scale = static_cast<uint32_t>(kLimbBase / (static_cast<uint64_t>(v[n - 1]) + 1));
    multiplyShort(u, scale);
    multiplyShort(v, scale);
    trimLimbs(v);
    if (u.size() < n + 1) u.resize(n + 1, 0);
    // The extra zero limb on top gives the first step a limb at u[j + n] and keeps its quotient
    // below the base.
    u.push_back(0);
    size_t m = u.size() - n - 1;
    q.assign(m + 1, 0);
    for (size_t j = m + 1; j-- > 0;) {
        uint64_t top = static_cast<uint64_t>(u[j + n]) * kLimbBase + u[j + n - 1];
        uint64_t qhat = top / v[n - 1];
        uint64_t rhat = top % v[n - 1];
        // The estimate uses the divisor's top limb alone and can be too large; the second limb
        // corrects it. Testing qhat against the base first keeps the product within 64 bits.
        while (qhat >= kLimbBase || qhat * v[n - 2] > rhat * kLimbBase + u[j + n - 2]) {
            --qhat;
            rhat += v[n - 1];
            if (rhat >= kLimbBase) break;
        }
        uint64_t carry = 0;
        int64_t borrow = 0;
        for (size_t i = 0; i < n; ++i) {
            uint64_t p = qhat * v[i] + carry;
            carry = p / kLimbBase;
            int64_t t = static_cast<int64_t>(u[i + j]) - static_cast<int64_t>(p % kLimbBase) - borrow;
            borrow = t < 0;
            u[i + j] = static_cast<uint32_t>(t < 0 ? t + static_cast<int64_t>(kLimbBase) : t);
        }
        int64_t t = static_cast<int64_t>(u[j + n]) - static_cast<int64_t>(carry) - borrow;
        // A negative top means that qhat was still one too large, so the divisor is added back
        // once. The carry out of that addition cancels the borrow, which leaves the top limb 0.
        if (t < 0) {
            --qhat;
            uint64_t c = 0;
            for (size_t i = 0; i < n; ++i) {
                uint64_t sum = static_cast<uint64_t>(u[i + j]) + v[i] + c;
                c = sum >= kLimbBase;
                u[i + j] = static_cast<uint32_t>(c ? sum - kLimbBase : sum);
            }
            u[j + n] = 0;
        } else {
            u[j + n] = static_cast<uint32_t>(t);
        }
        q[j] = static_cast<uint32_t>(qhat);
    }
    // What is left in the low n limbs is the scaled remainder, and dividing it by scale is exact.
    u.resize(n);
    divideShort(u, scale);
    r = std::move(u);
}

}  // namespace

Digits multiplyDigits(const Digits& a, const Digits& b) {
    Limbs x = toLimbs(a), y = toLimbs(b);
    Limbs product(x.size() + y.size(), 0);
    for (size_t i = 0; i < x.size(); ++i) {
        uint64_t carry = 0;
        if (x[i] == 0) continue;
        for (size_t j = 0; j < y.size(); ++j) {
            // The sum is at most (10^9 - 1)^2 + 2 x (10^9 - 1) = 10^18 - 1, so it cannot overflow.
            uint64_t t = product[i + j] + static_cast<uint64_t>(x[i]) * y[j] + carry;
            product[i + j] = static_cast<uint32_t>(t % kLimbBase);
            carry = t / kLimbBase;
        }
        // The carry stops inside the array, because a product has no more limbs than both factors
        // together.
        for (size_t k = i + y.size(); carry; ++k) {
            uint64_t t = product[k] + carry;
            product[k] = static_cast<uint32_t>(t % kLimbBase);
            carry = t / kLimbBase;
        }
    }
    return fromLimbs(product);
}

// The divisor must not be zero. Both operands are regrouped into limbs before the outputs are
// written, so an output may be the same object as an operand.
void divideDigits(const Digits& a, const Digits& b, Digits& quotient, Digits& remainder) {
    Limbs u = toLimbs(a), v = toLimbs(b);
    trimLimbs(u);
    trimLimbs(v);
    Limbs q, r;
    // A one-limb divisor has to be handled apart, as divideLimbs reads the divisor's second limb
    // from the top.
    if (v.size() == 1) {
        q = u;
        r.assign(1, divideShort(q, v[0]));
    } else if (u.size() < v.size()) {
        q.assign(1, 0);
        r = u;
    } else {
        divideLimbs(u, v, q, r);
    }
    trimLimbs(q);
    trimLimbs(r);
    quotient = fromLimbs(q);
    remainder = fromLimbs(r);
}

void incrementDigits(Digits& a) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] < 9) {
            ++a[i];
            return;
        }
        a[i] = 0;
    }
    // Reached when all digits were 9: 999 has become 000 and gets a new top digit, 1000. The
    // string is then one digit longer, which finish has to correct.
    a.resize(a.size() + 1);
    a[a.size() - 1] = 1;
}

bool isOdd(const Digits& a) { return a.at(0) & 1; }

// ---- Values ----

Value load(const TallixNumber* number) {
    Value value;
    value.negative = number->bits & kTallixNegative;
    value.special = number->bits & kTallixSpecial;
    value.exponent = number->exponent;
    int32_t digits = std::max<int32_t>(number->digits, 1);
    const uint8_t* units = reinterpret_cast<const uint8_t*>(number) + offsetof(TallixNumber, coefficient);
    value.coefficient.assign(units, static_cast<size_t>(digits));
    // Leading zeros in a record are dropped here, so the digit counts used later are right.
    value.coefficient.normalise();
    if (value.isInfinite()) value.coefficient = Digits(0);
    return value;
}

// The record must have room for the whole coefficient. The exponent is narrowed to 32 bits, so
// completeOperation checks its range first.
void store(const Value& value, TallixNumber* number) {
    number->digits = static_cast<int32_t>(value.coefficient.size());
    number->exponent = static_cast<int32_t>(value.isNaN() ? 0 : value.exponent);
    number->bits = static_cast<uint8_t>((value.negative ? kTallixNegative : 0) | value.special);
    uint8_t* units = reinterpret_cast<uint8_t*>(number) + offsetof(TallixNumber, coefficient);
    std::memmove(units, value.coefficient.data(), value.coefficient.size());
}

Value quietNaN() {
    Value value;
    value.special = kTallixQuietNaN;
    return value;
}

Value infinity(bool negative) {
    Value value;
    value.special = kTallixInfinity;
    value.negative = negative;
    return value;
}

Value fromInteger(int64_t integer) {
    Value value;
    value.negative = integer < 0;
    // Negated as unsigned, because the most negative int64_t has no positive counterpart in its
    // own type.
    uint64_t magnitude = integer < 0 ? 0 - static_cast<uint64_t>(integer) : static_cast<uint64_t>(integer);
    value.coefficient = Digits(magnitude);
    return value;
}

Limits limitsOf(const TallixContext& context) {
    return Limits{std::max<int64_t>(context.precision, 1), context.emax, context.emin, context.rounding,
                  context.clamp != 0};
}

// Limits for intermediate results: exponents up to 2^60 are far beyond those of records, yet leave
// room to add a few in int64_t.
Limits workLimits(int64_t precision) {
    constexpr int64_t kWide = int64_t{1} << 60;
    return Limits{precision, kWide, -kWide, kTallixRoundHalfEven, false};
}

// ---- Rounding and finishing ----

Residue dropDigits(Digits& coefficient, int64_t n, Residue residue) {
    if (n <= 0) return residue;
    size_t count = static_cast<size_t>(n);
    uint8_t top = coefficient.at(count - 1);
    bool rest = residue != Residue::exact;
    for (size_t i = 0; !rest && i + 1 < count && i < coefficient.size(); ++i) rest = coefficient[i] != 0;
    coefficient.dropLow(count);
    if (top > 5) return Residue::aboveHalf;
    if (top == 5) return rest ? Residue::aboveHalf : Residue::half;
    if (top > 0 || rest) return Residue::belowHalf;
    return Residue::exact;
}

// Tells whether the magnitude goes up by one, so ceiling and floor depend on the sign. An unknown
// mode gives -1, but an exact result returns before the mode is looked at.
int roundsUp(int32_t rounding, bool negative, Residue residue, const Digits& coefficient) {
    if (residue == Residue::exact) return 0;
    switch (rounding) {
        case kTallixRoundCeiling: return !negative;
        case kTallixRoundUp: return 1;
        case kTallixRoundHalfUp: return residue != Residue::belowHalf;
        case kTallixRoundHalfEven:
            return residue == Residue::aboveHalf || (residue == Residue::half && isOdd(coefficient));
        case kTallixRoundHalfDown: return residue == Residue::aboveHalf;
        case kTallixRoundDown: return 0;
        case kTallixRoundFloor: return negative;
        // Rounds away from zero just when the last kept digit is 0 or 5, so an inexact result does
        // not look like an exact value or a tie when it is rounded again.
        case kTallixRound05Up: return coefficient.at(0) == 0 || coefficient.at(0) == 5;
        default: return -1;
    }
}

namespace {

void applyRounding(Value& value, Residue residue, const Limits& limits, uint32_t& status) {
    int up = roundsUp(limits.rounding, value.negative, residue, value.coefficient);
    if (up < 0) status |= kTallixInvalidContext;
    if (up > 0) incrementDigits(value.coefficient);
}

// Modes that round toward zero for this sign give the largest finite number, the others infinity.
// With precision 3 and emax 10 the largest is 999 with exponent 8.
void setOverflow(Value& value, const Limits& limits, uint32_t& status) {
    bool largest = false;
    switch (limits.rounding) {
        case kTallixRoundDown: case kTallixRound05Up: largest = true; break;
        case kTallixRoundCeiling: largest = value.negative; break;
        case kTallixRoundFloor: largest = !value.negative; break;
        default: break;
    }
    if (largest) {
        value.coefficient.assign(nullptr, 0);
        value.coefficient.resize(static_cast<size_t>(limits.precision));
        std::memset(value.coefficient.data(), 9, value.coefficient.size());
        value.exponent = limits.emax - limits.precision + 1;
    } else {
        value.special = kTallixInfinity;
        value.coefficient = Digits(0);
        value.exponent = 0;
    }
    status |= kTallixOverflow | kTallixInexact | kTallixRounded;
}

}  // namespace

// Cuts the coefficient to the precision and then, for tiny values, to the lowest exponent, and
// rounds once after both cuts. Rounding after each could go wrong: 12496 cut to four digits and
// then to two leaves 12 and belowHalf, while rounding first would give 1250, a false tie. Overflow
// is tested after rounding, since a carry can raise the exponent.
void finish(Value& value, Residue residue, const Limits& limits, uint32_t& status) {
    if (!value.isFinite()) return;
    Digits& c = value.coefficient;
    c.normalise();
    int64_t size = static_cast<int64_t>(c.size());
    if (size > limits.precision) {
        int64_t drop = size - limits.precision;
        residue = dropDigits(c, drop, residue);
        value.exponent += drop;
        status |= kTallixRounded;
    }
    if (residue != Residue::exact) status |= kTallixInexact | kTallixRounded;

    // Tested before rounding, so a value that rounds up to the normal range still counts as
    // subnormal.
    if (value.adjusted() < limits.emin) {
        int64_t etiny = limits.etiny();
        if (c.isZero()) {
            if (value.exponent < etiny) {
                value.exponent = etiny;
                status |= kTallixClamped;
            }
            return;
        }
        status |= kTallixSubnormal;
        if (value.exponent < etiny) {
            residue = dropDigits(c, etiny - value.exponent, residue);
            value.exponent = etiny;
            status |= kTallixRounded;
            if (residue != Residue::exact) status |= kTallixInexact;
            applyRounding(value, residue, limits, status);
            if (c.isZero()) status |= kTallixClamped;
        } else if (residue != Residue::exact) {
            applyRounding(value, residue, limits, status);
        }
        // An exact subnormal does not underflow by itself. The flags already in status on entry
        // count as well.
        if (status & kTallixInexact) status |= kTallixUnderflow;
        return;
    }

    if (residue != Residue::exact) {
        applyRounding(value, residue, limits, status);
        // A carry such as 999 to 1000 at precision 3 leaves one digit too many; the digit dropped
        // is a zero, so nothing is lost.
        if (static_cast<int64_t>(c.size()) > limits.precision) {
            c.dropLow(1);
            ++value.exponent;
        }
    }

    if (value.adjusted() > limits.emax) {
        if (c.isZero()) {
            int64_t limit = limits.clamp ? limits.emax - limits.precision + 1 : limits.emax;
            if (value.exponent > limit) {
                value.exponent = limit;
                status |= kTallixClamped;
            }
            return;
        }
        setOverflow(value, limits, status);
        return;
    }

    int64_t top = limits.emax - limits.precision + 1;
    // Lowers the exponent by adding zeros, which keeps the value. With precision 3 and emax 10, 1
    // with exponent 10 becomes 100 with exponent 8. The zeros fit the precision because the
    // adjusted exponent is at most emax.
    if (limits.clamp && value.exponent > top) {
        if (!c.isZero()) c.shiftUp(static_cast<size_t>(value.exponent - top));
        value.exponent = top;
        status |= kTallixClamped;
    }
}

// A signalling NaN wins over a quiet one, and a over b among equals; b is null for operations with
// one operand. Returns false, with result untouched, when there is no NaN.
bool propagateNaN(Value& result, const Value& a, const Value* b, const Limits& limits, uint32_t& status) {
    const Value* chosen = nullptr;
    if (a.isSignal()) {
        chosen = &a;
    } else if (b && b->isSignal()) {
        chosen = b;
    } else if (a.isNaN()) {
        chosen = &a;
    } else if (b && b->isNaN()) {
        chosen = b;
    }
    if (!chosen) return false;
    if (chosen->isSignal()) status |= kTallixInvalidOperation;
    Value nan = *chosen;
    nan.special = kTallixQuietNaN;
    nan.exponent = 0;
    if (static_cast<int64_t>(nan.coefficient.size()) > limits.precision) {
        // Keeps the low digits of the payload. The cut can expose leading zeros, as when 12034
        // becomes 034 at precision 3, so it is normalised.
        nan.coefficient.resize(static_cast<size_t>(limits.precision));
        nan.coefficient.normalise();
    }
    result = std::move(nan);
    return true;
}

// NaNs must be dealt with beforehand. Zeros are equal whatever their sign or exponent, and
// differing signs decide before any digits are read.
int compareValues(const Value& a, const Value& b) {
    bool aZero = a.isZero(), bZero = b.isZero();
    int aSign = aZero ? 0 : (a.negative ? -1 : 1);
    int bSign = bZero ? 0 : (b.negative ? -1 : 1);
    if (aSign != bSign) return aSign < bSign ? -1 : 1;
    if (aSign == 0) return 0;
    int magnitude;
    if (a.isInfinite() || b.isInfinite()) {
        magnitude = a.isInfinite() == b.isInfinite() ? 0 : (a.isInfinite() ? 1 : -1);
    } else if (a.adjusted() != b.adjusted()) {
        magnitude = a.adjusted() < b.adjusted() ? -1 : 1;
    } else {
        // Same adjusted exponent: compare digit by digit from the top, the shorter padded with zeros.
        magnitude = 0;
        size_t na = a.coefficient.size(), nb = b.coefficient.size();
        size_t n = std::max(na, nb);
        // No coefficient is scaled, so a large gap between exponents costs nothing. 120 with
        // exponent -2 and 12 with exponent -1 match in 1 and 2, then 0 meets the padding, so they
        // are equal.
        for (size_t k = 0; k < n && magnitude == 0; ++k) {
            uint8_t da = k < na ? a.coefficient[na - 1 - k] : 0;
            uint8_t db = k < nb ? b.coefficient[nb - 1 - k] : 0;
            if (da != db) magnitude = da < db ? -1 : 1;
        }
    }
    return aSign > 0 ? magnitude : -magnitude;
}

void completeOperation(TallixNumber* result, TallixContext* context, Outcome& outcome) {
    // A context whose limits reach beyond the 32-bit exponent of the record cannot hold the result.
    if (outcome.value.isFinite() && (outcome.value.exponent < INT32_MIN || outcome.value.exponent > INT32_MAX))
        outcome.status |= kTallixInvalidContext;
    if ((outcome.status & kTallixErrors) && !outcome.fromNaN) outcome.value = quietNaN();
    // Stored before the status is reported, because setting the status may trap and the result
    // should be in place by then.
    store(outcome.value, result);
    if (outcome.status) TallixContextSetStatus(context, outcome.status);
}

}  // namespace hlx::decimal
