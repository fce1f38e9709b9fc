/*
 * Checks narrow and wide strings whose objects carry two extra words, codePage and bigEndian,
 * beside the text. The cases follow those words through construction, copying, substr,
 * concatenation and narrowing, then cover case changes and stream output. The conversion tests
 * first declare a CodePageScope, and the bytes they expect follow from that scope and not from the
 * codePage word of the string.
 */
#include "platform/pi_string.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>
#include <string>

#include "support/code_page_scope.h"

namespace {

using hlx::test::CodePageScope;

// Sets both words after construction, since the constructor leaves 0 and 1 there. The tests mostly
// pass 1202 and 0, which differ from both defaults, so a word that gets lost on the way shows up.
PiString tagged(const char* text, uint32_t codePage, uint32_t bigEndian) {
    PiString s(text);
    s.codePage = codePage;
    s.bigEndian = bigEndian;
    return s;
}

TEST(PiStringTest, ConstructorsSetTheProcessCodePageAndCopiesCarryBothWords) {
    const std::string standard("abc");
    for (const PiString& s : {PiString(), PiString("abc"), PiString(standard), PiString("a\0b", 3),
                              PiString(static_cast<const char*>(nullptr))}) {
        EXPECT_EQ(s.codePage, 0u);
        EXPECT_EQ(s.bigEndian, 1u);
    }
    // With an explicit length the embedded NUL counts as text, so the size is 3 and not 1.
    EXPECT_EQ(PiString("a\0b", 3).size(), 3u);
    EXPECT_TRUE(PiString(static_cast<const char*>(nullptr)).empty());

    const PiString source = tagged("xy", 1202, 0);
    const PiString copy(source);  // NOLINT: the copy constructor is the point
    EXPECT_EQ(copy, "xy");
    EXPECT_EQ(copy.codePage, 1202u);
    EXPECT_EQ(copy.bigEndian, 0u);
    PiString assigned;
    assigned = source;
    EXPECT_EQ(assigned.codePage, 1202u);
    EXPECT_EQ(assigned.bigEndian, 0u);
}

TEST(PiStringTest, SubstrResetsTheWordsAndConcatenationKeepsThem) {
    const PiString source = tagged("abcdef", 1202, 0);
    const PiString part = source.substr(1, 3);
    EXPECT_EQ(part, "bcd");
    EXPECT_EQ(part.codePage, 0u);
    EXPECT_EQ(part.bigEndian, 1u);
    EXPECT_EQ(source.substr(4), "ef");
    // Position 7 lies beyond the size of 6, which is refused as std::string does it, not answered
    // with an empty string.
    EXPECT_THROW(static_cast<void>(source.substr(7)), std::out_of_range);

    const PiString joined = source + "gh";
    EXPECT_EQ(joined, "abcdefgh");
    EXPECT_EQ(joined.codePage, 1202u);
    EXPECT_EQ(joined.bigEndian, 0u);
    // A null right operand counts as empty text.
    EXPECT_EQ(source + static_cast<const char*>(nullptr), "abcdef");
}

TEST(PiStringTest, CaseChangesTouchOnlyAsciiLettersInTheCLocale) {
    std::setlocale(LC_CTYPE, "C");
    // Bytes above 0x7F are negative as char; they must reach the C library as unsigned char.
    PiString s("Mixed Case \xC4\xE4\xFF\x80 123");
    // Comparing addresses shows that the change is made in place and that the string itself is
    // returned.
    EXPECT_EQ(&s.toLower(), &s);
    EXPECT_EQ(s, "mixed case \xC4\xE4\xFF\x80 123");
    EXPECT_EQ(s.toUpper(), "MIXED CASE \xC4\xE4\xFF\x80 123");

    PiWString w(u"Mixed \u00C4\u00E4 Z");
    EXPECT_EQ(&w.toLower(), &w);
    EXPECT_EQ(w, u"mixed \u00C4\u00E4 z");
}

TEST(PiStringTest, StreamInsertionWritesUpToTheFirstNul) {
    std::ostringstream out;
    out << PiString("ab\0cd", 5) << '|' << PiString("xyz");
    EXPECT_EQ(out.str(), "ab|xyz");
}

TEST(PiStringTest, WideConversionsUseTheAnsiCodePageAndStopAtTheFirstNul) {
    CodePageScope pages(1252, 850);
    // The length of 10 covers five characters, the NUL and "tail"; the conversion still ends at
    // the NUL and yields five units.
    const PiWString wide = PiString("Gr\xFC\xDF\x80\0tail", 10).toWide();
    EXPECT_EQ(wide, u"Gr\u00FC\u00DF\u20AC");
    // The codePage word is not looked at.
    EXPECT_EQ(tagged("\xFC", 932, 1).toWide(), u"\u00FC");

    const PiString narrow = PiWString(u"Gr\u00FC\u00DF\u20AC\0tail", 10).toNarrow();
    EXPECT_EQ(narrow, "Gr\xFC\xDF\x80");
    EXPECT_EQ(narrow.codePage, 0u);
    EXPECT_EQ(narrow.bigEndian, 1u);
    // What 1252 lacks becomes its default character.
    EXPECT_EQ(PiWString(u"a\u4E00b").toNarrow(), "a?b");
    EXPECT_TRUE(PiString().toWide().empty());
    EXPECT_TRUE(PiWString().toNarrow().empty());
}

TEST(PiStringTest, ToNarrowHoldsTheWholeTextWhenTheAnsiCodePageIsUtf8) {
    CodePageScope pages(65001, 437);
    // Three bytes a unit: more than the 2 x n bytes a fixed buffer would allow.
    const PiWString wide(u"\u65E5\u672C\u8A9E\u306E\u6587\u5B57");
    // Six units need 18 bytes here, while two bytes a unit would give room for 12.
    const PiString narrow = wide.toNarrow();
    EXPECT_EQ(narrow, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE5\xAD\x97");
    EXPECT_EQ(narrow.toWide(), wide);
    // A surrogate pair takes four bytes; an invalid sequence becomes U+FFFD.
    EXPECT_EQ(PiWString(u"\U0001F600").toNarrow(), "\xF0\x9F\x98\x80");
    // 0xC3 announces a continuation byte and "(" is not one, so just the 0xC3 is replaced and the
    // "(" survives.
    EXPECT_EQ(PiString("a\xC3(b").toWide(), u"a\uFFFD(b");
}

}  // namespace
