#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/pi_string.h"

namespace {

constexpr size_t npos = std::string::npos;

struct FindRow {
    const char* haystack;
    const char* needle;
    size_t length;
    size_t start;
    bool ignoreCase;
    size_t expected;
};

// The same rows for both string types: the wide form searches 16-bit units as the narrow one bytes.
TEST(PiStringFindTest, FindsTheFirstOccurrenceAtOrAfterTheStart) {
    std::setlocale(LC_CTYPE, "C");
    const FindRow rows[] = {
        {"a,b,c", ",", 1, 0, false, 1},
        {"a,b,c", ",", 1, 2, false, 3},
        {"a,b,c", ",", 1, 4, false, npos},
        {"a,b,c", ",", 1, 9, false, npos},  // a start beyond the end finds nothing
        {"Alpha,BETA", "beta", 4, 0, false, npos},
        {"Alpha,BETA", "beta", 4, 0, true, 6},  // both sides upper-cased
        {"Alpha,BETA", "PH", 2, 0, true, 2},
        {"abcabc", "cab", 2, 0, false, 2},  // only the first `length` units of the text count
        {"abc", "", 0, 1, false, 1},        // an empty text at the start
        {"abc", "", 0, 3, false, 3},
        {"abc", "", 0, 4, false, npos},
        {"", "a", 1, 0, true, npos},
    };
    for (const FindRow& row : rows) {
        const PiString narrow(row.haystack);
        EXPECT_EQ(narrow.find(row.needle, row.length, row.start, row.ignoreCase), row.expected)
            << row.haystack << " / " << row.needle << " @" << row.start;
        const PiWString wide = narrow.toWide();
        const PiWString wideNeedle = PiString(row.needle).toWide();
        EXPECT_EQ(wide.find(wideNeedle.c_str(), row.length, row.start, row.ignoreCase), row.expected)
            << row.haystack << " / " << row.needle << " @" << row.start;
    }
}

TEST(PiStringFindTest, TheSearchChangesNeitherSideAndANullTextIsFoundOnlyWhenEmpty) {
    const PiString text("Mixed Case");
    EXPECT_EQ(text.find("CASE", 4, 0, true), 6u);
    EXPECT_EQ(text, "Mixed Case");
    EXPECT_EQ(text.find(static_cast<const char*>(nullptr), 3, 0, false), npos);
    EXPECT_EQ(text.find(static_cast<const char*>(nullptr), 0, 2, true), 2u);
    const PiWString wide(u"Mixed Case");
    EXPECT_EQ(wide.find(static_cast<const char16_t*>(nullptr), 1, 0, false), npos);
    // The standard members stay reachable beside the four-argument search.
    EXPECT_EQ(text.find("Case"), 6u);
    EXPECT_EQ(wide.find(u'C'), 6u);
}

}  // namespace
