// The text forms of the exported calls: the copy-out rule, and the ANSI, OEM and wide conversions
// against Python's codecs (api_text_reference.py).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "service/api_text_forms.h"
#include "service/sv_message.h"
#include "support/code_page_scope.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

using hlx::test::CodePageScope;

// The kept ANSI code page outlives a single test, so it is forgotten before and after each one.
// Otherwise a test could convert with the page of the one before it.
class ApiTextFormsTest : public hlx::test::TestRoot {
  protected:
    void SetUp() override {
        TestRoot::SetUp();
        hlx::service::testing::forgetAnsiCodePage();
    }
    void TearDown() override {
        hlx::service::testing::forgetAnsiCodePage();
        TestRoot::TearDown();
    }
};

// One call of the copy-out rule and its expected result. For a null length pointer the value after
// the call is not looked at, so the 0 in those rows carries no meaning.
struct CopyOutCase {
    const char* what;
    bool nullBuffer;
    bool nullLength;
    bool nullText;
    uint32_t length;      // in bytes, given
    uint32_t rc;
    uint32_t lengthAfter;
    bool written;
};

// "ABC": 4 bytes narrow, 8 bytes wide.
TEST_F(ApiTextFormsTest, CopyOutFollowsOneRuleInBothForms) {
    // The size needed includes the terminator. With less room the call returns 111 and puts that
    // size in the length; with enough it returns 0 and leaves the length as given, so 9 stays 9. A
    // null text counts as empty, and a null pointer gives 4014.
    const CopyOutCase narrow[] = {
        {"length 0", false, false, false, 0, 111, 4, false},   {"one short", false, false, false, 3, 111, 4, false},
        {"exact", false, false, false, 4, 0, 4, true},         {"larger", false, false, false, 9, 0, 9, true},
        {"null text, 0", false, false, true, 0, 111, 1, false}, {"null text, 1", false, false, true, 1, 0, 1, true},
        {"null buffer", true, false, false, 9, 4014, 9, false}, {"null length", false, true, false, 9, 4014, 0, false},
    };
    // The wide form counts bytes too, not characters: "ABC" needs 8, so 7 is short. Even an empty
    // text needs 2, which is why a length of 1 fails here but is enough in the narrow form.
    const CopyOutCase wide[] = {
        {"length 0", false, false, false, 0, 111, 8, false},   {"one short", false, false, false, 7, 111, 8, false},
        {"exact", false, false, false, 8, 0, 8, true},         {"larger", false, false, false, 20, 0, 20, true},
        {"null text, 1", false, false, true, 1, 111, 2, false}, {"null text, 2", false, false, true, 2, 0, 2, true},
        {"null buffer", true, false, false, 9, 4014, 9, false}, {"null length", false, true, false, 9, 4014, 0, false},
    };
    for (const CopyOutCase& c : narrow) {
        SCOPED_TRACE(std::string("narrow ") + c.what);
        char buffer[16];
        // The buffer starts full of x, so the first character tells whether a refused call has
        // written anything.
        std::memset(buffer, 'x', sizeof buffer);
        uint32_t length = c.length;
        EXPECT_EQ(copyStringOut(c.nullBuffer ? nullptr : buffer, c.nullText ? nullptr : "ABC",
                                c.nullLength ? nullptr : &length),
                  c.rc);
        if (!c.nullLength) {
            EXPECT_EQ(length, c.lengthAfter);
        }
        if (c.written) {
            EXPECT_STREQ(buffer, c.nullText ? "" : "ABC");
        } else {
            EXPECT_EQ(buffer[0], 'x');
        }
    }
    for (const CopyOutCase& c : wide) {
        SCOPED_TRACE(std::string("wide ") + c.what);
        char16_t buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), u'x');
        uint32_t length = c.length;
        EXPECT_EQ(copyStringOutW(c.nullBuffer ? nullptr : buffer, c.nullText ? nullptr : u"ABC",
                                 c.nullLength ? nullptr : &length),
                  c.rc);
        if (!c.nullLength) {
            EXPECT_EQ(length, c.lengthAfter);
        }
        if (c.written) {
            EXPECT_EQ(std::u16string(buffer), c.nullText ? u"" : u"ABC");
        } else {
            EXPECT_EQ(buffer[0], u'x');
        }
    }
}

// Two digits make one byte: "e282ac" gives the three bytes E2 82 AC. A single digit left at the
// end is ignored.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Four digits make one UTF-16 unit, the high byte first: "20ac" gives U+20AC.
std::u16string unitsFromHex(const std::string& hex) {
    std::u16string out;
    for (size_t i = 0; i + 3 < hex.size(); i += 4) {
        out.push_back(static_cast<char16_t>(std::stoi(hex.substr(i, 4), nullptr, 16)));
    }
    return out;
}

std::vector<std::vector<std::string>> referenceLines() {
    const std::string script = std::string(HLX_SOURCE_DIR) + "/tests/service/api_text_reference.py";
    std::string output;
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "/usr/bin/env";
    std::vector<std::string> args = {script};
    // env needs the program's name in front of the script, while the interpreter itself takes the
    // script directly.
    if (python == "/usr/bin/env") args.insert(args.begin(), "python3");
    EXPECT_EQ(hlx::test::runProgram(python, args, &output), 0);
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        // Fields are split at white space, so an empty field would disappear and move the later
        // ones forward. The script has to print something for each field.
        for (std::string part; fields >> part;) parts.push_back(part);
        lines.push_back(parts);
    }
    return lines;
}

TEST_F(ApiTextFormsTest, ConversionsMatchPythonsCodecs) {
    const auto lines = referenceLines();
    // The exact number of lines is required first, because a script that printed too little would
    // otherwise pass with fewer comparisons.
    ASSERT_EQ(lines.size(), 1280u);
    int checked = 0;
    for (const auto& f : lines) {
        SCOPED_TRACE(f[0] + " " + f[1] + " " + f[2] + " " + f[3]);
        if (f[0] == "O" || f[0] == "A") {
            const bool toOem = f[0] == "O";
            // An O line names the ANSI page first and the OEM page second, an A line the other way
            // round. In both, the source bytes are in field 3 and the expected ones in field 4.
            const uint32_t ansi = static_cast<uint32_t>(std::stoul(toOem ? f[1] : f[2]));
            const uint32_t oem = static_cast<uint32_t>(std::stoul(toOem ? f[2] : f[1]));
            CodePageScope pages(ansi, oem);
            const std::string source = fromHex(f[3]);
            const std::string expected = fromHex(f[4]);
            if (toOem) {
                std::unique_ptr<char[]> copy;
                ASSERT_EQ(copyAnsiToOem(source.c_str(), copy, nullptr), 0u);
                EXPECT_EQ(std::string(copy.get()), expected);
                EXPECT_EQ(ansiToOem(source.c_str()), expected);
            } else {
                EXPECT_EQ(oemToAnsi(source.c_str()), expected);
                EXPECT_EQ(std::string(OemArgument(source.c_str()).get()), expected);
            }
        } else {
            const uint32_t ansi = static_cast<uint32_t>(std::stoul(f[1]));
            CodePageScope pages(ansi, 437);
            // Each line can bring another ANSI page, and the kept one does not follow a new scope
            // by itself, so it is dropped after the scope is set.
            hlx::service::testing::forgetAnsiCodePage();
            const std::string narrow = fromHex(f[2]);
            const std::u16string wide = unitsFromHex(f[3]);
            std::unique_ptr<char[]> copy;
            EXPECT_EQ(copyWideToAnsi(wide.c_str(), copy, nullptr), 0u);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(std::string(copy.get()), narrow);
            // The zeros supply the terminator, since just the bytes of the text are copied in.
            char buffer[16] = {};
            std::memcpy(buffer, narrow.data(), narrow.size());
            uint32_t length = 0;
            ASSERT_EQ(convertAnsiToWideInPlace(buffer, sizeof buffer, &length, nullptr), 0u);
            // Four bytes are one UTF-16 unit and its terminator, so each of these lines tests a
            // single unit.
            EXPECT_EQ(length, 4u);
            char16_t back[2];
            // The units are copied out because a char buffer need not be aligned for char16_t.
            std::memcpy(back, buffer, sizeof back);
            EXPECT_EQ(back[0], wide[0]);
            EXPECT_EQ(back[1], u'\0');
        }
        ++checked;
    }
    EXPECT_EQ(checked, 1280);
}

TEST_F(ApiTextFormsTest, WideToAnsiIsMeasuredAndReportsALackingCharacter) {
    {
        CodePageScope pages(65001, 437);
        hlx::service::testing::forgetAnsiCodePage();
        // Three characters of three bytes each: more than twice the characters plus one.
        std::unique_ptr<char[]> copy;
        // The result is nine bytes and a terminator, ten in all, where twice the three characters
        // plus one would give room for seven.
        ASSERT_EQ(copyWideToAnsi(u"\u20ac\u20ac\u20ac", copy, nullptr), 0u);
        EXPECT_EQ(std::string(copy.get()), "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac");
        EXPECT_EQ(copyWideToAnsi(u"\u0100", copy, nullptr), 0u);  // every character fits UTF-8
    }
    CodePageScope pages(1252, 437);
    hlx::service::testing::forgetAnsiCodePage();
    std::unique_ptr<char[]> copy;
    // Page 1252 has no U+0100, so the call reports 4027. A null text has its own code, 4016, and
    // leaves no copy.
    EXPECT_EQ(copyWideToAnsi(u"A\u0100", copy, nullptr), 4027u);
    EXPECT_EQ(copyWideToAnsi(nullptr, copy, nullptr), 4016u);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(copyAnsiToOem(nullptr, copy, nullptr), 4016u);
}

TEST_F(ApiTextFormsTest, WideInPlaceNeedsTheWideSizeAndKeepsItInTheLength) {
    CodePageScope pages(1252, 437);
    char buffer[24] = "10.1.2.345";  // 11 characters with the terminator: 22 bytes wide
    uint32_t length = 0;
    // The size is checked before anything is converted. The text is overwritten in place, so a
    // caller who gets 111 still has it whole and can try again with the 22 bytes reported.
    EXPECT_EQ(convertAnsiToWideInPlace(buffer, 20, &length, nullptr), 111u);
    EXPECT_EQ(length, 22u);
    EXPECT_STREQ(buffer, "10.1.2.345");  // unchanged
    EXPECT_EQ(convertAnsiToWideInPlace(buffer, 22, &length, nullptr), 0u);
    EXPECT_EQ(length, 22u);
    char16_t wide[11];
    std::memcpy(wide, buffer, sizeof wide);
    EXPECT_EQ(std::u16string(wide), u"10.1.2.345");
}

TEST_F(ApiTextFormsTest, TheKeptAnsiCodePageIsAskedOnce) {
    {
        CodePageScope pages(1252, 437);
        // This first call fixes the page. The next scope changes the system's answer but not the
        // kept one, until it is forgotten.
        EXPECT_EQ(keptAnsiCodePage(), 1252u);
    }
    CodePageScope pages(65001, 437);
    EXPECT_EQ(keptAnsiCodePage(), 1252u);  // kept
    hlx::service::testing::forgetAnsiCodePage();
    EXPECT_EQ(keptAnsiCodePage(), 65001u);
}

TEST_F(ApiTextFormsTest, CommApiFailuresLogMessage8Or111) {
    hlx::test::installShippedCatalogues();
    struct Case {
        uint32_t code;
        const char16_t* id;
    };
    // Code 8 has a message of its own. 111 and 4027 both log HLX0111, yet the caller gets back the
    // code it passed in.
    for (const Case& c : {Case{8, u"HLX0008"}, Case{111, u"HLX0111"}, Case{4027, u"HLX0111"}}) {
        // A new message object for each code, so that an ID left by the previous round can't
        // satisfy the check.
        SvMessage error("Velmora", "Comm-API", 0u);
        EXPECT_EQ(logCommApiRc(c.code, &error), c.code);
        EXPECT_EQ(error.getMessageId(), std::u16string(c.id)) << c.code;
        EXPECT_EQ(error.getClass(), 2u);
    }
}

}  // namespace
