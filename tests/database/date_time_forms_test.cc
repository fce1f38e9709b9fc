// The host date, time and timestamp texts and the client records (every date of the calendar and
// every format against Python's datetime in host_values_vs_python.py; the defined edge cases here).
#include "database/date_time_forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "database/conversion_frame.h"

namespace {

// Formats 0 to 3 print a two-digit year, 4 to 7 a four-digit one. Two digits can only stand for
// 1940 to 2039, so 1939 and 2045 return 31009 in the short forms yet still write their text.
// Format 8 returns the same code with an empty text and length 0.
TEST(DateTimeForms, DateTexts) {
    struct Case {
        DateRecord date;
        uint16_t format;
        uint16_t separator;
        uint32_t code;
        uint32_t outLength;
        const char* text;
    };
    // Format 0 is year and day of year: 29 February 2004 is 31 + 29 = 60. Year -1 acts as the
    // unsigned 16-bit 65535 and so prints as 35 or 5535.
    const Case cases[] = {
        {{2004, 2, 29}, 0, 0, 0, 6, "04/060"},
        {{2004, 2, 29}, 6, 2, 0, 10, "29.02.2004"},
        {{2045, 7, 4}, 1, 1, 31009, 8, "07-04-45"},
        {{1939, 12, 31}, 3, 3, 31009, 8, "39,12,31"},
        {{1940, 1, 1}, 2, 4, 0, 8, "01 01 40"},
        {{2039, 12, 31}, 5, 9, 0, 10, "2039/12/31"},
        {{1, 1, 1}, 7, 1, 0, 10, "0001-01-01"},
        {{9999, 12, 31}, 4, 1, 0, 10, "12-31-9999"},
        {{2004, 1, 5}, 8, 1, 31009, 0, ""},
        // Fields out of their ranges give the text of their low digits, within the 11 bytes.
        {{-1, 65535, 65535}, 0, 0, 31009, 6, "35/900"},
        {{-1, 65535, 65535}, 6, 1, 0, 10, "35-35-5535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char text[kDateTextCapacity + 1];
        // The extra byte past the capacity keeps its '#' unless the formatter writes too far.
        std::memset(text, '#', sizeof text);
        uint32_t outLength = 0xDEAD;
        EXPECT_EQ(formatDateText(c.date, text, &outLength, c.format, c.separator), c.code);
        EXPECT_EQ(outLength, c.outLength);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(text[kDateTextCapacity], '#');
    }
}

TEST(DateTimeForms, DateParsing) {
    struct Case {
        const char* text;
        int16_t format;
        uint32_t code;
        DateRecord date;
    };
    // Two-digit years up to 39 fall in 20xx and those from 40 in 19xx, the same window as in
    // formatting. Day 60 is 1 March in 2003, whose first two months hold 59 days. The letter 'p'
    // is 0x70, so its low four bits read as 0.
    const Case cases[] = {
        {"12/31/39", 1, 0, {2039, 12, 31}},
        {"12/31/40", 1, 0, {1940, 12, 31}},
        {"04/060", 0, 0, {2004, 2, 29}},
        {"03/060", 0, 0, {2003, 3, 1}},
        {"2004-02-29", 7, 0, {2004, 2, 29}},
        // Neither digits nor separators are checked: each digit is its low four bits.
        {"2pp4x02y29", 5, 0, {2004, 2, 29}},
        {"2004-02-29", 8, 31002, {0, 0, 0}},
        {"2004-02-29", -1, 31002, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The sevens show that a refused format also clears the record, since those rows expect
        // zeros.
        DateRecord date{7, 7, 7};
        EXPECT_EQ(parseDateText(c.text, c.format, &date), c.code);
        EXPECT_EQ(date.year, c.date.year);
        EXPECT_EQ(date.month, c.date.month);
        EXPECT_EQ(date.day, c.date.day);
    }
    // EBCDIC digits read as well.
    const char ebcdic[] = "\xF1\xF2\x61\xF3\xF1\x61\xF9\xF9";
    DateRecord date{};
    // 0xF1 to 0xF9 carry the digit in their low four bits, so the last two bytes give 99 and the
    // year 1999.
    EXPECT_EQ(parseDateText(ebcdic, 1, &date), 0u);
    EXPECT_EQ(date.year, 1999);
}

TEST(DateTimeForms, TwelveHourTimes) {
    struct Parse {
        const char* text;
        TimeRecord time;
    };
    // Midnight on the dot reads as hour 24, but 12:30 AM as hour 0. Either separator and either
    // case of AM or PM is taken, and the second is set to 0.
    const Parse parses[] = {{"12:00 AM", {24, 0, 0}}, {"12:30 AM", {0, 30, 0}}, {"12:30 PM", {12, 30, 0}},
                            {"01:15 pm", {13, 15, 0}}, {"11.59 am", {11, 59, 0}}};
    for (const Parse& p : parses) {
        SCOPED_TRACE(p.text);
        TimeRecord time{9, 9, 9};
        parseUsaTime(p.text, &time);
        EXPECT_EQ(time.hour, p.time.hour);
        EXPECT_EQ(time.minute, p.time.minute);
        EXPECT_EQ(time.second, 0);
    }
    struct Format {
        TimeRecord time;
        const char* text;
    };
    // The seconds aren't printed but do count: 0:30:15 gives 12:30 AM and 0:30:00 gives 00:30 AM.
    // Hour 24 gives 12:00 AM, which matches the parser.
    const Format formats[] = {{{0, 30, 15}, "12:30 AM"}, {{0, 30, 0}, "00:30 AM"}, {{24, 0, 0}, "12:00 AM"},
                              {{12, 5, 0}, "12:05 PM"},  {{23, 59, 59}, "11:59 PM"}, {{13, 0, 0}, "01:00 PM"}};
    for (const Format& f : formats) {
        char text[9] = {};
        formatUsaTime(f.time, text, ':');
        EXPECT_STREQ(text, f.text);
    }
}

TEST(DateTimeForms, TimeTexts) {
    char text[kTimeTextCapacity + 1];
    std::memset(text, '#', sizeof text);
    uint32_t outLength = 0;
    EXPECT_EQ(formatTimeText({13, 5, 9}, text, &outLength, 0, 1), 0u);
    EXPECT_STREQ(text, "13.05.09");
    EXPECT_EQ(outLength, 8u);
    EXPECT_EQ(formatTimeText({14, 30, 0}, text, &outLength, 1, 0), 0u);
    EXPECT_STREQ(text, "02:30 PM");
    EXPECT_EQ(formatTimeText({65535, 65535, 65535}, text, &outLength, 4, 3), 0u);
    EXPECT_STREQ(text, "35 35 35");
    EXPECT_EQ(text[kTimeTextCapacity], '#');
    // An unknown format must also reset the length, which still holds the value of the call
    // before.
    EXPECT_EQ(formatTimeText({1, 2, 3}, text, &outLength, 5, 0), kConvUnsupportedTimeFormat);
    EXPECT_EQ(outLength, 0u);

    TimeRecord time{};
    EXPECT_EQ(parseTimeText("23,59,58", 2, &time), 0u);
    EXPECT_EQ(time.hour, 23);
    EXPECT_EQ(time.second, 58);
    EXPECT_EQ(parseTimeText("02:30 PM", 1, &time), 0u);
    EXPECT_EQ(time.hour, 14);
    EXPECT_EQ(parseTimeText("02:30:00", 5, &time), kConvNotPossible);
}

TEST(DateTimeForms, Timestamps) {
    char text[kTimestampTextCapacity + 1];
    std::memset(text, '#', sizeof text);
    uint32_t outLength = 0;
    // The fraction is in nanoseconds and the text has room for six digits, so 120000999 is cut to
    // 120000 and not rounded up to 120001.
    EXPECT_EQ(formatTimestampText({2004, 1, 5, 3, 4, 5, 120000999}, text, &outLength), 0u);
    EXPECT_STREQ(text, "2004-01-05-03.04.05.120000");
    EXPECT_EQ(outLength, 26u);
    // 4294967295 / 1000 is 4294967, of which the last six digits are kept, so the text can't
    // outgrow its 26 characters.
    EXPECT_EQ(formatTimestampText({-1, 65535, 65535, 65535, 65535, 65535, 4294967295u}, text, &outLength), 0u);
    EXPECT_STREQ(text, "5535-35-35-35.35.35.294967");
    EXPECT_EQ(text[kTimestampTextCapacity], '#');

    TimestampRecord record{};
    EXPECT_EQ(parseTimestampText("1999-12-31-23.59.58.999999", &record), 0u);
    EXPECT_EQ(record.year, 1999);
    EXPECT_EQ(record.second, 58);
    EXPECT_EQ(record.fraction, 999999000u);

    struct Case {
        const char* text;
        uint32_t targetLength;
        const char* result;
    };
    // The {ts '...'} wrapper is dropped, short fields are padded and missing ones become zeros. A
    // fraction of .12 grows to 120000, while nine digits stay. Rows that start with a letter are
    // copied as they stand. The target length counts the terminator, so 11 leaves ten characters
    // and 1 leaves none.
    const Case cases[] = {
        {"{ts '2004-1-5 3:4:5.12'}", 40, "2004-01-05-03.04.05.120000"},
        {"2004-01-05", 40, "2004-01-05-00.00.00.000000"},
        {"2004-01-05 10:11:12.123456789", 40, "2004-01-05-10.11.12.123456789"},
        {"99", 40, "0099-00-00-00.00.00.000000"},
        {"x2004-01-05", 40, "x2004-01-05"},
        {"2004-01-05", 11, "2004-01-05"},
        {"abc", 3, "ab"},
        {"2004-01-05", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char target[48];
        std::memset(target, '#', sizeof target);
        normaliseTimestampText(c.text, target, 0, c.targetLength);
        EXPECT_STREQ(target, c.result);
        EXPECT_EQ(target[c.targetLength], '#');
    }
    char untouched = '#';
    // A target length of 0 has no room even for the terminator, so nothing may be written.
    normaliseTimestampText("2004", &untouched, 0, 0);
    EXPECT_EQ(untouched, '#');
}

// Dates and times number their separators differently: 1 is '-' for dates but '.' for times.
// Numbers without an entry, 0 among them, fall back to '/' and ':'.
TEST(DateTimeForms, Separators) {
    EXPECT_EQ(std::string({dateSeparatorFor(1), dateSeparatorFor(2), dateSeparatorFor(3), dateSeparatorFor(4),
                           dateSeparatorFor(0), dateSeparatorFor(77)}),
              "-., //");
    EXPECT_EQ(std::string({timeSeparatorFor(1), timeSeparatorFor(2), timeSeparatorFor(3), timeSeparatorFor(0),
                           timeSeparatorFor(9)}),
              "., ::");
}

}  // namespace
