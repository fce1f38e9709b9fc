/*
 * Converts date, time and timestamp records to text and back, in the layouts chosen by the host's
 * numeric format codes. Formatting writes each field at a fixed position, places the separators
 * and ends the text with a zero byte; parsing reads the same positions and ignores what stands
 * between them. Neither direction checks that a field is in range, and the parsers take no length,
 * so callers must first make sure the text is long enough. One further routine rewrites loosely
 * written timestamp text into the fixed layout.
 */
#include "database/date_time_forms.h"

#include <cstring>

#include "database/conversion_frame.h"

namespace {

// Entry m is the number of days before month m + 1, and entry 12 the length of the whole year. The
// first index is 1 for a leap year.
constexpr uint16_t kDaysBefore[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// A century year is a leap year only when 400 divides it: 2000 is one, 1900 is not.
bool isLeap(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `width` decimal digits of the value's low digits.
void putDigits(char* target, uint32_t value, uint32_t width) {
    // Fills from the right, so short values get leading zeros and long ones lose their high
    // digits: 7 in width 3 gives 007, 1234 in width 2 gives 34.
    for (uint32_t i = width; i-- > 0; value /= 10) target[i] = static_cast<char>('0' + value % 10);
}

// Takes the low four bits, which suits ASCII and EBCDIC digits alike. Other characters are not
// refused: a blank counts as 0 and '/' (0x2F) as 15.
uint32_t digit(const char* text, uint32_t at) { return static_cast<uint8_t>(text[at]) & 0x0F; }
uint32_t digits2(const char* text, uint32_t at) { return 10 * digit(text, at) + digit(text, at + 1); }
uint32_t digits4(const char* text, uint32_t at) { return 100 * digits2(text, at) + digits2(text, at + 2); }

// The four-digit year of a two-digit one in the window 1940 to 2039.
int16_t windowYear(uint32_t yy) { return static_cast<int16_t>(yy < 40 ? 2000 + yy : 1900 + yy); }

// The cast keeps a negative year from giving a negative remainder, so putDigits gets a value from
// 0 to 9999.
uint32_t yearDigits(int16_t year) { return static_cast<uint16_t>(year) % 10000; }

}  // namespace

// Any code not listed, 0 included, gives the slash.
char dateSeparatorFor(uint16_t code) {
    switch (code) {
    case 1: return '-';
    case 2: return '.';
    case 3: return ',';
    case 4: return ' ';
    default: return '/';
    }
}

char timeSeparatorFor(uint16_t code) {
    switch (code) {
    case 1: return '.';
    case 2: return ',';
    case 3: return ' ';
    default: return ':';
    }
}

// Length without the ending zero. 0 marks an unknown format, which formatDateText turns into
// 31009.
uint32_t dateTextLength(uint32_t format) {
    if (format == 0) return 6;
    if (format <= 3) return 8;
    if (format <= 7) return 10;
    return 0;
}

uint32_t timeTextLength(uint32_t format) { return format <= 4 ? 8 : 0; }

uint32_t dateToDayOfYear(int32_t year, uint32_t month, uint32_t day) {
    // Month 0 is caught before month - 1 could wrap, and a month above 12 counts as the whole year
    // gone by. For 1 March 2024 the entry is 60 and the result 61.
    uint32_t before = month < 1 ? 0 : kDaysBefore[isLeap(year)][month > 12 ? 12 : month - 1];
    return before + day;
}

void dayOfYearToDate(int32_t year, uint32_t dayOfYear, uint16_t* month, uint16_t* day) {
    // Stops at the first month whose end is not before the day. Day 61 of 2024 passes 31 and 60,
    // stops at month 3 and gives day 61 - 60 = 1. The search ends at December, so a day past the
    // year's end yields a day number above 31.
    const uint16_t* before = kDaysBefore[isLeap(year)];
    uint32_t m = 1;
    while (m < 12 && before[m] < dayOfYear) ++m;
    *month = static_cast<uint16_t>(m);
    *day = static_cast<uint16_t>(dayOfYear - before[m - 1]);
}

// The buffer must hold 11 bytes for the longest formats. An unknown format writes only the zero
// byte.
uint32_t formatDateText(const DateRecord& date, char* text, uint32_t* outLength, uint16_t format, uint16_t separator) {
    uint32_t length = dateTextLength(format);
    if (length == 0) {
        text[0] = '\0';
        *outLength = 0;
        return kConvYearOutOfRange;
    }
    char s = dateSeparatorFor(separator);
    uint32_t yy = yearDigits(date.year) % 100;
    uint32_t mm = date.month % 100;
    uint32_t dd = date.day % 100;
    switch (format) {
    case 0:
        putDigits(text, yy, 2);
        text[2] = s;
        // Format 0 is the two-digit year and the day of the year: 1 March 2024 with a slash gives
        // 24/061.
        putDigits(text + 3, dateToDayOfYear(date.year, date.month, date.day) % 1000, 3);
        break;
    case 1: putDigits(text, mm, 2), putDigits(text + 3, dd, 2), putDigits(text + 6, yy, 2); break;
    case 2: putDigits(text, dd, 2), putDigits(text + 3, mm, 2), putDigits(text + 6, yy, 2); break;
    case 3: putDigits(text, yy, 2), putDigits(text + 3, mm, 2), putDigits(text + 6, dd, 2); break;
    case 4: putDigits(text, mm, 2), putDigits(text + 3, dd, 2), putDigits(text + 6, yearDigits(date.year), 4); break;
    case 6: putDigits(text, dd, 2), putDigits(text + 3, mm, 2), putDigits(text + 6, yearDigits(date.year), 4); break;
    // Formats 5 and 7 share this layout; codes above 7 were turned away by the length test.
    default: putDigits(text, yearDigits(date.year), 4), putDigits(text + 5, mm, 2), putDigits(text + 8, dd, 2); break;
    }
    // Format 0 has a single separator, already set above.
    if (format != 0) {
        // The separators stand between the fields: after 2 and 5 characters, or 4 and 7 for a leading year.
        bool leadingYear = format == 5 || format == 7;
        text[leadingYear ? 4 : 2] = s;
        text[leadingYear ? 7 : 5] = s;
    }
    text[length] = '\0';
    *outLength = length;
    bool twoDigitYear = format <= 3;
    // The text is complete even when 31009 is returned. The code warns that two digits cannot
    // carry the year: 2040 is written as 40, which parseDateText reads as 1940.
    return twoDigitYear && (date.year < 1940 || date.year > 2039) ? kConvYearOutOfRange : 0;
}

// The text must have at least dateTextLength(format) characters. Separators are skipped unread,
// and values such as month 13 pass through.
uint32_t parseDateText(const char* text, int16_t format, DateRecord* date) {
    switch (format) {
    case 0:
        // The year is set first because dayOfYearToDate needs it for the leap-year table.
        date->year = windowYear(digits2(text, 0));
        dayOfYearToDate(date->year, 100 * digit(text, 3) + digits2(text, 4), &date->month, &date->day);
        return 0;
    case 1: *date = {windowYear(digits2(text, 6)), static_cast<uint16_t>(digits2(text, 0)), static_cast<uint16_t>(digits2(text, 3))}; return 0;
    case 2: *date = {windowYear(digits2(text, 6)), static_cast<uint16_t>(digits2(text, 3)), static_cast<uint16_t>(digits2(text, 0))}; return 0;
    case 3: *date = {windowYear(digits2(text, 0)), static_cast<uint16_t>(digits2(text, 3)), static_cast<uint16_t>(digits2(text, 6))}; return 0;
    case 4: *date = {static_cast<int16_t>(digits4(text, 6)), static_cast<uint16_t>(digits2(text, 0)), static_cast<uint16_t>(digits2(text, 3))}; return 0;
    case 6: *date = {static_cast<int16_t>(digits4(text, 6)), static_cast<uint16_t>(digits2(text, 3)), static_cast<uint16_t>(digits2(text, 0))}; return 0;
    case 5:
    case 7: *date = {static_cast<int16_t>(digits4(text, 0)), static_cast<uint16_t>(digits2(text, 5)), static_cast<uint16_t>(digits2(text, 8))}; return 0;
    default: *date = {}; return kConvNotPossible;
    }
}

void formatUsaTime(const TimeRecord& time, char* text, char separator) {
    // Hour 24 is left out of the afternoon, so 24:00, reduced to 12 below, is written as 12:00 AM.
    // Hour 12 counts as afternoon and stays 12, and 15:05 becomes 03:05 PM.
    bool afternoon = time.hour >= 12 && time.hour <= 23;
    uint32_t hour = time.hour;
    if (hour == 0 && time.minute != 0 && time.second != 0) hour = 12;
    else if (hour >= 13 && hour <= 24) hour -= 12;
    putDigits(text, hour % 100, 2);
    text[2] = separator;
    putDigits(text + 3, time.minute % 100, 2);
    text[5] = ' ';
    text[6] = afternoon ? 'P' : 'A';
    text[7] = 'M';
}

void parseUsaTime(const char* text, TimeRecord* time) {
    uint32_t hour = digits2(text, 0);
    uint32_t minute = digits2(text, 3);
    // The marker is compared as ASCII, so host text must be converted before it gets here.
    // Anything other than A counts as PM.
    if (text[6] == 'A' || text[6] == 'a') {
        // 12:00 AM becomes hour 24, matching what formatUsaTime writes for 24:00, while 12:30 AM
        // becomes 0:30. The seconds are always 0, as this form has none.
        if (hour == 12) hour = minute != 0 ? 0 : 24;
    } else if (hour != 12) {
        hour += 12;
    }
    *time = {static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), 0};
}

uint32_t formatTimeText(const TimeRecord& time, char* text, uint32_t* outLength, int16_t format, uint16_t separator) {
    if (format < 0 || format > 4) {
        text[0] = '\0';
        *outLength = 0;
        return kConvUnsupportedTimeFormat;
    }
    char s = timeSeparatorFor(separator);
    // Only format 1 has a layout of its own; formats 0, 2, 3 and 4 differ in nothing here, since
    // the separator comes from the caller.
    if (format == 1) {
        formatUsaTime(time, text, s);
    } else {
        putDigits(text, time.hour % 100, 2);
        text[2] = s;
        putDigits(text + 3, time.minute % 100, 2);
        text[5] = s;
        putDigits(text + 6, time.second % 100, 2);
    }
    text[8] = '\0';
    *outLength = 8;
    return 0;
}

uint32_t parseTimeText(const char* text, int16_t format, TimeRecord* time) {
    // The record is left as it was when the format is unknown.
    if (format < 0 || format > 4) return kConvNotPossible;
    if (format == 1) {
        parseUsaTime(text, time);
        return 0;
    }
    *time = {static_cast<uint16_t>(digits2(text, 0)), static_cast<uint16_t>(digits2(text, 3)),
             static_cast<uint16_t>(digits2(text, 6))};
    return 0;
}

uint32_t formatTimestampText(const TimestampRecord& t, char* text, uint32_t* outLength) {
    putDigits(text, yearDigits(t.year), 4);
    putDigits(text + 5, t.month % 100, 2);
    putDigits(text + 8, t.day % 100, 2);
    putDigits(text + 11, t.hour % 100, 2);
    putDigits(text + 14, t.minute % 100, 2);
    putDigits(text + 17, t.second % 100, 2);
    // The record holds billionths of a second and the text millionths. The rest is cut, not
    // rounded: 123456789 is written as 123456.
    putDigits(text + 20, t.fraction / 1000 % 1000000, 6);
    text[4] = text[7] = text[10] = '-';
    text[13] = text[16] = text[19] = '.';
    text[kTimestampTextLength] = '\0';
    *outLength = kTimestampTextLength;
    return 0;
}

uint32_t parseTimestampText(const char* text, TimestampRecord* t) {
    // The six digits are joined in pairs and scaled back to billionths: 123456 gives 123456000.
    uint32_t micro = 10000 * digits2(text, 20) + 100 * digits2(text, 22) + digits2(text, 24);
    *t = {static_cast<int16_t>(digits4(text, 0)), static_cast<uint16_t>(digits2(text, 5)),
          static_cast<uint16_t>(digits2(text, 8)), static_cast<uint16_t>(digits2(text, 11)),
          static_cast<uint16_t>(digits2(text, 14)), static_cast<uint16_t>(digits2(text, 17)), micro * 1000};
    return 0;
}

void normaliseTimestampText(const char* text, char* target, uint32_t /*sourceLength*/, uint32_t targetLength) {
    // Without this test targetLength - 1 would wrap in the copies below.
    if (targetLength == 0) return;
    const char* p = text;
    if (std::strncmp(p, "{ts '", 5) == 0) p += 5;
    // Year, month, day, hour, minute, second: each a run of digits of at most its width, then one
    // separator character; then the fraction digits.
    static constexpr uint32_t kWidths[6] = {4, 2, 2, 2, 2, 2};
    static constexpr char kAfter[5] = {'-', '-', '-', '.', '.'};
    constexpr uint32_t kMaxFraction = 32;
    char fields[6][4];
    uint32_t lengths[6] = {};
    char fraction[kMaxFraction];
    uint32_t fractionLength = 0;
    bool more = true;
    // A field may be shorter than its width, and whatever character follows it is taken as the
    // separator. The end of the text clears the flag, and the remaining fields stay empty.
    for (uint32_t f = 0; f < 6 && more; ++f) {
        while (lengths[f] < kWidths[f] && *p >= '0' && *p <= '9') fields[f][lengths[f]++] = *p++;
        if (*p == '\0') more = false;
        else ++p;
    }
    while (more && fractionLength < kMaxFraction && *p >= '0' && *p <= '9') fraction[fractionLength++] = *p++;
    // Sized for the worst case: year, five separators with two digits each, the full stop, 32
    // fraction digits and the zero byte, 53 in all.
    char out[4 + 5 * 3 + 1 + kMaxFraction + 1];
    // Text that does not begin with a digit is no timestamp and is copied as it stands, cut to
    // fit.
    if (lengths[0] == 0) {
        size_t whole = std::strlen(text);
        size_t copied = whole < targetLength - 1 ? whole : targetLength - 1;
        std::memcpy(target, text, copied);
        target[copied] = '\0';
        return;
    }
    uint32_t length = 0;
    for (uint32_t f = 0; f < 6; ++f) {
        // Fields are filled with zeros on the left, the fraction on the right. So 2024-3-1 5:07
        // becomes 2024-03-01-05.07.00.000000, and a fraction of 5 becomes 500000. Fractions longer
        // than six digits are kept.
        for (uint32_t pad = lengths[f]; pad < kWidths[f]; ++pad) out[length++] = '0';
        std::memcpy(out + length, fields[f], lengths[f]);
        length += lengths[f];
        if (f < 5) out[length++] = kAfter[f];
    }
    out[length++] = '.';
    std::memcpy(out + length, fraction, fractionLength);
    length += fractionLength;
    for (uint32_t pad = fractionLength; pad < 6; ++pad) out[length++] = '0';
    // A short target cuts the text without any report, but the text is still zero-ended.
    uint32_t copied = length < targetLength - 1 ? length : targetLength - 1;
    std::memcpy(target, out, copied);
    target[copied] = '\0';
}
