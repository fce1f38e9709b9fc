// The product message box through the scripted UI host: the system box without help, the product
// dialogs with help (their choice by button set, text length and longest word), the help found from
// a product message identifier, the button results and default button, the growth of the small box,
// the service-viewer button and the fallback boxes.
#include "admin/ui/message_box.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <latch>
#include <memory>
#include <string>
#include <thread>

#include "config/environment_scope.h"
#include "nls/nl_language.h"
#include "os/html_help.h"
#include "os/ui_dialogs.h"
#include "os/ui_host.h"
#include "os/ui_icons.h"
#include "os/ui_scripted_host.h"
#include "os/ui_window_state.h"
#include "os/ui_windows.h"
#include "platform/message_box_provider.h"
#include "service/pi_nl_mri_file.h"
#include "service/settings/service_file_cfg.h"
#include "support/environment_variables.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;
using namespace hlx::os::ui;
using namespace hlx::admin;

// What a script saw of a product dialog.
struct Seen {
    std::u16string title;
    std::u16string text;  // of the small box's or the large box's text control
    bool large = false;
    // Number of buttons found, which is also how many entries of captions are filled.
    uint32_t buttons = 0;
    std::u16string captions[3];
    std::u16string helpCaption;
    // Starts as true, so a test that expects false cannot pass when its script never ran.
    bool viewerEnabled = true;
    Hwnd focus = 0;
    uint32_t focusId = 0;
    // Stays 0 when none of the three buttons has the default style.
    uint32_t defaultId = 0;
    // Measured from the dialog's top left corner, as is firstButton.
    Rect textRect;
    int32_t dialogHeight = 0;
    Rect firstButton;
    bool foreground = false;
};

Rect rectOf(Hwnd window) {
    Rect rect;
    getWindowRect(window, &rect);
    return rect;
}

// Copies everything a test compares while the dialog is open, since its windows can no longer be
// asked once the call has returned. It must therefore run inside a dialog script.
Seen look(Hwnd dialog) {
    Seen seen;
    seen.title = windowText(dialog);
    const uint32_t textIds[] = {kSmallText, kLargeTextOneButton, kLargeTextTwoButtons, kLargeTextThreeButtons};
    // The text control that exists tells which template was chosen: the small box has its own
    // identifier, and the large boxes have one for each number of buttons.
    for (uint32_t id : textIds) {
        if (getDlgItem(dialog, id) != 0) {
            seen.text = windowText(getDlgItem(dialog, id));
            seen.large = id != kSmallText;
            seen.textRect = rectOf(getDlgItem(dialog, id));
        }
    }
    const uint32_t buttonIds[] = {kFirstButton, kSecondButton, kThirdButton};
    for (uint32_t i = 0; i < 3; ++i) {
        const Hwnd button = getDlgItem(dialog, buttonIds[i]);
        if (button == 0) continue;
        // Captions are packed from the front, so the count and the array agree even if a button is
        // missing.
        seen.captions[seen.buttons++] = windowText(button);
        // The low four bits of a button's style hold its kind; the other bits must be masked off
        // before comparing.
        if ((getWindowLong(button, kGwlStyle) & 0xF) == kBsDefPushButton) seen.defaultId = buttonIds[i];
    }
    seen.helpCaption = windowText(getDlgItem(dialog, kHelpButton));
    seen.viewerEnabled = isWindowEnabled(getDlgItem(dialog, kServiceViewerButton));
    seen.foreground = getForegroundWindow() == dialog;
    seen.focus = getFocus();
    seen.focusId = getDlgCtrlID(seen.focus);
    const Rect frame = rectOf(dialog);
    seen.dialogHeight = frame.bottom - frame.top;
    seen.firstButton = rectOf(getDlgItem(dialog, kFirstButton));
    // Relative to the dialog, which is centred on the screen and so moves as it grows.
    for (Rect* r : {&seen.firstButton, &seen.textRect}) {
        r->left -= frame.left;
        r->right -= frame.left;
        r->top -= frame.top;
        r->bottom -= frame.top;
    }
    return seen;
}

// Product dialogs and system boxes both go to the scripted host. Scripts queued beforehand act on
// the dialogs, queued answers become the results of system boxes, and the host and the HTML Help
// log are read after the call.
class MessageBox : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        nlResetLanguageCachesForTest();
        // This static length lasts beyond a test, so it is set back to 0 here and again in
        // TearDown, together with the language caches.
        PiNlMriFile::languageDirectoryLength.store(0);
        hlx::test::installShippedCatalogues();
        host_ = std::make_shared<ScriptedUiHost>();
        setUiHost(host_);
        clearHtmlHelpRequests();
    }
    void TearDown() override {
        setUiHost(nullptr);
        nlResetLanguageCachesForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
        TestRoot::TearDown();
    }
    // Queues a script that records the dialog, then clicks the control (0: none).
    void queueLook(Seen* seen, uint32_t click) {
        // The script keeps the pointer, so the Seen object must live until the box has closed.
        host_->queueDialogScript([seen, click](Hwnd dialog) {
            *seen = look(dialog);
            if (click != 0) clickButton(dialog, click);
        });
    }
    // The tests append the help file's name directly to this path, with no separator of their own.
    static std::u16string languageDirectory() {
        char16_t path[512] = {};
        hlxNL_LangPathGetW(nullptr, path, 512);
        return path;
    }

    std::shared_ptr<ScriptedUiHost> host_;
    hlx::test::EnvironmentScope environment_;
};

TEST_F(MessageBox, WithoutHelpItIsTheSystemBoxWithTheDefaultTitle) {
    // Answers are used in the order they were queued: No for the first box, Yes for the second.
    host_->queueMessageBoxAnswer(kIdNo);
    host_->queueMessageBoxAnswer(kIdYes);
    EXPECT_EQ(HLX_MessageBoxExW(0, u"Save the changes?", u"", 0x24), kIdNo);
    EXPECT_EQ(HLX_MessageBoxA(0, "Save?\nNow?", nullptr, 0x24), kIdYes);
    const std::vector<MessageBoxRequest> boxes = host_->messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, u"Velmora");
    EXPECT_EQ(boxes[0].text, u"Save the changes?");
    EXPECT_EQ(boxes[0].type, 0x24u) << "left to right: no reading-order bits";
    EXPECT_EQ(boxes[1].text, u"Save?\nNow?") << "the system box gets the text as given";
    // Neither call passed a help file and neither text starts with a product identifier, so no
    // product dialog was opened.
    EXPECT_TRUE(host_->dialogCaptions().empty());
}

TEST_F(MessageBox, AProductIdentifierWithLettersGivesTheSmallBoxWithMessageHelp) {
    Seen seen;
    host_->queueDialogScript([&seen](Hwnd dialog) {
        seen = look(dialog);
        // The script can click the first button afterwards only because the help button does not
        // close the box.
        clickButton(dialog, kHelpButton);  // the dialog stays open
        clickButton(dialog, kFirstButton);
    });
    EXPECT_EQ(HLX_MessageBoxExW(0, u"HLXNL0202 - The file was not found.", u"Files", 0), kIdOk);
    EXPECT_FALSE(seen.large);
    EXPECT_EQ(seen.buttons, 1u);
    EXPECT_EQ(seen.captions[0], u"OK");
    EXPECT_EQ(seen.title, u"Files");
    EXPECT_EQ(seen.helpCaption, u"&Message Help");
    EXPECT_EQ(seen.text, u"HLXNL0202 - The file was not found.");
    const std::vector<HtmlHelpRequest> help = htmlHelpRequests();
    ASSERT_FALSE(help.empty());
    // The last request is the one to look at, because a keyword call first opens the file and then
    // sends the lookup.
    EXPECT_EQ(help.back().command, kHhKeywordLookup);
    // The file name is made from the identifier's letters: HLXNL0202 gives HLXNL plus "ER.CHM",
    // and the whole identifier is the keyword.
    EXPECT_EQ(help.back().file, languageDirectory() + u"HLXNLER.CHM");
    EXPECT_EQ(help.back().keywords, u"HLXNL0202");
}

TEST_F(MessageBox, AProductIdentifierWithDigitsTakesPrecedenceOverItsNumber) {
    Seen seen;
    host_->queueDialogScript([&seen](Hwnd dialog) {
        seen = look(dialog);
        clickButton(dialog, kHelpButton);
        clickButton(dialog, kFirstButton);
    });
    EXPECT_EQ(HLX_MessageBoxA(0, "HLX1234 The host ended the connection.", "", 0), kIdOk);
    EXPECT_EQ(seen.title, u"Velmora");
    EXPECT_EQ(seen.helpCaption, u"&Message Help");
    const std::vector<HtmlHelpRequest> help = htmlHelpRequests();
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help.back().command, kHhKeywordLookup);
    // Here the letters are just HLX, so the file is HLXER.CHM. The identifier is found without a
    // dash after it, too.
    EXPECT_EQ(help.back().file, languageDirectory() + u"HLXER.CHM");
    EXPECT_EQ(help.back().keywords, u"HLX1234");
}

TEST_F(MessageBox, ACallersHelpFileOpensAtItsContextWithTheOldExtensionReplaced) {
    struct Case {
        const char16_t* file;
        const char16_t* opened;
    };
    // Only the lower-case ".hlp" is replaced, by ".CHM"; ".HLP" and ".chm" are opened as given.
    for (const Case& c : {Case{u"/help/app.hlp", u"/help/app.CHM"}, Case{u"/help/app.HLP", u"/help/app.HLP"},
                          Case{u"/help/app.chm", u"/help/app.chm"}}) {
        // The log is emptied on each pass, so that a request from the previous file cannot satisfy
        // the checks.
        clearHtmlHelpRequests();
        Seen seen;
        host_->queueDialogScript([&seen](Hwnd dialog) {
            seen = look(dialog);
            clickButton(dialog, kHelpButton);
            clickButton(dialog, kFirstButton);
        });
        EXPECT_EQ(HLX_MessageBoxW(0, u"Something happened.", u"App", 0, 5, c.file), kIdOk);
        // Help given by the caller is captioned "&Help", while help found from an identifier in
        // the text is captioned "&Message Help".
        EXPECT_EQ(seen.helpCaption, u"&Help");
        const std::vector<HtmlHelpRequest> help = htmlHelpRequests();
        ASSERT_FALSE(help.empty());
        EXPECT_EQ(help.back().command, kHhHelpContext);
        EXPECT_EQ(help.back().data, 5u);
        EXPECT_EQ(help.back().file, c.opened);
    }
}

TEST_F(MessageBox, TheTemplateFollowsTheTextLengthAndTheLongestWord) {
    // Short words, the text cut to a length.
    auto words = [](size_t length) {
        std::u16string text;
        while (text.size() < length) text += u"word ";
        // Cutting may split the last word but never lengthens one, so words stay at four letters
        // and only the total length can select the large box.
        text.resize(length);
        return text;
    };
    struct Case {
        std::u16string text;
        bool large;
    };
    // Two limits are tried on both sides: 768 against 769 counted characters, and a longest word
    // of 30 against 31. Passing either one is enough for the large box.
    const Case cases[] = {
        {words(768), false},
        {words(769), true},
        {words(766) + u"\n", false},  // a line feed is counted as carriage return and line feed: 768
        {words(767) + u"\n", true},   // 769
        {std::u16string(30, u'w'), false},
        {std::u16string(31, u'w'), true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Seen seen;
        queueLook(&seen, kFirstButton);
        // The texts carry no identifier, so the context and file are passed to get a product
        // dialog at all.
        EXPECT_EQ(HLX_MessageBoxW(0, cases[i].text.c_str(), u"T", 0, 7, u"x.chm"), kIdOk) << i;
        EXPECT_EQ(seen.large, cases[i].large) << i;
    }
    // The large boxes put the text into their own text control.
    for (uint32_t type : {0u, 1u, 3u}) {
        Seen seen;
        queueLook(&seen, kFirstButton);
        HLX_MessageBoxW(0, std::u16string(40, u'w').c_str(), u"T", type, 7, u"x.chm");
        EXPECT_TRUE(seen.large);
        EXPECT_EQ(seen.text, std::u16string(40, u'w'));
    }
}

TEST_F(MessageBox, ButtonSetsResultsAndTheCancelCommand) {
    struct Case {
        uint32_t type;
        uint32_t buttons;
        const char16_t* first;
        uint32_t click;
        int32_t result;
    };
    // The last row sends the cancel command to a Yes/No box: it has only two buttons, neither of
    // them Cancel, yet the command ends it with kIdCancel.
    const Case cases[] = {
        {0x0, 1, u"OK", kFirstButton, kIdOk},        {0x1, 2, u"OK", kSecondButton, kIdCancel},
        {0x2, 3, u"&Abort", kThirdButton, kIdIgnore}, {0x3, 3, u"&Yes", kThirdButton, kIdCancel},
        {0x4, 2, u"&Yes", kSecondButton, kIdNo},      {0x5, 2, u"&Retry", kFirstButton, kIdRetry},
        {0xA, 3, u"&Yes", kThirdButton, kIdRetry},    {0x4, 2, u"&Yes", static_cast<uint32_t>(kIdCancel), kIdCancel},
    };
    for (const Case& c : cases) {
        Seen seen;
        queueLook(&seen, c.click);
        EXPECT_EQ(HLX_MessageBoxW(0, u"Go on?", u"T", c.type, 3, u"x.chm"), c.result) << c.type;
        EXPECT_EQ(seen.buttons, c.buttons) << c.type;
        EXPECT_EQ(seen.captions[0], c.first) << c.type;
    }
    // A button set the product box does not know shows nothing with help, and the system box without.
    EXPECT_EQ(HLX_MessageBoxW(0, u"Try again?", u"T", 6, 3, u"x.chm"), 0);
    EXPECT_TRUE(host_->messageBoxes().empty());
    host_->queueMessageBoxAnswer(11);
    EXPECT_EQ(HLX_MessageBoxW(0, u"Try again?", u"T", 6, 0, nullptr), 11);
}

TEST_F(MessageBox, TheDefaultButtonTakesTheFocus) {
    struct Case {
        uint32_t type;
        uint32_t focused;
        uint32_t defaultId;
    };
    // 0x103 and 0x203 select the second and third button. If the selected button does not exist,
    // as the fourth in 0x303 or the third of a two-button set in 0x204, the first button gets the
    // focus but no button has the default style.
    for (const Case& c : {Case{0x3, kFirstButton, kFirstButton}, Case{0x103, kSecondButton, kSecondButton},
                          Case{0x203, kThirdButton, kThirdButton}, Case{0x303, kFirstButton, 0},
                          Case{0x204, kFirstButton, 0}}) {
        Seen seen;
        queueLook(&seen, kFirstButton);
        HLX_MessageBoxW(0, u"Which?", u"T", c.type, 3, u"x.chm");
        EXPECT_EQ(seen.focusId, c.focused) << std::hex << c.type;
        EXPECT_EQ(seen.defaultId, c.defaultId) << std::hex << c.type;
    }
}

TEST_F(MessageBox, TheForegroundBitBringsTheBoxToTheForeground) {
    for (uint32_t type : {0x0u, 0x10000u}) {
        Seen seen;
        queueLook(&seen, kFirstButton);
        // The identifier in the text is enough to get a product dialog, so no help file is passed.
        HLX_MessageBoxW(0, u"HLX1234 x", u"T", type, 0, nullptr);
        EXPECT_EQ(seen.foreground, type != 0) << std::hex << type;
    }
}

TEST_F(MessageBox, TheSmallBoxGrowsByItsLinesAndMovesItsButtons) {
    // The one-line box is the baseline for the growth measured below. It uses the same type, 0x40,
    // because the icon changes where the text starts.
    Seen one;
    queueLook(&one, kFirstButton);
    HLX_MessageBoxW(0, u"HLX1234 one line", u"T", 0x40, 0, nullptr);
    Seen three;
    queueLook(&three, kFirstButton);
    HLX_MessageBoxW(0, u"HLX1234 one line\nsecond\nthird", u"T", 0x40, 0, nullptr);
    const int32_t lineHeight = 13;  // the stock dialog font's cell
    // Three lines against one make two more, 2 x 13 = 26 pixels; the text control, the dialog and
    // the buttons must all move by the same amount, or they would overlap or leave a gap.
    EXPECT_EQ((three.textRect.bottom - three.textRect.top) - (one.textRect.bottom - one.textRect.top), 2 * lineHeight);
    EXPECT_EQ(three.dialogHeight - one.dialogHeight, 2 * lineHeight);
    EXPECT_EQ(three.firstButton.top - one.firstButton.top, 2 * lineHeight);
    // Line feeds reach the control as carriage return and line feed.
    EXPECT_EQ(three.text, u"HLX1234 one line\r\nsecond\r\nthird");

    // A line wider than the control adds a line for each further control width.
    const int32_t width = one.textRect.right - one.textRect.left;
    // "aaaaa " is 5 x 6 + 3 pixels in the dialog font; words stay short, so the box stays small.
    std::u16string wide;
    while (static_cast<int32_t>(wide.size() / 6 * 33) <= 2 * width) wide += u"aaaaa ";
    // Each "aaaaa " adds 33 pixels, and the loop above stops once the total exceeds two control
    // widths.
    const int32_t extent = static_cast<int32_t>(wide.size() / 6 * 33);
    // Rounds up to whole lines and takes off the first. For a width of 300 the loop stops at 19
    // words, 627 pixels: (627 + 299) / 300 is 3 lines, so 2 wraps.
    const int32_t wraps = (extent + width - 1) / width - 1;
    ASSERT_GE(wraps, 2);
    Seen wrapped;
    queueLook(&wrapped, kFirstButton);
    HLX_MessageBoxW(0, (u"HLX1234 first\n" + wide).c_str(), u"T", 0x40, 0, nullptr);
    EXPECT_FALSE(wrapped.large);
    // The line feed after "first" adds one line and the wide line adds its wraps, both compared
    // with the one-line box.
    EXPECT_EQ(wrapped.dialogHeight - one.dialogHeight, (1 + wraps) * lineHeight) << width;

    // Without an icon the text starts 8 pixels from the dialog's client edge.
    Seen plain;
    queueLook(&plain, kFirstButton);
    HLX_MessageBoxW(0, u"HLX1234 one line", u"T", 0, 0, nullptr);
    EXPECT_LT(plain.textRect.left, one.textRect.left);
    // The right edge stays put, so without an icon the text control gets wider and does not merely
    // shift.
    EXPECT_EQ(plain.textRect.right, one.textRect.right);
}

TEST_F(MessageBox, TheIconOfTheTypeIsPaintedAtItsPlace) {
    for (uint32_t type : {0x10u, 0x20u, 0x30u, 0x40u, 0x50u}) {
        std::vector<DrawnIcon> drawn;
        host_->queueDialogScript([&drawn](Hwnd dialog) {
            // The list of drawn icons keeps growing, so its size before the paint message marks
            // where this dialog's own entries begin.
            const size_t before = drawnIcons(0).size();
            // Painting is requested directly, so that the icon is recorded before the click closes
            // the dialog.
            sendMessage(dialog, kWmPaint, 0, 0);
            const std::vector<DrawnIcon> all = drawnIcons(0);
            drawn.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
            EXPECT_EQ(sendMessage(dialog, kWmHelp, 0, 0), 1);
            EXPECT_EQ(sendMessage(dialog, kWmCommandHelp, 0, 0), 1);
            clickButton(dialog, kFirstButton);
        });
        HLX_MessageBoxW(0, u"HLX1234 x", u"T", type, 0, nullptr);
        // 0x50 belongs to no icon, so nothing may be drawn, and the index check below would have
        // no entry to read.
        if (type == 0x50) {
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u) << type;
        // The icon identifiers follow each other in type order: 0x10 gives kIdiHand + 0 and 0x30
        // gives kIdiHand + 2.
        EXPECT_EQ(drawn[0].icon, loadIcon(0, kIdiHand + (type >> 4) - 1)) << type;
    }
}

TEST_F(MessageBox, HeadlessOrWithoutTheLibraryTheProductBoxFails) {
    // Replaces the scripted host; the product box then returns -1, while the system box, used for
    // a text without an identifier, returns 0.
    setUiHost(makeHeadlessHost());
    EXPECT_EQ(HLX_MessageBoxW(0, u"HLX1234 x", u"T", 0, 0, nullptr), -1);
    EXPECT_EQ(HLX_MessageBoxW(0, u"plain", u"T", 0, 0, nullptr), 0);
}

TEST_F(MessageBox, TheServiceViewerButtonFollowsTheHistoryLogAndStartsTheViewer) {
    // A history-log file whose name holds a blank, and a viewer program that records its arguments.
    const std::string dir = root() + "/viewer dir";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string record = dir + "/arguments";
    {
        std::ofstream viewer(dir + "/quillon");
        // The script writes one argument per line to a temporary file and renames it only when
        // finished, so the wait below cannot see a half-written record.
        viewer << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record << ".tmp'\n"
               << "mv '" << record << ".tmp' '" << record << "'\n";
    }
    // Without the execute permission the script could not be started as a program.
    ASSERT_EQ(chmod((dir + "/quillon").c_str(), 0700), 0);
    hlx::test::EnvironmentVariables programs;
    programs.set("HLX_PROGRAM_DIR", dir);
    const std::string history = dir + "/History Log.hst";
    std::ofstream(history) << "x";
    HistoryLogCfg cfg;
    ASSERT_EQ(cfg.setFileName(PiString(history).toWide()), 0u);

    EXPECT_EQ(launchServiceViewer(1), 0) << "the history log is not active";
    Seen seen;
    queueLook(&seen, kServiceViewerButton);
    host_->queueDialogScript([](Hwnd) {});
    HLX_MessageBoxW(0, u"HLX1234 x", u"T", 0, 0, nullptr);
    EXPECT_FALSE(seen.viewerEnabled);
    // The viewer runs as a process of its own, so its record may come after the box has returned.
    // The wait ends after 500 x 10 ms, about 5 seconds, and a missing record then fails the line
    // count.
    for (int i = 0; i < 500 && access(record.c_str(), F_OK) != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(record);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    // The file name holds a blank; two lines here would mean that it had been split on the way to
    // the viewer.
    ASSERT_EQ(lines.size(), 1u) << "one argument";
    EXPECT_EQ(lines[0], history);

    programs.set("HLX_PROGRAM_DIR", dir + "/missing");
    EXPECT_EQ(launchServiceViewer(0), 0) << "a viewer that cannot be started";
}

TEST_F(MessageBox, FallbackBoxesNeedNoMessageResources) {
    host_->queueMessageBoxAnswer(kIdOk);
    host_->queueMessageBoxAnswer(kIdOk);
    host_->queueMessageBoxAnswer(kIdOk);
    EXPECT_EQ(HLX_FallbackMessageBoxA(0, "The dialog is missing.", "Verify"), kIdOk);
    // A null text is replaced by the title, which gives "HLXNL0202 - Verify".
    EXPECT_EQ(HLX_FallbackMessageBoxA(0, nullptr, "Verify"), kIdOk);
    EXPECT_EQ(HLX_FallbackMessageBoxW(0, u"Wide.", u"W"), kIdOk);
    const std::vector<MessageBoxRequest> boxes = host_->messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, u"HLXNL0202 - The dialog is missing.");
    EXPECT_EQ(boxes[0].caption, u"Verify");
    EXPECT_EQ(boxes[0].type, 0u);
    EXPECT_EQ(boxes[1].text, u"HLXNL0202 - Verify");
    EXPECT_EQ(boxes[2].text, u"HLXNL0202 - Wide.");
}

TEST_F(MessageBox, TheLowerLayersReachTheProductBoxThroughTheProvider) {
    Seen seen;
    queueLook(&seen, kFirstButton);
    // The call goes through the platform function and not through HLX_MessageBoxExW; the help
    // caption proves that it still ends in the product dialog.
    EXPECT_EQ(hlx::platform::productMessageBoxExW(0, u"HLX1234 from below", u"Sec", 0), kIdOk);
    EXPECT_EQ(seen.helpCaption, u"&Message Help");
    host_->queueMessageBoxAnswer(kIdOk);
    EXPECT_EQ(hlx::platform::productFallbackMessageBoxA(0, "x", "y"), kIdOk);
    EXPECT_EQ(host_->messageBoxes().back().text, u"HLXNL0202 - x");
}

TEST_F(MessageBox, BoxesOnTwoThreadsEachShowTheirOwnHelpCaption) {
    // Each script waits until both dialogs are open, so a caption shared between threads would be
    // overwritten before it is read. If one box failed to open, the other would wait without end.
    std::latch bothOpen(2);
    std::u16string captions[2];
    for (int i = 0; i < 2; ++i) {
        host_->queueDialogScript([&](Hwnd dialog) {
            bothOpen.arrive_and_wait();
            // Either thread may pick up either script, so the dialog's own text decides which slot
            // its caption belongs to.
            const bool fromIdentifier = windowText(getDlgItem(dialog, kSmallText)).rfind(u"HLX", 0) == 0;
            captions[fromIdentifier ? 0 : 1] = windowText(getDlgItem(dialog, kHelpButton));
            clickButton(dialog, kFirstButton);
        });
    }
    std::thread a([] { HLX_MessageBoxW(0, u"HLX1234 found", u"A", 0, 0, nullptr); });
    std::thread b([] { HLX_MessageBoxW(0, u"given context", u"B", 0, 9, u"b.chm"); });
    // Both threads must have ended before the captions are read, and before the latch and the
    // array that the scripts refer to go out of scope.
    a.join();
    b.join();
    EXPECT_EQ(captions[0], u"&Message Help");
    EXPECT_EQ(captions[1], u"&Help");
}

}  // namespace
