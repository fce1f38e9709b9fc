// Char and wide text into host values: character data through the converter (or hexadecimal text
// into bytes), and number, date-time and DECFLOAT texts parsed into the host forms.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "database/ansi_text_holder.h"
#include "database/cell_scratch.h"
#include "database/character_forms.h"
#include "database/client_to_host_cells.h"
#include "database/client_to_host_support.h"
#include "database/date_time_forms.h"
#include "database/decfloat_entries.h"
#include "database/decimal/tallix_interchange.h"
#include "database/numeric_forms.h"
#include "database/numeric_text.h"

using namespace hlx::database;

namespace {

// A BLOB takes hexadecimal text whatever its ccsid. The other candidates, the fixed rows and those
// with a 2-byte prefix, do so only when the host column is tagged kBinaryCcsid, and graphic rows
// never do.
bool takesHexText(uint32_t row, uint16_t ccsid) {
    if (row == kRowBlob) return true;
    bool characterRow = row == kRowChar || row == kRowBinary || hostPrefixOf(row) == 2;
    return characterRow && !isGraphicHostRow(row) && ccsid == kBinaryCcsid;
}

// The character rows 1 to 6, 15, 17, 19 and 24 to 27.
template <bool Wide>
uint32_t textToCharacterRow(uint32_t row, const CellArgs& a) {
    uint32_t prefix = hostPrefixOf(row);
    // A null target stays null instead of turning into a small non-null address once the prefix is
    // added. The count at the end is skipped for the same reason.
    uint8_t* data = a.target != nullptr ? a.target + prefix : nullptr;
    uint16_t hostCcsid = a.targetDesc->ccsid;
    bool graphic = isGraphicHostRow(row);
    uint32_t out = 0;
    uint32_t code;
    if (takesHexText(row, hostCcsid)) {
        code = Wide ? hexWideToBinary(a.source, a.sourceLength, data, a.targetLength, &out, 0x40)
                    : hexTextToBinary(a.source, a.sourceLength, data, a.targetLength, &out, 0x40);
        // A wide digit takes two source bytes, so the digit count is half the source length there.
        // A BLOB of 10 bytes holds 20 digits: 21 or more answer kConvValueCut, whatever the
        // hexadecimal conversion returned. The product is 64-bit because twice a large
        // targetLength would wrap in 32 bits.
        uint64_t digits = Wide ? a.sourceLength / 2 : a.sourceLength;
        if (row == kRowBlob && digits > 2 * uint64_t{a.targetLength}) code = kConvValueCut;
    } else {
        bool largeObject = row == kRowClob || row == kRowDbclob;
        // Large objects are never padded; for the other rows the pad code follows the padFlag
        // option and the host ccsid.
        uint32_t pad = largeObject ? 0 : hostPadCode(a, graphic);
        code = convertTextToHost(a.source, data, a.sourceLength, a.targetLength, a.sourceDesc->ccsid, hostCcsid, &out,
                                 pad, graphic ? 0 : 1, a.result);
    }
    *a.outLength = out;
    uint32_t count;
    // Graphic prefixes count two-byte characters, not bytes. An odd out rounds up here, so out 5
    // with room for 10 gives 6 / 2 = 3, but the target length still caps it. The DBCLOB branch
    // rounds down and would give 2.
    if (row == kRowVargraphic || row == kRowLongVargraphic) count = std::min(out + 1, a.targetLength) / 2;
    else if (row == kRowDbclob) count = std::min(out, a.targetLength) / 2;
    else count = std::min(out, a.targetLength);
    // The prefix holds what fits in the target, while the out-length above keeps the uncapped
    // value, so the two differ when the text is longer than the target.
    if (a.target != nullptr) putHostCount(a.target, prefix, count);
    return code;
}

// The range tests rest on the numeric order of the row constants: a new row placed below
// kRowLongVargraphic, or between kRowDatalink and kRowVarbinary, becomes a character row without
// any change here.
bool isCharacterRow(uint32_t row) {
    return row <= kRowLongVargraphic || row == kRowBlob || row == kRowClob || row == kRowDbclob ||
           (row >= kRowDatalink && row <= kRowVarbinary);
}

bool startsWith(const char* text, uint32_t length, const char* prefix) {
    uint32_t n = static_cast<uint32_t>(std::strlen(prefix));
    return length >= n && std::memcmp(text, prefix, n) == 0;
}

// The low four bits of an ASCII digit are its value ('7' is 0x37), so "2024" builds up 2, 20, 202,
// 2024. The caller must already know that position + count lies within the text.
uint32_t digitsAt(const char* text, uint32_t position, uint32_t count) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) value = value * 10 + (static_cast<uint8_t>(text[position + i]) & 0x0F);
    return value;
}

// The timestamp text yyyy-mm-dd hh:mm:ss[.ffffff] of at least `length` 19 characters; the fraction
// digits present (up to six) give the nanoseconds.
bool readTimestampEscape(const char* text, uint32_t length, TimestampRecord* record) {
    // The seconds end at offset 19, so this one check covers all the fixed-position reads below.
    if (length < 19) return false;
    record->year = static_cast<int16_t>(digitsAt(text, 0, 4));
    record->month = static_cast<uint16_t>(digitsAt(text, 5, 2));
    record->day = static_cast<uint16_t>(digitsAt(text, 8, 2));
    record->hour = static_cast<uint16_t>(digitsAt(text, 11, 2));
    record->minute = static_cast<uint16_t>(digitsAt(text, 14, 2));
    record->second = static_cast<uint16_t>(digitsAt(text, 17, 2));
    uint32_t fraction = 0;
    uint32_t digits = 0;
    // Position 19 is the separator, so the fraction starts at 20. The loop ends at the first
    // non-digit, which is how the closing quote of an escape is left out.
    for (uint32_t i = 20; i < length && digits < 6 && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        fraction = fraction * 10 + static_cast<uint32_t>(text[i] - '0');
    // Scales the fraction to nine digits: ".25" arrives as 25 with two digits, is multiplied by
    // ten seven times and becomes 250000000 nanoseconds.
    for (; digits < 9; ++digits) fraction *= 10;
    record->fraction = fraction;
    return true;
}

template <typename Record>
uint32_t recordIntoRow(uint32_t clientType, uint32_t row, const Record& record, const CellArgs& a) {
    // Only the source is swapped in the copy; target, descriptors and out-length stay the
    // caller's. That lets dateTimeToHost treat the parsed record as if the client had bound it.
    // The record must live until the call returns.
    CellArgs inner = a;
    inner.source = reinterpret_cast<const uint8_t*>(&record);
    inner.sourceLength = sizeof record;
    return dateTimeToHost(clientType, row, inner);
}

uint32_t refuseShortEscape(const CellArgs& a) {
    *a.outLength = 0;
    return kConvInvalidData;
}

uint32_t textToDate(const char* text, uint32_t length, const CellArgs& a) {
    if (startsWith(text, length, "{ts '")) {
        TimestampRecord record{};
        // The five characters of the opening are skipped, and startsWith has proved they exist, so
        // the subtraction cannot wrap. The date row is then filled from the whole timestamp
        // record.
        if (!readTimestampEscape(text + 5, length - 5, &record)) return refuseShortEscape(a);
        return recordIntoRow(kCTimestamp, kRowDate, record, a);
    }
    const char* date = nullptr;
    if (startsWith(text, length, "{d '")) {
        // Four characters of opening and ten of yyyy-mm-dd; the closing quote and brace are not
        // required.
        if (length < 4 + 10) return refuseShortEscape(a);
        date = text + 4;
    } else if (length >= 10 && text[4] == '-' && text[7] == '-') {
        // A plain text counts as a date when it has dashes at positions 4 and 7; it is then read
        // in place like the escape.
        date = text;
    }
    if (date != nullptr) {
        DateRecord record{static_cast<int16_t>(digitsAt(date, 0, 4)), static_cast<uint16_t>(digitsAt(date, 5, 2)),
                          static_cast<uint16_t>(digitsAt(date, 8, 2))};
        return recordIntoRow(kCDate, kRowDate, record, a);
    }
    // Any other form is the host's to check.
    return convertTextToHost(reinterpret_cast<const uint8_t*>(text), a.target, length, a.targetLength, optionsOf(a).textCcsid,
                             a.targetDesc->ccsid, a.outLength, 4, 1, a.result);
}

uint32_t textToTime(const char* text, uint32_t length, const CellArgs& a) {
    if (startsWith(text, length, "{ts '")) {
        TimestampRecord record{};
        if (!readTimestampEscape(text + 5, length - 5, &record)) return refuseShortEscape(a);
        return recordIntoRow(kCTimestamp, kRowTime, record, a);
    }
    if (startsWith(text, length, "{t '")) {
        // The closing quote and brace stay in the remaining length, but only the first eight
        // characters are read.
        text += 4;
        length -= 4;
    }
    if (length < 8) return refuseShortEscape(a);
    // The separators are skipped, not compared, so "12.30.45" gives the same record as "12:30:45".
    TimeRecord record{static_cast<uint16_t>(digitsAt(text, 0, 2)), static_cast<uint16_t>(digitsAt(text, 3, 2)),
                      static_cast<uint16_t>(digitsAt(text, 6, 2))};
    return recordIntoRow(kCTime, kRowTime, record, a);
}

uint32_t textToTimestamp(const char* text, uint32_t length, const CellArgs& a) {
    // The converter below takes a fixed kTimestampTextLength characters whatever the input length
    // was, so the text is first brought into one form in a zeroed buffer.
    char normal[kTimestampTextCapacity] = {};
    normaliseTimestampText(text, normal, length, sizeof normal);
    *a.outLength = kTimestampTextLength;
    return textToHostChar(reinterpret_cast<const uint8_t*>(normal), kTimestampTextLength, a.target, a.targetLength,
                          a.targetDesc->ccsid);
}

uint32_t textToDecFloat(const char* text, const CellArgs& a) {
    // Precision 16 selects the 8-byte form; any other precision is written as the 16-byte form.
    bool narrow = a.targetDesc->precision == 16;
    uint32_t width = narrow ? 8 : 16;
    if (hostFieldTooShort(a, width)) return kConvInvalidData;
    TallixContext context;
    TallixContextDefault(&context, narrow ? kTallixKind64 : kTallixKind128);
    // Rounding and the decimal point must be in the context before the parse, which reads them
    // from there. The same context then carries the parse status to DecFloatStatusToRc.
    context.rounding = decFloatRoundingFor(optionsOf(a).rounding);
    context.decimalPoint = decimalSeparatorFor(optionsOf(a).inputSeparator);
    if (narrow) {
        TallixDecimal64 value;
        Tallix64FromString(&value, text, &context);
        std::memcpy(a.target, value.bytes, sizeof value.bytes);
    } else {
        TallixDecimal128 value;
        Tallix128FromString(&value, text, &context);
        std::memcpy(a.target, value.bytes, sizeof value.bytes);
    }
    *a.outLength = a.targetLength;
    return DecFloatStatusToRc(context);
}

uint32_t textToScaledInteger(const char* text, uint32_t width, const CellArgs& a) {
    *a.outLength = width;
    if (hostFieldTooShort(a, width)) return kConvInvalidData;
    NumericText record;
    NumericText::parse(&record, text);
    if (record.status == kNumericNotANumber) return kConvInvalidData;
    // The scale is capped before it is negated, so the shift never exceeds kMaxHostDecimalDigits
    // places.
    uint32_t scale = std::min<uint32_t>(a.targetDesc->scale, kMaxHostDecimalDigits);
    NumericText::shiftPoint(&record, -static_cast<int32_t>(scale), '.');
    int64_t value = width == 2 ? NumericText::toI16(&record) : NumericText::toI32(&record);
    // A value out of range leaves the target untouched. A dropped fraction does not: the integer
    // is stored and the caller gets kConvValueCut along with it.
    if (record.status == kNumericOutOfRange) return kConvIntegerOutOfRange;
    putHostCount(a.target, width, static_cast<uint64_t>(value));
    return record.status == kNumericFractionDropped ? kConvValueCut : 0;
}

uint32_t textToFloat(const char* text, const CellArgs& a) {
    *a.outLength = a.targetLength;
    // A length of exactly 4 selects single precision; every other length needs room for the 8-byte
    // double.
    if (a.targetLength != 4 && hostFieldTooShort(a, 8)) return kConvInvalidData;
    NumericText record;
    NumericText::parse(&record, text);
    if (record.status == kNumericNotANumber) return kConvInvalidData;
    if (record.status == kNumericOutOfRange) return kConvOutOfRange;
    double value;
    // These two exact texts stand for the infinities and are caught before the ordinary parse.
    if (std::strcmp(record.text, "1E999") == 0) value = std::numeric_limits<double>::infinity();
    else if (std::strcmp(record.text, "-1E999") == 0) value = -std::numeric_limits<double>::infinity();
    else value = textToDouble(record.text);
    if (a.targetLength == 4) {
        float single = static_cast<float>(value);
        // An infinity is stored as a single without the range check, which is there for values
        // that do not fit a float.
        uint32_t code = std::isinf(value) ? 0 : doubleToFloatChecked(value, &single);
        uint32_t bits;
        std::memcpy(&bits, &single, sizeof bits);
        putHostCount(a.target, 4, bits);
        return code;
    }
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putHostCount(a.target, 8, bits);
    // The bits of a NaN are already in the target at this point; the code alone tells the caller
    // that the value was not usable.
    return std::isnan(value) ? kConvOutOfRange : 0;
}

}  // namespace

uint32_t hlx::database::hostPadCode(const CellArgs& args, bool graphic) {
    // With the option off the code is 0, the same value large objects get in textToCharacterRow.
    if (optionsOf(args).padFlag == 0) return 0;
    uint16_t ccsid = args.targetDesc->ccsid;
    if (graphic) return isUnicodeGraphicCcsid(ccsid) ? 7 : 6;
    return ccsid == kUtf8Ccsid ? 3 : 4;
}

// Works in two steps: DECFLOAT, date, time and timestamp rows read the caller's text in place and
// return at once, while the numeric rows parse a scratch copy.
uint32_t hlx::database::charTextToHostValue(uint32_t row, const char* text, uint32_t length, const CellArgs& a) {
    switch (row) {
    case kRowDecfloat: return textToDecFloat(text, a);
    case kRowTimestamp: return textToTimestamp(text, length, a);
    case kRowDate: return textToDate(text, length, a);
    case kRowTime: return textToTime(text, length, a);
    default: break;
    }
    CellScratch scratch(length);
    std::memcpy(scratch.data(), text, length);
    const char* number = reinterpret_cast<const char*>(scratch.data());
    int32_t precision = a.targetDesc->precision;
    int32_t scale = a.targetDesc->scale;
    switch (row) {
    case kRowDecimal: {
        // Packed decimal holds two digits a byte with the sign in the last half byte: precision 5
        // takes 3 bytes, precision 6 takes 4.
        uint32_t size = static_cast<uint32_t>(precision) / 2 + 1;
        *a.outLength = size;
        if (hostFieldTooShort(a, size)) return kConvInvalidData;
        return textToPacked(number, a.target, precision, scale);
    }
    case kRowNumeric:
        *a.outLength = static_cast<uint32_t>(precision);
        // Zoned decimal takes one byte a digit, so the precision is also the size in bytes.
        if (hostFieldTooShort(a, static_cast<uint32_t>(precision))) return kConvInvalidData;
        return textToZoned(number, a.target, precision, scale);
    case kRowSmallint:
        *a.outLength = 2;
        return hostFieldTooShort(a, 2) ? kConvInvalidData : textToHostSmallint(number, a.target);
    case kRowInteger:
        *a.outLength = 4;
        return hostFieldTooShort(a, 4) ? kConvInvalidData : textToHostInteger(number, a.target);
    case kRowBigint:
        *a.outLength = 8;
        return hostFieldTooShort(a, 8) ? kConvInvalidData : textToHostBigint(number, a.target);
    case kRowSmallintScaled: return textToScaledInteger(number, 2, a);
    case kRowIntegerScaled: return textToScaledInteger(number, 4, a);
    case kRowFloat: return textToFloat(number, a);
    default: return convertUnsupported(a);
    }
}

uint32_t hlx::database::asciiTextToHostRow(const char* text, uint32_t length, uint32_t row, const CellArgs& a) {
    uint32_t prefix = hostPrefixOf(row);
    uint8_t* data = a.target != nullptr ? a.target + prefix : nullptr;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    if (isGraphicHostRow(row)) {
        // ASCII text is widened only to Unicode graphic columns. For others the prefix is set to 0
        // as well, so the host value reads as empty.
        if (!isUnicodeGraphicCcsid(a.targetDesc->ccsid)) {
            *a.outLength = 0;
            if (a.target != nullptr) putHostCount(a.target, prefix, 0);
            return kConvNotPossible;
        }
        uint32_t code = textToUcs2Be(bytes, length, data, a.targetLength);
        *a.outLength = 2 * length;
        // Five characters into 8 bytes report an out-length of 10, but the prefix counts the
        // min(10, 8) / 2 = 4 characters that fit.
        if (a.target != nullptr) putHostCount(a.target, prefix, std::min(2 * length, a.targetLength) / 2);
        return code;
    }
    uint32_t code = textToHostChar(bytes, length, data, a.targetLength, a.targetDesc->ccsid);
    *a.outLength = length;
    if (a.target != nullptr) putHostCount(a.target, prefix, std::min(length, a.targetLength));
    return code;
}

uint32_t charTextToHost(uint32_t row, const CellArgs& a) {
    if (isCharacterRow(row)) return textToCharacterRow<false>(row, a);
    return charTextToHostValue(row, reinterpret_cast<const char*>(a.source), a.sourceLength, a);
}

uint32_t wideTextToHost(uint32_t row, const CellArgs& a) {
    if (isCharacterRow(row)) return textToCharacterRow<true>(row, a);
    // Only the value rows need narrow text, since textToCharacterRow handles wide data itself. The
    // holder owns the text and must outlive the call below.
    AnsiTextHolder narrow(a.source, a.sourceLength);
    return charTextToHostValue(row, narrow.text(), narrow.length(), a);
}
