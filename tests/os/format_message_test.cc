// The message formatter on format strings with typed argument arrays: the escapes, the printf
// conversions, the refusals that keep a text from being read as a number, and the buffers.
#include "os/format_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/last_error.h"
#include "os/local_memory.h"

namespace {

using namespace hlx::os;
using Insert = FormatInsert<char>;

constexpr uint32_t kFlags = kFormatMessageFromString | kFormatMessageArgumentArray | kFormatMessageAllocateBuffer;

struct Formatted {
    uint32_t length;
    std::string text;
    uint32_t error;
};

Formatted format(const char* source, const std::vector<Insert>& inserts, uint32_t flags = kFlags) {
    char* out = nullptr;
    setLastError(0);
    const uint32_t n = formatMessageA(flags, source, 0, 0, &out, 0, inserts);
    Formatted result{n, out != nullptr ? std::string(out) : std::string(), getLastError()};
    localFree(out);
    return result;
}

struct Case {
    const char* source;
    const char* expected;  // null: the call fails with 87
};

TEST(FormatMessage, EscapesInsertsAndConversions) {
    std::vector<Insert> inserts(12, Insert::ofText("x"));
    inserts[0] = Insert::ofText("SYS");
    inserts[1] = Insert::ofNumber(10050);
    inserts[2] = Insert::ofText("user");
    inserts[3] = Insert::ofNumber(0xFFFFFFF6u);  // -10 as a signed number
    inserts[4] = Insert::ofText("has %1 inside");
    inserts[11] = Insert::ofText("twelfth");
    const Case cases[] = {
        {"plain text", "plain text"},
        {"%1 and %3", "SYS and user"},
        {"%1!s! [%3!6s!] [%3!-6s!] [%1!.2s!]", "SYS [  user] [user  ] [SY]"},
        {"%2 %2!u! %2!d! %2!x! %2!X! %2!08u! %2!o!", "10050 10050 10050 2742 2742 00010050 23502"},
        {"%4!d! %4!u! %4!i!", "-10 4294967286 -10"},
        {"%2!lu! %2!ld! %2!I32u! %3!ls! %3!ws! %3!hs! %3!S!", "10050 10050 10050 user user user user"},
        {"%12 %1", "twelfth SYS"},
        {"%5", "has %1 inside"},               // an inserted text is not formatted again
        {"a%nb", "a\nb"},
        {"100%% %. %! % x", "100% . !  x"},
        {"kept%0 dropped", "kept"},
        {"%q", "q"},
        {"trailing %", "trailing "},
        {"%3!d!", nullptr},                    // a text asked for as a number
        {"%3!c!", nullptr},
        {"%13", nullptr},                      // beyond the array
        {"%99", nullptr},
        {"%1!*s!", nullptr},                   // widths from the arguments are not taken
        {"%1!5000s!", nullptr},                // beyond the largest width
        {"%1!p!", nullptr},                    // an unknown conversion
        {"%1!s", nullptr},                     // no closing mark
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const Formatted f = format(c.source, inserts);
        if (c.expected == nullptr) {
            EXPECT_EQ(f.length, 0u);
            EXPECT_EQ(f.error, 87u);
            EXPECT_EQ(f.text, "");
        } else {
            EXPECT_EQ(f.text, c.expected);
            EXPECT_EQ(f.length, f.text.size());
        }
    }
}

TEST(FormatMessage, WideTextAndTheCallersBuffer) {
    const std::vector<FormatInsert<char16_t>> inserts = {FormatInsert<char16_t>::ofText(u"WinSock"),
                                                        FormatInsert<char16_t>::ofNumber(4022)};
    char16_t* out = nullptr;
    ASSERT_EQ(formatMessageW(kFlags, u"%1 \u00e9 %2!u!", 0, 0, &out, 0, inserts), 14u);
    EXPECT_EQ(std::u16string(out), u"WinSock \u00e9 4022");
    localFree(out);

    char16_t buffer[15];
    const uint32_t flags = kFormatMessageFromString | kFormatMessageArgumentArray;
    EXPECT_EQ(formatMessageW(flags, u"%1 \u00e9 %2!u!", 0, 0, buffer, 15, inserts), 14u);
    EXPECT_EQ(std::u16string(buffer), u"WinSock \u00e9 4022");
    EXPECT_EQ(formatMessageW(flags, u"%1 \u00e9 %2!u!", 0, 0, buffer, 14, inserts), 0u);
    EXPECT_EQ(getLastError(), 122u);
}

TEST(FormatMessage, FlagsTheStandInDoesNotServeAreRefused) {
    EXPECT_EQ(format("%1", {Insert::ofText("a")}, kFormatMessageAllocateBuffer | kFormatMessageArgumentArray).error,
              87u);  // not from a string
    EXPECT_EQ(format("%1", {Insert::ofText("a")}, kFormatMessageFromString | kFormatMessageAllocateBuffer).error,
              87u);  // inserts without an array
    const Formatted ignored =
        format("%1 and %2!d!", {}, kFormatMessageFromString | kFormatMessageAllocateBuffer | kFormatMessageIgnoreInserts);
    EXPECT_EQ(ignored.text, "%1 and %2!d!");
}

}  // namespace
