/*
 * Converts decimal numbers to and from the 8-byte and 16-byte interchange forms, which hold a
 * sign, a five-bit combination field, further exponent bits and a run of ten-bit declets. Both
 * widths share one encode and one decode, steered by a Format; the exported functions only choose
 * it. Text goes through a TallixNumber: parsed and then encoded, or decoded and then printed.
 * Encoding may round or clamp and reports flags to the caller's context once the bytes are
 * written, while decoding sets no flags.
 */
#include "database/decimal/tallix_interchange.h"

#include <algorithm>
#include <array>

#include "database/decimal/tallix_operations.h"

namespace {

// ---- Densely packed decimal: three digits in ten bits ----

constexpr uint16_t encodeDeclet(int d2, int d1, int d0) {
    // A digit of 8 or 9 needs only its low bit, a smaller one three. The space saved by large
    // digits holds the marks v, w, x and, with two or more large digits, s and t, which tell the
    // decoder which digits are large. For 985 the upper bits of the 5 move to p and q, giving
    // 0x28F.
    bool l2 = d2 >= 8, l1 = d1 >= 8, l0 = d0 >= 8;
    auto bit = [](int digit, int n) { return (digit >> n) & 1; };
    int p = 0, q = 0, r = 0, s = 0, t = 0, u = 0, v = 1, w = 0, x = 0, y = 0;
    if (!l2 && !l1 && !l0) {
        p = bit(d2, 2), q = bit(d2, 1), r = bit(d2, 0);
        s = bit(d1, 2), t = bit(d1, 1), u = bit(d1, 0);
        v = 0, w = bit(d0, 2), x = bit(d0, 1), y = bit(d0, 0);
    } else if (!l2 && !l1 && l0) {
        p = bit(d2, 2), q = bit(d2, 1), r = bit(d2, 0);
        s = bit(d1, 2), t = bit(d1, 1), u = bit(d1, 0);
        y = bit(d0, 0);
    } else if (!l2 && l1 && !l0) {
        p = bit(d2, 2), q = bit(d2, 1), r = bit(d2, 0);
        s = bit(d0, 2), t = bit(d0, 1), u = bit(d1, 0);
        x = 1, y = bit(d0, 0);
    } else if (l2 && !l1 && !l0) {
        p = bit(d0, 2), q = bit(d0, 1), r = bit(d2, 0);
        s = bit(d1, 2), t = bit(d1, 1), u = bit(d1, 0);
        w = 1, y = bit(d0, 0);
    } else if (l2 && l1 && !l0) {
        p = bit(d0, 2), q = bit(d0, 1), r = bit(d2, 0);
        u = bit(d1, 0);
        w = 1, x = 1, y = bit(d0, 0);
    } else if (l2 && !l1 && l0) {
        p = bit(d1, 2), q = bit(d1, 1), r = bit(d2, 0);
        t = 1, u = bit(d1, 0);
        w = 1, x = 1, y = bit(d0, 0);
    } else if (!l2 && l1 && l0) {
        p = bit(d2, 2), q = bit(d2, 1), r = bit(d2, 0);
        s = 1, u = bit(d1, 0);
        w = 1, x = 1, y = bit(d0, 0);
    } else {
        r = bit(d2, 0);
        s = 1, t = 1, u = bit(d1, 0);
        w = 1, x = 1, y = bit(d0, 0);
    }
    return static_cast<uint16_t>(p << 9 | q << 8 | r << 7 | s << 6 | t << 5 | u << 4 | v << 3 | w << 2 | x << 1 | y);
}

// Accepts all 1024 patterns. With three large digits p and q are ignored, so 0x0FF, 0x1FF, 0x2FF
// and 0x3FF all decode to 999, of which encodeDeclet produces only 0x0FF.
constexpr uint16_t decodeDeclet(int declet) {
    auto b = [declet](int n) { return (declet >> n) & 1; };
    int p = b(9), q = b(8), r = b(7), s = b(6), t = b(5), u = b(4), v = b(3), w = b(2), x = b(1), y = b(0);
    int d2 = 0, d1 = 0, d0 = 0;
    if (!v) {
        d2 = p << 2 | q << 1 | r, d1 = s << 2 | t << 1 | u, d0 = w << 2 | x << 1 | y;
    } else if (!w && !x) {
        d2 = p << 2 | q << 1 | r, d1 = s << 2 | t << 1 | u, d0 = 8 | y;
    } else if (!w && x) {
        d2 = p << 2 | q << 1 | r, d1 = 8 | u, d0 = s << 2 | t << 1 | y;
    } else if (w && !x) {
        d2 = 8 | r, d1 = s << 2 | t << 1 | u, d0 = p << 2 | q << 1 | y;
    } else if (!s && !t) {
        d2 = 8 | r, d1 = 8 | u, d0 = p << 2 | q << 1 | y;
    } else if (!s && t) {
        d2 = 8 | r, d1 = p << 2 | q << 1 | u, d0 = 8 | y;
    } else if (s && !t) {
        d2 = p << 2 | q << 1 | r, d1 = 8 | u, d0 = 8 | y;
    } else {
        d2 = 8 | r, d1 = 8 | u, d0 = 8 | y;
    }
    return static_cast<uint16_t>(d2 * 100 + d1 * 10 + d0);
}

constexpr std::array<uint16_t, 1000> kDigitsToDeclet = [] {
    std::array<uint16_t, 1000> table{};
    for (int n = 0; n < 1000; ++n) table[n] = encodeDeclet(n / 100, n / 10 % 10, n % 10);
    return table;
}();

// One entry per ten-bit pattern, so an index masked with 0x3FF needs no range check.
constexpr std::array<uint16_t, 1024> kDecletToDigits = [] {
    std::array<uint16_t, 1024> table{};
    for (int n = 0; n < 1024; ++n) table[n] = decodeDeclet(n);
    return table;
}();

// The combination field: top exponent bits and leading digit per value; 30 infinity, 31 NaN.
struct Combination {
    uint8_t exponentTop;
    uint8_t digit;
};
constexpr std::array<Combination, 32> kCombinations = [] {
    std::array<Combination, 32> table{};
    for (int g = 0; g < 30; ++g) {
        // Values 24 to 29 carry a leading 8 or 9: 27 (binary 11011) gives exponent top 1 and digit
        // 9, while 13 (01101) gives top 1 and digit 5. The top is never 3. Entries 30 and 31 stay
        // zero, and decode handles both before using the table.
        if ((g >> 3) == 3) {
            table[g] = {static_cast<uint8_t>((g >> 1) & 3), static_cast<uint8_t>(8 | (g & 1))};
        } else {
            table[g] = {static_cast<uint8_t>(g >> 3), static_cast<uint8_t>(g & 7)};
        }
    }
    return table;
}();

// ---- Format descriptions ----

using Bits128 = unsigned __int128;

// The fields depend on each other. Sign, combination, exponent continuation and declets fill the
// width (1 + 5 + 8 + 50 = 64), and the precision is three digits per declet plus the leading one
// (3 x 5 + 1 = 16).
struct Format {
    int bytes;
    int exponentBits;     // exponent continuation
    int declets;
    int32_t bias;
    // Three values of the top two bits times the continuation's range, less one: 3 x 256 - 1 =
    // 767.
    int32_t maxBiased;
    int32_t precision;
    int32_t kind;
};
constexpr Format kFormat64 = {8, 8, 5, 398, 767, 16, kTallixKind64};
constexpr Format kFormat128 = {16, 12, 11, 6176, 12287, 34, kTallixKind128};

uint8_t* unitsOf(TallixNumber* number) {
    return reinterpret_cast<uint8_t*>(number) + offsetof(TallixNumber, coefficient);
}
const uint8_t* unitsOf(const TallixNumber* number) {
    return reinterpret_cast<const uint8_t*>(number) + offsetof(TallixNumber, coefficient);
}

// The first byte is the most significant whatever the host's byte order, so the sign is the top
// bit of bytes[0].
Bits128 readBits(const uint8_t* bytes, const Format& format) {
    Bits128 bits = 0;
    for (int i = 0; i < format.bytes; ++i) bits = bits << 8 | bytes[i];
    return bits;
}

void writeBits(Bits128 bits, uint8_t* bytes, const Format& format) {
    for (int i = format.bytes; i-- > 0;) {
        bytes[i] = static_cast<uint8_t>(bits);
        bits >>= 8;
    }
}

// Packs the low 3 x declets digits of the coefficient (digits least significant first).
Bits128 packDeclets(const uint8_t* digits, int32_t count, const Format& format) {
    // Works from the highest declet down so that declet 0 ends in the low ten bits; positions past
    // count read as zero. 1234 becomes the groups 1 and 234, stored as 0x001 and 0x134.
    Bits128 bits = 0;
    for (int k = format.declets; k-- > 0;) {
        int n = 0;
        for (int j = 2; j >= 0; --j) {
            int index = 3 * k + j;
            n = n * 10 + (index < count ? digits[index] : 0);
        }
        bits = bits << 10 | kDigitsToDeclet[n];
    }
    return bits;
}

void encode(uint8_t* target, const TallixNumber* numberIn, TallixContext* context, const Format& format) {
    uint32_t status = 0;
    TallixNumber rounded;  // the formats' 16 and 34 digits fit the record
    const TallixNumber* number = numberIn;
    bool negative = numberIn->bits & kTallixNegative;
    if (!(numberIn->bits & kTallixSpecial)) {
        // Summed in 64 bits, since an exponent near the int32 limit plus the digit count would
        // overflow 32.
        int64_t adjusted = static_cast<int64_t>(numberIn->exponent) + numberIn->digits - 1;
        TallixContext formatContext;
        TallixContextDefault(&formatContext, format.kind);
        // A finite number that skips this rounding has an exponent of at least emin - precision +
        // 1, which is -383 - 15 = -398 for the 64-bit form. Its biased exponent therefore cannot
        // be negative, and the non-zero branch below has no test for that.
        if (numberIn->digits > format.precision || adjusted < formatContext.emin || adjusted > formatContext.emax) {
            // Only the rounding mode comes from the caller. The format's context traps nothing, so
            // the flags wait in it until the target is written.
            formatContext.rounding = context->rounding;
            TallixPlus(&rounded, numberIn, &formatContext);
            status |= formatContext.status;
            // Puts the operand's sign back over whatever TallixPlus left, so a negative zero stays
            // negative.
            rounded.bits = static_cast<uint8_t>((rounded.bits & ~kTallixNegative) | (negative ? kTallixNegative : 0));
            number = &rounded;
        }
    }
    const uint8_t* digits = unitsOf(number);
    int32_t count = number->digits < 1 ? 1 : number->digits;
    int totalBits = format.bytes * 8;
    int coefficientBits = format.declets * 10;
    Bits128 bits = 0;
    // Looks at the rounded number, not the operand, so an infinity produced by rounding is stored
    // as one.
    if (number->bits & kTallixInfinity) {
        bits = Bits128{0x78} << (totalBits - 8);
    } else if (number->bits & (kTallixQuietNaN | kTallixSignalNaN)) {
        bool zeroPayload = count == 1 && digits[0] == 0;
        // A payload has no leading-digit field to use, so at most precision - 1 digits fit. A
        // longer one is dropped whole rather than cut: 16 digits in the 64-bit form leave a NaN
        // without payload.
        if (!zeroPayload && count < format.precision) bits = packDeclets(digits, count, format);
        // Both bytes hold combination 31; the bit after it marks the signaling kind, and decode
        // reads it at totalBits - 7.
        bits |= Bits128{static_cast<uint8_t>(number->bits & kTallixSignalNaN ? 0x7E : 0x7C)} << (totalBits - 8);
    } else {
        int64_t biased = static_cast<int64_t>(number->exponent) + format.bias;
        bool zero = count == 1 && digits[0] == 0;
        uint8_t padded[kTallixStandardUnits + 1] = {};
        if (zero) {
            // A zero has no digits to shift, so its exponent just moves to the nearer bound:
            // 0E+380 in the 64-bit form has biased exponent 778 and becomes 0E+369.
            if (biased < 0 || biased > format.maxBiased) {
                biased = biased < 0 ? 0 : format.maxBiased;
                status |= kTallixClamped;
            }
        } else if (biased > format.maxBiased) {
            // Fold-down: the coefficient takes the excess as trailing zeros.
            int64_t excess = biased - format.maxBiased;
            // 1E+375 in the 64-bit form has biased exponent 773, an excess of 6: the 1 moves to
            // index 6, count becomes 7, and 1000000E+369 is stored. An adjusted exponent within
            // emax keeps count + excess within the precision, so no digit is cut off.
            for (int32_t i = 0; i < count && i + excess < format.precision; ++i) padded[i + excess] = digits[i];
            count = static_cast<int32_t>(std::min<int64_t>(count + excess, format.precision));
            digits = padded;
            biased = format.maxBiased;
            status |= kTallixClamped;
        }
        // Only a coefficient of full precision has a leading digit to store; a shorter one lies
        // wholly in the declets.
        int lead = count >= format.precision ? digits[format.precision - 1] : 0;
        int top = static_cast<int>(biased >> format.exponentBits) & 3;
        // The inverse of kCombinations: exponent top 1 gives 13 with a lead of 5, and 27 with a
        // lead of 9.
        int combination = lead < 8 ? (top << 3 | lead) : (0x18 | top << 1 | (lead & 1));
        bits = packDeclets(digits, std::min(count, format.precision - 1), format);
        bits |= static_cast<Bits128>(biased & ((1 << format.exponentBits) - 1)) << coefficientBits;
        bits |= static_cast<Bits128>(combination) << (coefficientBits + format.exponentBits);
    }
    if (negative) bits |= Bits128{1} << (totalBits - 1);
    writeBits(bits, target, format);
    // Comes after writeBits because a trapped flag raises SIGFPE here, and the target must be
    // complete by then.
    if (status) TallixContextSetStatus(context, status);
}

TallixNumber* decode(const uint8_t* source, TallixNumber* number, const Format& format) {
    Bits128 bits = readBits(source, format);
    int totalBits = format.bytes * 8;
    int coefficientBits = format.declets * 10;
    // The infinity and NaN branches do not set an exponent, so they depend on this reset.
    TallixZero(number);
    bool negative = (bits >> (totalBits - 1)) & 1;
    int combination = static_cast<int>(bits >> (totalBits - 6)) & 0x1F;
    uint8_t* units = unitsOf(number);
    int lead = 0;
    if (combination == 30) {
        number->bits = kTallixInfinity;
    } else {
        if (combination == 31) {
            number->bits = (bits >> (totalBits - 7)) & 1 ? kTallixSignalNaN : kTallixQuietNaN;
        } else {
            int32_t continuation = static_cast<int32_t>(bits >> coefficientBits) & ((1 << format.exponentBits) - 1);
            // For the number 1 in the 64-bit form the top bits are 1 and the continuation is 142:
            // 256 + 142 - 398 = 0.
            number->exponent = (kCombinations[combination].exponentTop << format.exponentBits | continuation) - format.bias;
            lead = kCombinations[combination].digit;
        }
        // Digits from the highest non-zero declet down, then the leading digit.
        int highest = -1;
        // If no declet is set, highest stays -1, the loop that writes units does not run and count
        // stays 0.
        for (int k = format.declets; k-- > 0;) {
            if ((bits >> (10 * k)) & 0x3FF) {
                highest = k;
                break;
            }
        }
        int32_t count = 0;
        for (int k = 0; k <= highest; ++k) {
            int n = kDecletToDigits[static_cast<int>(bits >> (10 * k)) & 0x3FF];
            units[count++] = static_cast<uint8_t>(n % 10);
            units[count++] = static_cast<uint8_t>(n / 10 % 10);
            units[count++] = static_cast<uint8_t>(n / 100);
        }
        // The leading digit belongs at index precision - 1, so skipped zero declets must be filled
        // in first. A NaN keeps lead 0 and so gains no extra digit.
        if (lead) {
            while (count < format.precision - 1) units[count++] = 0;
            units[count++] = static_cast<uint8_t>(lead);
        }
        while (count > 1 && units[count - 1] == 0) --count;
        // A zero coefficient is kept as the one digit 0, never as an empty one.
        number->digits = count < 1 ? 1 : count;
        if (count < 1) units[0] = 0;
    }
    // Must follow the branches above, since they assign bits outright and would wipe the sign.
    if (negative) number->bits |= kTallixNegative;
    return number;
}

// Parses under the format's own precision and limits, so the text is rounded to the format and not
// first to the caller's precision. The caller supplies the rounding mode and the decimal point.
template <class Target>
Target* fromString(Target* target, const char* text, TallixContext* context, const Format& format) {
    TallixContext formatContext;
    TallixContextDefault(&formatContext, format.kind);
    formatContext.rounding = context->rounding;
    formatContext.decimalPoint = context->decimalPoint;
    TallixNumber number;
    TallixFromString(&number, text, &formatContext);
    encode(target->bytes, &number, &formatContext, format);
    // The parser's and encode's flags have gathered in the local context; the caller's traps see
    // them only now, with the target stored.
    if (formatContext.status) TallixContextSetStatus(context, formatContext.status);
    return target;
}

// Decoding needs no context, so the caller's is used for the text alone and can stay const.
template <class Source>
char* toText(const Source* source, char* text, const TallixContext* context, const Format& format, bool engineering) {
    TallixNumber number;
    decode(source->bytes, &number, format);
    return engineering ? TallixToEngString(&number, text, context) : TallixToString(&number, text, context);
}

}  // namespace

// Takes the rounding mode from the context and returns flags to it; the context's precision and
// exponent limits are not consulted.
TallixDecimal64* Tallix64FromNumber(TallixDecimal64* target, const TallixNumber* number, TallixContext* context) {
    encode(target->bytes, number, context, kFormat64);
    return target;
}

TallixDecimal128* Tallix128FromNumber(TallixDecimal128* target, const TallixNumber* number, TallixContext* context) {
    encode(target->bytes, number, context, kFormat128);
    return target;
}

TallixNumber* Tallix64ToNumber(const TallixDecimal64* source, TallixNumber* number) {
    return decode(source->bytes, number, kFormat64);
}

// The record needs room for whole declets, as zeros are trimmed only after writing: the value 1
// writes three units, and a full coefficient 34.
TallixNumber* Tallix128ToNumber(const TallixDecimal128* source, TallixNumber* number) {
    return decode(source->bytes, number, kFormat128);
}

char* Tallix64ToString(const TallixDecimal64* source, char* text, const TallixContext* context) {
    return toText(source, text, context, kFormat64, false);
}

char* Tallix128ToString(const TallixDecimal128* source, char* text, const TallixContext* context) {
    return toText(source, text, context, kFormat128, false);
}

char* Tallix64ToEngString(const TallixDecimal64* source, char* text, const TallixContext* context) {
    return toText(source, text, context, kFormat64, true);
}

char* Tallix128ToEngString(const TallixDecimal128* source, char* text, const TallixContext* context) {
    return toText(source, text, context, kFormat128, true);
}

TallixDecimal64* Tallix64FromString(TallixDecimal64* target, const char* text, TallixContext* context) {
    return fromString(target, text, context, kFormat64);
}

TallixDecimal128* Tallix128FromString(TallixDecimal128* target, const char* text, TallixContext* context) {
    return fromString(target, text, context, kFormat128);
}
