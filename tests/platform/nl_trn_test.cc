/*
 * Runs the NlTrn conversion routines between wide, multi-byte, OEM and ANSI text and checks the
 * return code, the converted units and the message each failure leaves. The fixture replaces the
 * process's message sink with one that collects messages in a shared vector, and puts the old sink
 * back afterwards. A test makes a call, compares its result and then uses onlyMessage to examine
 * the single message, or expects the vector to be empty. Tests that make several failing calls
 * clear the vector between them, since onlyMessage insists on exactly one entry.
 */
#include "platform/nl_trn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "os/message_seam.h"
#include "support/code_page_scope.h"

namespace {

using hlx::test::CodePageScope;

// The vector lives in a function because the sink lambda captures nothing and so cannot reach a
// member of the fixture.
std::vector<hlx::os::FailureMessage>& captured() {
    static std::vector<hlx::os::FailureMessage> messages;
    return messages;
}

class NlTrnTest : public ::testing::Test {
protected:
    void SetUp() override {
        captured().clear();
        // The sink is shared by the whole process, so the one it replaces is kept for TearDown;
        // without that, later tests would still write into this vector.
        previous_ = hlx::os::setMessageSink([](const hlx::os::FailureMessage& m) { captured().push_back(m); });
    }
    void TearDown() override { hlx::os::setMessageSink(previous_); }

    // A stand-in for the caller's error object: the routines only hand it on.
    SvMessage* errorObject() { return reinterpret_cast<SvMessage*>(&errorObjectStorage_); }

    // The one message the call left, checked for what every message of the family carries.
    const hlx::os::FailureMessage& onlyMessage(uint32_t number) {
        EXPECT_EQ(captured().size(), 1u);
        // EXPECT does not stop the test, so an empty entry is added to keep front() valid when no
        // message came. The returned reference lasts until the vector is cleared or gets another
        // message.
        if (captured().empty()) captured().emplace_back();
        const hlx::os::FailureMessage& m = captured().front();
        EXPECT_EQ(m.number, number);
        EXPECT_EQ(m.component, "NLS");
        EXPECT_EQ(m.library, "hlxcomsg.dll");
        EXPECT_EQ(m.messageClass, 2u);
        EXPECT_FALSE(m.print);
        EXPECT_EQ(m.errorObject, static_cast<void*>(errorObject()));
        return m;
    }

private:
    hlx::os::MessageSink previous_ = nullptr;
    int errorObjectStorage_ = 0;
};

TEST_F(NlTrnTest, NullPointersGive4016WithTheParameterMessage) {
    char narrow[8] = "abc";
    char16_t wide[8] = u"abc";
    uint32_t count = 0;
    SvMessage* e = errorObject();
    // Each call passes one null pointer and otherwise usable arguments, so the 4016 can come from
    // that pointer alone. The name is shown by SCOPED_TRACE when a call in the loop fails.
    const std::vector<std::pair<const char*, std::function<uint32_t()>>> calls = {
        {"size text", [&] { return NlTrnWideToMultiByteSize(1252, nullptr, &count, e); }},
        {"size count", [&] { return NlTrnWideToMultiByteSize(1252, wide, nullptr, e); }},
        {"sizeN text", [&] { return NlTrnWideToMultiByteSizeN(1252, nullptr, 3, &count, e); }},
        {"sizeN count", [&] { return NlTrnWideToMultiByteSizeN(1252, wide, 3, nullptr, e); }},
        {"to narrow text", [&] { return NlTrnWideToMultiByte(1252, nullptr, 8, narrow, e); }},
        {"to narrow target", [&] { return NlTrnWideToMultiByte(1252, wide, 8, nullptr, e); }},
        {"to narrow N target", [&] { return NlTrnWideToMultiByteN(1252, wide, 3, 8, nullptr, e); }},
        {"to wide text", [&] { return NlTrnMultiByteToWide(1252, nullptr, 4, wide, 8, &count, e); }},
        {"to wide target", [&] { return NlTrnMultiByteToWide(1252, narrow, 4, nullptr, 8, &count, e); }},
        {"to wide count", [&] { return NlTrnMultiByteToWide(1252, narrow, 4, wide, 8, nullptr, e); }},
        {"in place", [&] { return NlTrnMultiByteToWideInPlace(1252, nullptr, e); }},
        {"to OEM source", [&] { return NlTrnCharToOem(nullptr, narrow, e); }},
        {"to OEM target", [&] { return NlTrnCharToOem(narrow, nullptr, e); }},
        {"to OEM buffer", [&] { return NlTrnCharToOemBuff(narrow, 3, nullptr, e); }},
        {"to ANSI target", [&] { return NlTrnOemToChar(narrow, nullptr, e); }},
        {"to ANSI buffer", [&] { return NlTrnOemToCharBuff(nullptr, 3, narrow, e); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        captured().clear();
        EXPECT_EQ(call(), 4016u);
        // Two numbers are in play: the routine returns 4016, while the message it logs is 4021 and
        // carries the 4016 as its last insert. In the failed conversions further down, 4016 is the
        // number of the message itself.
        const hlx::os::FailureMessage& m = onlyMessage(4021);
        EXPECT_EQ(m.inserts[0], "NLS");
        EXPECT_GT(std::stoul(m.inserts[1]), 0u);  // the line of the failed check
        EXPECT_EQ(m.inserts[2], "hlxnltrn");
        EXPECT_FALSE(m.inserts[3].empty());       // the source file's time stamp
        EXPECT_EQ(m.inserts[4], "4016");
        EXPECT_EQ(m.hasInsert, (std::array<bool, 5>{true, true, true, true, true}));
    }
    // narrow was the target in several of these calls, so its old text shows that the pointers are
    // checked before anything is written.
    EXPECT_STREQ(narrow, "abc");
}

TEST_F(NlTrnTest, WideToMultiByteFillsTheTargetAndReportsTheDefaultCharacter) {
    char target[16];
    // Filling the target with x means that the comparison below succeeds only if the routine
    // writes the terminator itself.
    std::memset(target, 'x', sizeof target);
    EXPECT_EQ(NlTrnWideToMultiByte(1252, u"Gr\u00FC\u00DF", 16, target, errorObject()), 0u);
    EXPECT_STREQ(target, "Gr\xFC\xDF");
    EXPECT_TRUE(captured().empty());

    // A character the page lacks: the target is filled all the same, and 4027 is returned.
    EXPECT_EQ(NlTrnWideToMultiByte(1252, u"a\u4E00b", 16, target, errorObject()), 4027u);
    EXPECT_STREQ(target, "a?b");
    // 4027 works as a warning: the caller gets a complete, terminated text in which ? stands for
    // the character that page 1252 lacks. Callers that treat every nonzero return as a failure
    // would drop a usable result.
    const hlx::os::FailureMessage& m = onlyMessage(4027);
    EXPECT_EQ(m.hasInsert, (std::array<bool, 5>{}));
}

TEST_F(NlTrnTest, FailedConversionsReturnTheWindowsErrorWithTheSystemMessage) {
    char target[4];
    char16_t wide[4];
    uint32_t bytes = 99;
    struct Case {
        const char* name;
        std::function<uint32_t()> call;
        uint32_t code;
        const char* function;
    };
    // The sizes are chosen to miss narrowly: "abcd" needs 5 bytes with its terminator but has 4,
    // and "abcde" needs 6 units but has 4. Windows itself reads a target size of 0 as a question
    // for the needed size, so the routines must report 122 there instead of passing on a count. In
    // the UTF-8 case, C3 announces a continuation byte and ( is none.
    const Case cases[] = {
        {"short target", [&] { return NlTrnWideToMultiByte(1252, u"abcd", 4, target, errorObject()); }, 122,
         "WideCharToMultiByte"},
        {"target size 0", [&] { return NlTrnWideToMultiByteN(1252, u"ab", 2, 0, target, errorObject()); }, 122,
         "WideCharToMultiByte"},
        {"unknown code page", [&] { return NlTrnWideToMultiByte(12345, u"a", 4, target, errorObject()); }, 87,
         "WideCharToMultiByte"},
        {"invalid UTF-8", [&] { return NlTrnMultiByteToWide(65001, "a\xC3(", 4, wide, 4, &bytes, errorObject()); },
         1113, "MultiByteToWideChar"},
        {"invalid 932 pair", [&] { return NlTrnMultiByteToWide(932, "\x85\x40", 2, wide, 4, &bytes, errorObject()); },
         1113, "MultiByteToWideChar"},
        {"short wide target", [&] { return NlTrnMultiByteToWide(1252, "abcde", 6, wide, 4, &bytes, errorObject()); },
         122, "MultiByteToWideChar"},
        {"wide target size 0", [&] { return NlTrnMultiByteToWide(1252, "a", 2, wide, 0, &bytes, errorObject()); },
         122, "MultiByteToWideChar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        captured().clear();
        EXPECT_EQ(c.call(), c.code);
        const hlx::os::FailureMessage& m = onlyMessage(4016);
        EXPECT_EQ(m.inserts[0], c.function);
        EXPECT_EQ(m.inserts[1], std::to_string(c.code));
        // Just the function name and the decimal error code are set as inserts; the other three
        // places stay marked as absent.
        EXPECT_EQ(m.hasInsert, (std::array<bool, 5>{true, true, false, false, false}));
    }
    // Starting from 99 shows that a failing call sets the count to 0, so the caller does not go on
    // with an old value.
    EXPECT_EQ(bytes, 0u) << "a failed conversion writes no count";
}

TEST_F(NlTrnTest, CountedConversionsCoverExactlyTheirUnits) {
    char target[8];
    std::memset(target, 'x', sizeof target);
    // The 3 units include an embedded zero and give 93 FA, 00 and 61, four bytes in all. The fifth
    // byte is still x, because the counted form neither stops at a zero nor adds a terminator.
    EXPECT_EQ(NlTrnWideToMultiByteN(932, u"\u65E5\0a", 3, 8, target, errorObject()), 0u);
    EXPECT_EQ(std::string(target, 5), std::string("\x93\xFA\0ax", 5));

    uint32_t count = 99;
    EXPECT_EQ(NlTrnWideToMultiByteSize(932, u"\u65E5a", &count, errorObject()), 0u);
    EXPECT_EQ(count, 4u);  // two bytes, one byte, the terminator
    // Counted sizes leave out the terminator: 3 bytes for the euro sign, 1 for the zero and 3
    // again make 7.
    EXPECT_EQ(NlTrnWideToMultiByteSizeN(65001, u"\u20AC\0\u20AC", 3, &count, errorObject()), 0u);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(NlTrnWideToMultiByteSizeN(12345, u"a", 1, &count, errorObject()), 87u);
    EXPECT_EQ(count, 0u);
    // The unknown code page above left a message, which would spoil the check for an empty vector
    // at the end.
    captured().clear();

    // An empty counted text converts to nothing and succeeds.
    EXPECT_EQ(NlTrnWideToMultiByteSizeN(1252, u"", 0, &count, errorObject()), 0u);
    EXPECT_EQ(count, 0u);
    // Windows refuses a length of 0, so the routines have to handle it themselves. The target must
    // stay as it was, which is why the byte 93 from the first conversion is still there.
    EXPECT_EQ(NlTrnWideToMultiByteN(1252, u"a", 0, 8, target, errorObject()), 0u);
    EXPECT_EQ(target[0], '\x93');
    char16_t wide[4] = {u'z'};
    EXPECT_EQ(NlTrnMultiByteToWide(1252, "a", 0, wide, 4, &count, errorObject()), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(wide[0], u'z');
    EXPECT_TRUE(captured().empty());
}

TEST_F(NlTrnTest, Utf8TargetsConvertWithoutADefaultCharacter) {
    // WideCharToMultiByte refuses a used-default flag with UTF-8; the routine does not pass one.
    char target[16];
    EXPECT_EQ(NlTrnWideToMultiByte(65001, u"caf\u00E9 \U0001F600", 16, target, errorObject()), 0u);
    EXPECT_STREQ(target, "caf\xC3\xA9 \xF0\x9F\x98\x80");
    // The scope sets the ANSI page to UTF-8 and the OEM page to 437. Code page 0 means the ANSI
    // page, so the used-default flag has to be left out here as well, although the caller did not
    // name 65001.
    CodePageScope pages(65001, 437);
    EXPECT_EQ(NlTrnWideToMultiByte(0, u"\u00E9", 16, target, errorObject()), 0u);
    EXPECT_STREQ(target, "\xC3\xA9");
    EXPECT_TRUE(captured().empty());
}

TEST_F(NlTrnTest, MultiByteToWideCountsBytesWritten) {
    char16_t wide[8];
    uint32_t bytes = 0;
    EXPECT_EQ(NlTrnMultiByteToWide(1252, "abc", 4, wide, 8, &bytes, errorObject()), 0u);
    // The target size goes in as 16-bit units, but the count comes back in bytes: "abc" and its
    // terminator are 4 units, so 8 bytes. The emoji below becomes a surrogate pair, 2 units or 4
    // bytes.
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"abc", 4));
    EXPECT_EQ(NlTrnMultiByteToWide(65001, "\xF0\x9F\x98\x80", 4, wide, 8, &bytes, errorObject()), 0u);
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(std::u16string(wide, 2), u"\U0001F600");
}

// The buffer must hold (length + 1) 16-bit units: a wide text never has more units than its narrow
// text has bytes.
TEST_F(NlTrnTest, InPlaceConversionNeedsLengthPlusOneUnits) {
    struct Case {
        uint32_t codePage;
        const char* text;
        std::u16string wide;
    };
    const Case cases[] = {
        {1252, "abc", std::u16string(u"abc", 4)},                      // 4 units, 8 bytes
        {932, "\x93\xFA\x96\x7B", std::u16string(u"\u65E5\u672C", 3)},  // fewer units than bytes
        {65001, "\xC3\xA9\xF0\x9F\x98\x80", std::u16string(u"\u00E9\U0001F600", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t n = std::strlen(c.text) + 1;
        // The one byte past the permitted 2 * n is a guard. For "abc", n is 4, the buffer has 9
        // bytes and buffer[8] must remain #.
        std::vector<char> buffer(2 * n + 1, '#');
        std::memcpy(buffer.data(), c.text, n);
        EXPECT_EQ(NlTrnMultiByteToWideInPlace(c.codePage, buffer.data(), errorObject()), 0u);
        std::u16string result(c.wide.size(), u'\0');
        // The bytes are copied out because a char buffer need not be aligned for 16-bit units.
        std::memcpy(result.data(), buffer.data(), 2 * c.wide.size());
        EXPECT_EQ(result, c.wide);
        EXPECT_EQ(buffer[2 * n], '#') << "nothing beyond 2 x (length + 1) bytes";
    }
    char invalid[8] = "a\xC3(";
    EXPECT_EQ(NlTrnMultiByteToWideInPlace(65001, invalid, errorObject()), 1113u);
    // A failed conversion leaves the narrow text in place, so the caller can still use it.
    EXPECT_STREQ(invalid, "a\xC3(");
    // Exactly one message also proves that the three successful conversions above logged nothing.
    onlyMessage(4016);
}

TEST_F(NlTrnTest, OemRoutinesConvertInPlaceAndReturn0) {
    CodePageScope pages(1252, 850);
    // E9 in page 1252 is 82 in page 850. The 80 is the euro sign, which 850 lacks, so it turns
    // into ? and stays ? on the way back. Unlike NlTrnWideToMultiByte, these routines report no
    // such loss: they return 0 and log nothing.
    char text[] = "\xE9t\xE9 \x80";
    EXPECT_EQ(NlTrnCharToOem(text, text, errorObject()), 0u);
    EXPECT_STREQ(text, "\x82t\x82 ?");
    EXPECT_EQ(NlTrnOemToChar(text, text, errorObject()), 0u);
    EXPECT_STREQ(text, "\xE9t\xE9 ?");

    // The zero in the middle shows that the Buff forms go by the count and not by a terminator.
    char buffer[3] = {'\xFC', '\0', '\xE9'};
    char out[3];
    EXPECT_EQ(NlTrnCharToOemBuff(buffer, 3, out, errorObject()), 0u);
    EXPECT_EQ(std::string(out, 3), std::string("\x81\0\x82", 3));
    EXPECT_EQ(NlTrnOemToCharBuff(out, 3, buffer, errorObject()), 0u);
    EXPECT_EQ(std::string(buffer, 3), std::string("\xFC\0\xE9", 3));
    EXPECT_TRUE(captured().empty());
}

TEST_F(NlTrnTest, LogErrorChoosesMessage8OrMessage4027) {
    // Code 8 has its own message; other codes, such as 122 here, fall back to 4027, so the logged
    // number need not match the code passed in.
    for (const auto& [code, number] : {std::pair{8u, 8u}, std::pair{4027u, 4027u}, std::pair{122u, 4027u}}) {
        captured().clear();
        NlTrnLogError(code, errorObject());
        EXPECT_EQ(onlyMessage(number).hasInsert, (std::array<bool, 5>{}));
    }
}

}  // namespace
