// The catalogue format: what a catalogue may hold, and every fault that makes it invalid.
#include "os/message_catalogue.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <string>
#include <vector>

namespace {

using hlx::os::CatalogueError;
using hlx::os::MessageCatalogue;
using hlx::os::parseMessageCatalogue;

// One accepted catalogue: its complete content and the full set of entries it must yield. `texts`
// is an ordered map, so walking it gives the numbers in ascending order, which is the order the
// test then demands of `numbers()` whatever the order in the file.
struct GoodCase {
    const char* name;
    std::string content;
    std::map<uint32_t, std::u16string> texts;  // every number the catalogue must list, exactly
};

TEST(MessageCatalogueFormat, AcceptsWhatTheFormatAllows) {
    // The surrogate-pair row joins two escapes into one character: 0xD83D gives 0x3D << 10 =
    // 0xF400, 0xDE00 gives 0x200, and 0x10000 + 0xF400 + 0x200 = 0x1F600. The rows for number
    // 65535 and for a text of 65535 units sit exactly on the limits; their partners one step above
    // are in the list of faults.
    const std::vector<GoodCase> cases = {
        {"version line alone", "version 1\n", {}},
        {"no final newline", "version 1\n1 = \"a\"", {{1, u"a"}}},
        {"byte-order mark and CR LF", "\xEF\xBB\xBFversion 1\r\n1 = \"a\"\r\n2 = \"b\"\r\n", {{1, u"a"}, {2, u"b"}}},
        {"comments and blanks everywhere",
         "# head\n\n   # indented\nversion 1   # trailing\n\n7 = \"x\" # note\n\t8\t=\t\"y\"\t\n9=\"z\"\n",
         {{7, u"x"}, {8, u"y"}, {9, u"z"}}},
        {"simple escapes", "version 1\n1 = \"q\\\"b\\\\n\\nt\\tr\\r\"\n", {{1, u"q\"b\\n\nt\tr\r"}}},
        {"\\u in both cases", "version 1\n1 = \"\\u00e9\\u20AC\"\n", {{1, u"\u00e9\u20ac"}}},
        {"\\u surrogate pair", "version 1\n1 = \"\\uD83D\\uDE00!\"\n", {{1, u"\U0001F600!"}}},
        {"raw UTF-8 of every length", "version 1\n1 = \"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"\n",
         {{1, u"A\u00e9\u20ac\U0001F600"}}},
        {"raw tab and '#' inside the text", "version 1\n1 = \"a\tb # c\"\n", {{1, u"a\tb # c"}}},
        {"empty text", "version 1\n1 = \"\"\n", {{1, u""}}},
        {"lowest and highest number", "version 1\n0 = \"lo\"\n65535 = \"hi\"\n", {{0, u"lo"}, {65535, u"hi"}}},
        {"numbers in any order", "version 1\n30 = \"c\"\n10 = \"a\"\n20 = \"b\"\n",
         {{10, u"a"}, {20, u"b"}, {30, u"c"}}},
        {"inserts are plain text", "version 1\n956 = \"V%1R%2M%3\"\n", {{956, u"V%1R%2M%3"}}},
        {"longest text", "version 1\n1 = \"" + std::string(65535, 'a') + "\"\n",
         {{1, std::u16string(65535, u'a')}}},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCatalogue catalogue;
        CatalogueError error;
        // ASSERT rather than EXPECT, because the checks below say nothing about a catalogue that
        // did not parse.
        ASSERT_TRUE(parseMessageCatalogue(c.content, &catalogue, &error)) << error.line << ": " << error.reason;
        std::vector<uint32_t> expectedNumbers;
        for (const auto& [number, text] : c.texts) {
            expectedNumbers.push_back(number);
            // `contains` is checked apart from `text`, because an empty text and a missing number
            // both read as an empty string; only `contains` tells number 1 of the "empty text"
            // case from a number that was not given.
            EXPECT_TRUE(catalogue.contains(number)) << number;
            EXPECT_EQ(catalogue.text(number), text) << number;
        }
        // Comparing the whole list also catches a number too many, which the loop above would
        // miss. For entries written as 30, 10, 20 the list must be 10, 20, 30.
        EXPECT_EQ(catalogue.numbers(), expectedNumbers);
        // No case defines 12345, so it stands for a missing number: not contained, and its text is
        // empty rather than an error.
        EXPECT_FALSE(catalogue.contains(12345));
        EXPECT_TRUE(catalogue.text(12345).empty());
    }
}

// One refused catalogue and how the refusal must be reported. `reason` is matched as a substring,
// so the rest of the wording may change without touching the table.
struct BadCase {
    const char* name;
    std::string content;
    uint32_t line;       // where the fault is reported (0: the file as a whole)
    const char* reason;  // a part of the reason
};

TEST(MessageCatalogueFormat, RefusesEveryFaultWithItsLine) {
    auto entry = [](const std::string& line) { return "version 1\n" + line + "\n"; };
    const std::vector<BadCase> cases = {
        {"empty file", "", 0, "no version line"},
        {"comments only", "# nothing\n\n", 0, "no version line"},
        {"entry before the version", "1 = \"a\"\nversion 1\n", 1, "version line"},
        {"unknown version", "version 2\n", 1, "unknown version 2"},
        {"version without blank", "version1\n", 1, "version line"},
        {"version with more after it", "version 1 x\n", 1, "version line"},
        {"version line twice", "version 1\nversion 1\n", 2, "expected a message number"},
        {"number too large", entry("65536 = \"a\""), 2, "above 65535"},
        {"number far too large", entry("99999999999999999999 = \"a\""), 2, "above 65535"},
        {"leading zero", entry("01 = \"a\""), 2, "leading zero"},
        {"negative number", entry("-1 = \"a\""), 2, "message number"},
        {"no '='", entry("1 \"a\""), 2, "'='"},
        {"unquoted text", entry("1 = a"), 2, "quoted text"},
        {"nothing after '='", entry("1 ="), 2, "quoted text"},
        {"single quotes", entry("1 = 'a'"), 2, "quoted text"},
        {"no closing quote", entry("1 = \"a"), 2, "closing quote"},
        {"backslash at the end", entry("1 = \"a\\"), 2, "closing quote"},
        {"text after the quote", entry("1 = \"a\" b"), 2, "after the closing quote"},
        {"second text", entry("1 = \"a\" \"b\""), 2, "after the closing quote"},
        {"unknown escape", entry("1 = \"\\x41\""), 2, "unknown escape"},
        {"\\u with three digits", entry("1 = \"\\u123\""), 2, "four hex digits"},
        {"\\u with a non-hex digit", entry("1 = \"\\u12G4\""), 2, "four hex digits"},
        {"\\u0000", entry("1 = \"a\\u0000b\""), 2, "\\u0000"},
        {"lone low surrogate", entry("1 = \"\\uDC00\""), 2, "low surrogate"},
        {"lone high surrogate", entry("1 = \"\\uD800x\""), 2, "high surrogate"},
        {"high surrogate before a non-surrogate", entry("1 = \"\\uD800\\u0041\""), 2, "high surrogate"},
        {"raw control character", entry("1 = \"a\x01\""), 2, "control character"},
        {"raw DEL", entry("1 = \"a\x7F\""), 2, "control character"},
        {"CR inside a line", entry("1 = \"a\rb\""), 2, "control character"},
        {"NUL byte", entry(std::string("1 = \"a\0b\"", 9)), 2, "NUL"},
        {"invalid UTF-8 in a text", entry("1 = \"\xC3\x28\""), 2, "UTF-8"},
        {"invalid UTF-8 in a comment", "version 1\n# caf\xE9\n", 2, "UTF-8"},
        {"overlong form", entry("1 = \"\xC0\xAF\""), 2, "UTF-8"},
        {"encoded surrogate", entry("1 = \"\xED\xA0\x80\""), 2, "UTF-8"},
        {"above U+10FFFF", entry("1 = \"\xF4\x90\x80\x80\""), 2, "UTF-8"},
        {"truncated sequence at the end", "version 1\n1 = \"a\"\n# \xE2\x82", 3, "UTF-8"},
        {"number given twice", "version 1\n5 = \"a\"\n6 = \"b\"\n5 = \"c\"\n", 4, "given twice (first on line 2)"},
        {"number given twice, once empty", "version 1\n5 = \"\"\n5 = \"c\"\n", 3, "given twice"},
        {"text too long", entry("1 = \"" + std::string(65536, 'a') + "\""), 2, "longer than 65535"},
        {"file too large", "version 1\n#" + std::string(hlx::os::kMaxCatalogueBytes, 'a') + "\n", 0, "limit"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCatalogue catalogue;
        CatalogueError error;
        // Fills the catalogue first, so that the size check at the end proves that a failed parse
        // empties it. With a fresh catalogue that check would pass even if the parser left its
        // output alone.
        ASSERT_TRUE(parseMessageCatalogue("version 1\n1 = \"kept?\"\n", &catalogue, &error));
        ASSERT_FALSE(parseMessageCatalogue(c.content, &catalogue, &error));
        // Line and reason are checked separately, and the reason is printed on a mismatch, since a
        // wrong line often means that another rule refused the content first.
        EXPECT_EQ(error.line, c.line) << error.reason;
        EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.reason;
        EXPECT_EQ(catalogue.size(), 0u);  // nothing of a bad catalogue is kept
    }
}

// glibc's UTF-8 decoder is the reference: every one- to four-byte sequence around the boundaries of
// the encoding is accepted exactly when iconv accepts it, and decodes to the same UTF-16.
TEST(MessageCatalogueFormat, DecodesUtf8AsIconvDoes) {
    // The target comes first in `iconv_open`. Naming the byte order keeps iconv from writing a
    // byte-order mark, and little-endian units can be read directly as `char16_t` on a
    // little-endian host.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Converts one sequence with iconv. Returns false for an invalid or incomplete sequence and
    // leaves `out` alone then; otherwise `out` holds the UTF-16 units.
    auto reference = [&](const std::string& bytes, std::u16string* out) {
        // A call without buffers puts the descriptor back into its initial state, so that a
        // sequence refused before cannot influence this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::string in = bytes;
        // Eight units are ample: the sequences have at most four bytes, and UTF-8 gives no more
        // than one UTF-16 unit per byte.
        char16_t units[8];
        char* inPtr = in.data();
        size_t inLeft = in.size();
        char* outPtr = reinterpret_cast<char*>(units);
        size_t outLeft = sizeof units;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
        // `outLeft` counts bytes. For a surrogate pair 12 of the 16 remain, so (16 - 12) / 2 = 2
        // units are taken.
        out->assign(units, (sizeof units - outLeft) / 2);
        return true;
    };
    std::vector<std::string> sequences;
    // Lead bytes run over the whole non-ASCII range, including those that are invalid as a lead.
    // Second bytes start at 0x20, because the format refuses raw control characters that iconv
    // would accept.
    for (int a = 0x80; a < 0x100; ++a) {
        sequences.push_back(std::string(1, static_cast<char>(a)));
        for (int b = 0x20; b < 0x100; ++b) {
            std::string two{static_cast<char>(a), static_cast<char>(b)};
            sequences.push_back(two);
            // Lead bytes below 0xE0 can start at most a two-byte form, so longer sequences would
            // add nothing for them.
            if (a < 0xE0) continue;
            // The third byte is tested at the edges of the continuation range: 0x80 and 0xBF are
            // its ends, 0xC0 lies just above it and 0x41 is plain ASCII.
            for (int c : {0x41, 0x80, 0xBF, 0xC0}) {
                sequences.push_back(two + static_cast<char>(c));
                if (a >= 0xF0) sequences.push_back(two + static_cast<char>(c) + '\x80');
            }
        }
    }
    size_t accepted = 0;
    for (const std::string& bytes : sequences) {
        // These bytes mean something to the catalogue itself: a quote ends the text, a backslash
        // starts an escape and DEL is refused. The two sides would then differ for reasons that
        // have nothing to do with UTF-8.
        if (bytes.find_first_of("\"\\\x7F") != std::string::npos) continue;
        std::u16string expected;
        bool valid = reference(bytes, &expected);
        MessageCatalogue catalogue;
        // No error object is passed, so this loop also covers a parse whose caller does not ask
        // for the reason.
        bool parsed = parseMessageCatalogue("version 1\n1 = \"" + bytes + "\"\n", &catalogue, nullptr);
        // The cast through `unsigned char` prints a lead byte such as 0xC3 as c3; a negative
        // `char` would be printed sign-extended.
        ASSERT_EQ(parsed, valid) << std::hex << static_cast<int>(static_cast<unsigned char>(bytes[0])) << " "
                                 << bytes.size();
        if (valid) {
            ++accepted;
            EXPECT_EQ(catalogue.text(1), expected);
        }
    }
    iconv_close(cd);
    // Guards against agreement by refusing everything. The two-byte forms alone, 30 lead bytes
    // from 0xC2 to 0xDF with 64 continuation bytes, give 1920 accepted sequences.
    EXPECT_GT(accepted, 1000u);
}

}  // namespace
