/*
 * Checks how a PiString changes code page and how its UTF-16 bytes are swapped. Table rows are
 * turned into a source by bytes(), run through convert, and compared with the expected text and
 * the two words that travel with it, codePage and bigEndian. The source is compared again
 * afterwards, because convert must return a new string. The tests that convert first fix the
 * process's ANSI and OEM pages with a CodePageScope, since page 0 means the current OEM page and
 * its results would otherwise depend on the environment.
 */
#include <gtest/gtest.h>

#include <string>

#include "nls/convert/converter_fixture.h"
#include "nls/convert/dbcs_table_writer.h"
#include "platform/pi_string.h"
#include "support/code_page_scope.h"

namespace {

using hlx::test::CodePageScope;

// The conversions run through the converters, with the build's tables as the installed ones.
class PiStringConvertTest : public hlx::test::ConverterTest {};

// Labels raw bytes without converting them: the string is built from the text alone and both words
// are overwritten afterwards. The default of 1 for bigEndian is also what single-byte pages carry.
PiString bytes(const std::string& text, uint32_t codePage, uint32_t bigEndian = 1) {
    PiString s(text);
    s.codePage = codePage;
    s.bigEndian = bigEndian;
    return s;
}

// The target is the argument of convert, so it may be 0, while expectedPage is the real number the
// result must carry. Texts are std::string because UTF-16 holds NUL bytes; such rows need the
// explicit length or they would end at the first NUL.
struct ConvertCase {
    const char* name;
    std::string source;
    uint32_t sourcePage;
    uint32_t sourceBigEndian;
    uint32_t target;
    std::string expected;
    uint32_t expectedPage;
    uint32_t expectedBigEndian;
};

TEST_F(PiStringConvertTest, ConvertsBetweenWindowsCodePagesUtf8AndUtf16) {
    // The second number is the one page 0 resolves to. Byte 0x81 is U+00FC in 850 and that
    // character is 0xFC in 1252, so both rows with a 0 depend on it.
    CodePageScope pages(1252, 850);
    // The flag, not the page number, decides how UTF-16 source bytes are read: 20 AC under 1202
    // with flag 1 is U+20AC, which is 0x80 in 1252. As a target, 1202 gives low byte first with
    // flag 0, so "abc" becomes 61 00 62 00 63 00, while 13488 gives 00 61 00 62 00 63 with flag 1.
    const ConvertCase cases[] = {
        {"1252 to UTF-8", "Gr\xFC\xDF \x80", 1252, 1, 1208, "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC", 1208, 1},
        {"UTF-8 to 1252", "Gr\xC3\xBC\xC3\x9F", 1208, 1, 1252, "Gr\xFC\xDF", 1252, 1},
        {"UTF-8 to 13488", "abc", 1208, 1, 13488, std::string("\0a\0b\0c", 6), 13488, 1},
        {"UTF-8 to 1202", "abc", 1208, 1, 1202, std::string("a\0b\0c\0", 6), 1202, 0},
        {"UTF-8 to 1200", "\xE2\x82\xAC", 1208, 1, 1200, "\x20\xAC", 1200, 1},
        // A 1202 string whose flag says high byte first converts as 13488.
        {"1202 with flag 1 to 1252", std::string("\x20\xAC\0\xFC", 4), 1202, 1, 1252, "\x80\xFC", 1252, 1},
        {"1202 as convert returns it", std::string("\xAC\x20\xFC\0", 4), 1202, 0, 1252, "\x80\xFC", 1252, 1},
        {"13488 to 1202", std::string("\0a\x20\xAC", 4), 13488, 1, 1202, std::string("a\0\xAC\x20", 4), 1202, 0},
        {"13488 swapped to low byte first", std::string("a\0\xAC\x20", 4), 13488, 0, 1252, "a\x80", 1252, 1},
        {"odd last byte of UTF-16", std::string("\0a\0", 3), 13488, 1, 1252, "a", 1252, 1},
        {"the current code page (850) as source", "\x81", 0, 1, 1252, "\xFC", 1252, 1},
        {"to the current code page", "\xFC", 1252, 1, 0, "\x81", 850, 1},
        // The converter's substitute for an ASCII-based single-byte target.
        {"what the target lacks", "\xE4\xB8\x80x", 1208, 1, 1252, "\x7Fx", 1252, 1},
        {"932 double-byte to UTF-8", "\x93\xFA\x96\x7B", 932, 1, 1208, "\xE6\x97\xA5\xE6\x9C\xAC", 1208, 1},
        {"empty text", "", 1252, 1, 1208, "", 1208, 1},
        {"embedded NUL", std::string("a\0b", 3), 1252, 1, 1202, std::string("a\0\0\0b\0", 6), 1202, 0},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PiString source = bytes(c.source, c.sourcePage, c.sourceBigEndian);
        const PiString result = source.convert(c.target);
        EXPECT_EQ(result, c.expected);
        // The expected text is a plain std::string and carries no page, so the two words need
        // checks of their own.
        EXPECT_EQ(result.codePage, c.expectedPage);
        EXPECT_EQ(result.bigEndian, c.expectedBigEndian);
        EXPECT_EQ(source, c.source) << "the source is not changed";
        EXPECT_EQ(source.bigEndian, c.sourceBigEndian);
    }
}

TEST_F(PiStringConvertTest, SamePageCopiesKeepBothWords) {
    CodePageScope pages(1252, 437);
    // Built from text alone, so it has page 0. The copy keeps that 0 and does not turn into 437,
    // unlike a real conversion to target 0, which is tagged with the resolved number.
    const PiString plain("text");
    const PiString copy = plain.convert(0);
    EXPECT_EQ(copy, "text");
    EXPECT_EQ(copy.codePage, 0u);
    EXPECT_EQ(copy.bigEndian, 1u);

    // Flag 0 is the order 1202 normally has. A copy that reset the flag to 1 would make the same
    // two bytes read as another character.
    const PiString little = bytes(std::string("a\0", 2), 1202, 0);
    const PiString same = little.convert(1202);
    EXPECT_EQ(same, little);
    EXPECT_EQ(same.bigEndian, 0u);
    // Word 0 is the current code page: converting 437 text to 437 is a copy too.
    EXPECT_EQ(bytes("\x81", 0).convert(437).codePage, 0u);
}

TEST_F(PiStringConvertTest, HostTextConvertsThroughTheConverters) {
    CodePageScope pages(1252, 437);
    // Page 37 is EBCDIC: C1 C2 81 5A are A, B, a and the exclamation mark. 9F is U+00A4, hence C2
    // A4 in UTF-8.
    const ConvertCase cases[] = {
        {"37 to 13488", "\xC1\xC2\x81\x5A", 37, 1, 13488, std::string("\0A\0B\0a\0!", 8), 13488, 1},
        {"37 to 1202", "\xC1\xC2", 37, 1, 1202, std::string("A\0B\0", 4), 1202, 0},
        {"37 to 1208", "\xC1\x9F", 37, 1, 1208, "A\xC2\xA4", 1208, 1},
        {"1252 to 37", "AB", 1252, 1, 37, "\xC1\xC2", 37, 1},
        {"13488 to 37", std::string("\0A", 2), 13488, 1, 37, "\xC1", 37, 1},
        {"1202 with its flag 0 to 37", std::string("A\0", 2), 1202, 0, 37, "\xC1", 37, 1},
        // A pair the converter does not support: empty, tagged with the target.
        {"930 to 939", "\xC1\x0E\x45\x41\x0F", 930, 1, 939, "", 939, 1},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PiString source = bytes(c.source, c.sourcePage, c.sourceBigEndian);
        const PiString result = source.convert(c.target);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(result.codePage, c.expectedPage);
        EXPECT_EQ(result.bigEndian, c.expectedBigEndian);
        EXPECT_EQ(source, c.source) << "the source is not changed";
    }
}

TEST_F(PiStringConvertTest, SwapBytesSwapsPairsAndTogglesTheFlag) {
    // Five bytes make two pairs and a leftover: 00 61 00 62 7F becomes 61 00 62 00 7F. The odd
    // last byte stays in place, and a second swap restores the text and the flag.
    PiString s = bytes(std::string("\0a\0b\x7F", 5), 13488, 1);
    s.swapBytes();
    EXPECT_EQ(s, std::string("a\0b\0\x7F", 5));
    EXPECT_EQ(s.bigEndian, 0u);
    s.swapBytes();
    EXPECT_EQ(s, std::string("\0a\0b\x7F", 5));
    EXPECT_EQ(s.bigEndian, 1u);
    // Any nonzero flag counts as high byte first, so 7 toggles to 0 and not to some other nonzero
    // value.
    s.bigEndian = 7;
    s.swapBytes();
    EXPECT_EQ(s.bigEndian, 0u);
}

}  // namespace
