// Host DATE, TIME and TIMESTAMP texts into client types. DATE and TIME texts are read in the
// field's format and written out as yyyy-mm-dd and hh:mm:ss; TIMESTAMP texts are copied as they
// are or read by their fixed character positions.
#include <cstring>

#include "database/cell_support.h"
#include "database/character_forms.h"
#include "database/date_time_forms.h"
#include "database/host_to_client_cells.h"
#include "database/numeric_text.h"
#include "database/string_cell_support.h"
#include "database/text_to_wide.h"

using namespace hlx::database;

namespace {

// Ten is both the longest length dateTextLength returns and the size of yyyy-mm-dd, so one
// constant sizes the parse buffer and the output. Eight does the same for times.
constexpr uint32_t kDateTextLength = 10;
constexpr uint32_t kTimeTextLength = 8;
// The longest timestamp text copied into client text.
constexpr uint32_t kTimestampCopyLength = 29;

// Higher digits are dropped, so 123 is written as 23, and no zero byte is added.
void putTwoDigits(uint8_t* target, uint32_t value) {
    target[0] = static_cast<uint8_t>('0' + value / 10 % 10);
    target[1] = static_cast<uint8_t>('0' + value % 10);
}

// The low four bits of a digit are its value in ASCII (0x37) and in EBCDIC (0xF7) alike, so this
// reads host bytes without converting them. Nothing checks that they are digits.
uint32_t digits2(const uint8_t* text, uint32_t at) { return 10u * (text[at] & 0x0F) + (text[at + 1] & 0x0F); }

// The ASCII text of the first `length` characters of the value (at most the source's), zero-ended.
uint32_t asciiPrefix(const CellArgs& args, uint32_t length, char* text) {
    // The buffer must hold length + 1 bytes, because n + 1 is passed as its capacity.
    uint32_t n = args.sourceLength < length ? args.sourceLength : length;
    hostCharToText(args.source, n, reinterpret_cast<uint8_t*>(text), n + 1, args.sourceDesc->ccsid);
    return n;
}

// Fails on a text shorter than its format needs, such as 5 bytes for format 0, which needs 6. A
// format above 7 has length 0 and passes this test; parseDateText then answers 31002 and zeroes
// the date.
uint32_t parseDate(const CellArgs& args, DateRecord* date) {
    uint16_t format = args.sourceDesc->dateTimeFormat;
    char text[kDateTextLength + 1];
    if (asciiPrefix(args, kDateTextLength, text) < dateTextLength(format)) return refuseSource(args);
    return parseDateText(text, static_cast<int16_t>(format), date);
}

// Works like parseDate, except that for a format above 4 parseTimeText leaves the record
// untouched. A caller that uses the record after a failure must have zeroed it first.
uint32_t parseTime(const CellArgs& args, TimeRecord* time) {
    uint16_t format = args.sourceDesc->dateTimeFormat;
    char text[kTimeTextLength + 1];
    if (asciiPrefix(args, kTimeTextLength, text) < timeTextLength(format)) return refuseSource(args);
    return parseTimeText(text, static_cast<int16_t>(format), time);
}

// The client char text of the value into `capacity` bytes; *length the text's length. DATE and
// TIME need room for their whole text (31004) and write it only when the parser succeeds.
uint32_t charForm(uint32_t row, const CellArgs& args, uint8_t* text, uint32_t capacity, uint32_t* length) {
    if (row == kRowTimestamp) {
        char ascii[kTimestampCopyLength + 1];
        *length = asciiPrefix(args, kTimestampCopyLength, ascii);
        // A timestamp is not parsed here, so its characters reach the client unchecked.
        return copyCharText(ascii, *length, text, capacity);
    }
    bool date = row == kRowDate;
    *length = date ? kDateTextLength : kTimeTextLength;
    // The text needs one more byte for its zero, 11 for a date and 9 for a time. The length is set
    // before this test so that textTarget can report it along with 31004.
    if (capacity < *length + 1) return kConvOutOfRange;
    if (date) {
        DateRecord value;
        if (uint32_t code = parseDate(args, &value)) return code;
        formatDigits4(static_cast<uint16_t>(value.year), reinterpret_cast<char*>(text));
        text[4] = text[7] = '-';
        putTwoDigits(text + 5, value.month);
        putTwoDigits(text + 8, value.day);
    } else {
        TimeRecord value;
        if (uint32_t code = parseTime(args, &value)) return code;
        putTwoDigits(text, value.hour);
        putTwoDigits(text + 3, value.minute);
        putTwoDigits(text + 6, value.second);
        text[2] = text[5] = ':';
    }
    text[*length] = 0;
    return 0;
}

// Narrow text is built straight in the target. Wide text is built in a local buffer first and then
// widened, which is why its capacity and out-length are converted between characters and bytes.
uint32_t textTarget(uint32_t row, bool wide, const CellArgs& args) {
    uint32_t length = 0;
    if (!wide) {
        uint32_t code = charForm(row, args, args.target, args.targetLength, &length);
        if (code != kConvInvalidData) *args.outLength = length;
        return code;
    }
    uint8_t text[kTimestampCopyLength + 1];
    uint32_t half = args.targetLength / 2;
    // Capacity counts wide characters including the zero: a 22-byte target gives 11 and just holds
    // a date, while 20 bytes give 10 and end in 31004.
    uint32_t capacity = half < sizeof text ? half : static_cast<uint32_t>(sizeof text);
    uint32_t code = charForm(row, args, text, capacity, &length);
    if (code == kConvInvalidData) return code;
    *args.outLength = 2 * length;
    // Cut text is still worth delivering, so 31003 goes on to the widening. Other failures stop
    // here with the out-length already set.
    if (code != 0 && code != kConvTextTruncated) return code;
    // With no capacity the buffer may never have been written, and strlen would run over
    // uninitialised bytes.
    uint32_t written = capacity == 0 ? 0 : static_cast<uint32_t>(std::strlen(reinterpret_cast<char*>(text)));
    uint32_t widened = textToWide(reinterpret_cast<char*>(text), written, args.target, args.targetLength);
    return code != 0 ? code : widened;
}

// The record starts zeroed, so a DATE value leaves the time fields 0 and a TIME value leaves year,
// month and day 0.
uint32_t timestampRecordTarget(uint32_t row, const CellArgs& args) {
    TimestampRecord record{};
    uint32_t code;
    if (row == kRowTimestamp) {
        // The parser reads fixed positions up to offset 25 and knows no length, so a short source
        // has to be refused first.
        if (args.sourceLength < kTimestampTextLength) return refuseSource(args);
        code = parseTimestampText(reinterpret_cast<const char*>(args.source), &record);
    } else if (row == kRowDate) {
        DateRecord date{};
        code = parseDate(args, &date);
        // Only 31005 stops here. An unknown format gives 31002, and the zeroed record is still
        // stored and its size reported.
        if (code == kConvInvalidData) return code;
        record.year = date.year, record.month = date.month, record.day = date.day;
    } else {
        TimeRecord time{};
        code = parseTime(args, &time);
        if (code == kConvInvalidData) return code;
        record.hour = time.hour, record.minute = time.minute, record.second = time.second;
    }
    // The target is a byte pointer with no promised alignment, so the record is copied and not
    // assigned. The caller has already checked the room.
    std::memcpy(args.target, &record, sizeof record);
    *args.outLength = sizeof record;
    return code;
}

}  // namespace

uint32_t hostDateTimeToClient(uint32_t row, uint32_t clientType, const CellArgs& args) {
    if (clientType == kCChar || clientType == kCWide) return textTarget(row, clientType == kCWide, args);
    if (clientType == kCBinary)
        return copyRaw(args.source, args.sourceLength, args.target, args.targetLength, args.outLength,
                       kConvBinaryTruncated);
    if (clientType == kCHostForm) return hostDateTimeToCharCell(args);
    // A TIMESTAMP value gives any of the three records, but DATE cannot become a time record nor
    // TIME a date record.
    bool supported = clientType == kCTimestamp || (clientType == kCDate && row != kRowTime) ||
                     (clientType == kCTime && row != kRowDate);
    if (!supported) return convertUnsupported(args);
    uint32_t size = clientRecordSize(clientType);
    if (args.targetLength < size) {
        *args.outLength = size;
        return kConvInvalidData;
    }
    if (clientType == kCTimestamp) return timestampRecordTarget(row, args);
    // The date or time part is taken from the raw host bytes at the fixed places of
    // yyyy-mm-dd-hh.mm.ss. The field's format code plays no part.
    if (row == kRowTimestamp) {
        if (args.sourceLength < kTimestampTextLength) return refuseSource(args);
        const uint8_t* s = args.source;
        // Date and time records are both filled as three 16-bit values in a row, so one array
        // serves for either.
        uint16_t fields[3];
        if (clientType == kCDate) {
            fields[0] = static_cast<uint16_t>(1000 * (s[0] & 0x0F) + ebcdicDigits3(s + 1));
            fields[1] = static_cast<uint16_t>(digits2(s, 5));
            fields[2] = static_cast<uint16_t>(digits2(s, 8));
        } else {
            fields[0] = static_cast<uint16_t>(digits2(s, 11));
            fields[1] = static_cast<uint16_t>(digits2(s, 14));
            fields[2] = static_cast<uint16_t>(digits2(s, 17));
        }
        std::memcpy(args.target, fields, sizeof fields);
        *args.outLength = sizeof fields;
        return 0;
    }
    uint32_t code;
    if (clientType == kCDate) {
        DateRecord date{};
        code = parseDate(args, &date);
        if (code == kConvInvalidData) return code;
        std::memcpy(args.target, &date, sizeof date);
    } else {
        TimeRecord time{};
        code = parseTime(args, &time);
        if (code == kConvInvalidData) return code;
        // A time record is stored only on success, whereas a date is stored even with 31002, when
        // parseDateText has zeroed it.
        if (code == 0) std::memcpy(args.target, &time, sizeof time);
    }
    *args.outLength = clientRecordSize(clientType);
    return code;
}

uint32_t hostDateTimeToCharCell(const CellArgs& args) {
    // The text keeps the host field's own format; only its character set is converted.
    uint32_t t = args.targetLength;
    // Zero must be handled first, because t - 1 below would wrap. Otherwise one byte is kept for
    // the ending zero: 10 source bytes into a target of 8 report 7.
    if (t == 0) {
        *args.outLength = 0;
        return kConvTextTruncated;
    }
    *args.outLength = args.sourceLength < t - 1 ? args.sourceLength : t - 1;
    return hostCharToText(args.source, args.sourceLength, args.target, t, args.sourceDesc->ccsid);
}
