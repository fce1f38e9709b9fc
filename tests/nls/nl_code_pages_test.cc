/*
 * Checks how the code pages and the host CCSID are chosen: a usable text in the user's settings
 * wins, and without one the value comes from the system or, for the CCSID, from a table keyed by
 * the ANSI page. Tests that need fixed system pages fake them for a scope, store texts through the
 * fixture and then ask the exported getters. The settings are shared state, so the fixture resets
 * them before and after each test. An attach copies the pages of that moment into two process-wide
 * values, which later setters leave alone.
 */
#include "nls/nl_code_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/pi_co_comm_cfg.h"
#include "config/registry_values.h"
#include "entry/library_entry.h"
#include "nls/pi_nl_cfg.h"
#include "platform/trace_capture.h"
#include "support/code_page_scope.h"
#include "support/test_root.h"

namespace {

const std::u16string kUserNls = u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\NLS";

class NlCodePagesTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        nlResetSettingsForTest();
    }
    void TearDown() override {
        nlResetSettingsForTest();
        TestRoot::TearDown();
    }
    // Stores the three code-page texts (null: none) and has the settings read them anew.
    static void configure(const char16_t* ansi, const char16_t* oem, const char16_t* ebcdic) {
        // The reset comes before the writes, so the texts are picked up by the first getter call
        // after this function. A null text only skips its write and deletes nothing here.
        nlResetSettingsForTest();
        const std::pair<const char16_t*, const char16_t*> values[] = {
            {u"Ansi Codepage", ansi}, {u"OEM Codepage", oem}, {u"EBCDIC Codepage", ebcdic}};
        for (const auto& [name, text] : values) {
            if (text != nullptr) hlx::test::putString(hlx::test::kCurrentUser, kUserNls, name, text);
        }
    }
};

TEST_F(NlCodePagesTest, StartUpStoresTheAnsiCodePageAndReturnsTheCurrentOne) {
    // The ANSI page comes first and the OEM page second; the two differ so that a mix-up of the
    // output and the return value shows.
    hlx::test::CodePageScope pages(932, 850);
    uint32_t ansi = 0;
    EXPECT_EQ(nlInitCodePages(&ansi), 850u);
    EXPECT_EQ(ansi, 932u);
    EXPECT_EQ(nlInitCodePages(nullptr), 850u);

    uint32_t page = 0;
    EXPECT_EQ(hlxNL_CodePageGet(&page), 0u);
    EXPECT_EQ(page, 850u);
    EXPECT_EQ(hlxNL_ANSICodePageGet(&page), 0u);
    EXPECT_EQ(page, 932u);

    // The library's attach fixes both for the process.
    DllMain(nullptr, kDllProcessAttach, nullptr);
    EXPECT_EQ(nlProcessAnsiCodePage.load(), 932u);
    EXPECT_EQ(nlProcessCodePage.load(), 850u);
    DllMain(nullptr, kDllProcessDetach, nullptr);
}

TEST_F(NlCodePagesTest, DefaultsAreThoseOfTheSettings) {
    uint32_t ansi = 0;
    EXPECT_EQ(nlInitCodePages(&ansi), hlx::os::getOEMCP());
    EXPECT_EQ(ansi, hlx::os::getACP());
}

TEST_F(NlCodePagesTest, ConfiguredCodePagesComeFirst) {
    hlx::test::CodePageScope pages(1252, 437);
    struct Case {
        const char16_t* text;  // null: not stored
        uint32_t expected;
    };
    // An expected 0 means that the text is unusable and the system's page is used. Leading blanks
    // and a plus sign are accepted and reading stops at the first non-digit, so "850x" gives 850.
    // Zero, a negative number, a number too large for 32 bits and a text without digits all fall
    // back, to 437 and 1252 here.
    const Case cases[] = {
        {nullptr, 0},     {u"", 0},      {u"850", 850},   {u" +850", 850},     {u"850x", 850},
        {u"abc", 0},      {u"0", 0},     {u"-850", 0},    {u"99999999999", 0}, {u"65001", 65001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? PiWString(c.text).toNarrow() : "none");
        configure(c.text, c.text, nullptr);
        // 7 is no expected result, so a getter that leaves its output untouched fails.
        uint32_t page = 7;
        EXPECT_EQ(hlxNL_CodePageGet(&page), 0u);
        EXPECT_EQ(page, c.expected != 0 ? c.expected : 437u);
        EXPECT_EQ(hlxNL_ANSICodePageGet(&page), 0u);
        EXPECT_EQ(page, c.expected != 0 ? c.expected : 1252u);
    }
    EXPECT_EQ(hlxNL_CodePageGet(nullptr), 0u);
}

TEST_F(NlCodePagesTest, HostCcsidFromTheSettingTheSystemOrTheAnsiCodePage) {
    struct Case {
        const char16_t* ebcdic;
        uint32_t windowsAnsi;
        uint32_t stored;  // 0: none stored for the system
        uint32_t expected;
        uint32_t rc;
    };
    // The setting beats the CCSID stored for the system, which beats the table: "1140" wins over
    // 273, while "0" is unusable and lets 273 through. Page 65001 has no table entry, so the call
    // returns 6206 but still delivers 500.
    const Case cases[] = {
        {nullptr, 1252, 0, 500, 0},  {nullptr, 1256, 0, 420, 0},   {nullptr, 65001, 0, 500, 6206},
        {nullptr, 932, 0, 5026, 0},  {nullptr, 1361, 0, 933, 0},   {u"1140", 65001, 273, 1140, 0},
        {u"0", 1252, 273, 273, 0},   {u"abc", 1250, 0, 870, 0},    {nullptr, 874, 37, 37, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        hlx::test::CodePageScope pages(c.windowsAnsi, 437);
        configure(nullptr, nullptr, c.ebcdic);
        // All cases use the same system, so 0 has to be written too, or the value of an earlier
        // case would remain.
        PiCoCommCfg().setSystemHostCCSID("SYS1", c.stored);
        uint32_t ccsid = 1;
        EXPECT_EQ(hlxNL_HostCCSIDGet("SYS1", &ccsid), c.rc);
        EXPECT_EQ(ccsid, c.expected);
    }
    EXPECT_EQ(hlxNL_HostCCSIDGet("SYS1", nullptr), 4014u);
    // A system without a stored CCSID (and no default system) leaves the table to decide.
    hlx::test::CodePageScope pages(1251, 437);
    configure(nullptr, nullptr, nullptr);
    uint32_t ccsid = 1;
    EXPECT_EQ(hlxNL_HostCCSIDGet(nullptr, &ccsid), 0u);
    EXPECT_EQ(ccsid, 1025u);
}

TEST_F(NlCodePagesTest, ASetterAfterTheStartUpReachesTheCallsButNotTheProcessCodePages) {
    hlx::test::CodePageScope pages(1252, 437);
    configure(u"1250", nullptr, nullptr);
    {
        // The attach goes through the exported calls, whose trace lines show it.
        hlx::test::TraceCapture capture;
        DllMain(nullptr, kDllProcessAttach, nullptr);
        const std::vector<std::string> lines = capture.of("NLS");
        EXPECT_NE(std::find(lines.begin(), lines.end(), "NL GetANSICodePage cp=1250"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "NL GetCodePage cp=437"), lines.end());
    }
    EXPECT_EQ(nlProcessAnsiCodePage.load(), 1250u);
    EXPECT_EQ(nlProcessCodePage.load(), 437u);
    // The setter changes what both getters return to 1251, while the process value keeps the 1250
    // taken at the attach.
    theNlCfg.setAnsiCodepage("1251");
    uint32_t page = 0;
    hlxNL_ANSICodePageGet(&page);
    EXPECT_EQ(page, 1251u);
    EXPECT_EQ(hlxNL_GetANSICodePage(&page, 0), 0u);
    EXPECT_EQ(page, 1251u);
    EXPECT_EQ(nlProcessAnsiCodePage.load(), 1250u);
    DllMain(nullptr, kDllProcessDetach, nullptr);
}

TEST_F(NlCodePagesTest, PartsOfCatalogueRecords) {
    // A mixed CCSID splits into two parts, as 930 into 290 and 300. A pure single-byte one is its
    // own first part and has 0 as its second; 1200 is returned for both.
    const struct {
        uint32_t ccsid, sbcs, dbcs;
    } cases[] = {{930, 290, 300}, {931, 37, 300}, {943, 897, 941}, {1200, 1200, 1200}, {37, 37, 0}, {1252, 1252, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(nlSbcsPartCcsid(c.ccsid), c.sbcs) << c.ccsid;
        EXPECT_EQ(nlDbcsPartCcsid(c.ccsid), c.dbcs) << c.ccsid;
    }
}

}  // namespace
