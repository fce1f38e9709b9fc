#include "database/decimal/tallix_fast.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hlx::decimal {

namespace {

using u128 = unsigned __int128;

// Coefficients are held as limbs of 17 decimal digits, least significant first: two limbs hold any
// operand of up to 34 digits, four hold any exact sum or product of two of them.
constexpr int kLimbDigits = 17;
constexpr uint64_t kLimb = 100000000000000000ULL;  // 10^17
constexpr int kLimbs = 4;
constexpr int32_t kMaxUnits = 34;

// Powers of ten up to 10^17 and, for dividing a limb (below 2^57) by them, multipliers m and
// shifts s with n / 10^k = (n x m) >> s: s = 57 + bits of 10^k, m = 2^s / 10^k rounded up, which
// is exact for every n below 2^s / 10^k, so for every limb.
struct Powers {
    uint64_t p[kLimbDigits + 1];
    uint64_t multiplier[kLimbDigits + 1];
    int shift[kLimbDigits + 1];
    constexpr Powers() : p{}, multiplier{}, shift{} {
        uint64_t v = 1;
        for (int i = 0; i <= kLimbDigits; ++i) {
            p[i] = v;
            int bits = 0;
            while (bits < 64 && (uint64_t{1} << bits) < v) ++bits;
            shift[i] = 57 + bits;
            u128 power = static_cast<u128>(1) << shift[i];
            multiplier[i] = static_cast<uint64_t>((power + v - 1) / v);
            v *= 10;
        }
    }
};
constexpr Powers kPow;

// limb / 10^k for a limb below 2^57.
inline uint64_t dividePow(uint64_t limb, int k) {
    return static_cast<uint64_t>((static_cast<u128>(limb) * kPow.multiplier[k]) >> kPow.shift[k]);
}

// t / divisor and t % divisor for a quotient known to fit 64 bits (the high half of t below the
// divisor), in one hardware division where there is one.
inline uint64_t divide(u128 t, uint64_t divisor, uint64_t* remainder) {
#if defined(__x86_64__)
    uint64_t high = static_cast<uint64_t>(t >> 64), low = static_cast<uint64_t>(t), quotient, rest;
    __asm__("divq %4" : "=a"(quotient), "=d"(rest) : "a"(low), "d"(high), "rm"(divisor));
    *remainder = rest;
    return quotient;
#else
    uint64_t quotient = static_cast<uint64_t>(t / divisor);
    *remainder = static_cast<uint64_t>(t - static_cast<u128>(quotient) * divisor);
    return quotient;
#endif
}

struct Big {
    uint64_t limb[kLimbs] = {};
};

inline int digits64(uint64_t v) {  // v from 1 to below 10^17
    int estimate = ((64 - __builtin_clzll(v)) * 1233) >> 12;  // about log10 of the top bit's value
    return estimate + (v >= kPow.p[estimate]);
}

// Number of digits of a non-zero Big; 0 for zero.
inline int digitsOf(const Big& v) {
    for (int i = kLimbs - 1; i >= 0; --i) {
        if (v.limb[i] != 0) return i * kLimbDigits + digits64(v.limb[i]);  // a non-zero limb
    }
    return 0;
}

// Up to eight digit units (least significant first) as their value; `bad` collects units above 9.
inline uint64_t readUnits(const uint8_t* unit, int count, uint64_t* bad) {
    if (count <= 0) return 0;
    // Never past the stored units: a caller's record may have room for its own digits only.
    uint64_t x = 0;
    if (count >= 8) {
        std::memcpy(&x, unit, 8);
    } else {
        for (int i = count - 1; i >= 0; --i) x = (x << 8) | unit[i];
    }
    *bad |= (x | (x + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
    x = (x & 0x00FF00FF00FF00FFULL) + ((x >> 8) & 0x00FF00FF00FF00FFULL) * 10;
    x = (x & 0x0000FFFF0000FFFFULL) + ((x >> 16) & 0x0000FFFF0000FFFFULL) * 100;
    return (x & 0xFFFFFFFFULL) + (x >> 32) * 10000;
}

// Seventeen units from `first` (fewer when the coefficient ends sooner) as one limb.
inline uint64_t readLimb(const uint8_t* unit, int first, int units, uint64_t* bad) {
    int count = units - first < kLimbDigits ? units - first : kLimbDigits;
    if (count <= 0) return 0;
    const uint8_t* at = unit + first;
    uint64_t value = readUnits(at, count, bad);
    if (count > 8) value += readUnits(at + 8, count - 8, bad) * 100000000ULL;
    if (count > 16) {
        *bad |= at[16] > 9;
        value += at[16] * 10000000000000000ULL;
    }
    return value;
}

// The operand's coefficient as two limbs; false for a special value or a record the path does not
// take (more than 34 stored units, a unit that is no decimal digit).
inline bool readOperand(const TallixNumber* number, Big* out, bool* negative, int32_t* exponent) {
    if (number->bits & kTallixSpecial) return false;
    int32_t units = number->digits;
    if (units < 1 || units > kMaxUnits) return false;
    uint64_t bad = 0;
    *out = Big{};
    out->limb[0] = readLimb(number->coefficient, 0, units, &bad);
    out->limb[1] = readLimb(number->coefficient, kLimbDigits, units, &bad);
    if (bad) return false;
    *negative = number->bits & kTallixNegative;
    *exponent = number->exponent;
    return true;
}

// v x 10^shift; false when the result could need more than four limbs.
inline bool shiftUp(Big& v, int64_t shift) {
    if (shift == 0) return true;
    int top = digitsOf(v);
    if (top == 0) return true;
    if (top + shift > kLimbs * kLimbDigits - 1) return false;
    int whole = static_cast<int>(shift / kLimbDigits);
    int part = static_cast<int>(shift % kLimbDigits);
    if (whole > 0) {
        for (int i = kLimbs - 1; i >= 0; --i) v.limb[i] = i >= whole ? v.limb[i - whole] : 0;
    }
    if (part > 0) {
        // Each limb keeps its low 17 - part digits, raised by part, and takes the high part digits
        // of the limb below.
        uint64_t carry = 0;
        for (int i = whole; i < kLimbs; ++i) {
            uint64_t high = dividePow(v.limb[i], kLimbDigits - part);
            uint64_t low = v.limb[i] - high * kPow.p[kLimbDigits - part];
            v.limb[i] = low * kPow.p[part] + carry;
            carry = high;
        }
    }
    return true;
}

inline int compareBig(const Big& a, const Big& b) {
    for (int i = kLimbs - 1; i >= 0; --i) {
        if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
    }
    return 0;
}

inline Big addBig(const Big& a, const Big& b) {
    Big r;
    uint64_t carry = 0;
    for (int i = 0; i < kLimbs; ++i) {
        uint64_t t = a.limb[i] + b.limb[i] + carry;
        carry = t >= kLimb;
        r.limb[i] = carry ? t - kLimb : t;
    }
    return r;
}

inline Big subtractBig(const Big& a, const Big& b) {  // a >= b
    Big r;
    uint64_t borrow = 0;
    for (int i = 0; i < kLimbs; ++i) {
        uint64_t take = b.limb[i] + borrow;
        borrow = a.limb[i] < take;
        r.limb[i] = borrow ? a.limb[i] + kLimb - take : a.limb[i] - take;
    }
    return r;
}

inline void splitLimb(u128 t, uint64_t* low, uint64_t* carry) { *carry = divide(t, kLimb, low); }

inline Big multiplyBig(const Big& a, const Big& b) {  // both below 10^34
    Big r;
    uint64_t carry = 0;
    splitLimb(static_cast<u128>(a.limb[0]) * b.limb[0], &r.limb[0], &carry);
    if (a.limb[1] == 0 && b.limb[1] == 0) {
        r.limb[1] = carry;
        return r;
    }
    u128 middle = static_cast<u128>(a.limb[0]) * b.limb[1] + static_cast<u128>(a.limb[1]) * b.limb[0] + carry;
    splitLimb(middle, &r.limb[1], &carry);
    splitLimb(static_cast<u128>(a.limb[1]) * b.limb[1] + carry, &r.limb[2], &r.limb[3]);
    return r;
}

enum Residue { kExact, kBelowHalf, kHalf, kAboveHalf };

// What the dropped part is worth against half a unit: `top` holds its leading `topDigits` digits,
// `lowerNonZero` whether anything below them is non-zero.
inline Residue residueOf(uint64_t top, int topDigits, bool lowerNonZero) {
    uint64_t half = 5 * kPow.p[topDigits - 1];
    if (top > half) return kAboveHalf;
    if (top == half) return lowerNonZero ? kAboveHalf : kHalf;
    return (top == 0 && !lowerNonZero) ? kExact : kBelowHalf;
}

// 1 to round the kept coefficient up, 0 not, -1 for a mode the path does not know.
inline int roundsUp(int32_t rounding, bool negative, Residue residue, uint64_t lowLimb) {
    if (residue == kExact) return 0;
    switch (rounding) {
        case kTallixRoundCeiling: return !negative;
        case kTallixRoundUp: return 1;
        case kTallixRoundHalfUp: return residue != kBelowHalf;
        case kTallixRoundHalfEven: return residue == kAboveHalf || (residue == kHalf && (lowLimb & 1));
        case kTallixRoundHalfDown: return residue == kAboveHalf;
        case kTallixRoundDown: return 0;
        case kTallixRoundFloor: return negative;
        case kTallixRound05Up: return lowLimb % 10 == 0 || lowLimb % 10 == 5;
        default: return -1;
    }
}

// Rounds v (of `digits` digits, more than the precision) to `precision` digits: the kept part in two
// limbs, the exponent raised by the digits dropped, the status of the rounding. False for an unknown
// rounding mode.
inline bool roundToPrecision(Big& v, int digits, int32_t precision, int32_t rounding, bool negative, int64_t* exponent,
                      uint32_t* status) {
    int drop = digits - precision;
    int whole = drop / kLimbDigits;
    int part = drop % kLimbDigits;
    Residue residue;
    bool lower = false;
    int lowerEnd = part > 0 ? whole : whole - 1;  // limbs below the leading dropped digits
    for (int i = 0; i < lowerEnd; ++i) lower |= v.limb[i] != 0;
    if (part > 0) {
        residue = residueOf(v.limb[whole] - dividePow(v.limb[whole], part) * kPow.p[part], part, lower);
    } else {
        residue = residueOf(v.limb[whole - 1], kLimbDigits, lower);
    }
    // The kept part: the limbs from `whole` up, divided by 10^part.
    uint64_t kept[kLimbs] = {};
    if (part == 0) {
        for (int i = whole; i < kLimbs && i - whole < 2; ++i) kept[i - whole] = v.limb[i];
    } else {
        // Kept limb j: the high 17 - part digits of limb whole + j, below the low part digits of the
        // limb above it.
        for (int j = 0; j < 2 && whole + j < kLimbs; ++j) {
            uint64_t below = dividePow(v.limb[whole + j], part);
            uint64_t above = whole + j + 1 < kLimbs ? v.limb[whole + j + 1] : 0;
            uint64_t aboveLow = above - dividePow(above, part) * kPow.p[part];
            kept[j] = below + aboveLow * kPow.p[kLimbDigits - part];
        }
    }
    int up = roundsUp(rounding, negative, residue, kept[0]);
    if (up < 0) return false;
    if (up) {
        if (++kept[0] == kLimb) {
            kept[0] = 0;
            ++kept[1];
        }
        // A carry out of the top digit: 10^precision becomes 10^(precision - 1), one exponent up.
        bool overflowed = precision < kLimbDigits ? (kept[1] == 0 && kept[0] == kPow.p[precision])
                                                  : (kept[0] == 0 && kept[1] == kPow.p[precision - kLimbDigits]);
        if (overflowed) {
            if (precision - 1 < kLimbDigits) {
                kept[1] = 0;
                kept[0] = kPow.p[precision - 1];
            } else {
                kept[1] = kPow.p[precision - 1 - kLimbDigits];
            }
            *exponent += 1;
        }
    }
    v = Big{};
    v.limb[0] = kept[0];
    v.limb[1] = kept[1];
    *exponent += drop;
    *status |= kTallixRounded;
    if (residue != kExact) *status |= kTallixInexact;
    return true;
}

// Eight digits of v (below 10^8) as eight units, least significant first, in one word: the halves
// of four digits, then of two, then single digits, each step on every lane at once (the quotients
// by 100 and by 10 as exact multiply-and-shift forms for lanes below 10^4 and 100).
inline uint64_t unitsOf(uint64_t v) {
    uint64_t x = (v % 10000) | ((v / 10000) << 32);
    uint64_t high = ((x * 5243) >> 19) & 0x0000007F0000007FULL;
    x = (x - high * 100) | (high << 16);
    high = ((x * 103) >> 10) & 0x000F000F000F000FULL;
    return (x - high * 10) | (high << 8);
}

// The limb's `count` lowest digits as units, least significant first; writes `count` units only.
inline void writeLimb(uint8_t* unit, uint64_t limb, int count) {
    uint64_t low8 = limb % 100000000ULL, rest = limb / 100000000ULL;
    uint64_t words[3] = {unitsOf(low8), unitsOf(rest % 100000000ULL), rest / 100000000ULL};
    uint8_t bytes[24];
    std::memcpy(bytes, words, 16);
    bytes[16] = static_cast<uint8_t>(words[2]);
    std::memcpy(unit, bytes, static_cast<size_t>(count));
}

inline bool contextTaken(const TallixContext* context) {
    return context->precision >= 1 && context->precision <= kMaxUnits && context->rounding >= kTallixRoundCeiling &&
           context->rounding <= kTallixRound05Up;
}

// Rounds and stores a non-zero exact result when no exponent limit applies to it.
bool finishAndStore(TallixNumber* result, Big v, bool negative, int64_t exponent, TallixContext* context) {
    int digits = digitsOf(v);
    if (digits == 0) return false;  // zero: the sign and exponent rules of the general path
    // Tininess is judged before rounding: a result below the normal range takes the general path even
    // when it rounds up into it.
    if (exponent + digits - 1 < context->emin) return false;
    uint32_t status = 0;
    if (digits > context->precision) {
        if (!roundToPrecision(v, digits, context->precision, context->rounding, negative, &exponent, &status))
            return false;
        digits = context->precision;
    }
    int64_t adjusted = exponent + digits - 1;
    if (adjusted > context->emax || adjusted < context->emin) return false;
    if (context->clamp && exponent > static_cast<int64_t>(context->emax) - context->precision + 1) return false;
    if (exponent < INT32_MIN) return false;
    result->digits = digits;
    result->exponent = static_cast<int32_t>(exponent);
    result->bits = negative ? kTallixNegative : 0;
    writeLimb(result->coefficient, v.limb[0], digits < kLimbDigits ? digits : kLimbDigits);
    if (digits > kLimbDigits) writeLimb(result->coefficient + kLimbDigits, v.limb[1], digits - kLimbDigits);
    if (status) TallixContextSetStatus(context, status);
    return true;
}

}  // namespace

bool fastAdd(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, bool subtract,
             TallixContext* context) {
    if (!contextTaken(context)) return false;
    Big x, y;
    bool xNegative, yNegative;
    int32_t xExponent, yExponent;
    if (!readOperand(a, &x, &xNegative, &xExponent) || !readOperand(b, &y, &yNegative, &yExponent)) return false;
    if (subtract) yNegative = !yNegative;
    int64_t exponent = xExponent < yExponent ? xExponent : yExponent;
    if (!shiftUp(x, static_cast<int64_t>(xExponent) - exponent) || !shiftUp(y, static_cast<int64_t>(yExponent) - exponent))
        return false;
    if (xNegative == yNegative) return finishAndStore(result, addBig(x, y), xNegative, exponent, context);
    int order = compareBig(x, y);
    if (order == 0) return false;
    return order > 0 ? finishAndStore(result, subtractBig(x, y), xNegative, exponent, context)
                     : finishAndStore(result, subtractBig(y, x), yNegative, exponent, context);
}

bool fastMultiply(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context) {
    if (!contextTaken(context)) return false;
    Big x, y;
    bool xNegative, yNegative;
    int32_t xExponent, yExponent;
    if (!readOperand(a, &x, &xNegative, &xExponent) || !readOperand(b, &y, &yNegative, &yExponent)) return false;
    return finishAndStore(result, multiplyBig(x, y), xNegative != yNegative,
                          static_cast<int64_t>(xExponent) + yExponent, context);
}

}  // namespace hlx::decimal
