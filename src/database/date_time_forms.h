// The client date, time and timestamp records and the host date, time and timestamp texts.
//
// Host DATE texts take one of eight formats (code, pattern with s the separator, length):
//   0 yy s ddd (6), 1 mm s dd s yy (8), 2 dd s mm s yy (8), 3 yy s mm s dd (8),
//   4 mm s dd s yyyy (10), 5 and 7 yyyy s mm s dd (10), 6 dd s mm s yyyy (10);
// two-digit years are read in the window 1940 to 2039. Host TIME texts are hh s mm s ss (codes 0, 2,
// 3, 4) or the twelve-hour hh s mm AM/PM (code 1), 8 characters each. The timestamp text is
// yyyy-mm-dd-hh.mm.ss.ffffff (26 characters, microseconds).
//
// The parsers take each digit as the low four bits of its character, so they read ASCII and EBCDIC
// digits alike, and check neither digits nor separators. The formatters write into fixed targets
// (11, 9 and 27 bytes) whatever the record fields hold: a field out of its range gives the text of
// its low digits.
#ifndef HLX_DATABASE_DATE_TIME_FORMS_H
#define HLX_DATABASE_DATE_TIME_FORMS_H

#include <cstddef>
#include <cstdint>

// Client types 16, 17 and 18, in the machine's byte order.
struct DateRecord {
    int16_t year;
    uint16_t month;
    uint16_t day;
};
struct TimeRecord {
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
};
struct TimestampRecord {
    int16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint32_t fraction;  // nanoseconds
};
static_assert(sizeof(DateRecord) == 6 && sizeof(TimeRecord) == 6 && sizeof(TimestampRecord) == 16);
static_assert(offsetof(TimestampRecord, fraction) == 12);

constexpr uint32_t kDateTextCapacity = 11;
constexpr uint32_t kTimeTextCapacity = 9;
constexpr uint32_t kTimestampTextLength = 26;
constexpr uint32_t kTimestampTextCapacity = 27;

// Separator codes: date 1 "-", 2 ".", 3 ",", 4 " ", else "/"; time 1 ".", 2 ",", 3 " ", else ":".
char dateSeparatorFor(uint16_t code);
char timeSeparatorFor(uint16_t code);

// The length of the text of a date format code (0 for an unknown code); 8 for the time codes 0 to 4.
uint32_t dateTextLength(uint32_t format);
uint32_t timeTextLength(uint32_t format);

// The text of the format and a zero byte into 11 bytes; out-length 6, 8 or 10. 31009 for an unknown
// code (out-length 0, an empty text) or, for codes 0 to 3, a year outside 1940 to 2039 (the text is
// written all the same), else 0.
uint32_t formatDateText(const DateRecord& date, char* text, uint32_t* outLength, uint16_t format, uint16_t separator);
// Reads the fields at the positions of the format (the text must hold its length); 31002 for a code
// outside 0 to 7, the record zeroed.
uint32_t parseDateText(const char* text, int16_t format, DateRecord* date);

// The text and a zero byte into 9 bytes, out-length 8; 31008 for a code outside 0 to 4 (out-length 0).
uint32_t formatTimeText(const TimeRecord& time, char* text, uint32_t* outLength, int16_t format, uint16_t separator);
// 31002 for a code outside 0 to 4 (the record untouched).
uint32_t parseTimeText(const char* text, int16_t format, TimeRecord* time);

// The twelve-hour form, 8 characters without a terminator: "P" for hours 12 to 23, "A" for the
// others; hour 0 is written 12 when both minute and second are not 0, hours 13 to 24 less 12.
void formatUsaTime(const TimeRecord& time, char* text, char separator);
// Second 0; before noon 12 becomes 0, or 24 when the minute is 0 (12:00 AM is 24:00:00); after noon
// every hour but 12 gets 12 added.
void parseUsaTime(const char* text, TimeRecord* time);

// The 26-character text and a zero byte into 27 bytes; out-length 26; 0.
uint32_t formatTimestampText(const TimestampRecord& timestamp, char* text, uint32_t* outLength);
// Reads the 26-character text (the fraction's six digits as microseconds); 0.
uint32_t parseTimestampText(const char* text, TimestampRecord* timestamp);
// A zero-ended client timestamp text (an ODBC escape "{ts '...'}" allowed; one-digit fields; any
// single character as separator) rewritten into the 26-character form with its fraction digits,
// cut to the target length - 1 and ended by a zero byte; a text without a leading year is copied
// unchanged, cut the same way. The source length is not read.
void normaliseTimestampText(const char* text, char* target, uint32_t sourceLength, uint32_t targetLength);

// Day of the year, 1 to 366, and back.
uint32_t dateToDayOfYear(int32_t year, uint32_t month, uint32_t day);
void dayOfYearToDate(int32_t year, uint32_t dayOfYear, uint16_t* month, uint16_t* day);

#endif
