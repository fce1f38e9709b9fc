// Context help through the HTML Help stand-in: the commands and records each entry sends, the topic
// lookup by help file and identifier, and the codes for missing arguments and a viewer that fails.
#include "admin/ui/context_help.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "config/environment_scope.h"
#include "config/registry_values.h"
#include "nls/nl_language.h"
#include "os/html_help.h"
#include "os/ui_screen.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;

class ContextHelp : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        nlResetLanguageCachesForTest();
        // Later checks compare request counts and expect an empty log, so requests left by an
        // earlier test would break them.
        clearHtmlHelpRequests();
        setHtmlHelpFaults(false, false);
        // A failed load is remembered between calls, as the last test shows. Without this reset
        // the tests that run after it would get 31 as well.
        hlx::admin::forgetHtmlHelpForTest();
        mri_ = path("mri");
        mkdir(mri_.c_str(), 0755);
        // The expected topic paths contain this directory: with mri_ as MRIPath, vtcpnl.chm opens
        // as mri_ + "/MRI2924/vtcpnl.chm".
        mkdir((mri_ + "/MRI2924").c_str(), 0755);
        hlx::test::putString(kHkeyLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion", u"MRIPath", wide(mri_));
        // The popup test expects exactly this point in the popup record, so the position must be
        // fixed before the call.
        ui::setCursorPos(40, 50);
    }
    void TearDown() override {
        setHtmlHelpFaults(false, false);
        hlx::admin::forgetHtmlHelpForTest();
        nlResetLanguageCachesForTest();
        TestRoot::TearDown();
    }
    // Turns each byte into one UTF-16 unit, which is right only for ASCII, so the paths passed
    // here must be ASCII.
    static std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
    // An empty log gives a default request, so a check on its fields fails normally instead of
    // calling back() on an empty vector.
    static HtmlHelpRequest last() {
        const std::vector<HtmlHelpRequest> all = htmlHelpRequests();
        return all.empty() ? HtmlHelpRequest{} : all.back();
    }
    std::string mri_;
    hlx::test::EnvironmentScope environment_;
};

TEST_F(ContextHelp, TopicsAreFoundByFileAndIdentifier) {
    struct Case {
        const char16_t* file;
        uint32_t id;
        const char16_t* page;  // null: no topic
    };
    // The file name matches in either case, and the identifiers are single entries, not ranges:
    // 1300 and 1303 share a page while 1302 between them has none. The last row shows that a known
    // identifier does not help when the file is unknown.
    const Case cases[] = {
        {u"VTSECY.CHM", 1345, u"idc_signon_info_group.html"},
        {u"vtsecy.chm", 1300, u"idd_signon_ex.html"},
        {u"vtsecy.chm", 1303, u"idd_signon_ex.html"},
        {u"vtsecy.chm", 1335, u"idc_uid.html"},
        {u"vtsecy.chm", 1354, u"idc_ssslpwd_password_text.html"},
        {u"vtsecy.chm", 2007, u"idc_chgpwds_groupbox.html"},
        {u"vtsecy.chm", 1302, nullptr},
        {u"vtsecy.chm", 2008, nullptr},
        {u"vtcpnl.chm", 2006, u"idc_sysdftusr_listview.html"},
        {u"vtcpnl.chm", 359, u"idc_vlver.html"},
        {u"vtemul.chm", 30602, u"ids_addwsi.html"},
        {u"other.chm", 1345, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file, c.file + std::char_traits<char16_t>::length(c.file)) + " " +
                     std::to_string(c.id));
        const char16_t* page = hlx::admin::helpTopicPage(c.file, c.id);
        // A null page must not reach the u16string constructor, so the two outcomes are checked
        // apart, and ASSERT_NE leaves the test before the conversion.
        if (c.page == nullptr) {
            EXPECT_EQ(page, nullptr);
        } else {
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(std::u16string(page), c.page);
        }
    }
}

TEST_F(ContextHelp, TopicAndIndexOpenTheFileOfTheCurrentLanguage) {
    EXPECT_EQ(showHelpTopic(0x20000, u"VTSECY.CHM", 1345), 0u);
    // The page follows the file after "::/", and the file name keeps the caller's upper-case
    // spelling although the lookup ignores case.
    HtmlHelpRequest request = last();
    EXPECT_EQ(request.file, wide(mri_) + u"/MRI2924/VTSECY.CHM::/idc_signon_info_group.html");
    EXPECT_EQ(request.command, kHhDisplayTopic);
    EXPECT_EQ(request.caller, 0x20000u);

    // An unknown identifier, an unknown file and a null file all give 87, and the unchanged count
    // proves that nothing was sent for them.
    const size_t before = htmlHelpRequests().size();
    EXPECT_EQ(showHelpTopic(0, u"vtsecy.chm", 1302), 87u);
    EXPECT_EQ(showHelpTopic(0, u"unknown.chm", 1345), 87u);
    EXPECT_EQ(showHelpTopic(0, nullptr, 1345), 87u);
    EXPECT_EQ(htmlHelpRequests().size(), before);

    EXPECT_EQ(showHelpIndex(0, u"vtcpnl.chm"), 0u);
    request = last();
    EXPECT_EQ(request.file, wide(mri_) + u"/MRI2924/vtcpnl.chm");
    EXPECT_EQ(request.command, kHhDisplayIndex);
}

TEST_F(ContextHelp, FilesKeywordsAndPopupsSendTheirCommandsAndRecords) {
    // Without a caller window the desktop window is sent instead. A context of 0 opens the file's
    // start, while 25 below goes out as a context command with 25 as its data.
    EXPECT_EQ(showHelpFile(0, u"a.chm", 0), 0u);
    EXPECT_EQ(last().command, kHhDisplayTopic);
    EXPECT_EQ(last().caller, ui::getDesktopWindow());
    EXPECT_EQ(showHelpFile(7, u"a.chm", 25), 0u);
    EXPECT_EQ(last().command, kHhHelpContext);
    EXPECT_EQ(last().data, 25u);
    EXPECT_EQ(showHelpFile(7, nullptr, 25), 2u);

    // A keyword call sends two requests, first the one that opens the file and then the lookup.
    // The log is cleared so that they sit at indexes 0 and 1.
    clearHtmlHelpRequests();
    EXPECT_EQ(showHelpKeyword(7, u"a.chm", u"signon   "), 0u);
    std::vector<HtmlHelpRequest> all = htmlHelpRequests();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].command, kHhDisplayTopic);
    EXPECT_EQ(all[1].command, kHhKeywordLookup);
    // The trailing blanks of "signon   " are cut before the lookup.
    EXPECT_EQ(all[1].keywords, u"signon");
    EXPECT_EQ(all[1].keywordLink.size, 32);
    EXPECT_EQ(all[1].keywordLink.indexOnFail, 1);
    // A missing keyword is accepted and sent as an empty one, whereas a missing file is refused
    // with 2.
    EXPECT_EQ(showHelpKeyword(0, u"a.chm", nullptr), 0u);
    EXPECT_EQ(last().keywords, u"");
    EXPECT_EQ(showHelpKeyword(7, nullptr, u"x"), 2u);

    EXPECT_EQ(showHelpPopupText(7, u"Hint"), 0u);
    HtmlHelpRequest popup = last();
    EXPECT_EQ(popup.command, kHhDisplayTextPopup);
    EXPECT_FALSE(popup.hasFile);
    EXPECT_EQ(popup.popupText, u"Hint");
    EXPECT_EQ(popup.popup.stringId, 0u);
    EXPECT_EQ(popup.popup.size, 52);
    EXPECT_EQ(popup.popup.position.x, 40);
    EXPECT_EQ(popup.popup.position.y, 50);
    EXPECT_EQ(popup.popup.margins.left, 10);
    EXPECT_EQ(popup.popup.foreground, 0xFFFFFFFFu);

    // A popup text needs both a window and a text, and neither refused call adds a request.
    const size_t before = htmlHelpRequests().size();
    EXPECT_EQ(showHelpPopupText(0, u"Hint"), 6u);
    EXPECT_EQ(showHelpPopupText(7, nullptr), 87u);
    EXPECT_EQ(htmlHelpRequests().size(), before);

    EXPECT_EQ(showHelpPopupId(0, u"a.chm", 77), 6u);  // shown anyway
    popup = last();
    // The caller stays 0 here; it is not replaced by the desktop window as in showHelpFile, and
    // the request is recorded although the call returns 6.
    EXPECT_EQ(popup.caller, 0u);
    EXPECT_EQ(popup.file, u"a.chm");
    EXPECT_EQ(popup.popup.stringId, 77u);
    EXPECT_TRUE(popup.popupText.empty());
    EXPECT_EQ(showHelpPopupId(7, nullptr, 77), 2u);
}

TEST_F(ContextHelp, AViewerWithoutAWindowGives31) {
    setHtmlHelpFaults(false, true);
    EXPECT_EQ(showHelpFile(7, u"a.chm", 0), 31u);
    EXPECT_EQ(showHelpTopic(7, u"vtsecy.chm", 1300), 31u);
    // The viewer's failure outranks the missing window: the same kind of call gives 6 when the
    // viewer works.
    EXPECT_EQ(showHelpPopupId(0, u"a.chm", 1), 31u);
}

TEST_F(ContextHelp, HtmlHelpThatCannotBeLoadedFailsEveryLaterCall) {
    setHtmlHelpFaults(true, false);
    EXPECT_EQ(callHtmlHelp(7, u"a.chm", 0, 0), 31u);
    setHtmlHelpFaults(false, false);  // the failure is remembered
    EXPECT_EQ(showHelpFile(7, u"a.chm", 0), 31u);
    // Arguments are checked before the remembered failure counts, so a null file still gives 2 and
    // a popup without a window still gives 6.
    EXPECT_EQ(showHelpFile(7, nullptr, 0), 2u);
    EXPECT_EQ(showHelpPopupText(0, u"x"), 6u);
    EXPECT_EQ(showHelpIndex(7, u"vtsecy.chm"), 31u);
    EXPECT_TRUE(htmlHelpRequests().empty());
}

}  // namespace
