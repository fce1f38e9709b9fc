/*
 * Shared steps for turning host string cells into client values. readHostData finds the data bytes
 * behind a count prefix, hexTextTarget writes bytes as hex text, and textToClientValue parses a
 * text into the client type asked for. Results go to the target and out-length in CellArgs, and
 * the return value is 0 or a conversion code. A source refused through refuseSource reports an
 * out-length of 0, while a target that is too short for a record reports the size it needs.
 */
#include "database/string_cell_support.h"

#include <cstring>

#include "database/cell_support.h"
#include "database/character_forms.h"
#include "database/date_time_forms.h"
#include "database/numeric_forms.h"

namespace hlx::database {

namespace {

uint32_t saturated(uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value); }

}  // namespace

uint32_t refuseSource(const CellArgs& args) {
    *args.outLength = 0;
    return kConvInvalidData;
}

// The prefix is a big-endian count of units, not bytes: with prefix 2 and unit 2, the bytes 00 03
// mean 6 data bytes, so the source must have at least 8. A count that reaches past the source is
// refused.
uint32_t readHostData(const CellArgs& args, uint32_t prefix, uint32_t unit, HostData* data) {
    if (prefix == 0) {
        *data = {args.source, args.sourceLength};
        return 0;
    }
    // Must come before the subtraction below, which would wrap around for a source shorter than
    // its prefix.
    if (args.sourceLength < prefix) return refuseSource(args);
    uint64_t count = 0;
    for (uint32_t i = 0; i < prefix; ++i) count = count << 8 | args.source[i];
    uint64_t bytes = count * unit;
    if (bytes > args.sourceLength - prefix) return refuseSource(args);
    *data = {args.source + prefix, static_cast<uint32_t>(bytes)};
    return 0;
}

// Tests the characters but not their order, so "1-2,E" passes and so does an empty text; the
// parser that follows must judge the form.
bool inNumericCharacterSet(const char* text, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        char c = text[i];
        bool digit = c >= '0' && c <= '9';
        if (!digit && c != '\t' && c != ' ' && c != '+' && c != ',' && c != '-' && c != '.' && c != 'E' && c != 'e')
            return false;
    }
    return true;
}

// 0 means that the type is not a date or time record, and textToClientValue then skips its record
// size check.
uint32_t clientRecordSize(uint32_t clientType) {
    switch (clientType) {
    case kCDate: return sizeof(DateRecord);
    case kCTime: return sizeof(TimeRecord);
    case kCTimestamp: return sizeof(TimestampRecord);
    default: return 0;
    }
}

// Three bytes need 7 target bytes as narrow text and 14 as wide text, terminator included. When
// the text is cut, the out-length is the full size without terminator, 6 or 12, computed in 64
// bits so that a large m saturates instead of wrapping.
uint32_t hexTextTarget(bool wide, const uint8_t* bytes, uint32_t m, const CellArgs& args) {
    uint32_t t = args.targetLength;
    if (wide) {
        uint32_t written = binaryToHexWide(bytes, m, args.target, t);
        bool whole = 4 * uint64_t{m} + 2 <= t;
        *args.outLength = whole ? written : saturated(4 * uint64_t{m});
        return whole ? 0 : kConvTextTruncated;
    }
    uint32_t digits = binaryToHexText(bytes, m, args.target, t);
    if (2 * uint64_t{m} + 1 <= t) {
        *args.outLength = digits;
        return 0;
    }
    // Cut: the text ends inside the target, in its last byte when the digits fill it.
    if (t != 0 && digits == t) args.target[t - 1] = 0;
    *args.outLength = saturated(2 * uint64_t{m});
    return kConvTextTruncated;
}

// The text must carry its own zero byte, as the number parsers get no length. The date format
// comes from the source descriptor, numeric precision and scale from the target descriptor.
uint32_t textToClientValue(uint32_t clientType, const char* text, uint32_t length, bool checkFloatText,
                           const CellArgs& args) {
    uint8_t* target = args.target;
    uint16_t format = args.sourceDesc->dateTimeFormat;
    uint32_t recordSize = clientRecordSize(clientType);
    if (recordSize != 0 && args.targetLength < recordSize) {
        *args.outLength = recordSize;
        return kConvInvalidData;
    }
    switch (clientType) {
    case kCNumeric:
        if (!inNumericCharacterSet(text, length)) return kConvInvalidData;
        *args.outLength = kNumericRecordSize;
        if (args.targetLength < kNumericRecordSize) return kConvInvalidData;
        return textToNumericRecord(text, target, args.targetDesc->precision, args.targetDesc->scale);
    case kCFloat:
    case kCDouble: {
        if (targetTooShort(clientType, args.targetLength, args.outLength)) return kConvInvalidData;
        *args.outLength = fixedClientSize(clientType);
        if (checkFloatText && !inNumericCharacterSet(text, length)) return kConvInvalidData;
        double x = textToDouble(text);
        if (clientType == kCDouble) {
            storeClient(target, x);
            return 0;
        }
        float single;
        uint32_t code = doubleToFloatChecked(x, &single);
        storeClient(target, single);
        return code;
    }
    case kCDate: {
        // A text shorter than its format is refused before parsing, since the parser is not told
        // the length.
        if (length < dateTextLength(format)) return refuseSource(args);
        DateRecord date;
        uint32_t code = parseDateText(text, static_cast<int16_t>(format), &date);
        std::memcpy(target, &date, sizeof date);
        *args.outLength = sizeof date;
        return code;
    }
    case kCTime: {
        if (length < timeTextLength(format)) return refuseSource(args);
        TimeRecord time;
        uint32_t code = parseTimeText(text, static_cast<int16_t>(format), &time);
        // A time that does not parse leaves the target as it was, though the out-length is still
        // set.
        if (code == 0) std::memcpy(target, &time, sizeof time);
        *args.outLength = sizeof time;
        return code;
    }
    case kCTimestamp: {
        if (length < kTimestampTextLength) return refuseSource(args);
        TimestampRecord timestamp;
        uint32_t code = parseTimestampText(text, &timestamp);
        std::memcpy(target, &timestamp, sizeof timestamp);
        *args.outLength = sizeof timestamp;
        return code;
    }
    default:
        if (targetTooShort(clientType, args.targetLength, args.outLength)) return kConvInvalidData;
        *args.outLength = fixedClientSize(clientType);
        return textToClientInteger(clientType, text, target);
    }
}

}  // namespace hlx::database
