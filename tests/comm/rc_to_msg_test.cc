// The return-code texts: the message number and inserts of every row of the table (each by its first
// and last code and one just outside), the edge cases of the narrow and wide forms, the copy-out, the
// system-handle forms and the folding of codes into the general ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "comm/pi_co_system.h"
#include "hlx/hlxco.h"
#include "os/code_pages.h"
#include "os/trace_seam.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

using hlx::test::CatalogueText;

// At namespace scope, because the trace sink below is a lambda that captures nothing.
std::vector<std::string> gTraces;

// Every text shows its number and the eight inserts, so a result names the row that made it.
const uint32_t kNumbers[] = {1,    2,    5,    8,    16,   53,   87,   252,  999,  1002, 1003, 1004, 1011, 1019,
                             1134, 1144, 1152, 1153, 1154, 1155, 1156, 1157, 1158, 1159, 1167, 1400, 1402, 1403,
                             1405, 1406, 1412, 1413, 1415, 1416, 1418, 1421, 1422, 1423, 1424, 1425, 1427, 1428,
                             1429, 1435, 1436, 1470, 1471, 1476, 1477, 1490, 1492, 1700, 4000, 4001, 4002, 4018,
                             4021, 4023, 4024, 4025, 4026, 4027, 8016};

// Each test writes its own catalogue and then asks for texts. The helpers narrow and wide are for
// calls that should succeed; tests of failures call the functions directly.
class ReturnCodeTexts : public hlx::test::TestRoot {
  protected:
    void SetUp() override {
        TestRoot::SetUp();
        gTraces.clear();
        // The sink in force before is kept and put back in TearDown. Records of components outside
        // Comm- are dropped, so that tests can compare the whole list exactly.
        previous_ = hlx::os::setTraceSink([](std::string_view component, std::string_view record) {
            if (component.rfind("Comm-", 0) == 0) gTraces.push_back(std::string(component) + ": " + std::string(record));
        });
    }
    void TearDown() override {
        hlx::os::setTraceSink(previous_);
        TestRoot::TearDown();
    }
    // Texts in extra take the place of the marker with the same number. A number that has no
    // marker, such as 4019, is simply added.
    static void writeMarkerTexts(const std::vector<CatalogueText>& extra = {}) {
        std::vector<CatalogueText> texts;
        std::set<uint32_t> replaced;
        for (const CatalogueText& t : extra) replaced.insert(t.number);
        for (uint32_t n : kNumbers) {
            // With no inserts filled, message 87 reads as 87, an opening bracket, seven bars and a
            // closing bracket; the position of a text between the bars tells which insert it was.
            if (replaced.count(n) == 0) texts.push_back({n, std::to_string(n) + "[%1|%2|%3|%4|%5|%6|%7|%8]"});
        }
        // This text is itself used as an insert: code 8500 gives message 1700 with it in the first
        // place.
        texts.push_back({1740, "the function"});
        texts.insert(texts.end(), extra.begin(), extra.end());
        hlx::test::writeMessageCatalogue(hlx::test::messageInstallDirectory(), "MRI2924", "hlxcomsg.dll", texts);
    }
    static std::string narrow(const char* sys, const char* uid, uint32_t code) {
        // The buffer starts with other text, so an empty result proves that the call wrote one.
        char buffer[400] = "junk";
        uint32_t length = sizeof buffer;
        EXPECT_EQ(hlxCO_RcToMsg2(sys, uid, code, buffer, &length), 0u);
        // On success the length stays the size passed in; it is not changed to the length of the
        // text.
        EXPECT_EQ(length, sizeof buffer);
        return buffer;
    }
    static std::u16string wide(const char16_t* sys, const char16_t* uid, uint32_t code) {
        char16_t buffer[400] = u"junk";
        // The wide form counts characters, so the size is 400 and not the 800 bytes of the buffer.
        uint32_t length = 400;
        EXPECT_EQ(hlxCO_RcToMsg2W(sys, uid, code, buffer, &length), 0u);
        return buffer;
    }
    static std::u16string w(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

  private:
    hlx::os::TraceSink previous_ = nullptr;
};

struct Row {
    uint32_t code;
    const char* narrow;  // "SYS" and "usr" passed; the wide form gives the same but "WinSock" for "TCP/IP"
};

// Each row pairs a code with the message that must come out. Code 4022 gives message 1002 with the
// transport name and the code as its inserts. A code without a row of its own falls to 999 with
// the code as first insert, as 8050 and 8059 do on either side of 8051 to 8058. Within the socket
// codes 10050 gets the general message 1003, while 10054, 10060 and 10061 have their own.
const Row kRows[] = {
    {1, "1[|||||||]"}, {252, "252[|||||||]"}, {87, "87[|||||||]"}, {7, "999[7|||||||]"},
    {4, "4018[|||||||]"}, {110, "4018[|||||||]"}, {32, "5[|||||||]"}, {65, "5[|||||||]"},
    {112, "8[|||||||]"}, {253, "53[|||||||]"}, {126, "4024[||126|||||]"}, {127, "4024[||127|||||]"},
    {254, "999[254|||||||]"}, {3999, "999[3999|||||||]"},
    {4000, "4000[|||||||]"}, {4001, "4001[|||||||]"}, {4002, "4002[SYS|||||||]"}, {4021, "4021[|||||||]"},
    {4022, "1002[TCP/IP|4022||||||]"}, {4023, "4023[|||||||]"}, {4024, "4024[||4024|||||]"},
    {4025, "4025[|||||||]"}, {4026, "4026[|4026||||||]"}, {4027, "4027[|||||||]"}, {4028, "999[4028|||||||]"},
    {7999, "999[7999|||||||]"}, {1157, "4024[||1157|||||]"}, {1156, "999[1156|||||||]"},
    {8000, "999[8000|||||||]"}, {8001, "1400[usr|SYS||||||]"}, {8003, "1402[usr|SYS||||||]"},
    {8004, "1422[|||||||]"}, {8005, "999[8005|||||||]"}, {8007, "1423[8007|||||||]"},
    {8011, "1403[usr|SYS||||||]"}, {8013, "4000[|||||||]"}, {8014, "1418[SYS|||||||]"},
    {8015, "1421[|||||||]"}, {8016, "8016[|||||||]"}, {8017, "1427[|||||||]"}, {8018, "1427[|||||||]"},
    {8026, "1424[8026|||||||]"}, {8027, "1425[usr|SYS||||||]"}, {8050, "999[8050|||||||]"},
    {8051, "1470[|||||||]"}, {8052, "1471[SYS|||||||]"}, {8057, "1476[SYS|8057||||||]"},
    {8058, "1477[SYS|8058||||||]"}, {8059, "999[8059|||||||]"}, {8069, "999[8069|||||||]"},
    {8070, "1490[SYS|||||||]"}, {8072, "1492[SYS|||||||]"}, {8073, "999[8073|||||||]"},
    {8256, "999[8256|||||||]"}, {8257, "1405[|||||||]"}, {8258, "1406[|||||||]"}, {8264, "1412[|||||||]"},
    {8265, "999[8265|||||||]"}, {8266, "1413[|||||||]"}, {8268, "1415[|||||||]"}, {8269, "999[8269|||||||]"},
    {8270, "1416[|||||||]"}, {8271, "1428[|||||||]"}, {8272, "1429[|||||||]"}, {8273, "1435[|||||||]"},
    {8274, "1436[|||||||]"}, {8275, "999[8275|||||||]"}, {8299, "999[8299|||||||]"},
    {8400, "999[8400|||||||]"}, {8403, "1144[|||||||]"}, {8405, "1152[|||||||]"}, {8407, "1011[|||||||]"},
    {8411, "1156[|||||||]"}, {8412, "1158[|||||||]"}, {8413, "1159[|||||||]"}, {8414, "1167[|||||||]"},
    {8415, "999[8415|||||||]"}, {8499, "999[8499|||||||]"}, {8500, "1700[the function|||||||]"},
    {8501, "999[8501|||||||]"}, {8599, "999[8599|||||||]"},
    {10000, "999[10000|||||||]"}, {10001, "1003[|10001|SYS|,||||]"}, {10050, "1003[|10050|SYS|,||||]"},
    {10054, "1152[|||||||]"}, {10060, "1153[|||||||]"}, {10061, "1154[|||||||]"},
    {10091, "1019[TCP/IP|||||||]"}, {10092, "1002[TCP/IP|10092||||||]"}, {11001, "1004[|||||||]"},
    {11003, "1004[|||||||]"}, {11004, "1011[|||||||]"}, {19999, "1003[|19999|SYS|,||||]"},
    {20000, "1134[|20000|SYS|,||||]"}, {20016, "1157[|||||||]"}, {20019, "1157[|||||||]"},
    {25404, "1155[|||||||]"}, {25414, "1155[|||||||]"}, {25408, "1157[|||||||]"},
    {25999, "1134[|25999|SYS|,||||]"}, {26000, "999[26000|||||||]"},
};

TEST_F(ReturnCodeTexts, EveryRowOfTheTableInBothForms) {
    writeMarkerTexts();
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(narrow("SYS", "usr", row.code), row.narrow);
        std::string expected = row.narrow;
        // One replacement is enough, since no row names the transport twice.
        if (const size_t at = expected.find("TCP/IP"); at != std::string::npos) expected.replace(at, 6, "WinSock");
        EXPECT_EQ(wide(u"SYS", u"usr", row.code), w(expected));
    }
}

TEST_F(ReturnCodeTexts, UserIDOrCodeTopBitAndCodeZero) {
    writeMarkerTexts();
    // A user ID made of digits takes the place of the code as the insert. A name or a null pointer
    // leaves the code 8007 itself there.
    EXPECT_EQ(narrow("SYS", "305", 8007), "1423[305|||||||]");  // the host's code in the user-ID argument
    EXPECT_EQ(narrow("SYS", "QUSER", 8007), "1423[8007|||||||]");
    EXPECT_EQ(narrow("SYS", nullptr, 8007), "1423[8007|||||||]");
    EXPECT_EQ(wide(u"SYS", u"1203", 8026), u"1424[1203|||||||]");
    // Null names are accepted and give empty inserts, not an error.
    EXPECT_EQ(narrow(nullptr, nullptr, 8001), "1400[|||||||]");
    // The narrow form takes the low bits as the message number; the wide form has no message for it.
    EXPECT_EQ(narrow("SYS", "usr", 0x80000010u), "16[|||||||]");
    // The insert is printed as a signed number: 0x80000010 is -2147483648 + 16, which is
    // -2147483632. The low bits alone are 0x10, hence message 16 in the narrow form.
    EXPECT_EQ(wide(u"SYS", u"usr", 0x80000010u), u"999[-2147483632|||||||]");
    // Code 0 succeeds with an empty text and does not fall to message 999.
    EXPECT_EQ(narrow("SYS", "usr", 0), "");
    EXPECT_EQ(wide(u"SYS", u"usr", 0), u"");
}

TEST_F(ReturnCodeTexts, ShippedTextsFillTheirInserts) {
    // From here the real texts are used instead of the markers, so this test finds inserts that
    // the shipped wording and the table do not agree on.
    hlx::test::installShippedCatalogues();
    const std::string restricted = narrow("SYS", "usr", 8500);
    // A percent sign left in the text would be an insert that was never replaced.
    EXPECT_EQ(restricted.find("%"), std::string::npos);
    EXPECT_EQ(restricted.rfind("The requested function", 0), 0u) << restricted;
    const std::string sockets = narrow("SYS", "usr", 10050);
    EXPECT_NE(sockets.find("10050, SYS"), std::string::npos) << sockets;
    EXPECT_NE(narrow("SYS", "usr", 7).find(" 7."), std::string::npos);
    // Message 80 is also the converter's "table appeared" message with the file name as its insert:
    // as a return-code text the insert is empty and the text reads whole without it.
    EXPECT_EQ(narrow("SYS", "usr", 80), "HLXNL0080 - The file exists already. ");
    EXPECT_EQ(wide(u"SYS", u"usr", 80), u"HLXNL0080 - The file exists already. ");
}

TEST_F(ReturnCodeTexts, AnInsertThatTheArrayDoesNotHoldAsThatTypeFailsTheFormatting) {
    // Message 87 asks for its first insert as a number, 1003 asks for its second both as text and
    // as a number, and 999 asks for a ninth insert that does not exist.
    writeMarkerTexts({{87, "%1!d!"}, {1003, "%2!s! %2!u! %3"}, {999, "%9 beyond"}, {53, "%1 %3"}});
    // The call still returns 0, and the failure is told in the text. The 87 there is the error of
    // the formatting, not the code passed in: code 7 gives the same text below.
    EXPECT_EQ(narrow("SYS", "usr", 87), "FormatMessage: 87\n");  // a text asked for as a number
    // The second insert carries the code and can be read either way, so both forms of it print
    // 10050.
    EXPECT_EQ(narrow("SYS", "usr", 10050), "10050 10050 SYS");
    EXPECT_EQ(narrow("SYS", "usr", 7), "FormatMessage: 87\n");  // beyond the eight inserts
    EXPECT_EQ(wide(u"SYS", u"usr", 7), u"FormatMessage: 87\n");
    // A system name may hold percent signs; it must come out as it went in, without being expanded
    // in a second pass.
    EXPECT_EQ(narrow("%1%2", "usr", 4002), "4002[%1%2|||||||]");  // an inserted text is not formatted again
}

TEST_F(ReturnCodeTexts, TheCopyOutMeasuresInUnitsOfTheForm) {
    // 40 characters and the terminating null need 41 units, the number expected throughout this
    // test.
    writeMarkerTexts({{4019, std::string(40, 'x')}});
    char buffer[64] = "junk";
    uint32_t length = 10;
    EXPECT_EQ(hlxCO_RcToMsg2("SYS", "usr", 4019, buffer, &length), 111u);
    // A buffer that is too small gives 111, the length becomes the size needed, and the buffer is
    // emptied instead of holding part of the text.
    EXPECT_EQ(length, 41u);
    EXPECT_STREQ(buffer, "");
    char16_t wbuffer[64] = u"junk";
    length = 10;
    EXPECT_EQ(hlxCO_RcToMsg2W(u"SYS", u"usr", 4019, wbuffer, &length), 111u);
    EXPECT_EQ(length, 41u);  // characters, not bytes
    EXPECT_EQ(wbuffer[0], u'\0');
    // Exactly the size needed is enough; one less would not leave room for the terminating null.
    length = 41;
    EXPECT_EQ(hlxCO_RcToMsg2W(u"SYS", u"usr", 4019, wbuffer, &length), 0u);
    EXPECT_EQ(std::u16string(wbuffer), std::u16string(40, u'x'));
    EXPECT_EQ(length, 41u);
    // Only the length asked for, and no length at all.
    length = 0;
    EXPECT_EQ(hlxCO_RcToMsg2(nullptr, nullptr, 4019, nullptr, &length), 111u);
    EXPECT_EQ(length, 41u);
    // The length is now 41 from the call before, so the size check passes, and a null buffer is
    // then no error.
    EXPECT_EQ(hlxCO_RcToMsg2(nullptr, nullptr, 4019, nullptr, &length), 0u);
    EXPECT_EQ(hlxCO_RcToMsg2(nullptr, nullptr, 4019, buffer, nullptr), 0u);
}

TEST_F(ReturnCodeTexts, OemAndAnsiFormsGiveTheNameBackAsItWas) {
    // 1252 is the ANSI code page and 437 the OEM one. They give the accented letter different
    // bytes, so a form that converted with the wrong page would return another byte than it was
    // given.
    hlx::os::setProcessCodePagesForTest(1252, 437);
    writeMarkerTexts();
    // "SYSÉ": 0xC9 in 1252 is 0x90 in 437.
    char buffer[100];
    uint32_t length = sizeof buffer;
    // The A form takes and returns ANSI bytes, while the form without a suffix, called below,
    // works in the OEM page.
    ASSERT_EQ(hlxCO_RcToMsg2A("SYS\xC9", "usr", 8014, buffer, &length), 0u);
    EXPECT_STREQ(buffer, "1418[SYS\xC9|||||||]");
    // The length is both input and output, so it is set again before the next call.
    length = sizeof buffer;
    ASSERT_EQ(hlxCO_RcToMsg2("SYS\x90", "usr", 8014, buffer, &length), 0u);
    EXPECT_STREQ(buffer, "1418[SYS\x90|||||||]");
}

TEST_F(ReturnCodeTexts, SystemHandleFormsAndAHandleOfNoLiveObject) {
    writeMarkerTexts();
    char buffer[100];
    uint32_t length = sizeof buffer;
    // A handle that finds no object does not fail the call: the message is still given, with an
    // empty system name.
    EXPECT_EQ(hlxCO_RcToMsg(0x7654321u, 8014, buffer, &length), 0u);
    EXPECT_STREQ(buffer, "1418[|||||||]");
    char16_t wbuffer[100];
    length = 100;
    // The handle forms take no user ID, so for code 8001 both inserts are empty here.
    EXPECT_EQ(hlxCO_RcToMsgW(0x7654321u, 8001, wbuffer, &length), 0u);
    EXPECT_EQ(std::u16string(wbuffer), u"1400[|||||||]");

    PiCoSystem* system = nullptr;
    ASSERT_EQ(PiCoSystem::create(&system, "HOSTA", nullptr), 0u);
    uint32_t handle = 0;
    ASSERT_EQ(PiCoSystem::getHandle(system, &handle), 0u);
    length = sizeof buffer;
    // With a live object the name in the text comes from the object, as the caller passes only its
    // handle.
    EXPECT_EQ(hlxCO_RcToMsgA(handle, 8014, buffer, &length), 0u);
    EXPECT_STREQ(buffer, "1418[HOSTA|||||||]");
    length = 100;
    EXPECT_EQ(hlxCO_RcToMsgW(handle, 8014, wbuffer, &length), 0u);
    EXPECT_EQ(std::u16string(wbuffer), u"1418[HOSTA|||||||]");
    PiCoSystem::destroy(system);
}

TEST_F(ReturnCodeTexts, TracesOfTheCalls) {
    writeMarkerTexts();
    narrow("SYS", "usr", 8001);  // loads the catalogue
    // Whatever the first call traced while loading is dropped, so the list below holds just the
    // two calls that follow.
    gTraces.clear();
    narrow("SYS", "usr", 8001);
    wide(u"SYS", u"usr", 8001);
    // The narrow form traces as SPI and under a shorter name, the wide one as API. Comparing whole
    // lists also catches an additional or missing record.
    const std::vector<std::string> expected = {
        "Comm-SPI: RcToMsg2 Entry", "Comm-SPI: RcToMsg2 Exit rc=0",
        "Comm-API: hlxCO_RcToMsg2W Entry", "Comm-API: hlxCO_RcToMsg2W Exit rc=0"};
    EXPECT_EQ(gTraces, expected);
}

TEST_F(ReturnCodeTexts, FoldingIntoTheGeneralCodes) {
    // Codes tested at both ends of 7000 to 7999 and of 20000 to 25999 come back unchanged, and 0
    // stays 0. Neighbours can fold differently: 10060 gives 4012 but 10061 gives 4015, and 26000,
    // just past a range, gives 4019.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0},         {7000, 7000},   {7999, 7999},   {8000, 4004},   {8006, 4019},   {8013, 4000},
        {8014, 4012},   {8019, 4015},   {8026, 4015},   {8100, 4004},   {8299, 4004},   {20000, 20000},
        {21000, 21000}, {25999, 25999}, {10060, 4012},  {10064, 4012},  {10065, 4012},  {11001, 4012},
        {11002, 4012},  {8406, 4015},   {8407, 4015},   {10061, 4015},  {10091, 4022},  {10092, 4022},
        {9000, 4019},   {8300, 4019},   {26000, 4019},  {10054, 4019},
    };
    for (const auto& [code, general] : cases) EXPECT_EQ(hlxCO_QuendaRCmap(code), general) << code;
    // The loop above traced every call, so the list is emptied before the one call whose records
    // are compared.
    gTraces.clear();
    // 9000 has no general code of its own and takes the default 4019, which leaves an additional
    // record between entry and exit.
    EXPECT_EQ(hlxCO_QuendaRCmap(9000), 4019u);
    const std::vector<std::string> expected = {"Comm-SPI: hlxCO_QuendaRCmap Entry",
                                               "Comm-SPI: QuendaRCmap defaulting: 9000",
                                               "Comm-SPI: hlxCO_QuendaRCmap Exit rc=4019"};
    EXPECT_EQ(gTraces, expected);
}

}  // namespace
