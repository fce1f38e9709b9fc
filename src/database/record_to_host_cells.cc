// Binary data, date, time and timestamp records and 4-byte locators into host values. Binary data is
// the host bytes already: it is copied, padded and counted. The records become the host's date and
// time texts with the formats of the host descriptor.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "database/character_forms.h"
#include "database/client_to_host_cells.h"
#include "database/client_to_host_support.h"
#include "database/date_time_forms.h"
#include "os/clock.h"

using namespace hlx::database;

namespace {

// Rows whose spare target bytes are filled with zero bytes; other rows take the blank of the host
// CCSID. Graphic rows do not ask here, as binaryToCharacterLike pads them in pairs.
bool padsWithZeros(uint32_t row) {
    switch (row) {
    case kRowBinary: case kRowVarbinary: case kRowBlob: case kRowBlobLocator: case kRowClobLocator:
    case kRowDbclobLocator: case kRowXml: return true;
    default: return false;
    }
}

// The range tests lean on the numeric order of the kRow constants, so renumbering them or
// inserting a row inside a range changes which rows reach binaryToCharacterLike.
bool isCharacterLike(uint32_t row) {
    return row <= kRowLongVargraphic || (row >= kRowBlob && row <= kRowDbclobLocator) ||
           (row >= kRowDatalink && row <= kRowVarbinary) || row == kRowXml;
}

// Copies what fits behind the count prefix, pads if the options ask for it and sets the count
// last. Padding is left out of `out`, so out-length and count cover the data alone. With a
// VARGRAPHIC of 8 bytes and a 3-byte source, a zero byte completes the second pair, `out` becomes
// 4, the last 4 bytes take blanks and the count is 2.
uint32_t binaryToCharacterLike(uint32_t row, const CellArgs& a) {
    uint32_t prefix = hostPrefixOf(row);
    uint8_t* data = a.target != nullptr ? a.target + prefix : nullptr;
    uint32_t n = std::min(a.sourceLength, a.targetLength);
    if (n != 0) std::memcpy(data, a.source, n);
    uint32_t code = a.sourceLength > a.targetLength ? kConvValueCut : 0;
    bool pad = optionsOf(a).padFlag != 0;
    uint32_t out = n;
    if (isGraphicHostRow(row)) {
        // Completes a half-filled character, which also keeps the padding below aligned on pairs.
        if (out % 2 == 1 && out < a.targetLength) data[out++] = 0;
        bool unicode = isUnicodeGraphicCcsid(a.targetDesc->ccsid);
        for (uint32_t i = out; pad && i + 2 <= a.targetLength; i += 2) {
            data[i] = unicode ? 0x00 : 0x40;
            data[i + 1] = unicode ? 0x20 : 0x40;
        }
    } else if (pad && n < a.targetLength) {
        uint8_t blank = padsWithZeros(row) ? 0 : (a.targetDesc->ccsid == kUtf8Ccsid ? 0x20 : 0x40);
        std::memset(data + n, blank, a.targetLength - n);
    }
    *a.outLength = out;
    uint32_t count = std::min(out, a.targetLength);
    // These rows count two-byte characters, not bytes.
    if (row == kRowVargraphic || row == kRowLongVargraphic || row == kRowDbclob) count /= 2;
    if (a.target != nullptr) putHostCount(a.target, prefix, count);
    return code;
}

// Copies the smallest of source, target and limit, but reports `out` as the out-length whatever
// was copied; the return value is the real number of bytes.
uint32_t copyPart(uint32_t out, uint32_t limit, const CellArgs& a) {
    uint32_t n = std::min({a.sourceLength, a.targetLength, limit});
    if (n != 0) std::memcpy(a.target, a.source, n);
    *a.outLength = out;
    return n;
}

// The record's text: 31008 or 31009 for a format the record cannot take (nothing more is written).
uint32_t recordText(uint32_t type, const uint8_t* source, const SqlFieldDesc& host, char* text, uint32_t* length) {
    switch (type) {
    case kCDate: {
        DateRecord date;
        std::memcpy(&date, source, sizeof date);
        return formatDateText(date, text, length, host.dateTimeFormat, host.dateTimeSeparator);
    }
    case kCTime: {
        TimeRecord time;
        std::memcpy(&time, source, sizeof time);
        return formatTimeText(time, text, length, static_cast<int16_t>(host.dateTimeFormat), host.dateTimeSeparator);
    }
    default: {
        TimestampRecord timestamp;
        std::memcpy(&timestamp, source, sizeof timestamp);
        return formatTimestampText(timestamp, text, length);
    }
    }
}

uint32_t timestampIntoTimestamp(const TimestampRecord& timestamp, const CellArgs& a) {
    char text[kTimestampTextCapacity];
    uint32_t length = 0;
    formatTimestampText(timestamp, text, &length);
    *a.outLength = kTimestampTextLength;
    return textToHostChar(reinterpret_cast<const uint8_t*>(text), kTimestampTextLength, a.target, a.targetLength,
                          a.targetDesc->ccsid);
}

// The date or time into the DATE or TIME field: the text, out-length 6.
uint32_t recordIntoDateTimeField(uint32_t type, const uint8_t* source, const CellArgs& a) {
    char text[kTimestampTextCapacity];
    uint32_t length = 0;
    uint32_t code = recordText(type, source, *a.targetDesc, text, &length);
    // A refused format leaves the target unwritten; the out-length is then what the formatter left
    // in `length`, which starts at 0.
    if (code != 0) {
        *a.outLength = length;
        return code;
    }
    *a.outLength = 6;
    return textToHostChar(reinterpret_cast<const uint8_t*>(text), length, a.target, a.targetLength,
                          a.targetDesc->ccsid);
}

// Sends the wanted half through recordIntoDateTimeField as a record of its own. 2024-05-01
// 13:45:00 into DATE is written but gives kConvPartLost, as the time is not midnight; into TIME it
// gives 0, because there a dropped date is not reported, just a non-zero fraction. A code from the
// conversion itself outranks the loss.
uint32_t timestampIntoDateOrTime(uint32_t row, const uint8_t* source, const CellArgs& a) {
    TimestampRecord ts;
    std::memcpy(&ts, source, sizeof ts);
    uint32_t code;
    bool lost;
    if (row == kRowDate) {
        DateRecord date{ts.year, ts.month, ts.day};
        code = recordIntoDateTimeField(kCDate, reinterpret_cast<const uint8_t*>(&date), a);
        lost = ts.hour != 0 || ts.minute != 0 || ts.second != 0 || ts.fraction != 0;
    } else {
        TimeRecord time{ts.hour, ts.minute, ts.second};
        code = recordIntoDateTimeField(kCTime, reinterpret_cast<const uint8_t*>(&time), a);
        lost = ts.fraction != 0;
    }
    return code == 0 && lost ? kConvPartLost : code;
}

// Fills in the half that the record lacks: a date gets midnight from the zeroed record, a time
// gets today's local date, so its result depends on the day of the conversion.
uint32_t recordIntoTimestamp(uint32_t type, const uint8_t* source, const CellArgs& a) {
    TimestampRecord ts{};
    if (type == kCTimestamp) {
        std::memcpy(&ts, source, sizeof ts);
    } else if (type == kCDate) {
        DateRecord date;
        std::memcpy(&date, source, sizeof date);
        ts.year = date.year;
        ts.month = date.month;
        ts.day = date.day;
    } else {
        TimeRecord time;
        std::memcpy(&time, source, sizeof time);
        std::tm today{};
        hlx::os::localTime(hlx::os::wallSeconds(), &today);
        // std::tm counts years from 1900 and months from 0: tm_year 124 and tm_mon 0 become 2024
        // and 1.
        ts.year = static_cast<int16_t>(today.tm_year + 1900);
        ts.month = static_cast<uint16_t>(today.tm_mon + 1);
        ts.day = static_cast<uint16_t>(today.tm_mday);
        ts.hour = time.hour;
        ts.minute = time.minute;
        ts.second = time.second;
    }
    return timestampIntoTimestamp(ts, a);
}

}  // namespace

uint32_t binaryToHost(uint32_t row, const CellArgs& a) {
    if (isCharacterLike(row)) return binaryToCharacterLike(row, a);
    uint32_t cut = a.sourceLength > a.targetLength ? kConvValueCut : 0;
    switch (row) {
    // Packed decimal holds two digits a byte with the sign in the last half byte, so precisions 4
    // and 5 both report 3 bytes.
    case kRowDecimal: copyPart(a.targetDesc->precision / 2u + 1, UINT32_MAX, a); return cut;
    case kRowNumeric: copyPart(a.targetDesc->precision, UINT32_MAX, a); return cut;
    // Integer rows expect exactly their width: for a SMALLINT, a 3-byte source has at most 2 bytes
    // copied and a 1-byte source at most 1, and both return kConvValueCut.
    case kRowSmallint: case kRowSmallintScaled:
        copyPart(2, 2, a);
        return a.sourceLength != 2 ? kConvValueCut : 0;
    case kRowInteger: case kRowIntegerScaled:
        copyPart(4, 4, a);
        return a.sourceLength != 4 ? kConvValueCut : 0;
    case kRowBigint:
        copyPart(8, 8, a);
        return a.sourceLength != 8 ? kConvValueCut : 0;
    case kRowTimestamp: {
        uint32_t copied = copyPart(0, UINT32_MAX, a);
        *a.outLength = copied;
        return cut;
    }
    // The out-length is the full source length even when the copy was cut, so the caller can see
    // how much there was.
    default: copyPart(a.sourceLength, UINT32_MAX, a); return cut;
    }
}

uint32_t dateTimeToHost(uint32_t type, uint32_t row, const CellArgs& a) {
    if (row == kRowTimestamp) return recordIntoTimestamp(type, a.source, a);
    if (row == kRowDate || row == kRowTime) {
        if (type == kCTimestamp) return timestampIntoDateOrTime(row, a.source, a);
        return recordIntoDateTimeField(type, a.source, a);
    }
    uint32_t prefix = hostPrefixOf(row);
    // A graphic row without a Unicode CCSID is refused before any formatting, with its count set
    // to 0 so that no old count stays in the field.
    if (isGraphicHostRow(row) && !isUnicodeGraphicCcsid(a.targetDesc->ccsid)) {
        *a.outLength = 0;
        if (a.target != nullptr) putHostCount(a.target, prefix, 0);
        return kConvNotPossible;
    }
    char text[kTimestampTextCapacity];
    uint32_t length = 0;
    uint32_t code = recordText(type, a.source, *a.targetDesc, text, &length);
    if (code != 0) {
        *a.outLength = length;
        return code;
    }
    return asciiTextToHostRow(text, length, row, a);
}

uint32_t copy4Cell(const CellArgs& a) {
    *a.outLength = 4;
    // The out-length is set before this check, so a field that is too short still reports the 4
    // bytes needed.
    if (hostFieldTooShort(a, 4)) return kConvInvalidData;
    std::memcpy(a.target, a.source, 4);
    return 0;
}
