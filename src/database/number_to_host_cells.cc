// Bits, numeric records, integers and floating-point numbers into host values: as host text, through
// their text into packed, zoned and decimal-float values, or directly into binary integers and
// floating point.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "database/cell_support.h"
#include "database/character_forms.h"
#include "database/client_to_host_cells.h"
#include "database/client_to_host_support.h"
#include "database/numeric_forms.h"
#include "database/numeric_text.h"

using namespace hlx::database;

namespace {

// The value of an integer or floating-point source, read from the source pointer.
struct NumberValue {
    // With both flags false the value is signed and lies in i; isUnsigned moves it to u. d is
    // filled in either case, so that the float and scaled targets can work from d alone.
    bool isUnsigned = false;
    bool isFloating = false;
    uint64_t u = 0;
    int64_t i = 0;
    double d = 0;
};

// Copies bytes instead of casting the pointer, because a value in a client buffer need not be
// aligned for T.
template <typename T>
T load(const uint8_t* source) {
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

// A type outside the list yields a signed zero, so the callers deal with kCBit and kCNumeric
// before they come here.
NumberValue readNumber(uint32_t type, const uint8_t* s) {
    NumberValue v;
    switch (type) {
    case kCU8: v.isUnsigned = true; v.u = load<uint8_t>(s); break;
    case kCI8: v.i = load<int8_t>(s); break;
    case kCU16: v.isUnsigned = true; v.u = load<uint16_t>(s); break;
    case kCI16: v.i = load<int16_t>(s); break;
    case kCU32: v.isUnsigned = true; v.u = load<uint32_t>(s); break;
    case kCI32: v.i = load<int32_t>(s); break;
    case kCI64: v.i = load<int64_t>(s); break;
    case kCU64: v.isUnsigned = true; v.u = load<uint64_t>(s); break;
    case kCFloat: v.isFloating = true; v.d = load<float>(s); break;
    case kCDouble: v.isFloating = true; v.d = load<double>(s); break;
    default: break;
    }
    // A double holds 53 significant bits, so a 64-bit integer beyond 2^53 may be rounded in d
    // while u or i stays exact. Integer targets therefore read u or i where they can.
    if (!v.isFloating) v.d = v.isUnsigned ? static_cast<double>(v.u) : static_cast<double>(v.i);
    return v;
}

// A formatted double, measured first so that no value is cut.
template <typename... Args>
std::string formatDouble(const char* format, Args... args) {
    // With a null buffer and size 0 snprintf stores nothing and returns the length needed. A fixed
    // size would not do: "%.*f" writes 1e300 with 301 integer digits.
    int n = std::snprintf(nullptr, 0, format, args...);
    if (n < 0) return {};
    std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(n) + 1]);
    std::snprintf(buffer.get(), static_cast<size_t>(n) + 1, format, args...);
    return std::string(buffer.get(), static_cast<size_t>(n));
}

// The decimal text of an integer, as NumericText::fromU64 and fromI64 write it.
std::string integerText(const NumberValue& v) {
    // The longest texts, -9223372036854775808 and 18446744073709551615, take 20 characters.
    // to_chars writes no zero byte, so the string is built up to end.ptr.
    char text[24];
    std::to_chars_result end = v.isUnsigned ? std::to_chars(text, text + sizeof text, v.u)
                                            : std::to_chars(text, text + sizeof text, v.i);
    return std::string(text, end.ptr);
}

// The use decides the notation of a double. kDecimal needs fixed notation because the packed and
// zoned writers refuse an exponent, while kDecFloat takes scientific text with a bounded number of
// digits.
enum class TextUse { kHostText, kDecimal, kDecFloat };

// The text of a source for a use; false for a numeric record that has no text.
bool sourceText(uint32_t type, TextUse use, const CellArgs& a, std::string* text) {
    if (type == kCBit) {
        *text = a.source[0] != 0 ? "1" : "0";
        return true;
    }
    if (type == kCNumeric) {
        // The separator option applies to text that the host stores as text. The other uses are
        // parsed again as numbers and get a plain point.
        char point = use == TextUse::kHostText ? decimalSeparatorFor(optionsOf(a).outputSeparator) : '.';
        char buffer[64];
        if (numericRecordToText(a.source, buffer, sizeof buffer, point) == kConvInvalidData) return false;
        *text = buffer;
        return true;
    }
    NumberValue v = readNumber(type, a.source);
    if (!v.isFloating) {
        *text = integerText(v);
    } else if (use == TextUse::kHostText) {
        *text = formatDouble("%G", v.d);
    } else if (use == TextUse::kDecimal) {
        *text = formatDouble("%.*f", static_cast<int>(std::min<uint32_t>(a.targetDesc->scale, kMaxHostScale)), v.d);
    } else {
        // The count is that of digits after the point in "%E", so one more digit stands before it.
        // A double with target precision 34 gets 15, a float with precision 16 gets 7, and a
        // precision of 3 is raised to 5.
        int digits = std::max<int>(a.targetDesc->precision, 5);
        digits = std::min(digits, type == kCFloat ? 7 : 15);
        *text = formatDouble("%.*E", digits, v.d);
    }
    return true;
}

// Clears the length because the integer writers have already stored the field width there when
// they find that the record has no text.
uint32_t refuseRecord(const CellArgs& a) {
    *a.outLength = 0;
    return kConvInvalidData;
}

// The bit's one character into a character or graphic row.
uint32_t bitToTextRow(uint32_t row, const CellArgs& a) {
    bool one = a.source[0] != 0;
    uint32_t prefix = hostPrefixOf(row);
    uint8_t* data = a.target != nullptr ? a.target + prefix : nullptr;
    if (isGraphicHostRow(row)) {
        *a.outLength = 2;
        uint32_t code = 0;
        // The length is checked before the character set, so a short field reports the length
        // error whatever its CCSID. A fixed graphic row reports the cut, a row with a count prefix
        // reports out of range.
        if (a.targetLength < 2) code = row == kRowGraphic ? kConvValueCut : kConvOutOfRange;
        else if (!isUnicodeGraphicCcsid(a.targetDesc->ccsid)) code = kConvNotPossible;
        if (code == 0) textToUcs2Be(reinterpret_cast<const uint8_t*>(one ? "1" : "0"), 1, data, a.targetLength);
        if (row == kRowGraphic) {
            if (code == kConvNotPossible) *a.outLength = 0;
        } else if (a.target != nullptr) {
            // The prefix counts two-byte characters, not bytes: a length of 2 or more gives 1, a
            // length of 0 or 1 gives 0.
            putHostCount(a.target, prefix, std::min(2u, a.targetLength) / 2);
        }
        return code;
    }
    *a.outLength = 1;
    uint8_t character = static_cast<uint8_t>(one ? '1' : '0');
    // A row without a count prefix cannot express an empty value, so a zero length is refused
    // here; with a prefix the count becomes 0 and the call succeeds.
    if (prefix == 0) {
        if (a.targetLength == 0) return kConvOutOfRange;
        return textToHostChar(&character, 1, data, a.targetLength, a.targetDesc->ccsid);
    }
    uint32_t count = std::min(1u, a.targetLength);
    if (count == 1) textToHostChar(&character, 1, data, 1, a.targetDesc->ccsid);
    putHostCount(a.target, prefix, count);
    return 0;
}

// Limits of the binary integer rows.
struct IntegerRange {
    int64_t low;
    int64_t high;
};

IntegerRange rangeOf(uint32_t width) {
    switch (width) {
    case 2: return {-32768, 32767};
    // Written as a subtraction because 2147483648 does not fit an int and so could not be negated
    // as one.
    case 4: return {-2147483647 - 1, 2147483647};
    default: return {INT64_MIN, INT64_MAX};
    }
}

// A double within the range of the row, NaN excluded; 2^63 and above are out of range for BIGINT.
bool doubleFits(double d, uint32_t width) {
    IntegerRange range = rangeOf(width);
    // The upper test is "below high + 1", so that a fraction above the limit still fits: 32767.9
    // passes for width 2 and is later cut to 32767, while 32768.0 fails. For width 8 the limit
    // already rounds up to 2^63 as a double and adding 1.0 changes nothing. Comparisons with NaN
    // are false, which refuses it.
    return d >= static_cast<double>(range.low) && d < static_cast<double>(range.high) + 1.0;
}

uint32_t numberToInteger(uint32_t type, uint32_t width, const CellArgs& a) {
    *a.outLength = width;
    if (hostFieldTooShort(a, width)) return kConvInvalidData;
    if (type == kCBit) {
        putHostCount(a.target, width, a.source[0] != 0 ? 1 : 0);
        return 0;
    }
    if (type == kCNumeric) {
        // Going through the text keeps the digits exact and reports a lost fraction: 12.5 stores
        // 12 and returns kConvValueCut.
        std::string text;
        if (!sourceText(type, TextUse::kDecimal, a, &text)) return refuseRecord(a);
        if (width == 2) return textToHostSmallint(text.c_str(), a.target);
        return width == 4 ? textToHostInteger(text.c_str(), a.target) : textToHostBigint(text.c_str(), a.target);
    }
    NumberValue v = readNumber(type, a.source);
    IntegerRange range = rangeOf(width);
    int64_t value;
    if (v.isFloating) {
        // Out of range is undefined for a conversion to an integer: float sources are checked as
        // double ones are.
        if (!doubleFits(v.d, width)) return kConvOutOfRange;
        // The cast cuts toward zero and reports nothing, so 12.9 becomes 12 with code 0, unlike
        // the same value in a numeric record.
        value = static_cast<int64_t>(v.d);
    } else if (v.isUnsigned) {
        // Compared as unsigned numbers, since a value above INT64_MAX would turn negative if it
        // were cast first.
        if (v.u > static_cast<uint64_t>(range.high)) return type == kCU32 ? kConvIntegerOutOfRange : kConvOutOfRange;
        value = static_cast<int64_t>(v.u);
    } else {
        if (v.i < range.low || v.i > range.high) return kConvOutOfRange;
        value = v.i;
    }
    putHostCount(a.target, width, static_cast<uint64_t>(value));
    return 0;
}

// The row stores the value times 10^scale as a binary integer: 12.34 with scale 2 is stored as
// 1234. Numeric records are shifted as text, 64-bit unsigned values are multiplied as integers and
// the rest as doubles.
uint32_t numberToScaledInteger(uint32_t type, uint32_t width, const CellArgs& a) {
    *a.outLength = width;
    if (hostFieldTooShort(a, width)) return kConvInvalidData;
    uint32_t scale = std::min<uint32_t>(a.targetDesc->scale, kMaxHostScale);
    IntegerRange range = rangeOf(width);
    if (type == kCNumeric) {
        std::string text;
        if (!sourceText(type, TextUse::kDecimal, a, &text)) return refuseRecord(a);
        // The zero fill ends the string, because the copy below leaves out the terminator. The
        // extra room takes the zeros that the shift appends.
        char shifted[64 + kMaxHostScale + 2] = {};
        std::memcpy(shifted, text.data(), text.size());
        // A negative count moves the point to the right: "12.345" with scale 2 becomes "1234.500",
        // which is stored as 1234 with kConvValueCut for the remaining fraction.
        if (!shiftDecimalPoint(shifted, sizeof shifted, -static_cast<int32_t>(scale))) return kConvIntegerOutOfRange;
        return width == 2 ? textToHostSmallint(shifted, a.target) : textToHostInteger(shifted, a.target);
    }
    NumberValue v = readNumber(type, a.source);
    if (type == kCU64) {
        uint64_t value = v.u;
        // The loop stops as soon as the value passes the row's limit, before a further
        // multiplication could wrap. With scale 2 and a SMALLINT row, 400 grows to 4000 and 40000,
        // then is refused below.
        for (uint32_t i = 0; i < scale && value <= static_cast<uint64_t>(range.high); ++i) {
            if (value > UINT64_MAX / 10) return kConvOutOfRange;
            value *= 10;
        }
        if (value > static_cast<uint64_t>(range.high)) return kConvOutOfRange;
        putHostCount(a.target, width, value);
        return 0;
    }
    double value = v.d;
    for (uint32_t i = 0; i < scale; ++i) value *= 10.0;
    if (!doubleFits(value, width)) return kConvOutOfRange;
    // The step through int64_t is needed because converting a negative double straight to an
    // unsigned type is undefined.
    putHostCount(a.target, width, static_cast<uint64_t>(static_cast<int64_t>(value)));
    return 0;
}

void putFloat(uint8_t* target, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putHostCount(target, 4, bits);
}

uint32_t numberToFloat(uint32_t type, const CellArgs& a) {
    if (type == kCNumeric) {
        std::string text;
        if (!sourceText(type, TextUse::kDecimal, a, &text)) return refuseRecord(a);
        return charTextToHostValue(kRowFloat, text.c_str(), static_cast<uint32_t>(text.size()), a);
    }
    *a.outLength = a.targetLength;
    // A length of exactly 4 selects single precision; otherwise the field must hold the 8 bytes of
    // a double.
    if (a.targetLength != 4 && hostFieldTooShort(a, 8)) return kConvInvalidData;
    double value = type == kCBit ? (a.source[0] != 0 ? 1.0 : 0.0) : readNumber(type, a.source).d;
    if (a.targetLength == 4) {
        float single = static_cast<float>(value);
        // Only a double can leave the range of a float here, as even the largest 64-bit integer is
        // far below it. The rounded value is stored also when the check reports a code.
        uint32_t code = type == kCDouble ? doubleToFloatChecked(value, &single) : 0;
        putFloat(a.target, single);
        return code;
    }
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putHostCount(a.target, 8, bits);
    return 0;
}

// The ranges rely on the numeric order of the row constants, so a new constant placed between them
// changes the outcome.
bool isTextRow(uint32_t row) {
    return row <= kRowLongVargraphic || row == kRowClob || row == kRowDbclob ||
           (row >= kRowDatalink && row <= kRowVarbinary);
}

}  // namespace

// Text rows are settled first, since they accept each source form; the switch then handles the
// numeric rows. Packed, zoned and decimal-float rows share one path through text.
uint32_t numberToHost(uint32_t type, uint32_t row, const CellArgs& a) {
    if (isTextRow(row)) {
        if (type == kCBit) return bitToTextRow(row, a);
        std::string text;
        if (!sourceText(type, TextUse::kHostText, a, &text)) return refuseRecord(a);
        return asciiTextToHostRow(text.data(), static_cast<uint32_t>(text.size()), row, a);
    }
    switch (row) {
    case kRowSmallint: return numberToInteger(type, 2, a);
    case kRowInteger: return numberToInteger(type, 4, a);
    case kRowBigint: return numberToInteger(type, 8, a);
    // A bit is 0 or 1 whatever the scale.
    case kRowSmallintScaled: return type == kCBit ? numberToInteger(type, 2, a) : numberToScaledInteger(type, 2, a);
    case kRowIntegerScaled: return type == kCBit ? numberToInteger(type, 4, a) : numberToScaledInteger(type, 4, a);
    case kRowFloat: return numberToFloat(type, a);
    case kRowDecimal:
    case kRowNumeric:
    case kRowDecfloat: {
        std::string text;
        TextUse use = row == kRowDecfloat ? TextUse::kDecFloat : TextUse::kDecimal;
        if (!sourceText(type, use, a, &text)) return refuseRecord(a);
        return charTextToHostValue(row, text.c_str(), static_cast<uint32_t>(text.size()), a);
    }
    default: return convertUnsupported(a);
    }
}
