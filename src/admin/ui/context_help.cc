/*
 * Turns help requests into calls of the HTML Help viewer. The show functions check their
 * arguments, build a path or a request record, and go through callHtmlHelp, which fetches the
 * entry point from htmlHelp and reduces the viewer's answer to 0 or 31. Topic requests first pass
 * through helpTopicPage, which finds the page for an identifier in constant tables grouped by help
 * file. The loaded entry is shared by the callers and guarded by htmlHelpLock; the tables are
 * constant and need no lock.
 */
#include "admin/ui/context_help.h"

#include <mutex>
#include <string>

#include "nls/nl_language.h"
#include "os/html_help.h"
#include "os/ui_screen.h"
#include "platform/return_codes.h"

namespace hlx::admin {

namespace {

using hlx::os::ui::Hwnd;

constexpr size_t kTopicPathUnits = 518;  // with the terminator
constexpr uint16_t kLanguagePathUnits = 128;

struct TopicRow {
    uint32_t first;
    uint32_t last;
    const char16_t* page;
};

// Both ends of a row belong to it, so 1322 and 1323 open the same page, while a number between
// rows, such as 1302, has no topic. Identifiers count per help file: 2006 leads to another page
// here than in kControlPanelTopics. The first matching row wins, so ranges should not overlap.
constexpr TopicRow kSecurityTopics[] = {
    {1300, 1300, u"idd_signon_ex.html"},
    {1301, 1301, u"idd_chgpassword.html"},
    {1303, 1303, u"idd_signon_ex.html"},
    {1321, 1321, u"idc_uid.html"},
    {1322, 1323, u"idc_pwprompt.html"},
    {1324, 1325, u"idc_sysprompt.html"},
    {1326, 1327, u"idc_opw2.html"},
    {1328, 1329, u"idc_npw2.html"},
    {1330, 1331, u"idc_sys2.html"},
    {1332, 1333, u"idc_cpwprompt.html"},
    {1334, 1335, u"idc_uid.html"},
    {1336, 1336, u"idc_pwgrp.html"},
    {1339, 1340, u"idc_resource.html"},
    {1341, 1347, u"idc_signon_info_group.html"},
    {1350, 1350, u"idc_ssslpwd_password_text.html"},
    {1352, 1353, u"idc_sslpwdkeydb_text.html"},
    {1354, 1354, u"idc_ssslpwd_password_text.html"},
    {2000, 2000, u"idc_pwdexp_groupbox.html"},
    {2001, 2001, u"idc_warnexp_checkbox.html"},
    {2002, 2004, u"idc_numdaystext.html"},
    {2005, 2005, u"idc_chgpwd_button.html"},
    {2006, 2007, u"idc_chgpwds_groupbox.html"},
    {2009, 2009, u"idc_pwdcache_groupbox.html"},
};

constexpr TopicRow kControlPanelTopics[] = {
    {200, 200, u"idc_logobmp.html"},     {201, 201, u"idc_vlmod.html"},      {202, 202, u"idc_vlver.html"},
    {300, 300, u"idc_vlpath.html"},      {301, 301, u"idc_vlver.html"},      {303, 303, u"idc_vlpath.html"},
    {323, 323, u"idc_vlver.html"},       {345, 345, u"idc_vlrel.html"},      {359, 359, u"idc_vlver.html"},
    {2006, 2006, u"idc_sysdftusr_listview.html"}, {2007, 2007, u"idc_chgpwds_groupbox.html"},
    {2010, 2010, u"idc_ansi_cp_label.html"}, {2024, 2024, u"idc_ansi_cp_label.html"},
    {2058, 2058, u"idc_bidi_transform.html"},
};

constexpr TopicRow kEmulatorTopics[] = {
    {200, 200, u"idi_pexil.html"},   {1000, 1000, u"ids_menu.html"},     {10000, 10000, u"ids_dlg.html"},
    {30602, 30602, u"ids_addwsi.html"}, {40000, 40000, u"ids_dlg2.html"},
};

struct TopicTable {
    const char16_t* file;
    const TopicRow* rows;
    size_t count;
};

template <size_t N>
constexpr TopicTable table(const char16_t* file, const TopicRow (&rows)[N]) {
    return {file, rows, N};
}

// The last two files are known but have no topics: with a count of 0 the row loop does not run and
// the null row pointer is not read.
const TopicTable kTopicTables[] = {
    table(u"vtsecy.chm", kSecurityTopics),
    table(u"vtcpnl.chm", kControlPanelTopics),
    table(u"vtemul.chm", kEmulatorTopics),
    {u"vtserv.chm", nullptr, 0},
    {u"vtdupd.chm", nullptr, 0},
};

// Folds the ASCII capitals, as 'A' (65) to 'a' (97); other characters must match exactly, whatever
// the locale.
char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool sameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

// The directory of the current language with its separator, or "" when it cannot be had.
std::u16string languagePath() {
    char16_t buffer[kLanguagePathUnits] = {};
    if (hlxNL_LangPathGetW(nullptr, buffer, kLanguagePathUnits) != 0) return std::u16string();
    return buffer;
}

// Loaded once; a failure is remembered with it.
std::mutex htmlHelpLock;
// Kept apart from the pointer, because a null htmlHelpEntry alone could not tell a failed load
// from one not yet tried.
bool htmlHelpTried = false;
os::HtmlHelpEntry htmlHelpEntry = nullptr;

os::HtmlHelpEntry htmlHelp() {
    // The lock is held across the load, so threads that arrive together wait for one attempt
    // instead of each starting their own.
    std::lock_guard<std::mutex> guard(htmlHelpLock);
    if (!htmlHelpTried) {
        htmlHelpEntry = os::loadHtmlHelp();
        htmlHelpTried = true;
    }
    return htmlHelpEntry;
}

std::u16string withoutTrailingBlanks(const char16_t* text) {
    std::u16string copy = text != nullptr ? text : u"";
    while (!copy.empty() && copy.back() == u' ') copy.pop_back();
    return copy;
}

uint32_t showPopup(Hwnd window, const char16_t* file, uint32_t stringId, const char16_t* text) {
    // The viewer gets this record by address, so it has to stay in scope until the call returns. A
    // stringId of 0 makes the viewer take the text instead.
    os::HhPopup popup;
    popup.stringId = stringId;
    popup.text = text;
    os::ui::getCursorPos(&popup.position);
    return callHtmlHelp(window, file, os::kHhDisplayTextPopup, reinterpret_cast<uintptr_t>(&popup));
}

}  // namespace

void forgetHtmlHelpForTest() {
    std::lock_guard<std::mutex> guard(htmlHelpLock);
    htmlHelpTried = false;
    htmlHelpEntry = nullptr;
}

const char16_t* helpTopicPage(std::u16string_view helpFile, uint32_t id) {
    for (const TopicTable& t : kTopicTables) {
        if (!sameName(helpFile, t.file)) continue;
        for (size_t i = 0; i < t.count; ++i) {
            if (id >= t.rows[i].first && id <= t.rows[i].last) return t.rows[i].page;
        }
        // The file names in the tables are distinct, so once one has matched, no later table can
        // hold the identifier.
        return nullptr;
    }
    return nullptr;
}

}  // namespace hlx::admin

using namespace hlx::admin;
using hlx::os::ui::Hwnd;

uint32_t callHtmlHelp(Hwnd window, const char16_t* file, uint32_t command, uintptr_t data) {
    const hlx::os::HtmlHelpEntry entry = htmlHelp();
    if (entry == nullptr) return 31;
    return entry(window, file, command, data) != 0 ? 0 : 31;
}

uint32_t showHelpFile(Hwnd window, const char16_t* file, uint32_t context) {
    if (window == 0) window = hlx::os::ui::getDesktopWindow();
    if (file == nullptr) return 2;
    if (context == 0) return callHtmlHelp(window, file, hlx::os::kHhDisplayTopic, 0);
    return callHtmlHelp(window, file, hlx::os::kHhHelpContext, context);
}

uint32_t showHelpPopupId(Hwnd window, const char16_t* file, uint32_t stringId) {
    if (file == nullptr) return 2;
    // The pop-up is attempted before the window is judged: a null window turns a success into
    // kInvalidHandle, while a failure keeps its own code.
    const uint32_t rc = showPopup(window, file, stringId, nullptr);
    return rc == 0 && window == 0 ? hlx::rc::kInvalidHandle : rc;
}

uint32_t showHelpPopupText(Hwnd window, const char16_t* text) {
    if (window == 0) return hlx::rc::kInvalidHandle;
    if (text == nullptr) return hlx::rc::kInvalidParameter;
    return showPopup(window, nullptr, 0, text);
}

uint32_t showHelpKeyword(Hwnd window, const char16_t* file, const char16_t* keywords) {
    if (window == 0) window = hlx::os::ui::getDesktopWindow();
    if (file == nullptr) return 2;
    // The link record below points into this copy, so the copy must outlive the lookup. Null
    // keywords become an empty string.
    const std::u16string words = withoutTrailingBlanks(keywords);
    // The result of opening the file is dropped; the caller gets the result of the lookup.
    callHtmlHelp(window, file, hlx::os::kHhDisplayTopic, 0);
    hlx::os::HhKeywordLink link;
    link.keywords = words.c_str();
    return callHtmlHelp(window, file, hlx::os::kHhKeywordLookup, reinterpret_cast<uintptr_t>(&link));
}

uint32_t showHelpTopic(Hwnd window, const char16_t* helpFile, uint32_t id) {
    // A null name becomes an empty one, which matches no table and so ends as kInvalidParameter.
    const std::u16string file = helpFile != nullptr ? helpFile : u"";
    // For "vtsecy.chm" and 1323 the page is idc_pwprompt.html, and the path becomes the language
    // directory followed by vtsecy.chm::/idc_pwprompt.html.
    const char16_t* page = helpTopicPage(file, id);
    if (page == nullptr) return hlx::rc::kInvalidParameter;
    // The language path ends with its separator; a cut path would name another file, so a topic path
    // that does not fit is refused rather than cut.
    const std::u16string path = languagePath() + file + u"::/" + page;
    // The terminator counts, so the longest accepted path has 517 characters.
    if (path.size() + 1 > kTopicPathUnits) return hlx::rc::kInvalidParameter;
    return callHtmlHelp(window, path.c_str(), hlx::os::kHhDisplayTopic, 0);
}

uint32_t showHelpIndex(Hwnd window, const char16_t* helpFile) {
    // The name is not looked up in kTopicTables, so a file without topic rows can be opened here
    // too. Without a language directory the bare name is passed on.
    const std::u16string path = languagePath() + (helpFile != nullptr ? helpFile : u"");
    return callHtmlHelp(window, path.c_str(), hlx::os::kHhDisplayIndex, 0);
}
