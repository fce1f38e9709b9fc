// The Windows behaviour of the code-page stand-in that the library relies on: argument and flag
// checks, sizing, short buffers, rejected and replaced input, the default character, the ANSI/OEM
// calls and the settings; and each place where Windows and glibc differ.
#include "os/code_pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "os/last_error.h"
#include "support/code_page_scope.h"
#include "support/test_root.h"

namespace {

using hlx::os::kFalse;
using hlx::os::kTrue;
using hlx::test::CodePageScope;

struct Decoded {
    std::u16string text;
    uint32_t error = 0;
};

Decoded decode(uint32_t codePage, const std::string& bytes, uint32_t flags = 0) {
    Decoded d;
    char16_t buffer[64];
    const int32_t n = hlx::os::multiByteToWideChar(codePage, flags, bytes.data(), static_cast<int32_t>(bytes.size()),
                                                   buffer, 64);
    if (n == 0) {
        d.error = hlx::os::getLastError();
    } else {
        d.text.assign(buffer, static_cast<size_t>(n));
    }
    return d;
}

struct Encoded {
    std::string bytes;
    bool usedDefault = false;
    uint32_t error = 0;
};

Encoded encode(uint32_t codePage, const std::u16string& text, uint32_t flags = 0, const char* defaultChar = nullptr) {
    Encoded e;
    char buffer[64];
    hlx::os::BOOL used = kFalse;
    hlx::os::BOOL* usedPointer = codePage == hlx::os::kCpUtf8 ? nullptr : &used;
    const int32_t n = hlx::os::wideCharToMultiByte(codePage, flags, text.data(), static_cast<int32_t>(text.size()),
                                                   buffer, 64, defaultChar, usedPointer);
    if (n == 0) {
        e.error = hlx::os::getLastError();
    } else {
        e.bytes.assign(buffer, static_cast<size_t>(n));
        e.usedDefault = used != kFalse;
    }
    return e;
}

TEST(CodePagesTest, RefusesWhatWindowsRefuses) {
    char narrow[8] = "abc";
    char16_t wide[8] = u"abc";
    hlx::os::BOOL used = kFalse;
    struct Case {
        const char* name;
        std::function<int32_t()> call;
        uint32_t error;
    };
    const Case cases[] = {
        {"null source", [&] { return hlx::os::multiByteToWideChar(1252, 0, nullptr, 3, wide, 8); }, 87},
        {"length 0", [&] { return hlx::os::multiByteToWideChar(1252, 0, narrow, 0, wide, 8); }, 87},
        {"length -2", [&] { return hlx::os::multiByteToWideChar(1252, 0, narrow, -2, wide, 8); }, 87},
        {"negative target", [&] { return hlx::os::multiByteToWideChar(1252, 0, narrow, 3, wide, -1); }, 87},
        {"null target", [&] { return hlx::os::multiByteToWideChar(1252, 0, narrow, 3, nullptr, 8); }, 87},
        {"same buffer", [&] { return hlx::os::multiByteToWideChar(1252, 0, narrow, 3, reinterpret_cast<char16_t*>(narrow), 4); }, 87},
        {"Mac code page", [&] { return hlx::os::multiByteToWideChar(hlx::os::kCpMacCp, 0, narrow, 3, wide, 8); }, 87},
        {"UTF-7", [&] { return hlx::os::multiByteToWideChar(65000, 0, narrow, 3, wide, 8); }, 87},
        {"unknown page", [&] { return hlx::os::multiByteToWideChar(12345, 0, narrow, 3, wide, 8); }, 87},
        {"composite", [&] { return hlx::os::multiByteToWideChar(1252, hlx::os::kMbComposite, narrow, 3, wide, 8); }, 1004},
        {"glyph characters", [&] { return hlx::os::multiByteToWideChar(437, hlx::os::kMbUseGlyphChars, narrow, 3, wide, 8); }, 1004},
        {"UTF-8 precomposed", [&] { return hlx::os::multiByteToWideChar(65001, hlx::os::kMbPrecomposed, narrow, 3, wide, 8); }, 1004},
        {"wide null source", [&] { return hlx::os::wideCharToMultiByte(1252, 0, nullptr, 3, narrow, 8, nullptr, nullptr); }, 87},
        {"wide length 0", [&] { return hlx::os::wideCharToMultiByte(1252, 0, wide, 0, narrow, 8, nullptr, nullptr); }, 87},
        {"wide null target", [&] { return hlx::os::wideCharToMultiByte(1252, 0, wide, 3, nullptr, 8, nullptr, nullptr); }, 87},
        {"UTF-8 default char", [&] { return hlx::os::wideCharToMultiByte(65001, 0, wide, 3, narrow, 8, "?", nullptr); }, 87},
        {"UTF-8 used flag", [&] { return hlx::os::wideCharToMultiByte(65001, 0, wide, 3, narrow, 8, nullptr, &used); }, 87},
        {"composite check", [&] { return hlx::os::wideCharToMultiByte(1252, hlx::os::kWcCompositeCheck, wide, 3, narrow, 8, nullptr, nullptr); }, 1004},
        {"invalid chars on 1252", [&] { return hlx::os::wideCharToMultiByte(1252, hlx::os::kWcErrInvalidChars, wide, 3, narrow, 8, nullptr, nullptr); }, 1004},
        {"wide unknown page", [&] { return hlx::os::wideCharToMultiByte(42, 0, wide, 3, narrow, 8, nullptr, nullptr); }, 87},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hlx::os::setLastError(0);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(hlx::os::getLastError(), c.error);
    }
    // Accepted flags change nothing.
    EXPECT_EQ(decode(1252, "ab", hlx::os::kMbPrecomposed).text, u"ab");
    EXPECT_EQ(encode(1252, u"ab", hlx::os::kWcNoBestFitChars).bytes, "ab");
}

TEST(CodePagesTest, SizesCountTheTerminatorAndShortBuffersGive122) {
    EXPECT_EQ(hlx::os::multiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(hlx::os::wideCharToMultiByte(1252, 0, u"abc", -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(hlx::os::wideCharToMultiByte(65001, 0, u"\u20AC\U0001F600", -1, nullptr, 0, nullptr, nullptr), 8);
    EXPECT_EQ(hlx::os::wideCharToMultiByte(932, 0, u"\u65E5a", 2, nullptr, 0, nullptr, nullptr), 3);
    EXPECT_EQ(hlx::os::multiByteToWideChar(932, 0, "\x93\xFA" "a", 3, nullptr, 0), 2);

    char16_t wide[4];
    EXPECT_EQ(hlx::os::multiByteToWideChar(1252, 0, "abc", -1, wide, 3), 0);
    EXPECT_EQ(hlx::os::getLastError(), 122u);
    EXPECT_EQ(hlx::os::multiByteToWideChar(1252, 0, "abc", -1, wide, 4), 4);
    EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"abc", 4));

    char narrow[4];
    EXPECT_EQ(hlx::os::wideCharToMultiByte(65001, 0, u"a\u20AC", -1, narrow, 4, nullptr, nullptr), 0);
    EXPECT_EQ(hlx::os::getLastError(), 122u);
    // A double-byte character is never split at the end of a short buffer.
    narrow[1] = 'x';
    EXPECT_EQ(hlx::os::wideCharToMultiByte(932, 0, u"a\u65E5", 2, narrow, 2, nullptr, nullptr), 0);
    EXPECT_EQ(narrow[1], 'x');
}

TEST(CodePagesTest, InvalidInputIsRejectedOnRequestAndReplacedOtherwise) {
    struct Case {
        uint32_t codePage;
        std::string bytes;
        std::u16string replaced;
    };
    const Case cases[] = {
        {65001, "a\xC3(", u"a\uFFFD("},            // a lead byte without its continuation
        {65001, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {65001, "\xF0\x9F\x98", u"\uFFFD"},         // a truncated sequence is one maximal subpart
        {932, "\x81\x20", u"\u30FB "},              // a lead byte before a byte that cannot trail
        {932, "\x85\x40", u"\u30FB"},               // an unassigned pair
        {932, "a\x81", u"a\u30FB"},                 // a lead byte at the end
        {1253, "\xAA", u"?"},                       // a byte the single-byte page leaves unassigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(decode(c.codePage, c.bytes, hlx::os::kMbErrInvalidChars).error, 1113u);
        const Decoded replaced = decode(c.codePage, c.bytes);
        EXPECT_EQ(replaced.error, 0u);
        EXPECT_EQ(replaced.text, c.replaced);
    }
    // An unpaired surrogate in UTF-8 output: rejected with WC_ERR_INVALID_CHARS, else U+FFFD.
    EXPECT_EQ(encode(65001, u"a\xD800", hlx::os::kWcErrInvalidChars).error, 1113u);
    EXPECT_EQ(encode(65001, u"a\xD800" "b").bytes, "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(encode(65001, u"\xDC00\xD800").bytes, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(CodePagesTest, WhatThePageLacksBecomesTheDefaultCharacterAndIsReported) {
    struct Case {
        uint32_t codePage;
        std::u16string text;
        const char* defaultChar;
        std::string bytes;
        bool used;
    };
    const Case cases[] = {
        {1252, u"abc", nullptr, "abc", false},
        {1252, u"a\u4E00b", nullptr, "a?b", true},
        {1252, u"a\u4E00b", "*", "a*b", true},
        {1252, u"\U0001F600", nullptr, "?", true},         // a surrogate pair is one character
        {1252, u"\xD800" "a", nullptr, "?a", true},        // an unpaired surrogate
        {437, u"\u20AC", nullptr, "?", true},
        {932, u"\u0100", "\x81\x48", "\x81\x48", true},   // a double-byte default character
        {932, u"\u0100", "\x81", "\x81", true},            // a lead byte alone stays one byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Encoded e = encode(c.codePage, c.text, 0, c.defaultChar);
        EXPECT_EQ(e.error, 0u);
        EXPECT_EQ(e.bytes, c.bytes);
        EXPECT_EQ(e.usedDefault, c.used);
    }
}

// Windows converts with "best fit" when no flags are passed (a letter with a diacritic that the page
// lacks becomes its base letter, U+00A5 becomes 0x5C in 932). The stand-in has no best-fit tables:
// such characters become the default character and are reported, with or without the flag.
TEST(CodePagesTest, NoBestFitTheDefaultCharacterInstead) {
    for (uint32_t flags : {0u, hlx::os::kWcNoBestFitChars}) {
        const Encoded latin = encode(1252, u"\u0100\u0107\u2212", flags);
        EXPECT_EQ(latin.bytes, "???");
        EXPECT_TRUE(latin.usedDefault);
        const Encoded japanese = encode(932, u"\u00A5\u2014\u00A2", flags);
        EXPECT_EQ(japanese.bytes, "???");
        EXPECT_TRUE(japanese.usedDefault);
    }
}

// Where glibc's tables differ from Windows, the stand-in follows Windows.
TEST(CodePagesTest, FollowsWindowsWhereGlibcDiffers) {
    // 1252: the bytes its character set leaves free are the C1 controls, both ways (glibc rejects them).
    EXPECT_EQ(decode(1252, "\x81\x8D\x8F\x90\x9D", hlx::os::kMbErrInvalidChars).text, u"\u0081\u008D\u008F\u0090\u009D");
    EXPECT_EQ(encode(1252, u"\u0081\u008D\u008F\u0090\u009D").bytes, "\x81\x8D\x8F\x90\x9D");
    EXPECT_EQ(decode(1250, "\x81\x83", hlx::os::kMbErrInvalidChars).text, u"\u0081\u0083");
    // 932: the single bytes 0x80, 0xA0 and 0xFD to 0xFF (glibc rejects them).
    EXPECT_EQ(decode(932, "\x80\xA0\xFD\xFE\xFF", hlx::os::kMbErrInvalidChars).text, u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3");
    EXPECT_EQ(encode(932, u"\u0080\uF8F0\uF8F3").bytes, "\x80\xA0\xFF");
    // 932: a character with an IBM extension code and a NEC-selected copy is written with the former.
    EXPECT_EQ(decode(932, "\xEE\xEF\xFA\x40").text, u"\u2170\u2170");
    EXPECT_EQ(encode(932, u"\u2170\u2160\u2252").bytes, "\xFA\x40\x87\x54\x81\xE0");
    // 936: 0x80 is the euro sign.
    EXPECT_EQ(decode(936, "\x80").text, u"\u20AC");
    EXPECT_EQ(encode(936, u"\u20AC").bytes, "\x80");
    // 1258: base letters and combining marks stay separate characters (glibc composes them).
    EXPECT_EQ(decode(1258, "A\xEC").text, u"A\u0301");
}

// Long texts take the paths that convert many characters at a time: runs of ASCII of every length
// around the block size, with characters beyond ASCII, ones the page lacks and surrogates at every
// place in a block. Each whole conversion must equal the concatenation of the conversions of its
// characters one by one, in sizing, writing, short buffers and the default-character report.
TEST(CodePagesTest, LongTextsConvertAsTheirCharactersOneByOne) {
    struct Page {
        uint32_t codePage;
        std::string special;  // bytes beyond ASCII, one of them without a character where the page has one
    };
    const Page pages[] = {{1252, "\xE9\xFC\x80\x81"}, {1253, "\xE1\xAA\xD2"}, {437, "\x82\xE1"}};
    for (const Page& page : pages) {
        for (size_t run = 0; run < 40; run += 3) {
            for (size_t at = 0; at < page.special.size(); ++at) {
                const std::string ascii = "The host system SYS01 answered in 3 ms: rc=0.";
                std::string narrow;
                for (size_t k = 0; k < 3; ++k) narrow += ascii.substr(k, run) + page.special[at];
                narrow += ascii.substr(0, run);
                SCOPED_TRACE(std::to_string(page.codePage) + " run " + std::to_string(run) + " at " + std::to_string(at));

                std::u16string expected;
                bool anyInvalid = false;
                for (char c : narrow) {
                    char16_t unit[2];
                    const int32_t n = hlx::os::multiByteToWideChar(page.codePage, 0, &c, 1, unit, 2);
                    ASSERT_EQ(n, 1);
                    expected += unit[0];
                    anyInvalid |= hlx::os::multiByteToWideChar(page.codePage, hlx::os::kMbErrInvalidChars, &c, 1,
                                                               unit, 2) == 0;
                }
                const auto length = static_cast<int32_t>(narrow.size());
                EXPECT_EQ(hlx::os::multiByteToWideChar(page.codePage, 0, narrow.data(), length, nullptr, 0), length);
                std::u16string wide(narrow.size(), u'\0');
                EXPECT_EQ(hlx::os::multiByteToWideChar(page.codePage, 0, narrow.data(), length, wide.data(), length),
                          length);
                EXPECT_EQ(wide, expected);
                EXPECT_EQ(hlx::os::multiByteToWideChar(page.codePage, hlx::os::kMbErrInvalidChars, narrow.data(),
                                                       length, wide.data(), length) == 0,
                          anyInvalid);
                std::u16string cut(narrow.size(), u'#');
                EXPECT_EQ(hlx::os::multiByteToWideChar(page.codePage, 0, narrow.data(), length, cut.data(), length - 1),
                          0);
                EXPECT_EQ(hlx::os::getLastError(), 122u);
                EXPECT_EQ(cut.substr(0, narrow.size() - 1), expected.substr(0, narrow.size() - 1));

                // Back: the text with a surrogate pair and a lone surrogate in it.
                std::u16string source = expected;
                source.insert(source.size() / 2, u"\xD83D\xDE00");
                source.insert(source.size() / 3, 1, u'\xDC00');
                std::string expectedNarrow;
                bool expectedUsed = false;
                for (size_t i = 0; i < source.size(); ++i) {
                    const size_t units = i + 1 < source.size() && source[i] == u'\xD83D' ? 2 : 1;
                    char bytes[4];
                    hlx::os::BOOL used = kFalse;
                    const int32_t n = hlx::os::wideCharToMultiByte(page.codePage, 0, source.data() + i,
                                                                   static_cast<int32_t>(units), bytes, 4, nullptr, &used);
                    ASSERT_EQ(n, 1);
                    expectedNarrow += bytes[0];
                    expectedUsed |= used == kTrue;
                    i += units - 1;
                }
                const auto units = static_cast<int32_t>(source.size());
                hlx::os::BOOL used = kFalse;
                EXPECT_EQ(hlx::os::wideCharToMultiByte(page.codePage, 0, source.data(), units, nullptr, 0, nullptr, &used),
                          static_cast<int32_t>(expectedNarrow.size()));
                EXPECT_EQ(used == kTrue, expectedUsed);
                std::string out(source.size(), '#');
                used = kFalse;
                EXPECT_EQ(hlx::os::wideCharToMultiByte(page.codePage, 0, source.data(), units, out.data(),
                                                       static_cast<int32_t>(expectedNarrow.size()), nullptr, &used),
                          static_cast<int32_t>(expectedNarrow.size()));
                EXPECT_EQ(out.substr(0, expectedNarrow.size()), expectedNarrow);
                EXPECT_TRUE(used == kTrue);
                std::string shortOut(source.size(), '#');
                EXPECT_EQ(hlx::os::wideCharToMultiByte(page.codePage, 0, source.data(), units, shortOut.data(),
                                                       static_cast<int32_t>(expectedNarrow.size()) - 1, nullptr, nullptr),
                          0);
                EXPECT_EQ(hlx::os::getLastError(), 122u);
                EXPECT_EQ(shortOut.substr(0, expectedNarrow.size() - 1), expectedNarrow.substr(0, expectedNarrow.size() - 1));
            }
        }
    }
}

TEST(CodePagesTest, EmbeddedNulsConvertLikeAnyCharacter) {
    for (uint32_t codePage : {1252u, 437u, 932u, 65001u}) {
        SCOPED_TRACE(codePage);
        EXPECT_EQ(decode(codePage, std::string("a\0b\0", 4)).text, std::u16string(u"a\0b\0", 4));
        EXPECT_EQ(encode(codePage, std::u16string(u"a\0b\0", 4)).bytes, std::string("a\0b\0", 4));
    }
}

TEST(CodePagesTest, OemCallsConvertInPlaceWithinTheSourceLength) {
    {
        CodePageScope pages(1252, 437);
        char text[] = "caf\xE9 \x80!";
        EXPECT_EQ(hlx::os::charToOemA(text, text), kTrue);
        EXPECT_STREQ(text, "caf\x82 ?!");
        EXPECT_EQ(hlx::os::oemToCharA(text, text), kTrue);
        EXPECT_STREQ(text, "caf\xE9 ?!");

        char buffer[4] = {'\xE9', '\0', '\xFC', 'x'};
        char out[4] = {};
        EXPECT_EQ(hlx::os::charToOemBuffA(buffer, out, 3), kTrue);
        EXPECT_EQ(std::string(out, 4), std::string("\x82\0\x81\0", 4));
        EXPECT_EQ(hlx::os::oemToCharBuffA(out, out, 3), kTrue);
        EXPECT_EQ(std::string(out, 3), std::string("\xE9\0\xFC", 3));

        EXPECT_EQ(hlx::os::charToOemA(nullptr, out), kFalse);
        EXPECT_EQ(hlx::os::getLastError(), 87u);
        EXPECT_EQ(hlx::os::oemToCharBuffA("a", nullptr, 1), kFalse);
    }
    {
        // A UTF-8 OEM page makes the text longer: it is cut at a character boundary so that the
        // target, as long as the source, is never overrun.
        CodePageScope pages(1252, 65001);
        char text[] = "\xE9\xE9\xE9";
        EXPECT_EQ(hlx::os::charToOemA(text, text), kTrue);
        EXPECT_STREQ(text, "\xC3\xA9");
        char buffer[3] = {'\xE9', 'a', '\xE9'};
        EXPECT_EQ(hlx::os::charToOemBuffA(buffer, buffer, 3), kTrue);
        EXPECT_EQ(std::string(buffer, 3), "\xC3\xA9" "a");
    }
}

TEST(CodePagesTest, PlaceholdersNameTheProcessCodePages) {
    CodePageScope pages(932, 850);
    EXPECT_EQ(hlx::os::getACP(), 932u);
    EXPECT_EQ(hlx::os::getOEMCP(), 850u);
    EXPECT_EQ(decode(hlx::os::kCpAcp, "\x93\xFA").text, u"\u65E5");
    EXPECT_EQ(decode(hlx::os::kCpThreadAcp, "\x93\xFA").text, u"\u65E5");
    EXPECT_EQ(decode(hlx::os::kCpOemCp, "\x81").text, u"\u00FC");
    for (uint32_t valid : {0u, 1u, 3u, 437u, 850u, 932u, 936u, 949u, 950u, 1252u, 65001u, 28605u, 54936u}) {
        EXPECT_TRUE(hlx::os::isValidCodePage(valid)) << valid;
    }
    for (uint32_t invalid : {2u, 37u, 1200u, 1208u, 65000u, 54935u}) {
        EXPECT_FALSE(hlx::os::isValidCodePage(invalid)) << invalid;
    }
}

TEST(CodePagesTest, SettingsChooseTheProcessCodePages) {
    struct Case {
        const char* ansi;  // null: not set
        const char* oem;
        std::string expected;
        bool complaint;
    };
    const Case cases[] = {
        {nullptr, nullptr, "1252 437", false},
        {"850", "932", "850 932", false},
        {"65001", "", "65001 437", false},
        {"abc", "437x", "1252 437", true},
        {"37", "99999999999", "1252 437", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        if (c.ansi != nullptr) setenv("HLX_ANSI_CODEPAGE", c.ansi, 1); else unsetenv("HLX_ANSI_CODEPAGE");
        if (c.oem != nullptr) setenv("HLX_OEM_CODEPAGE", c.oem, 1); else unsetenv("HLX_OEM_CODEPAGE");
        std::string output;
        ASSERT_EQ(hlx::test::runHelper("print_code_pages", {}, &output), 0);
        EXPECT_EQ(output.substr(0, output.find('\n')), c.expected);
        EXPECT_EQ(output.find("is not a supported code page") != std::string::npos, c.complaint) << output;
    }
    unsetenv("HLX_ANSI_CODEPAGE");
    unsetenv("HLX_OEM_CODEPAGE");
}

TEST(CodePagesTest, ConcurrentFirstUsesShareOneTable) {
    const std::string bytes("\xC4\xE3\xBA\xC3\x80", 5);
    std::vector<std::u16string> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] { results[i] = decode(936, bytes).text; });
    }
    for (std::thread& t : threads) t.join();
    for (const std::u16string& r : results) EXPECT_EQ(r, u"\u4F60\u597D\u20AC");
}

}  // namespace

namespace {

TEST(CodePagesTest, Gb18030SizesCutsAndSupplementaryCharacters) {
    const std::string text = "a\xb0\xa1\x90\x30\x81\x30";  // a, U+554A, U+10000
    EXPECT_EQ(hlx::os::multiByteToWideChar(54936, 0, text.data(), 7, nullptr, 0), 4);
    char16_t units[4] = {};
    EXPECT_EQ(hlx::os::multiByteToWideChar(54936, 0, text.data(), 7, units, 4), 4);
    EXPECT_EQ(std::u16string(units, 4), u"a\u554A\U00010000");
    // Three units of room: the pair of U+10000 does not fit, and only whole characters are written.
    char16_t cut[3] = {u'x', u'x', u'x'};
    EXPECT_EQ(hlx::os::multiByteToWideChar(54936, 0, text.data(), 7, cut, 3), 0);
    EXPECT_EQ(hlx::os::getLastError(), 122u);
    EXPECT_EQ(std::u16string(cut, 3), u"a\u554Ax");
    const std::u16string wide = u"a\u554A\U00010000";
    EXPECT_EQ(hlx::os::wideCharToMultiByte(54936, 0, wide.data(), 4, nullptr, 0, nullptr, nullptr), 7);
    char bytes[7] = {};
    EXPECT_EQ(hlx::os::wideCharToMultiByte(54936, 0, wide.data(), 4, bytes, 7, nullptr, nullptr), 7);
    EXPECT_EQ(std::string(bytes, 7), text);
    char short6[6] = {};
    EXPECT_EQ(hlx::os::wideCharToMultiByte(54936, 0, wide.data(), 4, short6, 6, nullptr, nullptr), 0);
    EXPECT_EQ(hlx::os::getLastError(), 122u);
    EXPECT_EQ(std::string(short6, 3), "a\xb0\xa1");
    // No default character: neither it nor its flag may be given.
    hlx::os::BOOL used = kFalse;
    EXPECT_EQ(hlx::os::wideCharToMultiByte(54936, 0, wide.data(), 4, bytes, 7, nullptr, &used), 0);
    EXPECT_EQ(hlx::os::getLastError(), 87u);
    EXPECT_TRUE(hlx::os::isValidCodePage(54936));
}

}  // namespace
