/*
 * Turns text into decimal number records and back, and compares, copies and creates such records.
 * Parsing builds an unrounded working Value, whose coefficient may be longer than the context's
 * precision, and then rounds it once to the context's limits. Formatting needs no Value: it reads
 * the units of the record directly and takes just the decimal-point character from the context.
 * Parsing and comparison run as callbacks of runOperation that fill an Outcome and do not touch
 * the result record themselves.
 */
#include "database/decimal/tallix_number.h"

#include <cstring>

#include "database/decimal/tallix_work.h"

using hlx::decimal::Digits;
using hlx::decimal::Limits;
using hlx::decimal::Outcome;
using hlx::decimal::Value;

namespace {

constexpr const char* kVersion = "Tallix 3.32";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only text is folded, so word must be given in lower case. A text shorter than word fails at its
// terminator, and the final test rejects trailing characters.
bool equalsIgnoringCase(const char* text, const char* word) {
    for (; *word; ++text, ++word) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *word) return false;
    }
    return *text == '\0';
}

// The special values after the sign (and any decimal-point character): an infinity or a NaN with
// an optional payload of digits. Returns false for anything else.
bool parseSpecial(const char* text, bool negative, const Limits& limits, Value& value) {
    if (equalsIgnoringCase(text, "infinity") || equalsIgnoringCase(text, "inf")) {
        value = hlx::decimal::infinity(negative);
        return true;
    }
    uint8_t kind = kTallixQuietNaN;
    if (*text == 's' || *text == 'S') {
        kind = kTallixSignalNaN;
        ++text;
    }
    if (!((text[0] == 'n' || text[0] == 'N') && (text[1] == 'a' || text[1] == 'A') && (text[2] == 'n' || text[2] == 'N')))
        return false;
    // Leading zeros of the payload are skipped before its length is measured, so NaN007 has a
    // one-digit payload and NaN000 has none.
    text += 3;
    while (*text == '0') ++text;
    const char* payload = text;
    while (isDigit(*text)) ++text;
    if (*text != '\0') return false;
    size_t length = static_cast<size_t>(text - payload);
    // A payload wider than the precision is a syntax error here, whereas propagateNaN shortens
    // that of an operand.
    if (static_cast<int64_t>(length) > limits.precision) return false;
    value = Value{};
    value.negative = negative;
    value.special = kind;
    // Without a payload one zero digit remains, which format reads as no payload.
    value.coefficient.resize(length ? length : 1);
    for (size_t i = 0; i < length; ++i) value.coefficient[i] = static_cast<uint8_t>(payload[length - 1 - i] - '0');
    return true;
}

// Parses the numeric string; false for a syntax error.
bool parseNumber(const char* text, char point, const Limits& limits, Value& value) {
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    const char* start = text;
    const char* dot = nullptr;
    size_t digitCount = 0;
    // A second point ends the scan and is then refused as trailing text, so 1.2.3 is a syntax
    // error.
    for (;; ++text) {
        if (isDigit(*text)) {
            ++digitCount;
        } else if (*text == point && !dot) {
            dot = text;
        } else {
            break;
        }
    }
    if (digitCount == 0) {
        if (dot) return false;  // a lone point, or a point before a special value
        return parseSpecial(start, negative, limits, value);
    }
    const char* end = text;
    int64_t exponent = 0;
    if (*text == 'e' || *text == 'E') {
        ++text;
        bool negativeExponent = false;
        if (*text == '+' || *text == '-') {
            negativeExponent = *text == '-';
            ++text;
        }
        if (!isDigit(*text)) return false;
        while (*text == '0') ++text;
        const char* first = text;
        while (isDigit(*text)) ++text;
        if (*text != '\0') return false;
        size_t significant = static_cast<size_t>(text - first);
        // The length is tested before the value is computed, so a long exponent cannot overflow
        // int64_t. Leading zeros are already skipped, so ten digits starting with 1 are still
        // computed, while 2000000000 and above become 1999999998.
        if (significant >= 10 && (significant > 10 || *first > '1')) {
            exponent = 1999999998;
        } else {
            for (const char* p = first; p < text; ++p) exponent = exponent * 10 + (*p - '0');
        }
        if (negativeExponent) exponent = -exponent;
    } else if (*text != '\0') {
        return false;
    }

    // Coefficient digits without leading zeros (a zero keeps one digit).
    const char* firstDigit = start;
    while (firstDigit < end && (*firstDigit == '0' || *firstDigit == point)) ++firstDigit;
    value = Value{};
    value.negative = negative;
    size_t significant = 0;
    for (const char* p = firstDigit; p < end; ++p) significant += *p != point;
    if (significant == 0) {
        value.coefficient = Digits(0);
    } else {
        // Filled from the top index down while the text is read forwards: 12.5 gives units 5, 2,
        // 1.
        value.coefficient.resize(significant);
        size_t i = significant;
        for (const char* p = firstDigit; p < end; ++p) {
            if (*p != point) value.coefficient[--i] = static_cast<uint8_t>(*p - '0');
        }
    }
    // Digits after the point lower the exponent: 12.5E3 becomes 125 with exponent 3 - 1 = 2. A
    // zero keeps its scale in the same way, so 0.00 has exponent -2.
    if (dot) exponent -= end - dot - 1;
    value.exponent = exponent;
    return true;
}

// Writes the finite or special number in scientific or engineering form.
char* format(const TallixNumber* number, char* text, char point, bool engineering) {
    // Addressed from the start of the record because a wide number has more units than the
    // declared array.
    const uint8_t* units = reinterpret_cast<const uint8_t*>(number) + offsetof(TallixNumber, coefficient);
    int32_t digits = number->digits < 1 ? 1 : number->digits;
    char* out = text;
    if (number->bits & kTallixNegative) *out++ = '-';
    if (number->bits & kTallixInfinity) {
        std::strcpy(out, "Infinity");
        return text;
    }
    if (number->bits & (kTallixQuietNaN | kTallixSignalNaN)) {
        if (number->bits & kTallixSignalNaN) *out++ = 's';
        std::strcpy(out, "NaN");
        out += 3;
        bool payload = number->exponent == 0 && !(digits == 1 && units[0] == 0);
        if (payload) {
            for (int32_t i = digits; i-- > 0;) *out++ = static_cast<char>('0' + units[i]);
        }
        *out = '\0';
        return text;
    }
    int64_t exponent = number->exponent;
    bool zero = digits == 1 && units[0] == 0;
    // The number of digits before the point; a negative count gives the zeros to write right after
    // it. 125 with exponent -2 has pre = 1 and prints as 1.25.
    int64_t pre = digits + exponent;
    int64_t e = 0;
    // 1 with exponent -6 has pre = -5 and prints as 0.000001; with exponent -7 it has pre = -6 and
    // prints as 1E-7. A positive exponent needs the E form, since padding zeros would look like
    // digits of the coefficient.
    if (exponent > 0 || pre < -5) {
        e = pre - 1;
        pre = 1;
        if (engineering && e != 0) {
            // Lowers e to a multiple of three and moves as many digits before the point. For 1E-7
            // adjust is 2, so e = -9, pre = 3 and the text is 100E-9.
            int64_t adjust = e < 0 ? (3 - (-e) % 3) % 3 : e % 3;
            e -= adjust;
            if (!zero) {
                pre += adjust;
            } else if (adjust != 0) {
                // More zeros before the point would print as 00, so a zero goes to the next higher
                // multiple of three and gets decimals. With exponent 4, adjust is 1, e becomes 6,
                // pre is -1 and the text is 0.00E+6.
                e += 3;
                pre = -(2 - adjust);
            }
        }
    }
    int32_t next = digits;  // index above the next digit to write
    if (pre > 0) {
        for (int64_t n = pre; n > 0; --n) {
            *out++ = next > 0 ? static_cast<char>('0' + units[--next]) : '0';
        }
        if (next > 0) {
            *out++ = point;
            while (next > 0) *out++ = static_cast<char>('0' + units[--next]);
        }
    } else {
        *out++ = '0';
        *out++ = point;
        for (; pre < 0; ++pre) *out++ = '0';
        while (next > 0) *out++ = static_cast<char>('0' + units[--next]);
    }
    if (e != 0) {
        *out++ = 'E';
        *out++ = e < 0 ? '-' : '+';
        uint64_t magnitude = e < 0 ? static_cast<uint64_t>(-e) : static_cast<uint64_t>(e);
        char reversed[24];
        int n = 0;
        do {
            reversed[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        while (n > 0) *out++ = reversed[--n];
    }
    *out = '\0';
    return text;
}

}  // namespace

TallixNumber* TallixFromString(TallixNumber* result, const char* text, TallixContext* context) {
    return hlx::decimal::runOperation(result, context, [&](Outcome& outcome) {
        Limits limits = hlx::decimal::limitsOf(*context);
        // The limits bound a NaN payload here but do not shorten a coefficient, so rounding sees
        // the whole number.
        if (!parseNumber(text, context->decimalPoint, limits, outcome.value)) {
            outcome.status |= kTallixConversionSyntax;
            return;
        }
        hlx::decimal::round(outcome.value, limits, outcome.status);
    });
}

char* TallixToString(const TallixNumber* number, char* text, const TallixContext* context) {
    return format(number, text, context->decimalPoint, false);
}

char* TallixToEngString(const TallixNumber* number, char* text, const TallixContext* context) {
    return format(number, text, context->decimalPoint, true);
}

TallixNumber* TallixCompare(TallixNumber* result, const TallixNumber* left, const TallixNumber* right,
                            TallixContext* context) {
    return hlx::decimal::runOperation(result, context, [&](Outcome& outcome) {
        Value a = hlx::decimal::load(left), b = hlx::decimal::load(right);
        Limits limits = hlx::decimal::limitsOf(*context);
        if (hlx::decimal::propagateNaN(outcome.value, a, &b, limits, outcome.status)) {
            // Keeps completeOperation from replacing the propagated NaN and its payload with a
            // plain one when the status holds an error.
            outcome.fromNaN = true;
            return;
        }
        outcome.value = hlx::decimal::fromInteger(hlx::decimal::compareValues(a, b));
    });
}

TallixNumber* TallixCopy(TallixNumber* destination, const TallixNumber* source) {
    if (destination == source) return destination;
    int32_t digits = source->digits < 1 ? 1 : source->digits;
    destination->digits = source->digits;
    destination->exponent = source->exponent;
    destination->bits = source->bits;
    // Copies the units in use, which may run past the declared array; the destination must have
    // room for them.
    std::memmove(reinterpret_cast<uint8_t*>(destination) + offsetof(TallixNumber, coefficient),
                 reinterpret_cast<const uint8_t*>(source) + offsetof(TallixNumber, coefficient),
                 static_cast<size_t>(digits));
    return destination;
}

TallixNumber* TallixZero(TallixNumber* number) {
    number->digits = 1;
    number->exponent = 0;
    number->bits = 0;
    number->coefficient[0] = 0;
    return number;
}

TallixNumber* TallixFromInt32(TallixNumber* number, int32_t value) {
    if (value == INT32_MIN) {
        TallixContext context;
        TallixContextDefault(&context, kTallixKind64);
        return TallixFromString(number, "-2147483648", &context);
    }
    // At most ten digits, so the value is stored without rounding.
    hlx::decimal::store(hlx::decimal::fromInteger(value), number);
    return number;
}

const char* TallixVersion() { return kVersion; }

namespace hlx::decimal {

// Counts in 64-bit words, which also aligns the record's int32_t fields. Requests below 34 units
// are raised so that the whole declared struct fits: 9 bytes before the coefficient plus 34 units
// make 43 bytes, rounded up to 6 words, and one more is added.
NumberBuffer::NumberBuffer(int32_t units)
    : storage_((offsetof(TallixNumber, coefficient) + static_cast<size_t>(units < kTallixStandardUnits ? kTallixStandardUnits : units) +
                sizeof(uint64_t) - 1) / sizeof(uint64_t) + 1) {
    TallixZero(get());
}

}  // namespace hlx::decimal
