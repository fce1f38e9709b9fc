// The framed hlxNL_ calls: the buffer protocol of the narrow and wide forms, the language search, the
// converter handles, the code-page calls and the host CCSID, with the messages each leaves in the
// caller's error handle.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/pi_co_comm_cfg.h"
#include "config/product_config.h"
#include "hlx/hlxnl.h"
#include "hlx/hlxsv.h"
#include "nls/convert/converter_fixture.h"
#include "nls/nl_language.h"
#include "nls/pi_nl_cfg.h"
#include "platform/library_state.h"
#include "platform/trace_capture.h"
#include "service/pi_nl_mri_dll.h"
#include "support/code_page_scope.h"
#include "support/message_catalogue.h"

namespace {

// Drives the exported hlxNL_ calls and checks the return code, the caller's buffers and the
// message in the error handle side by side. The fixture gives each test a fresh error handle and
// clears the process-wide language, settings and message state on both sides of it, and
// lastMessage reads back the newest message number. Code and message usually agree, so many checks
// compare both with one expected value. The tests also fix where they part: the end of a language
// search returns 18 with no message, and an impossible conversion returns 6101 but logs 2001.
class NlApiTest : public hlx::test::ConverterTest {
  protected:
    void SetUp() override {
        // The base fixture comes first, because the steps below build on what it prepares. The
        // error handle is made last, after the catalogues are installed and the old state is
        // cleared.
        ConverterTest::SetUp();
        hlx::test::installShippedCatalogues();
        nlResetLanguageCachesForTest();
        nlResetSettingsForTest();
        hlxComMsgDll.releaseForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
        ASSERT_EQ(hlxSV_CreateErrHandle(&errors_), 0u);
    }
    void TearDown() override {
        hlxSV_DeleteErrHandle(errors_);
        // The same resets as in SetUp, so that nothing loaded from this test's directories is
        // still held when the next test starts.
        nlResetLanguageCachesForTest();
        nlResetSettingsForTest();
        hlxComMsgDll.releaseForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
        ConverterTest::TearDown();
    }

    // The number of the most recent message of the handle ("HLXNL4014 - ..." or "HLX0111 - ..."), 0
    // when it holds none.
    uint32_t lastMessage() const {
        // An empty handle gives 0, which lets a test compare this result directly with a return
        // code of 0.
        uint32_t count = 0;
        hlxSV_GetErrCount(errors_, &count);
        if (count == 0) return 0;
        char text[512] = {};
        uint32_t needed = 0;
        hlxSV_GetErrText(errors_, text, sizeof text, &needed);
        // The number starts after "HLXNL" or after "HLX", so five or three characters are skipped.
        const char* digits = std::strncmp(text, "HLXNL", 5) == 0 ? text + 5 : text + 3;
        // Reading stops at the blank before the dash. Base 10 is given outright so that "0111"
        // yields 111 and is not taken as octal.
        return static_cast<uint32_t>(std::strtoul(digits, nullptr, 10));
    }
    // Creates one level only, since mkdir makes no parents: a test has to make "mri" before
    // "mri/MRI2924". A directory that exists already fails the expectation.
    std::string makeDir(const std::string& leaf) {
        const std::string p = path(leaf);
        EXPECT_EQ(mkdir(p.c_str(), 0700), 0) << p;
        return p;
    }

    uint32_t errors_ = 0;
};

TEST_F(NlApiTest, NarrowResultsFollowTheBufferProtocol) {
    struct Case {
        const char* what;
        uint16_t size;
        uint32_t rc;
        uint16_t needed;
        const char* text;
    } cases[] = {
        {"fits with its terminator", 8, 0, 8, "MRI2924"},
        {"one short: 111, and still ended in the buffer", 7, 111, 8, "MRI292"},
        {"room for the terminator only", 1, 111, 8, ""},
    };
    for (const Case& c : cases) {
        // The plain form and the A form must behave alike, so both run through the same cases.
        for (auto call : {hlxNL_GetLang, hlxNL_GetLangA}) {
            char buffer[16];
            // The filler shows which bytes the call wrote. The buffer is larger than the biggest
            // size passed, so there is a byte to inspect behind the end.
            std::memset(buffer, '#', sizeof buffer);
            uint16_t needed = 0;
            EXPECT_EQ(call(nullptr, buffer, c.size, &needed, errors_), c.rc) << c.what;
            EXPECT_EQ(needed, c.needed) << c.what;
            EXPECT_STREQ(buffer, c.text) << c.what;
            // With size 7, "MRI292" and its terminator take indexes 0 to 6, and index 7 must still
            // hold the filler.
            EXPECT_EQ(buffer[c.size], '#') << c.what << ": nothing past the size";
            EXPECT_EQ(lastMessage(), c.rc) << c.what;
        }
    }
    char buffer[8] = "#";
    // The pointer for the needed length may be null; the call still reports that the text does not
    // fit.
    EXPECT_EQ(hlxNL_GetLang(nullptr, buffer, 0, nullptr, errors_), 111u);
    EXPECT_EQ(buffer[0], '#') << "size 0 writes nothing";
    // A null buffer is a parameter error, 4014, and not a matter of size, even though the size
    // given would be enough.
    EXPECT_EQ(hlxNL_GetLang(nullptr, nullptr, 8, nullptr, errors_), 4014u);
    EXPECT_EQ(lastMessage(), 4014u);
    // A success resets the handle.
    EXPECT_EQ(hlxNL_GetLang(nullptr, buffer, 8, nullptr, errors_), 0u);
    EXPECT_EQ(lastMessage(), 0u);

    // The path and the names, each with its failure.
    char path[300];
    uint16_t needed = 0;
    const std::string expected = hlx::test::messageInstallDirectory() + "/MRI2924/";
    EXPECT_EQ(hlxNL_GetLangPath(nullptr, path, sizeof path, &needed, errors_), 0u);
    EXPECT_EQ(std::string(path), expected);
    // The needed length counts the terminator, here and in the cases above.
    EXPECT_EQ(needed, expected.size() + 1);
    EXPECT_EQ(hlxNL_GetLangName(nullptr, path, sizeof path, &needed, errors_), 4014u);
    EXPECT_EQ(hlxNL_GetLangName("MRI2924", path, sizeof path, &needed, errors_), 0u);
    EXPECT_STRNE(path, "");
    EXPECT_EQ(hlxNL_GetLangName("MRI9999", path, sizeof path, &needed, errors_), 6u);
    // On this failure the buffer is filled all the same, with the digits of the unknown language
    // name.
    EXPECT_STREQ(path, "9999");
    EXPECT_EQ(lastMessage(), 6u);
    EXPECT_EQ(hlxNL_SaveLang(nullptr, errors_), 4014u);
    EXPECT_EQ(hlxNL_SaveLangA("MRI2924", errors_), 0u);
}

TEST_F(NlApiTest, WideFormsCountBytes) {
    struct Case {
        uint16_t size;
        uint32_t rc;
        uint16_t needed;
    } cases[] = {{16, 0, 16}, {14, 111, 16}, {7, 111, 16}, {2, 111, 16}};
    for (const Case& c : cases) {
        char16_t buffer[10];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        uint16_t needed = 0;
        EXPECT_EQ(hlxNL_GetLangW(nullptr, buffer, c.size, &needed, errors_), c.rc) << c.size;
        EXPECT_EQ(needed, c.needed) << c.size;
        EXPECT_EQ(lastMessage(), c.rc) << c.size;
        // The text is compared on success only. For a short buffer the test asks just that a
        // terminator lies inside it: at size 14 the length may be 6 at most, at size 2 it must be
        // 0.
        if (c.rc == 0) {
            EXPECT_EQ(std::u16string(buffer), u"MRI2924");
        }
        // Whatever it holds, a wide reader stops inside the buffer.
        EXPECT_LE(std::char_traits<char16_t>::length(buffer), c.size / 2u - (c.rc == 0 ? 0u : 1u)) << c.size;
        // The first unit that lies wholly outside the size. For size 7 that is 3 + 1 = 4, because
        // unit 3 is half inside; for size 16 it is 8, still within the ten units of the array.
        EXPECT_EQ(buffer[c.size / 2 + (c.size % 2)], u'#') << c.size;
    }
    EXPECT_EQ(hlxNL_GetLangW(nullptr, nullptr, 16, nullptr, errors_), 4014u);
    EXPECT_EQ(hlxNL_SaveLangW(u"MRI2924", errors_), 0u);
}

TEST_F(NlApiTest, WideArgumentsOfAUtf8AnsiCodePageConvertWhole) {
    // Three bytes a character in UTF-8: more than twice the units of the wide text.
    const std::string euros = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
    // The directories are made under their UTF-8 names, which is what the wide argument has to
    // become for the calls below to find them.
    makeDir(euros);
    makeDir(euros + "/MRI2924");
    // This is a process-wide value that the fixture's own resets do not name, so the test saves it
    // here and puts it back at the end.
    const uint32_t before = nlProcessAnsiCodePage.load();
    // With 65001 the four euro signs grow from 8 bytes of wide text to 12 bytes of narrow text, so
    // a work buffer of two bytes a unit would cut them short.
    nlProcessAnsiCodePage.store(65001);
    char16_t buffer[200] = {};
    uint16_t needed = 0;
    // The base directory in wide text: the root (ASCII) then four euro signs.
    std::u16string argument = PiString(root()).toWide() + u"/\u20AC\u20AC\u20AC\u20AC";
    EXPECT_EQ(hlxNL_GetLangPathW(argument.c_str(), buffer, sizeof buffer, &needed, errors_), 0u);
    EXPECT_EQ(std::u16string(buffer), argument + u"/MRI2924/");
    // The 9 is the length of "/MRI2924/", the 1 is the terminator, and the factor 2 turns units
    // into bytes.
    EXPECT_EQ(needed, (argument.size() + 9 + 1) * 2);
    uint32_t handle = 0;
    EXPECT_EQ(hlxNL_FindFirstLangW(argument.c_str(), buffer, sizeof buffer, &needed, &handle, errors_), 0u);
    EXPECT_EQ(std::u16string(buffer), u"MRI2924");
    // The directory holds a single language, so the second request ends the search and clears the
    // handle.
    EXPECT_EQ(hlxNL_FindNextLangW(buffer, sizeof buffer, &needed, &handle, errors_), 18u);
    EXPECT_EQ(handle, 0u);
    // A character that the ANSI code page lacks: the conversion's code, and the call goes no further.
    nlProcessAnsiCodePage.store(1252);
    buffer[0] = u'#';
    EXPECT_EQ(hlxNL_GetLangPathW(u"/\u4E00", buffer, sizeof buffer, &needed, errors_), 4027u);
    // The filler is still there, so the failed conversion left the output alone.
    EXPECT_EQ(buffer[0], u'#');
    nlProcessAnsiCodePage.store(before);
}

TEST_F(NlApiTest, TwoLanguagesAreFoundThenTheSearchEnds) {
    // The parent has to exist before the two language directories can be made in it.
    const std::string base = makeDir("mri");
    makeDir("mri/MRI2924");
    makeDir("mri/MRI2928");
    char name[16];
    uint16_t needed = 0;
    uint32_t handle = 0;
    EXPECT_EQ(hlxNL_FindFirstLang(base.c_str(), name, sizeof name, &needed, &handle, errors_), 0u);
    EXPECT_STREQ(name, "MRI2924");
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(hlxNL_FindNextLang(name, sizeof name, &needed, &handle, errors_), 0u);
    EXPECT_STREQ(name, "MRI2928");
    // A marker text, to show that the call that ends the search leaves the buffer as it was.
    std::strcpy(name, "kept");
    EXPECT_EQ(hlxNL_FindNextLang(name, sizeof name, &needed, &handle, errors_), 18u);
    EXPECT_EQ(lastMessage(), 0u) << "the end of the search is no failure";
    EXPECT_EQ(handle, 0u);
    EXPECT_STREQ(name, "kept") << "filled only on success";
    // The handle became 0 when the search ended, so a further call is refused as an invalid
    // handle, 6, and this time a message is logged.
    EXPECT_EQ(hlxNL_FindNextLang(name, sizeof name, &needed, &handle, errors_), 6u);
    EXPECT_EQ(lastMessage(), 6u);
    EXPECT_EQ(hlxNL_FindNextLang(name, sizeof name, &needed, nullptr, errors_), 4014u);

    // A first name that does not fit still starts the search; the next call gives the second.
    EXPECT_EQ(hlxNL_FindFirstLang(base.c_str(), name, 4, &needed, &handle, errors_), 111u);
    EXPECT_EQ(needed, 8u);
    // Four bytes hold "MRI" and the terminator, while the needed length of 8 describes the whole
    // name.
    EXPECT_STREQ(name, "MRI");
    // The handle is set although the call returned 111, so a caller must not take that code to
    // mean that no search is open.
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(hlxNL_FindNextLangA(name, sizeof name, &needed, &handle, errors_), 0u);
    EXPECT_STREQ(name, "MRI2928");
    EXPECT_EQ(hlxNL_FindNextLang(name, sizeof name, &needed, &handle, errors_), 18u);
    EXPECT_EQ(hlxNL_FindFirstLang(base.c_str(), name, sizeof name, &needed, nullptr, errors_), 4014u);
    // A base directory that does not exist gives 3 and a message, unlike the silent 18 at the end
    // of a search.
    EXPECT_EQ(hlxNL_FindFirstLang(path("none").c_str(), name, sizeof name, &needed, &handle, errors_), 3u);
    EXPECT_EQ(lastMessage(), 3u);
}

TEST_F(NlApiTest, ConverterHandlesAreSharedAndOutliveTheirDeletion) {
    const uint8_t pad[] = {0x40};
    // The rows also fix the order of the checks. The first has a bad shift flag, a bad pad length
    // and no place for the handle, and only the flag is reported; the second shows the pad length
    // coming before the null handle pointer.
    struct Refused {
        const char* what;
        uint32_t shift, padLength;
        const uint8_t* padBytes;
        bool nullOut;
        uint32_t rc;
    } refused[] = {
        {"shift flag 2", 2, 3, nullptr, true, 6109},  // the shift flag is checked first
        {"pad length 3", 0, 3, nullptr, true, 6110},
        {"pad length 1 without bytes", 0, 1, nullptr, false, 4014},
        {"no place for the handle", 0, 1, pad, true, 4014},
    };
    for (const Refused& r : refused) {
        // The value 77 is a marker: a refused call must not touch the caller's handle.
        uint32_t handle = 77;
        EXPECT_EQ(hlxNL_CreateConverterEx(37, 1140, r.nullOut ? nullptr : &handle, errors_, r.shift, r.padLength,
                                          r.padBytes),
                  r.rc)
            << r.what;
        EXPECT_EQ(lastMessage(), r.rc) << r.what;
        if (!r.nullOut) {
            EXPECT_EQ(handle, 77u) << r.what;
        }
    }
    uint32_t first = 0, second = 0, ex = 0;
    // Equal requests share one converter and so one handle. The plain form takes 1200 as 1202,
    // which is why the Ex form asked for 1202 yields that handle too.
    EXPECT_EQ(hlxNL_CreateConverter(37, 1200, &first, errors_, 1, 0, nullptr), 0u);
    EXPECT_EQ(hlxNL_CreateConverter(37, 1200, &second, errors_, 1, 0, nullptr), 0u);
    EXPECT_EQ(hlxNL_CreateConverterEx(37, 1202, &ex, errors_, 1, 0, nullptr), 0u);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, ex);
    uint32_t big = 0;
    EXPECT_EQ(hlxNL_CreateConverterEx(37, 1200, &big, errors_, 1, 0, nullptr), 0u);
    EXPECT_NE(big, first) << "1200 in the Ex form is big-endian UCS-2";

    const uint8_t text[] = {0xC1, 0xC2};
    uint8_t target[8] = {};
    // The 9s are markers that show whether a call wrote its out values.
    uint32_t count = 9, index = 9, length = 9;
    // A number that was not handed out is refused with 6, just like handle 0 below.
    EXPECT_EQ(hlxNL_Convert(first + 1000, 2, 8, text, target, &count, &index, &length, errors_), 6u);
    EXPECT_EQ(lastMessage(), 6u);
    EXPECT_EQ(hlxNL_Convert(0, 2, 8, text, target, &count, &index, &length, errors_), 6u);
    EXPECT_EQ(hlxNL_Convert(first, 2, 8, nullptr, target, &count, &index, &length, errors_), 4014u);
    EXPECT_EQ(lastMessage(), 4014u);
    EXPECT_EQ(count, 9u) << "out values only when the conversion ran";
    EXPECT_EQ(hlxNL_DeleteConverter(first, errors_), 0u);
    // The handle was handed out three times and deleted once, and it still converts.
    EXPECT_EQ(hlxNL_Convert(first, 2, 8, text, target, &count, &index, &length, errors_), 0u);
    // Two EBCDIC letters become two UTF-16 units, hence 4 bytes; the low byte comes first, as 1202
    // asks.
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(std::vector<uint8_t>(target, target + 4), (std::vector<uint8_t>{0x41, 0x00, 0x42, 0x00}));
    // Each of the three out values may be left out with a null pointer.
    EXPECT_EQ(hlxNL_Convert(first, 2, 8, text, target, nullptr, nullptr, nullptr, errors_), 0u);

    // A target too small: the converter's code and the length needed.
    EXPECT_EQ(hlxNL_Convert(first, 2, 3, text, target, &count, &index, &length, errors_), 111u);
    // The length tells the full need of 4 bytes, not the 3 that were offered.
    EXPECT_EQ(length, 4u);

    // The one-call forms, 1200 standing for 1202 in the plain one.
    std::fill(std::begin(target), std::end(target), 0);
    // The target was cleared just before, because the earlier conversion had left the very bytes
    // expected here.
    EXPECT_EQ(hlxNL_ConvertCodePages(37, 1200, 2, 8, text, target, &count, &index, &length, errors_), 0u);
    EXPECT_EQ(std::vector<uint8_t>(target, target + 4), (std::vector<uint8_t>{0x41, 0x00, 0x42, 0x00}));
    // 13488 puts the high byte first, so the same two letters come out as 00 41 00 42.
    EXPECT_EQ(hlxNL_ConvertCodePagesEx(37, 13488, 2, 8, text, target, &count, &index, &length, errors_), 0u);
    EXPECT_EQ(std::vector<uint8_t>(target, target + 4), (std::vector<uint8_t>{0x00, 0x41, 0x00, 0x42}));
    EXPECT_EQ(hlxNL_ConvertCodePagesEx(37, 13488, 2, 8, text, nullptr, &count, &index, &length, errors_), 4014u);
    EXPECT_EQ(lastMessage(), 4014u);
    // A pair that cannot be converted: the converter's 6101 with its own message 2001.
    EXPECT_EQ(hlxNL_ConvertCodePagesEx(930, 939, 2, 8, text, target, &count, &index, &length, errors_), 6101u);
    EXPECT_EQ(lastMessage(), 2001u);
}

TEST_F(NlApiTest, CodePageCallsWriteTheirNumberAndOneTraceLine) {
    // Two different numbers, so that a mix-up of the two calls shows: GetCodePage must give 850
    // and GetANSICodePage 1252.
    hlx::test::CodePageScope pages(1252, 850);
    // The capture has to exist before the first call, or that call's line would be missing from
    // it.
    hlx::test::TraceCapture capture;
    uint32_t value = 0;
    EXPECT_EQ(hlxNL_GetCodePage(&value, errors_), 0u);
    EXPECT_EQ(value, 850u);
    EXPECT_EQ(hlxNL_GetANSICodePage(&value, errors_), 0u);
    EXPECT_EQ(value, 1252u);
    EXPECT_EQ(hlxNL_CodePageToCCSID(1252, &value, errors_), 0u);
    EXPECT_EQ(value, 1252u);
    EXPECT_EQ(hlxNL_CCSIDToCodePage(1252, &value, errors_), 0u);
    EXPECT_EQ(value, 1252u);
    const std::vector<std::string> lines = capture.of("NLS");
    const std::vector<std::string> expected = {"NL GetCodePage cp=850", "NL GetANSICodePage cp=1252",
                                               "NL CodePageToCCSID cp=1252 ccsid=1252",
                                               "NL CCSIDToCodePage ccsid=1252 cp=1252"};
    // Each expected line is searched for by itself, so other lines of the component and their
    // order do not matter.
    for (const std::string& line : expected) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    for (auto call : {hlxNL_GetCodePage, hlxNL_GetANSICodePage}) {
        EXPECT_EQ(call(nullptr, errors_), 4014u);
        EXPECT_EQ(lastMessage(), 4014u);
    }
    EXPECT_EQ(hlxNL_CodePageToCCSID(1252, nullptr, errors_), 4014u);
    EXPECT_EQ(hlxNL_CCSIDToCodePage(37, nullptr, errors_), 4014u);
}

TEST_F(NlApiTest, HostCcsidOfTheManagingSystemForANullName) {
    hlx::test::CodePageScope pages(1252, 437);
    // The two systems get different CCSIDs, so the result shows which system was looked up.
    ASSERT_EQ(theProductConfig.setManagingSystem("MANAGER"), 0u);
    ASSERT_EQ(PiCoCommCfg().setSystemHostCCSID("MANAGER", 1140), 0u);
    ASSERT_EQ(PiCoCommCfg().setSystemHostCCSID("OTHER", 273), 0u);
    uint32_t ccsid = 0;
    // A null name and an empty one both stand for the managing system. These calls take no error
    // handle, so the return code is all there is to check.
    EXPECT_EQ(hlxNL_GetHostCCSID(nullptr, &ccsid), 0u);
    EXPECT_EQ(ccsid, 1140u);
    EXPECT_EQ(hlxNL_GetHostCCSID("", &ccsid), 0u);
    EXPECT_EQ(ccsid, 1140u);
    EXPECT_EQ(hlxNL_GetHostCCSID("OTHER", &ccsid), 0u);
    EXPECT_EQ(ccsid, 273u);
    EXPECT_EQ(hlxNL_GetHostCCSIDW(u"OTHER", &ccsid), 0u);
    EXPECT_EQ(ccsid, 273u);
    EXPECT_EQ(hlxNL_GetHostCCSIDW(nullptr, &ccsid), 0u);
    EXPECT_EQ(ccsid, 1140u);
    // A null result pointer is refused even where the name could be resolved.
    EXPECT_EQ(hlxNL_GetHostCCSID(nullptr, nullptr), 4014u);
    EXPECT_EQ(hlxNL_GetHostCCSIDW(u"OTHER", nullptr), 4014u);
}

}  // namespace
