// Message texts from the message-resource libraries: texts by number, the fall-back texts for a
// missing library and a missing number, and the bounds of every buffer.
#include "service/pi_nl_mri_dll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nls/nl_language.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

class MessageDllTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        forget();
    }
    void TearDown() override {
        forget();
        TestRoot::TearDown();
    }
    static void forget() {
        nlResetLanguageCachesForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
    }
    // The language directory the code finds for the catalogues written below the install directory.
    static std::string languageDirectory() { return hlx::test::messageInstallDirectory() + "/MRI2924/"; }
    static void writeTexts(const std::vector<hlx::test::CatalogueText>& texts) {
        hlx::test::writeMessageCatalogue(hlx::test::messageInstallDirectory(), "MRI2924", "hlxcomsg.dll", texts);
    }
    static std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
};

TEST_F(MessageDllTest, TextsByNumberAndTheMissingStringText) {
    const std::string longText(1500, 'x');
    writeTexts({{4016, "HLXNL4016 - call %1 failed with %2"}, {5000, longText}});
    PiNlMriDll dll(PiString("hlxcomsg.dll"));
    EXPECT_NE(dll.load(), 0u);
    EXPECT_EQ(PiNlMriFile::getLanguageDirectory(), languageDirectory());

    char buffer[64];
    EXPECT_EQ(dll.loadString(4016, buffer, sizeof buffer), 34u);
    EXPECT_STREQ(buffer, "HLXNL4016 - call %1 failed with %2");
    char16_t wbuffer[64];
    EXPECT_EQ(dll.loadStringW(4016, wbuffer, sizeof wbuffer), 68u);
    EXPECT_EQ(std::u16string(wbuffer), wide("HLXNL4016 - call %1 failed with %2"));

    PiString text;
    dll.gets(text, 5000);
    EXPECT_EQ(text, std::string(999, 'x'));  // cut to the 1,000-byte buffer
    EXPECT_EQ(text.codePage, 0u);
    EXPECT_EQ(text.bigEndian, 1u);
    PiWString wtext;
    dll.getsW(wtext, 5000);
    EXPECT_EQ(wtext, std::u16string(999, u'x'));

    // A number without a text.
    dll.gets(text, 1234);
    EXPECT_EQ(text, "HLXNL0203 - hlxcomsg.dll(1234)");
    dll.getsW(wtext, 1234);
    EXPECT_EQ(wtext, u"HLXNL0203 - hlxcomsg.dll(1234)");
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(dll.loadString(1234, buffer, sizeof buffer), 30u);
    EXPECT_STREQ(buffer, "HLXNL0203 - hlxcomsg.dll(1234)");
}

TEST_F(MessageDllTest, AMissingLibraryGivesItsPathAndIsTriedAgain) {
    writeTexts({});  // the language directory exists, the library does not
    PiNlMriDll dll(PiString("hlxmsgb.dll"));
    EXPECT_EQ(dll.load(), 0u);
    const std::string expected = "HLXNL0202 - " + languageDirectory() + "hlxmsgb.dll";
    PiString text;
    dll.gets(text, 7);
    EXPECT_EQ(text, expected);
    PiWString wtext;
    dll.getsW(wtext, 7);
    EXPECT_EQ(wtext, wide(expected));
    char16_t wbuffer[300];
    EXPECT_EQ(dll.loadStringW(7, wbuffer, sizeof wbuffer), 2 * expected.size());

    // Installed later: the next call loads it.
    hlx::test::writeMessageCatalogue(hlx::test::messageInstallDirectory(), "MRI2924", "hlxmsgb.dll", {{7, "seven"}});
    dll.gets(text, 7);
    EXPECT_EQ(text, "seven");
}

TEST_F(MessageDllTest, WithoutALanguageDirectoryThePathIsTheNameAlone) {
    PiNlMriDll dll(PiString("hlxcomsg.dll"));
    PiString text;
    dll.gets(text, 1);
    EXPECT_EQ(text, "HLXNL0202 - hlxcomsg.dll");
    EXPECT_EQ(PiNlMriFile::languageDirectoryLength.load(), 0u) << "not determined: the next load asks again";
    writeTexts({{1, "one"}});
    dll.gets(text, 1);
    EXPECT_EQ(text, "one");
}

TEST_F(MessageDllTest, SmallBuffersGetWhatFitsOrNothing) {
    writeTexts({{10, "ten"}});
    PiNlMriDll dll(PiString("hlxcomsg.dll"));
    const std::string missing = "HLXNL0203 - hlxcomsg.dll(1234)";  // 30 characters

    // Narrow: as much as fits, always terminated; nothing at all for size 0.
    struct NarrowCase {
        uint32_t number;
        uint32_t size;
        std::string expected;
    };
    const NarrowCase narrow[] = {
        {1234, 2, "H"},
        {1234, 25, "HLXNL0203 - hlxcomsg.dll"},       // no room for "(" and the terminator
        {1234, 26, "HLXNL0203 - hlxcomsg.dll("},
        {1234, 30, "HLXNL0203 - hlxcomsg.dll(1234"},  // ")" needs room for the terminator too
        {10, 2, "t"},
        {10, 1, ""},
    };
    for (const NarrowCase& c : narrow) {
        SCOPED_TRACE(c.size);
        char buffer[40];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(dll.loadString(c.number, buffer, c.size), c.expected.size());
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_EQ(buffer[c.size], '#');
    }
    char untouched = '#';
    EXPECT_EQ(dll.loadString(1234, &untouched, 0), 0u);
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(dll.loadString(1234, nullptr, 40), 0u);

    // Wide: the fall-back text whole with its terminator, or the buffer untouched; its length always.
    const uint32_t needed = 2 * static_cast<uint32_t>(missing.size());
    const uint32_t sizes[] = {0, 1, needed, needed + 1, needed + 2};
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        char16_t buffer[40];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(dll.loadStringW(1234, buffer, size), needed);
        if (size >= needed + 2) {
            EXPECT_EQ(std::u16string(buffer), wide(missing));
        } else {
            EXPECT_EQ(buffer[0], u'#');
        }
    }
    EXPECT_EQ(dll.loadStringW(1234, nullptr, 100), needed);
    // A text that exists, in a buffer of one character and its terminator.
    char16_t two[3] = {u'#', u'#', u'#'};
    EXPECT_EQ(dll.loadStringW(10, two, 4), 2u);
    EXPECT_EQ(two[0], u't');
    EXPECT_EQ(two[1], u'\0');
}

TEST_F(MessageDllTest, NamesCompareAndAssign) {
    const std::string longName(300, 'n');
    PiNlMriFile file{PiString(longName)};
    EXPECT_EQ(file.nameLength(), 259u);
    EXPECT_EQ(std::string(file.name()), longName.substr(0, 259));

    PiNlMriFile a("hlxcomsg.dllXYZ", 12);
    PiNlMriFile b(PiString("hlxcomsg.dll"), 7);
    PiNlMriFile c(PiString("HLXCOMSG.DLL"));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a != c);  // byte for byte
    c = a;
    EXPECT_TRUE(c == a);
    EXPECT_EQ(PiNlMriFile(nullptr, 5).nameLength(), 0u);

    PiString text;
    file.gets(text, 1);
    EXPECT_EQ(text, "PiNlMriFile::gets() should not be called");
    PiNlMriFile& asFile = a;
    asFile.gets(text, 1);
    EXPECT_EQ(text, "PiNlMriFile::gets() should not be called");

    // A library held stays when the name is assigned; the virtual gets is the library's.
    writeTexts({{3, "three"}});
    PiNlMriDll held(PiString("hlxcomsg.dll"));
    const hlx::os::MessageLibrary module = held.load();
    ASSERT_NE(module, 0u);
    PiNlMriDll other(PiString("hlxmsgb.dll"));
    EXPECT_TRUE(held != other);
    held = other;
    EXPECT_FALSE(held != other);
    EXPECT_EQ(held.load(), module);
    PiNlMriFile& base = held;
    base.gets(text, 3);
    EXPECT_EQ(text, "three");

    EXPECT_STREQ(hlxComMsgDll.name(), "hlxcomsg.dll");
    EXPECT_STREQ(hlxMsgbDll.name(), "hlxmsgb.dll");
}

TEST_F(MessageDllTest, ShippedCataloguesGiveTheTextsTheCodeUses) {
    ASSERT_GT(hlx::test::installShippedCatalogues(), 0);
    PiNlMriDll dll(PiString("hlxcomsg.dll"));
    PiString text;
    dll.gets(text, 4016);
    EXPECT_EQ(text.compare(0, 12, "HLXNL4016 - "), 0) << text;
}

}  // namespace
