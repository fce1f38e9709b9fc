/*
 * Converts numbers between text, packed and zoned decimal, the numeric record, 128-bit magnitudes
 * and floating point, with text as the hub. Writers parse the text with NumericText, check the
 * digit counts against the field and then lay out the digits. Readers check the digits they take
 * from a field, build raw text and normalise it before the scale is restored. A lost fraction is
 * reported by a code although the cut value is stored, while refused input ends before digits are
 * written. The functions share no changing state of their own, but the double conversions depend
 * on the locale and on the floating-point exception flags.
 */
#include "database/numeric_forms.h"

#include <cfenv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/conversion_frame.h"
#include "database/decimal/tallix_interchange.h"
#include "database/numeric_text.h"

namespace {

using u128 = unsigned __int128;

bool isPoint(char c) { return c == '.' || c == ','; }

// The result is exact up to n = 38; 10^39 no longer fits 128 bits.
u128 pow10(uint32_t n) {
    u128 value = 1;
    while (n--) value *= 10;
    return value;
}

// The first value with 38 digits, and so the first that the 37-digit text form cannot show.
const u128 kMagnitudeLimit = pow10(37);

U128 split(u128 value) { return U128{static_cast<uint64_t>(value >> 64), static_cast<uint64_t>(value)}; }
u128 join(const U128& value) { return (static_cast<u128>(value.high) << 64) | value.low; }

// Writes the digits of a parsed number into `digitCount` digit slots (integer slots first, then
// the fraction slots), right-aligning the integer digits and left-aligning the fraction digits.
// Returns false for a text with an exponent, whose digits would not mean the value.
bool layOutDigits(const NumericText& parsed, uint8_t* digits, int32_t precision, int32_t scale) {
    const char* text = parsed.text;
    // Checked before the target digits are touched. A zero such as "0E5" still passes, because the
    // parser has already reduced it to "0".
    if (std::strpbrk(text, "Ee") != nullptr) return false;
    if (*text == '-') ++text;
    // Slots that the number does not reach must read as zero. With precision 5 and scale 2,
    // "-12.3" fills 0 1 2 3 0.
    std::memset(digits, 0, static_cast<size_t>(precision));
    if (parsed.allZero) return true;
    const char* point = text;
    while (*point && !isPoint(*point)) ++point;
    int32_t slot = precision - scale - 1;
    // Walks back from the point so that the last integer digit lands in the last integer slot,
    // however many digits there are.
    for (const char* p = point; p > text && slot >= 0; --slot) digits[slot] = static_cast<uint8_t>(*--p - '0');
    slot = precision - scale;
    // Fraction digits beyond the last slot are left out here; the writers detect them by comparing
    // fractionDigits with the scale.
    if (*point)
        for (const char* p = point + 1; *p && slot < precision; ++p, ++slot) digits[slot] = static_cast<uint8_t>(*p - '0');
    return true;
}

// The checks shared by the packed and zoned writers: 0, or the code that leaves the target alone.
uint32_t parseForField(const char* text, NumericText* parsed, int32_t precision, int32_t scale) {
    // Must come first: the callers' digit arrays hold kMaxHostDecimalDigits entries, and precision
    // - scale below is cast to unsigned.
    if (precision < 1 || precision > static_cast<int32_t>(kMaxHostDecimalDigits) || scale < 0 || scale > precision)
        return kConvInvalidData;
    NumericText::parse(parsed, text);
    if (parsed->status != kNumericValid) return kConvInvalidData;
    // Leading zeros are not counted by the parser, so "0012" still fits two integer digits.
    if (parsed->integerDigits > static_cast<uint32_t>(precision - scale)) return kConvIntegerOutOfRange;
    return 0;
}

// Finishes a number text built from decimal digits: normalised, then exactly `scale` fraction digits.
uint32_t finishDecimalText(const char* raw, char* text, uint32_t capacity, uint32_t scale, uint32_t* textLength) {
    // Normalising strips zeros on both sides, and the next step puts the fraction back to its full
    // width. "000.50" becomes ".5" and then ".50"; "000.00" becomes "0" and then "0.00".
    if (normaliseNumericText(raw, text, capacity) != 0) return kConvInvalidData;
    setFractionDigits(text, capacity, static_cast<int32_t>(scale));
    *textLength = static_cast<uint32_t>(std::strlen(text));
    return 0;
}

// Builds "-", the integer digits, "." and the fraction digits of a digit sequence into raw.
void rawDecimalText(const uint8_t* digits, uint32_t count, uint32_t scale, bool negative, char* raw) {
    // raw needs count + 3 bytes, for the sign, the point and the zero byte. With scale 0 the point
    // position is never reached and none is written; with scale equal to count the point comes
    // first.
    char* out = raw;
    if (negative) *out++ = '-';
    for (uint32_t i = 0; i < count; ++i) {
        if (i == count - scale) *out++ = '.';
        *out++ = static_cast<char>('0' + digits[i]);
    }
    *out = '\0';
}

}  // namespace

int32_t setFractionDigits(char* text, uint32_t capacity, int32_t digits) {
    if (digits < 0) digits = 0;
    size_t length = std::strlen(text);
    size_t point = 0;
    while (point < length && !isPoint(text[point])) ++point;
    // A missing point is added only if fraction digits are wanted and it fits; otherwise the text
    // stays as it is.
    if (point == length) {
        if (digits == 0 || length + 1 >= capacity) return 0;
        text[length++] = '.';
        text[length] = '\0';
    }
    size_t have = length - point - 1;
    size_t want = static_cast<size_t>(digits);
    int32_t result = 0;
    if (have < want) {
        size_t add = want - have;
        // Short room limits the padding, leaving one byte for the terminator, and does not change
        // the result code.
        if (length + add >= capacity) add = capacity - 1 - length;
        std::memset(text + length, '0', add);
        text[length + add] = '\0';
    } else if (have > want) {
        // Dropped zeros do not count as a loss: cutting to two digits gives 0 for "1.2500" and -1
        // for "1.257".
        for (size_t i = point + 1 + want; i < length; ++i)
            if (text[i] != '0') result = -1;
        text[point + 1 + want] = '\0';
    }
    // Without fraction digits the separator goes as well, so "12." becomes "12".
    if (want == 0) text[point] = '\0';
    return result;
}

bool shiftDecimalPoint(char* text, uint32_t capacity, int32_t places) {
    size_t length = std::strlen(text);
    // Widened before the negation, because the lowest int32_t has no positive counterpart in 32
    // bits.
    size_t count = places < 0 ? static_cast<size_t>(-static_cast<int64_t>(places)) : static_cast<size_t>(places);
    // The 2 covers a point that may have to be added and the zero byte.
    if (length + count + 2 > capacity) return false;
    if (places >= 0) {
        // Zeros go in behind the sign, so there are digits for the point to pass. "12.5" moved by
        // 3 becomes "00012.5" and then "00.0125".
        size_t start = (text[0] == '+' || text[0] == '-') ? 1 : 0;
        std::memmove(text + start + count, text + start, length - start + 1);
        std::memset(text + start, '0', count);
        length += count;
        char* point = std::strchr(text, '.');
        if (point == nullptr) {
            text[length] = '.';
            text[++length] = '\0';
            point = text + length - 1;
        }
        // Each step copies the digit on the left over the point's place; the point itself is
        // written once at the end.
        for (size_t i = 0; i < count; ++i, --point) point[0] = point[-1];
        *point = '.';
    } else {
        // The zeros are appended first, so the loop below has a character to pull in at each step.
        // A text without a separator is finished by them: "12" moved by 2 is "1200".
        std::memset(text + length, '0', count);
        length += count;
        text[length] = '\0';
        char* point = std::strpbrk(text, ".,");
        if (point == nullptr) return true;
        for (size_t i = 0; i < count; ++i, ++point) point[0] = point[1];
        *point = '.';
    }
    return true;
}

uint32_t decimalTextToU128(U128* result, const char* digits) {
    *result = U128{0, 0};
    size_t length = std::strlen(digits);
    // 37 digits stay far below 2^128, so the loop cannot overflow.
    if (length > 37) return 1;
    u128 value = 0;
    // The remainder by 16 takes the digit from the low half of the character, 0x37 giving 7. The
    // caller must pass nothing but digits.
    for (size_t i = 0; i < length; ++i) value = value * 10 + static_cast<unsigned>(digits[i] % 16);
    *result = split(value);
    return 0;
}

// The fixed width comes from the zero fill: 1234 gives 33 zeros and then "1234". A magnitude that
// is too large leaves the 37 zeros in text.
uint32_t u128ToDecimalText(const U128& value, char* text) {
    std::memset(text, '0', 37);
    text[37] = '\0';
    u128 rest = join(value);
    if (rest >= kMagnitudeLimit) return 1;
    for (int i = 36; i >= 0 && rest != 0; --i, rest /= 10) text[i] = static_cast<char>('0' + static_cast<int>(rest % 10));
    return 0;
}

// strtod knows only the separator of the current locale and stops at another one, so it would read
// "1,5" as 1 where the point is in use. The first foreign separator is therefore replaced in a
// copy.
double textToDouble(const char* text) {
    const lconv* conventions = std::localeconv();
    char point = (conventions && conventions->decimal_point && conventions->decimal_point[0])
                     ? conventions->decimal_point[0] : '.';
    char other = point == '.' ? ',' : '.';
    const char* found = std::strchr(text, other);
    if (found == nullptr) return std::strtod(text, nullptr);
    std::string copy(text);
    copy[static_cast<size_t>(found - text)] = point;
    return std::strtod(copy.c_str(), nullptr);
}

uint32_t doubleToFloatChecked(double value, float* target) {
    // Flags left by earlier arithmetic would otherwise be taken for errors of this conversion. The
    // caller's own flags are lost.
    std::feclearexcept(FE_ALL_EXCEPT);
    // volatile keeps the conversion at run time and between the clearing and the test of the
    // flags.
    volatile double source = value;
    volatile float rounded = static_cast<float>(source);
    *target = rounded;
    // FE_INEXACT is left out on purpose, since ordinary rounding, as of 0.1, raises it. A value
    // such as 1e-60 underflows and is reported.
    return std::fetestexcept(FE_OVERFLOW | FE_UNDERFLOW | FE_DIVBYZERO | FE_INVALID) ? kConvOutOfRange : 0;
}

uint32_t textToPacked(const char* text, uint8_t* target, int32_t precision, int32_t scale) {
    // Cleared before the checks so that refused text leaves zeros. A precision outside the range
    // gives no usable length, and then nothing is written.
    if (precision >= 0 && precision <= static_cast<int32_t>(kMaxHostDecimalDigits))
        std::memset(target, 0, static_cast<size_t>(precision / 2 + 1));
    NumericText parsed;
    uint32_t code = parseForField(text, &parsed, precision, scale);
    if (code != 0) return code;
    uint8_t digits[kMaxHostDecimalDigits];
    if (!layOutDigits(parsed, digits, precision, scale)) return kConvInvalidData;
    // Digit i lies in nibble (nibbles - 1 - precision + i); the last nibble is the sign.
    uint32_t nibbles = 2 * static_cast<uint32_t>(precision / 2 + 1);
    // Replaces one half of a byte and keeps the other. With precision 4 there are 6 nibbles: the
    // first stays 0 as padding, 1 to 4 hold the digits and 5 the sign. "-12.3" with precision 5
    // and scale 2 gives 01 23 0D.
    auto setNibble = [&](uint32_t index, uint8_t value) {
        uint8_t& byte = target[index / 2];
        byte = (index % 2) ? static_cast<uint8_t>((byte & 0xF0) | value) : static_cast<uint8_t>((byte & 0x0F) | (value << 4));
    };
    for (int32_t i = 0; i < precision; ++i) setNibble(nibbles - 1 - static_cast<uint32_t>(precision) + static_cast<uint32_t>(i), digits[i]);
    setNibble(nibbles - 1, parsed.negative ? 0x0D : 0x0F);
    return parsed.fractionDigits > static_cast<uint32_t>(scale) ? kConvValueCut : 0;
}

uint32_t textToZoned(const char* text, uint8_t* target, int32_t precision, int32_t scale) {
    NumericText parsed;
    uint32_t code = parseForField(text, &parsed, precision, scale);
    if (code != 0) return code;
    uint8_t digits[kMaxHostDecimalDigits];
    if (!layOutDigits(parsed, digits, precision, scale)) return kConvInvalidData;
    for (int32_t i = 0; i < precision; ++i) target[i] = static_cast<uint8_t>(0xF0 | digits[i]);
    // Clearing one bit turns zone F into D, so a last digit 5 changes from F5 to D5.
    if (parsed.negative) target[precision - 1] &= 0xDF;
    return parsed.fractionDigits > static_cast<uint32_t>(scale) ? kConvValueCut : 0;
}

uint32_t packedToText(const uint8_t* source, uint32_t length, char* text, uint32_t capacity, uint32_t scale,
                      uint32_t* textLength) {
    // The zero test must stand first, as 2 * 0 - 1 would wrap around. The longest field accepted
    // is 32 bytes with 63 digits.
    if (length == 0 || 2 * length - 1 > kMaxHostDecimalDigits) return kConvInvalidData;
    uint32_t count = 2 * length - 1;
    if (scale > count) return kConvInvalidData;
    uint8_t sign = source[length - 1] & 0x0F;
    if (sign <= 9) return kConvInvalidData;
    uint8_t digits[kMaxHostDecimalDigits];
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t byte = source[i / 2];
        // Even digits come from the high nibble. The last digit has an even index, so the loop
        // ends just before the sign nibble.
        digits[i] = (i % 2) ? (byte & 0x0F) : (byte >> 4);
        if (digits[i] > 9) return kConvInvalidData;
    }
    char raw[kMaxHostDecimalDigits + 3];
    rawDecimalText(digits, count, scale, sign == 0x0D || sign == 0x0B, raw);
    return finishDecimalText(raw, text, capacity, scale, textLength);
}

uint32_t zonedToText(const uint8_t* source, uint32_t length, char* text, uint32_t capacity, uint32_t scale,
                     bool plain, uint32_t* textLength) {
    if (length == 0 || length > kMaxHostDecimalDigits || scale > length) return kConvInvalidData;
    // The sign is taken from the last byte alone; the zones of the other bytes are ignored.
    uint8_t zone = source[length - 1] >> 4;
    bool negative = zone == 0x0D || zone == 0x0B;
    uint8_t digits[kMaxHostDecimalDigits];
    for (uint32_t i = 0; i < length; ++i) {
        digits[i] = source[i] & 0x0F;
        if (digits[i] > 9) return kConvInvalidData;
    }
    if (plain) {
        char raw[kMaxHostDecimalDigits + 3];
        rawDecimalText(digits, length, scale, negative, raw);
        return finishDecimalText(raw, text, capacity, scale, textLength);
    }
    // One byte more than the digits is needed for the terminator.
    if (capacity <= length) return kConvInvalidData;
    for (uint32_t i = 0; i < length; ++i) text[i] = static_cast<char>(0x30 | digits[i]);
    // The last character carries the sign: -123 is written as "12s", 0x73 being 0x70 with the
    // digit 3. The scale is checked but does not appear in this form.
    if (negative) text[length - 1] = static_cast<char>(0x70 | digits[length - 1]);
    text[length] = '\0';
    *textLength = length;
    return 0;
}

uint32_t textToNumericRecord(const char* text, uint8_t* record, int32_t precision, uint32_t scale) {
    // The precision takes one byte of the record. The scale stops at 127 because
    // numericRecordToText reads that byte as signed.
    if (precision < 0 || precision > 255 || scale > 127) return kConvInvalidData;
    NumericText parsed;
    NumericText::parse(&parsed, text);
    if (parsed.status == kNumericNotANumber) return kConvInvalidData;
    // Turns the value into the integer that the record stores, and parses it anew so that the
    // counts below refer to it. "12.345" with scale 2 becomes "1234.5": four integer digits and
    // one that is reported as truncated.
    if (scale != 0 && parsed.status == kNumericValid) NumericText::shiftPoint(&parsed, -static_cast<int32_t>(scale), '.');
    if (parsed.status == kNumericOutOfRange || parsed.integerDigits > static_cast<uint32_t>(precision) ||
        parsed.integerDigits > 37)
        return kConvIntegerOutOfRange;
    uint32_t code = parsed.fractionDigits != 0 ? kConvFractionTruncated : 0;
    char digits[38] = "";
    if (!parsed.allZero) {
        const char* start = parsed.text + (parsed.text[0] == '-' ? 1 : 0);
        // The limit of 37 checked above keeps this copy and its zero byte within the 38
        // characters.
        std::memcpy(digits, start, parsed.integerDigits);
        digits[parsed.integerDigits] = '\0';
    }
    U128 magnitude;
    decimalTextToU128(&magnitude, digits);
    // The first write to the record; the refusals above leave it unchanged.
    std::memset(record, 0, kNumericRecordSize);
    record[numeric_record::kPrecision] = static_cast<uint8_t>(precision);
    record[numeric_record::kScale] = static_cast<uint8_t>(scale);
    // Zero is positive, also when the text was "-0" or a negative fraction cut to nothing.
    bool negative = parsed.negative && (magnitude.high | magnitude.low) != 0;
    record[numeric_record::kSign] = negative ? 0 : 1;
    for (int i = 0; i < 8; ++i) {
        record[numeric_record::kMagnitude + i] = static_cast<uint8_t>(magnitude.low >> (8 * i));
        record[numeric_record::kMagnitude + 8 + i] = static_cast<uint8_t>(magnitude.high >> (8 * i));
    }
    return code;
}

uint32_t numericRecordToText(const uint8_t* record, char* target, uint32_t targetLength, char point) {
    U128 magnitude{0, 0};
    // Starts with the most significant byte, since the record holds the magnitude least
    // significant byte first.
    for (int i = 7; i >= 0; --i) {
        magnitude.low = (magnitude.low << 8) | record[numeric_record::kMagnitude + i];
        magnitude.high = (magnitude.high << 8) | record[numeric_record::kMagnitude + 8 + i];
    }
    char text[40];
    char* digits = text;
    if (record[numeric_record::kSign] == 0) *digits++ = '-';
    if (u128ToDecimalText(magnitude, digits) != 0) return kConvInvalidData;
    NumericText parsed;
    // Parsing removes the leading zeros of the 37-digit text and turns a negative zero into plain
    // "0".
    NumericText::parse(&parsed, text);
    // Read as signed, so a record may carry a negative scale: magnitude 5 with scale -2 gives
    // "500".
    int8_t scale = static_cast<int8_t>(record[numeric_record::kScale]);
    if (scale != 0) NumericText::shiftPoint(&parsed, scale, point);
    // Equal lengths are already too short because of the zero byte. A six-character text in a
    // target of 4 keeps three characters, and a target of 0 is not touched.
    if (targetLength <= parsed.length) {
        if (targetLength != 0) {
            std::memcpy(target, parsed.text, targetLength - 1);
            target[targetLength - 1] = '\0';
        }
        return kConvValueCut;
    }
    std::memcpy(target, parsed.text, parsed.length + 1);
    return 0;
}

// Precision 16 selects the 64-bit form; any other value is read as the 128-bit form, so source
// must hold that many bytes.
void decFloatToText(const uint8_t* source, char* text, uint16_t precision, uint16_t separatorCode) {
    TallixContext context;
    TallixContextDefault(&context, precision == 16 ? kTallixKind64 : kTallixKind128);
    context.decimalPoint = decimalSeparatorFor(separatorCode);
    if (precision == 16) {
        TallixDecimal64 value;
        std::memcpy(value.bytes, source, sizeof value.bytes);
        Tallix64ToString(&value, text, &context);
    } else {
        TallixDecimal128 value;
        std::memcpy(value.bytes, source, sizeof value.bytes);
        Tallix128ToString(&value, text, &context);
    }
}

char decimalSeparatorFor(uint16_t code) { return code == 1 ? ',' : '.'; }

int32_t decFloatRoundingFor(uint32_t code) {
    // The position in the table is the rounding code, so changing the order changes the meaning of
    // the options.
    static constexpr int32_t kModes[] = {kTallixRoundHalfEven, kTallixRoundHalfUp, kTallixRoundDown,
                                         kTallixRoundCeiling,  kTallixRoundFloor,  kTallixRoundHalfDown,
                                         kTallixRoundUp};
    return code < sizeof kModes / sizeof kModes[0] ? kModes[code] : kTallixRound05Up;
}
