// The dialog machinery the security dialogs stand on: posted messages and timers delivered by the
// modal loop, the user-data word, edit and button messages, hidden controls, the animation control,
// the screen and the user name, and what the terminal host shows and asks of a dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "os/process_identity.h"
#include "os/ui_controls.h"
#include "os/ui_dialogs.h"
#include "os/ui_host.h"
#include "os/ui_message_loop.h"
#include "os/ui_scripted_host.h"
#include "os/ui_window_state.h"
#include "os/ui_windows.h"
#include "support/test_root.h"

namespace {

namespace ui = hlx::os::ui;
using ui::Hwnd;

// Messages in the order they arrived, as number and wParam. The window and lParam are dropped, so
// a test that needs those has to capture them in its own handler.
struct Seen {
    std::vector<std::pair<uint32_t, uintptr_t>> messages;
};

// Tests rely on details here: label 10 stands before edit 11 and supplies its terminal prompt,
// radio buttons 20 and 21 have adjoining ids because checkRadioButton takes a range, and the texts
// "proposed" and "fixed" are searched for in the terminal output.
ui::DialogModel model() {
    ui::DialogModel m;
    m.caption = u"Choose";
    m.cx = 200;
    m.cy = 120;
    m.controls = {
        {10, "Static", u"Name", 0, 0, 5, 5, 60, 12},
        {11, "Edit", u"proposed", ui::kWsTabStop, 0, 70, 5, 100, 14},
        {12, "Edit", u"", ui::kEsPassword, 0, 70, 25, 100, 14},
        {13, "Edit", u"fixed", ui::kEsReadOnly, 0, 70, 45, 100, 14},
        {20, "Button", u"First", ui::kBsAutoRadioButton, 0, 5, 65, 60, 12},
        {21, "Button", u"Second", ui::kBsAutoRadioButton, 0, 5, 80, 60, 12},
        {ui::kIdOk, "Button", u"OK", ui::kBsDefPushButton, 0, 40, 95, 50, 20},
        {ui::kIdCancel, "Button", u"Cancel", 0, 0, 100, 95, 50, 20},
    };
    return m;
}

ui::WindowHandler recorder(Seen* seen) {
    // The lambda holds the bare pointer, so the Seen must outlive the dialog.
    return [seen](Hwnd, uint32_t message, uintptr_t wParam, intptr_t) -> intptr_t {
        // Timer messages are named separately because their number lies below kWmUser.
        // Lower-numbered traffic such as kWmInitDialog is left out, so creating a dialog leaves
        // the list empty.
        if (message == ui::kWmTimer || message >= ui::kWmUser) seen->messages.emplace_back(message, wParam);
        return 0;
    };
}

class DialogLoop : public hlx::test::TestRoot {
  protected:
    // Both settings outlive a test body, and an ASSERT can leave that body early, so they are
    // reset here rather than at the end of each test.
    void TearDown() override {
        ui::setUiHost(nullptr);
        hlx::os::setWideUserNameForTest(nullptr);
        TestRoot::TearDown();
    }
};

TEST_F(DialogLoop, PostedMessagesAndTimersReachTheHandlerOnTheLoopsThread) {
    Seen seen;
    const Hwnd dialog = ui::createDialog(model(), 0, recorder(&seen), 0);
    ASSERT_NE(dialog, 0u);
    EXPECT_TRUE(ui::postMessage(dialog, 0x8100, 7, 0));
    EXPECT_TRUE(ui::postMessage(ui::getDlgItem(dialog, 11), 0x8101, 0, 0));  // a control's post goes to it
    EXPECT_TRUE(seen.messages.empty());  // nothing is delivered before the loop runs
    // The count covers the dialog and its controls: two posts are delivered, though the handler
    // records just the dialog's own.
    EXPECT_EQ(ui::pumpMessages(dialog, 0), 2u);
    ASSERT_EQ(seen.messages.size(), 1u);  // the control has no handler
    EXPECT_EQ(seen.messages[0], (std::pair<uint32_t, uintptr_t>{0x8100, 7}));

    seen.messages.clear();
    EXPECT_EQ(ui::setTimer(dialog, 5, 20), 5u);
    const auto start = std::chrono::steady_clock::now();
    while (seen.messages.size() < 2) ui::pumpMessages(dialog, 200);
    // Two ticks of 20 ms fall due 40 ms after setTimer. The clock is read slightly after that
    // call, so the bound of 35 leaves 5 ms of slack.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(35));
    EXPECT_EQ(seen.messages[0], (std::pair<uint32_t, uintptr_t>{ui::kWmTimer, 5}));
    EXPECT_TRUE(ui::killTimer(dialog, 5));
    EXPECT_FALSE(ui::killTimer(dialog, 5));
    seen.messages.clear();
    // Waiting 60 ms spans three periods of the killed timer, so one that was still running would
    // show up in the count.
    EXPECT_EQ(ui::pumpMessages(dialog, 60), 0u);
    EXPECT_EQ(ui::nextTimerDue(dialog), UINT32_MAX);

    // Success returns the timer's id, as 5 did above, so 0 can only mean refusal and cannot serve
    // as an id itself.
    EXPECT_EQ(ui::setTimer(dialog, 0, 20), 0u);
    ui::destroyWindow(dialog);
    EXPECT_FALSE(ui::postMessage(dialog, 0x8100, 0, 0));
    EXPECT_EQ(ui::setTimer(dialog, 1, 20), 0u);
}

TEST_F(DialogLoop, ControlsKeepTheStateTheDialogsSet) {
    const Hwnd dialog = ui::createDialog(model(), 0, nullptr, 0);
    ASSERT_NE(dialog, 0u);
    int anchor = 0;
    // The result is the previous value, which is 0 in a new dialog. An index that is not known,
    // such as -99 below, reads as 0 as well.
    EXPECT_EQ(ui::setWindowLongPtr(dialog, ui::kGwlpUserData, reinterpret_cast<intptr_t>(&anchor)), 0);
    EXPECT_EQ(ui::getWindowLongPtr(dialog, ui::kGwlpUserData), reinterpret_cast<intptr_t>(&anchor));
    EXPECT_EQ(ui::getWindowLongPtr(dialog, -99), 0);

    const Hwnd edit = ui::getDlgItem(dialog, 11);
    ui::sendMessage(edit, ui::kEmLimitText, 10, 0);
    EXPECT_EQ(ui::sendMessage(edit, ui::kEmGetLimitText, 0, 0), 10);
    ui::sendMessage(edit, ui::kEmSetReadOnly, 1, 0);
    EXPECT_NE(ui::getWindowLong(edit, ui::kGwlStyle) & ui::kEsReadOnly, 0u);
    ui::sendMessage(edit, ui::kEmSetReadOnly, 0, 0);
    EXPECT_EQ(ui::getWindowLong(edit, ui::kGwlStyle) & ui::kEsReadOnly, 0u);
    ui::sendMessage(edit, ui::kEmSetSel, 0, -1);
    // The start is in the low word and the end in the high word. The end of -1 comes back as
    // 0xFFFF and is not replaced by the text length; for the 8 characters of "proposed" that would
    // have given 0x00080000.
    EXPECT_EQ(ui::sendMessage(edit, ui::kEmGetSel, 0, 0), 0xFFFF0000);

    // Checking 21 within the range 20 to 21 also clears the rest of the range, which the next two
    // lines confirm.
    EXPECT_TRUE(ui::checkRadioButton(dialog, 20, 21, 21));
    EXPECT_EQ(ui::isDlgButtonChecked(dialog, 20), 0u);
    EXPECT_EQ(ui::isDlgButtonChecked(dialog, 21), ui::kBstChecked);

    char16_t text[4];
    // Four units hold three characters and the terminator, so "proposed" is cut to "pro", and the
    // returned count leaves the terminator out.
    EXPECT_EQ(ui::getDlgItemTextW(dialog, 11, text, 4), 3);
    EXPECT_EQ(std::u16string(text), u"pro");

    const Hwnd second = ui::getDlgItem(dialog, 21);
    EXPECT_TRUE(ui::isWindowVisible(second));
    // showWindow returns whether the window was visible before the call: true when hiding it here,
    // false when showing it again below.
    EXPECT_TRUE(ui::showWindow(second, ui::kSwHide));
    EXPECT_FALSE(ui::isWindowVisible(second));
    EXPECT_FALSE(ui::showWindow(second, ui::kSwShow));
    EXPECT_TRUE(ui::isWindowVisible(second));

    const Hwnd player = ui::createWindowExW(0, u"SysAnimate32", u"", ui::kWsChild, 0, 0, 10, 10, dialog, 30, nullptr,
                                            nullptr);
    const std::u16string missing = u"\\no\\such\\hlxwait.avi";
    EXPECT_EQ(ui::sendMessage(player, ui::kAcmOpenW, 0, reinterpret_cast<intptr_t>(missing.c_str())), 0);
    const std::string existing = path("hlxwait.avi");
    FILE* f = std::fopen(existing.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Widening byte by byte gives the right path only while the path is plain ASCII.
    const std::u16string found(existing.begin(), existing.end());
    // The file is empty, so success here depends on the file being there and not on its holding a
    // playable animation.
    EXPECT_EQ(ui::sendMessage(player, ui::kAcmOpenW, 0, reinterpret_cast<intptr_t>(found.c_str())), 1);

    EXPECT_TRUE(ui::flashWindow(dialog, true) == false);
    EXPECT_TRUE(ui::flashWindow(dialog, true));
    EXPECT_EQ(ui::flashCountForTest(dialog), 2u);
    EXPECT_TRUE(ui::bringWindowToTop(dialog));
    EXPECT_EQ(ui::getSystemMetrics(ui::kSmCxScreen), 1024);
    EXPECT_EQ(ui::getSystemMetrics(ui::kSmCyScreen), 768);
    EXPECT_EQ(ui::getCaretBlinkTime(), 530u);
    const ui::Hcursor wait = ui::loadCursor(0, ui::kIdcWait);
    EXPECT_NE(wait, 0u);
    // The previous cursor is kept and put back, so the wait cursor does not carry over into later
    // tests.
    const ui::Hcursor before = ui::setCursor(wait);
    EXPECT_EQ(ui::getCursor(), wait);
    ui::setCursor(before);
    ui::destroyWindow(dialog);
    EXPECT_FALSE(ui::bringWindowToTop(dialog));
}

TEST_F(DialogLoop, WideUserName) {
    char16_t name[64];
    uint32_t size = 64;
    ASSERT_TRUE(hlx::os::getUserNameW(name, &size));
    // The size goes in as the buffer's capacity and comes out as the characters written,
    // terminator included.
    EXPECT_EQ(size, std::u16string(name).size() + 1);
    hlx::os::setWideUserNameForTest(u"ABCDEFGHIJK");
    size = 5;
    EXPECT_FALSE(hlx::os::getUserNameW(name, &size));
    // The eleven letters need twelve units with the terminator. A buffer of five fails and reports
    // that need, so a caller can allocate and retry.
    EXPECT_EQ(size, 12u);
    size = 64;
    ASSERT_TRUE(hlx::os::getUserNameW(name, &size));
    EXPECT_EQ(std::u16string(name), u"ABCDEFGHIJK");
}

TEST_F(DialogLoop, ScriptedHostDeliversPostsFirstAndPumpsUntilACondition) {
    auto host = std::make_shared<ui::ScriptedUiHost>();
    ui::setUiHost(host);
    Seen seen;
    auto handler = [&seen](Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        if (message == ui::kWmInitDialog) {
            ui::postMessage(dialog, 0x8100, 0, 0);
            ui::setTimer(dialog, 2, 15);
        }
        // Ending the dialog from the timer is what makes pumpUntil's condition true, and 42
        // becomes the result of dialogBox.
        if (message == ui::kWmTimer) ui::endDialog(dialog, 42);
        return recorder(&seen)(dialog, message, wParam, lParam);
    };
    // The script is queued first because dialogBox blocks until the dialog is over. By the time it
    // runs, the message posted during kWmInitDialog has been delivered, while the 15 ms timer
    // still needs the pumping done here.
    host->queueDialogScript([&](Hwnd dialog) {
        ASSERT_FALSE(seen.messages.empty());
        EXPECT_EQ(seen.messages[0].first, 0x8100u);
        EXPECT_TRUE(ui::ScriptedUiHost::pumpUntil(dialog, [dialog] { return ui::dialogEnded(dialog, nullptr); }));
    });
    EXPECT_EQ(ui::dialogBox(model(), 0, handler, 0), 42);
}

// The terminal host over pipes: radio buttons as a numbered choice, hidden, disabled and read-only
// fields skipped, a proposed value kept on an empty answer, and control characters shown, not sent.
TEST_F(DialogLoop, TerminalHostAsksWhatTheUserMayChangeAndShowsControlCharacters) {
    int input[2];
    int output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    // The radio choice is asked before the edit fields: "2" picks Second, the empty line keeps
    // "proposed", "secret" fills the password and "1" presses OK.
    const std::string typed = "2\n\nsecret\n1\n";
    ASSERT_EQ(write(input[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    close(input[1]);
    ui::setUiHost(ui::makeTerminalHost(input[0], output[1], true));
    std::u16string name;
    std::u16string password;
    uint32_t checked = 0;
    ui::DialogModel m = model();
    // On a real terminal this escape sequence would clear the screen, so it shows whether captions
    // are filtered.
    m.caption = u"Choose\x1b[2J";
    m.controls.push_back({14, "Edit", u"hidden", 0, 0, 0, 0, 10, 10});
    m.controls.push_back({15, "Edit", u"disabled", ui::kWsDisabled, 0, 0, 0, 10, 10});
    auto handler = [&](Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t) -> intptr_t {
        if (message == ui::kWmInitDialog) {
            // Hiding happens in kWmInitDialog, before the host asks for the fields, whereas
            // control 15 is disabled by its style from the start.
            ui::showWindow(ui::getDlgItem(dialog, 14), ui::kSwHide);
            ui::checkRadioButton(dialog, 20, 21, 20);
        }
        if (message == ui::kWmCommand && (wParam & 0xFFFF) == ui::kIdOk) {
            // The fields are read while the dialog is running, since its controls no longer exist
            // once dialogBox has returned.
            name = ui::windowText(ui::getDlgItem(dialog, 11));
            password = ui::windowText(ui::getDlgItem(dialog, 12));
            checked = ui::isDlgButtonChecked(dialog, 21);
            ui::endDialog(dialog, ui::kIdOk);
        }
        return 0;
    };
    EXPECT_EQ(ui::dialogBox(m, 0, handler, 0), ui::kIdOk);
    EXPECT_EQ(name, u"proposed");
    EXPECT_EQ(password, u"secret");
    EXPECT_EQ(checked, ui::kBstChecked);
    // Dropping the host closes its write end of the output pipe. Without that the read loop below
    // would never see end of file.
    ui::setUiHost(nullptr);
    std::string shown;
    char buffer[512];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<size_t>(n));
    close(output[0]);
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    // The escape byte is shown as U+FFFD, which is EF BF BD in UTF-8, and the harmless rest of the
    // sequence stays as text.
    EXPECT_NE(shown.find("Choose\xEF\xBF\xBD[2J"), std::string::npos) << shown;
    EXPECT_NE(shown.find("(1)* First\n(2) Second\n> "), std::string::npos) << shown;
    EXPECT_NE(shown.find("Name [proposed]> "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("fixed"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("hidden"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("disabled"), std::string::npos) << shown;
}

}  // namespace
