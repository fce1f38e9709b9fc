// The administration family's shared routines: blank trimming, the copies into other code pages,
// widening in place within the caller's size, and the message of a failure.
#include "admin/admin_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/message_seam.h"
#include "support/code_page_scope.h"
#include "support/test_root.h"

namespace {

using namespace hlx::admin;

// The message sink below captures nothing, so it can reach this list only as a global. Tests that
// loop over cases clear it before each one, to count the messages of that case alone.
std::vector<hlx::os::FailureMessage> gMessages;

// Collects the failure messages in gMessages for the length of a test, then puts the previous sink
// back so that later tests do not write here.
class AdminText : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        gMessages.clear();
        previous_ = hlx::os::setMessageSink([](const hlx::os::FailureMessage& m) { gMessages.push_back(m); });
    }
    void TearDown() override {
        hlx::os::setMessageSink(previous_);
        TestRoot::TearDown();
    }

private:
    hlx::os::MessageSink previous_ = nullptr;
};

TEST(TrimTrailingBlanks, RemovesOnlyTrailingSpaces) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Only the space character counts as a blank: a tab or newline at the end stops the trimming,
    // so "abc\t " loses its space but keeps the tab.
    const Case cases[] = {
        {"", ""}, {"   ", ""}, {"abc  ", "abc"}, {"  abc", "  abc"}, {"a b ", "a b"}, {"abc\t ", "abc\t"}, {"abc\n", "abc\n"},
    };
    for (const Case& c : cases) {
        // Trimming shortens the text where it lies, so it needs a writable copy of the literal.
        std::string text = c.in;
        trimTrailingBlanks(text.data());
        EXPECT_STREQ(text.c_str(), c.out) << '"' << c.in << '"';
    }
    // A null text must be accepted and do nothing.
    trimTrailingBlanks(nullptr);
}

TEST_F(AdminText, CopiesConvertBetweenTheAnsiOemAndWideForms) {
    // e-acute: 0xE9 in the ANSI code page 1252, 0x82 in the OEM code page 437 (the defaults).
    std::unique_ptr<char[]> oem;
    ASSERT_EQ(toOemCopy("Caf\xE9", &oem, 0), 0u);
    EXPECT_STREQ(oem.get(), "Caf\x82");

    std::unique_ptr<char[]> ansi;
    // The euro sign is the single byte 0x80 in code page 1252 but has no place in Latin-1, so this
    // also shows that the conversion follows the code page and does not just cut units to bytes.
    ASSERT_EQ(toMultiByteCopy(u"Caf\u00e9 \u20ac", &ansi, 0), 0u);
    EXPECT_STREQ(ansi.get(), "Caf\xE9 \x80");
    EXPECT_EQ(toOemCopy(nullptr, &oem, 0), kNullPointer);
    // A null source is reported by the return code alone, without a logged message.
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(AdminText, TheMultiByteCopyIsSizedForTheCodePage) {
    // Three units that need three bytes each in UTF-8: more than twice the length plus one.
    hlx::test::CodePageScope pages(65001, 437);
    if (processAnsiCodePage() != 65001) GTEST_SKIP() << "the library entry fixed the ANSI code page";
    std::unique_ptr<char[]> bytes;
    // The text needs 3 x 3 + 1 = 10 bytes, while doubling the length plus one would allow only 7.
    ASSERT_EQ(toMultiByteCopy(u"\u65e5\u672c\u8a9e", &bytes, 0), 0u);
    EXPECT_STREQ(bytes.get(), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
}

TEST_F(AdminText, WidenInPlaceFitsTheCallersBytesOrLogs111) {
    struct Case {
        uint32_t capacity;
        uint32_t rc;
    };
    // "Caf\xE9" widens to 5 units with the terminator: 10 bytes.
    const Case cases[] = {{10, 0}, {64, 0}, {9, kBufferTooSmall}, {0, kBufferTooSmall}};
    for (const Case& c : cases) {
        gMessages.clear();
        // Declared as char16_t so that the widened text is properly aligned; the call sees the
        // same storage as bytes.
        char16_t buffer[32] = {};
        std::memcpy(buffer, "Caf\xE9", 5);
        uint32_t length = 0;
        EXPECT_EQ(widenInPlace(reinterpret_cast<char*>(buffer), c.capacity, &length, 0), c.rc) << c.capacity;
        // The needed size is reported on success and on failure alike, so a caller can retry with
        // enough room.
        EXPECT_EQ(length, 10u);
        if (c.rc == 0) {
            EXPECT_EQ(std::u16string(buffer), u"Caf\u00e9");
            EXPECT_TRUE(gMessages.empty());
        } else {
            EXPECT_STREQ(reinterpret_cast<char*>(buffer), "Caf\xE9");  // the narrow text stays
            ASSERT_EQ(gMessages.size(), 1u);
            EXPECT_EQ(gMessages[0].number, 111u);
            EXPECT_EQ(gMessages[0].component, "Administration");
            EXPECT_EQ(gMessages[0].library, "hlxcomsg.dll");
            EXPECT_EQ(gMessages[0].messageClass, 2u);
            EXPECT_EQ(gMessages[0].errorObject, nullptr);
        }
    }
}

TEST_F(AdminText, LogAdminErrorNamesMessage8OnlyForCode8) {
    // Pairs of the code given and the message number expected. 8 has its own message; the other
    // codes here share 111, yet the return value stays the code given, so 1113 logs 111 and
    // returns 1113.
    const uint32_t codes[][2] = {{8, 8}, {111, 111}, {1113, 111}, {87, 111}};
    for (const auto& code : codes) {
        gMessages.clear();
        EXPECT_EQ(logAdminError(code[0], 0), code[0]);
        ASSERT_EQ(gMessages.size(), 1u);
        EXPECT_EQ(gMessages[0].number, code[1]) << code[0];
    }
}

TEST(CopyOut, SizeRules) {
    struct Case {
        uint32_t size;
        SizeReport report;
        uint32_t rc;
        uint32_t sizeAfter;
    };
    // "abc" needs 4 characters with its terminator. kAlways stores that 4 even when the copy fits,
    // so 9 becomes 4; kOnlyTooSmall leaves a sufficient 9 alone and stores 4 only on failure.
    const Case cases[] = {
        {4, SizeReport::kAlways, 0, 4},          {3, SizeReport::kAlways, kBufferTooSmall, 4},
        {9, SizeReport::kAlways, 0, 4},          {9, SizeReport::kOnlyTooSmall, 0, 9},
        {0, SizeReport::kOnlyTooSmall, kBufferTooSmall, 4},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // The filler shows that a refused copy writes nothing, not even a terminator.
        std::memset(buffer, 'x', sizeof buffer);
        uint32_t size = c.size;
        EXPECT_EQ(copyOut<char>("abc", buffer, &size, c.report), c.rc) << c.size;
        EXPECT_EQ(size, c.sizeAfter) << c.size;
        if (c.rc == 0) {
            EXPECT_STREQ(buffer, "abc");
        } else {
            EXPECT_EQ(buffer[0], 'x');
        }
    }
}

}  // namespace
