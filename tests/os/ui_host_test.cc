/*
 * Runs message boxes and dialogs against the headless, scripted and terminal hosts and checks what
 * comes back to the caller. A test installs a host with setUiHost, then calls dialogBox or a
 * message box function, and the host drives the dialog's handler until that handler ends it. The
 * terminal tests work over pipes: all answers are written beforehand, and the output is read once
 * the host has been released. The choice of host from the environment is tested in a helper
 * process.
 */
#include "os/ui_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "os/desktop.h"
#include "os/last_error.h"
#include "os/ui_dialogs.h"
#include "os/ui_scripted_host.h"
#include "os/ui_windows.h"
#include "support/environment_variables.h"
#include "support/test_root.h"

namespace {

namespace ui = hlx::os::ui;

// Puts the host of the setting back at the end of a test.
class UiHostTest : public ::testing::Test {
protected:
    void TearDown() override { ui::setUiHost(nullptr); }
};

// A sign-on-like dialog: a label, a password field, OK and Cancel.
ui::DialogModel signOnModel() {
    ui::DialogModel model;
    model.caption = u"Sign on";
    model.cx = 200;
    model.cy = 80;
    // The label comes before the field because the terminal host uses its text as the field's
    // prompt.
    model.controls = {
        {10, "Static", u"Password", 0, 0, 5, 5, 60, 12},
        {11, "Edit", u"", ui::kEsPassword | ui::kWsTabStop, 0, 70, 5, 100, 14},
        {ui::kIdOk, "Button", u"OK", 1, 0, 40, 50, 50, 20},
        {ui::kIdCancel, "Button", u"Cancel", 0, 0, 100, 50, 50, 20},
    };
    return model;
}

// The handler keeps what was typed into the field when OK is pressed.
struct SignOn {
    std::u16string password;
    intptr_t initParam = 0;
    ui::Hfont controlFont = 0;
    bool confirm = false;  // OK asks first

    // The lambda captures this, so the SignOn must stay in place for as long as the dialog runs.
    ui::WindowHandler handler() {
        return [this](ui::Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
            if (message == ui::kWmInitDialog) {
                initParam = lParam;
                // At kWmInitDialog wParam holds the handle of a control, and asking it for its
                // font shows whether the dialog gave its controls one.
                controlFont = static_cast<ui::Hfont>(ui::sendMessage(static_cast<ui::Hwnd>(wParam), ui::kWmGetFont, 0, 0));
                return 1;
            }
            // The low word of wParam is the control's id; the high word carries the notification
            // code and is masked off.
            if (message == ui::kWmCommand && (wParam & 0xFFFF) == ui::kIdOk) {
                // Returning without endDialog leaves the dialog open and the password unset, so OK
                // can be pressed again.
                if (confirm && ui::messageBoxA(dialog, "Sign on now?", "Sign on", ui::kMbYesNo) != ui::kIdYes) return 0;
                password = ui::windowText(ui::getDlgItem(dialog, 11));
                ui::endDialog(dialog, ui::kIdOk);
            } else if (message == ui::kWmCommand && (wParam & 0xFFFF) == ui::kIdCancel) {
                ui::endDialog(dialog, ui::kIdCancel);
            }
            return 0;
        };
    }
};

TEST_F(UiHostTest, HeadlessHostShowsNothingAndSaysSo) {
    ui::setUiHost(ui::makeHeadlessHost());
    EXPECT_FALSE(hlx::os::hasVisibleDesktop());
    EXPECT_EQ(ui::messageBoxW(0, u"text", u"caption", ui::kMbOkCancel), 0);
    EXPECT_EQ(hlx::os::getLastError(), 1459u);
    SignOn signOn;
    // The count is compared with its value before the call rather than with zero, so windows left
    // from elsewhere do not matter.
    const size_t windows = ui::liveWindowCountForTest();
    EXPECT_EQ(ui::dialogBox(signOnModel(), 0, signOn.handler(), 0), -1);
    EXPECT_EQ(hlx::os::getLastError(), 1459u);
    EXPECT_EQ(ui::liveWindowCountForTest(), windows);
}

TEST_F(UiHostTest, ScriptedHostAnswersAndRecordsMessageBoxes) {
    auto host = std::make_shared<ui::ScriptedUiHost>();
    ui::setUiHost(host);
    EXPECT_TRUE(hlx::os::hasVisibleDesktop());
    host->queueMessageBoxAnswer(ui::kIdNo);
    EXPECT_EQ(ui::messageBoxExA(0, "Delete caf\xE9?", nullptr, ui::kMbYesNo | 0x30, 0x0407), ui::kIdNo);
    EXPECT_EQ(ui::messageBoxW(0, u"again", u"Title", 0), 0);  // nothing queued: as headless
    EXPECT_EQ(hlx::os::getLastError(), 1459u);
    // The second box is recorded too, although no answer was queued for it.
    const auto boxes = host->messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The narrow byte E9 arrives as U+00E9, so the text was converted before it reached the host.
    EXPECT_EQ(boxes[0].text, u"Delete caf\u00E9?");
    EXPECT_EQ(boxes[0].caption, u"Error");  // the caption of a box that names none
    EXPECT_EQ(boxes[0].type, 0x34u);
    EXPECT_EQ(boxes[0].language, 0x0407u);
    EXPECT_EQ(boxes[1].caption, u"Title");
}

TEST_F(UiHostTest, ScriptedHostRunsADialogThroughItsHandler) {
    auto host = std::make_shared<ui::ScriptedUiHost>();
    ui::setUiHost(host);
    host->queueDialogScript([](ui::Hwnd dialog) {
        ui::setWindowTextW(ui::getDlgItem(dialog, 11), u"s3cret");
        ui::clickButton(dialog, ui::kIdOk);
    });
    SignOn signOn;
    const size_t windows = ui::liveWindowCountForTest();
    EXPECT_EQ(ui::dialogBox(signOnModel(), 0, signOn.handler(), 42), ui::kIdOk);
    EXPECT_EQ(signOn.password, u"s3cret");
    EXPECT_EQ(signOn.initParam, 42);
    EXPECT_EQ(signOn.controlFont, ui::getStockFont(ui::kDefaultGuiFont));
    EXPECT_EQ(host->dialogCaptions(), (std::vector<std::u16string>{u"Sign on"}));
    EXPECT_EQ(ui::liveWindowCountForTest(), windows);  // the dialog and its controls are gone

    host->queueDialogScript([](ui::Hwnd) {});  // a script that leaves the dialog running
    // A dialog still running when its script returns gives -1, and its windows are destroyed all
    // the same.
    EXPECT_EQ(ui::dialogBox(signOnModel(), 0, signOn.handler(), 0), -1);
    EXPECT_EQ(ui::liveWindowCountForTest(), windows);
}

// Writes the input, closes it, and runs the terminal host over the pipes.
struct Terminal {
    int input[2];
    int output[2];
    std::shared_ptr<ui::UiHost> host;

    explicit Terminal(const std::string& typed) {
        EXPECT_EQ(pipe(input), 0);
        EXPECT_EQ(pipe(output), 0);
        // Nothing reads the pipe yet, so the typed text has to fit in its buffer or this write
        // would block.
        EXPECT_EQ(write(input[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        // With the write end closed, the host meets end of input after the last answer instead of
        // waiting for more.
        close(input[1]);
        host = ui::makeTerminalHost(input[0], output[1], true);
    }
    ~Terminal() { close(output[0]); }
    std::string shown() {
        // This must drop the last reference. If the host is still installed through setUiHost, its
        // write end stays open and the loop below waits forever, so callers uninstall it first.
        host.reset();  // closes the write end
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        return text;
    }
};

TEST_F(UiHostTest, TerminalHostAsksForTheButtonByNumberOrLetter) {
    struct Case {
        std::string typed;
        uint32_t type;
        int32_t expected;
    };
    // A number counts the buttons from 1, so "2" is Cancel in an OK and Cancel box. A letter picks
    // a button by its name, as "n" does for No.
    const Case cases[] = {
        {"2\n", ui::kMbOkCancel, ui::kIdCancel},
        {"n\n", ui::kMbYesNoCancel, ui::kIdNo},
        {"x\nr\n", ui::kMbAbortRetryIgnore, ui::kIdRetry},  // an unknown answer asks again
        {"", ui::kMbYesNo, ui::kIdNo},                        // end of input: the last button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Terminal terminal(c.typed);
        ui::MessageBoxRequest request{0, u"Replace the file?", u"Copy", c.type, 0};
        // The host is called directly, without being installed, so terminal.host is its sole
        // reference when shown releases it.
        EXPECT_EQ(terminal.host->messageBox(request), c.expected);
        const std::string shown = terminal.shown();
        EXPECT_NE(shown.find("Copy\nReplace the file?\n"), std::string::npos) << shown;
    }
}

TEST_F(UiHostTest, TerminalHostFillsTheFieldsAndPressesTheButton) {
    Terminal terminal("pa55\n1\n");
    ui::setUiHost(terminal.host);
    SignOn signOn;
    EXPECT_EQ(ui::dialogBox(signOnModel(), 0, signOn.handler(), 0), ui::kIdOk);
    EXPECT_EQ(signOn.password, u"pa55");
    ui::setUiHost(nullptr);
    const std::string shown = terminal.shown();
    // "Password" appears twice, first as the label's own text and then as the prompt of the field.
    EXPECT_NE(shown.find("Sign on\nPassword\nPassword> "), std::string::npos) << shown;
    EXPECT_NE(shown.find("[1] OK  [2] Cancel"), std::string::npos) << shown;

    // The handler asks in a message box while the dialog runs: "no" keeps it open and the fields are
    // asked again, "yes" ends it.
    Terminal confirming("pw\n1\nn\npw2\n1\ny\n");
    // Box and dialog read the same input, so their answers interleave: "pw" and "1" press OK, "n"
    // declines, then "pw2", "1" and "y" go through. The declined "pw" is never stored.
    ui::setUiHost(confirming.host);
    signOn.confirm = true;
    EXPECT_EQ(ui::dialogBox(signOnModel(), 0, signOn.handler(), 0), ui::kIdOk);
    EXPECT_EQ(signOn.password, u"pw2");

    Terminal closed("");
    ui::setUiHost(closed.host);
    // End of input presses Cancel, a path that does not ask for confirmation even though confirm
    // is still set.
    EXPECT_EQ(ui::dialogBox(signOnModel(), 0, signOn.handler(), 0), ui::kIdCancel);  // the user went away
}

}  // namespace

namespace {

TEST(UiHostSettingTest, TerminalHostNeedsATerminal) {
    hlx::test::EnvironmentVariables environment;
    struct Case {
        const char* setting;
        const char* argument;
        const char* shown;
    };
    // An unset setting and "graphical" give the same result, so a terminal being present is not
    // enough: the setting has to ask for it.
    const Case cases[] = {
        {nullptr, "pty", "desktop=0 answer=0\n"},  // headless: the box is not shown
        {"terminal", "none", "desktop=0\n"},       // no terminal to talk to
        {"terminal", "pty", "desktop=1 answer=2\n"},
        {"graphical", "pty", "desktop=0 answer=0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting == nullptr ? "unset" : c.setting);
        // The variable is set before the helper starts because the child process takes its
        // environment from this one.
        if (c.setting == nullptr) environment.unset("HLX_UI_HOST"); else environment.set("HLX_UI_HOST", c.setting);
        std::string shown;
        EXPECT_EQ(hlx::test::runHelper("ui_host_probe", {c.argument}, &shown), 0);
        EXPECT_EQ(shown, c.shown);
    }
}

}  // namespace
