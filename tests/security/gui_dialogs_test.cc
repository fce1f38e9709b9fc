// The signon and password dialogs run through the scripted UI host: what each shows, where the focus
// goes, which boxes it raises and what it hands back, as transcripts of one user's actions.
#include "security/gui_dialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/environment_scope.h"
#include "os/process_identity.h"
#include "os/registry.h"
#include "platform/message_box_provider.h"
#include "os/thread.h"
#include "os/ui_controls.h"
#include "os/ui_dialog_templates.h"
#include "os/ui_dialogs.h"
#include "os/ui_scripted_host.h"
#include "os/ui_window_state.h"
#include "os/ui_windows.h"
#include "security/gui_templates.h"
#include "service/pi_nl_mri_dll.h"
#include "service/rc_message_text.h"
#include "transport/pi_co_callback.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

namespace ui = hlx::os::ui;
namespace gui = hlx::security::gui;
using ui::Hwnd;

// A test queues a lambda that plays the user and then calls a dialog function, which runs the
// lambda against the open window before it returns. Checks inside the lambda look at the live
// dialog, while those after the call look at its return code, the caller's buffers and the message
// boxes that the host recorded. Answers to boxes have to be queued before the dialog call, since a
// box comes up while the script is still clicking. Expected texts are looked up by message number
// in the installed catalogues.
std::u16string comText(uint32_t number) {
    PiWString text;
    hlxComMsgDll.getsW(text, number);
    return text;
}

// Reads the other message module. The number must be looked up where the dialog takes it from:
// signon and change-password boxes are compared through comText, default-user and key-database
// texts through this one.
std::u16string msgbText(uint32_t number) {
    PiWString text;
    hlxMsgbDll.getsW(text, number);
    return text;
}

// Gives each test a fresh ScriptedUiHost, so its recorded boxes and captions start out empty. The
// fixture keeps its own shared pointer to the host, which lets a test read the records after the
// dialog has closed and install the host again after swapping it for another.
class SecurityDialogs : public hlx::test::TestRoot {
  protected:
    void SetUp() override {
        TestRoot::SetUp();
        hlx::test::installShippedCatalogues();
        // The system box of the UI host, so that each box is one request the host records.
        previousBoxes_ = hlx::platform::registerMessageBoxProvider(nullptr);
        host_ = std::make_shared<ui::ScriptedUiHost>();
        ui::setUiHost(host_);
    }
    // The host, the box provider and the user name are set through free functions and so outlive
    // the fixture object. They are undone here so that the next test does not inherit them.
    void TearDown() override {
        ui::setUiHost(nullptr);
        hlx::platform::registerMessageBoxProvider(previousBoxes_);
        // Only the default-user test sets a name, but it is reset here because a failed ASSERT
        // leaves the test body early, while TearDown still runs.
        hlx::os::setWideUserNameForTest(nullptr);
        TestRoot::TearDown();
    }
    static Hwnd item(Hwnd dialog, uint32_t id) { return ui::getDlgItem(dialog, id); }
    static void type(Hwnd dialog, uint32_t id, const char16_t* text) { ui::setWindowTextW(item(dialog, id), text); }
    // The texts of the boxes shown so far.
    std::vector<std::u16string> boxTexts() const {
        std::vector<std::u16string> texts;
        for (const ui::MessageBoxRequest& box : host_->messageBoxes()) texts.push_back(box.text);
        return texts;
    }

    hlx::test::EnvironmentScope environment_;
    const hlx::platform::MessageBoxProvider* previousBoxes_ = nullptr;
    std::shared_ptr<ui::ScriptedUiHost> host_;
};

// Three runs of the same dialog: no user ID proposed, one proposed, and Cancel. The proposal
// decides where the typing starts.
TEST_F(SecurityDialogs, SignonFocusFollowsTheProposedUserIDAndAnEmptyUserIDKeepsTheDialogOpen) {
    Hwnd focusWithout = 0;
    Hwnd fieldWithout = 0;
    // The handles are stored in locals captured by reference, so the comparison of focus and field
    // can be made after the dialog has returned.
    host_->queueDialogScript([&](Hwnd d) {
        focusWithout = ui::getFocus();
        fieldWithout = item(d, gui::kSignonUserID);
        EXPECT_EQ(ui::windowText(item(d, gui::kSystemName)), u"HOSTA");
        // The field limits follow from the caller's buffers: 10 characters and the terminator fill
        // userID[11], 256 and the terminator fill password[257]. Limits and buffers have to change
        // together.
        EXPECT_EQ(ui::sendMessage(item(d, gui::kSignonUserID), ui::kEmGetLimitText, 0, 0), 10);
        EXPECT_EQ(ui::sendMessage(item(d, gui::kSignonPassword), ui::kEmGetLimitText, 0, 0), 256);
        // This click raises the box, uses up the one queued answer and returns with the dialog
        // still open, so the script can go on with the same window.
        ui::clickButton(d, ui::kIdOk);  // no user ID
        EXPECT_FALSE(ui::dialogEnded(d, nullptr));
        EXPECT_EQ(ui::getFocus(), item(d, gui::kSignonUserID));
        type(d, gui::kSignonUserID, u"bob");
        ui::clickButton(d, ui::kIdOk);  // an empty password is accepted
    });
    host_->queueMessageBoxAnswer(ui::kIdOk);
    char16_t userID[11] = u"";
    // Filled with junk to prove that an accepted empty password is written back. Had the buffer
    // started empty, the later check would pass even if the dialog never touched it.
    char16_t password[257] = u"junk";
    EXPECT_EQ(gui::signonDialogW(0, u"HOSTA", userID, password, 0, nullptr), 0u);
    EXPECT_EQ(focusWithout, fieldWithout);
    EXPECT_EQ(std::u16string(userID), u"bob");
    EXPECT_EQ(std::u16string(password), u"");
    ASSERT_EQ(host_->messageBoxes().size(), 1u);
    EXPECT_EQ(host_->messageBoxes()[0].text, comText(1420));
    EXPECT_EQ(host_->messageBoxes()[0].caption, comText(1433));
    // The mask 0xF0 keeps the icon bits of the Win32 box type and drops the button bits below
    // them; 0x30 is the warning icon.
    EXPECT_EQ(host_->messageBoxes()[0].type & 0xF0, 0x30u);

    host_->queueDialogScript([&](Hwnd d) {
        EXPECT_EQ(ui::getFocus(), item(d, gui::kSignonPassword));
        EXPECT_EQ(ui::windowText(item(d, gui::kSignonUserID)), u"QUSER");
        type(d, gui::kSignonPassword, u"secret");
        ui::clickButton(d, ui::kIdOk);
    });
    // This buffer is input and output at once: its content is shown in the user ID field, moves
    // the first focus on to the password, and is overwritten with the accepted user ID.
    char16_t proposed[11] = u"QUSER";
    EXPECT_EQ(gui::signonDialogW(0, u"HOSTA", proposed, password, 0, nullptr), 0u);
    EXPECT_EQ(std::u16string(password), u"secret");
    // Cancel is reported as 8013, which a caller can tell from the 0 of an accepted signon.
    host_->queueDialogScript([](Hwnd d) { ui::clickButton(d, ui::kIdCancel); });
    EXPECT_EQ(gui::signonDialogW(0, u"HOSTA", proposed, password, 0, nullptr), 8013u);
}

// The fifth argument is 1 and the sixth carries the text to show; the other signon tests pass 0
// and null there.
TEST_F(SecurityDialogs, ResourceTextAndThePostedBringToFront) {
    host_->queueDialogScript([&](Hwnd d) {
        EXPECT_EQ(ui::windowText(item(d, gui::kResourceText)), u"Printer P1");
        EXPECT_EQ(ui::getForegroundWindow(), d);  // the posted message was delivered before the user acted
        ui::clickButton(d, ui::kIdCancel);
    });
    char16_t userID[11] = u"";
    char16_t password[257] = u"";
    EXPECT_EQ(gui::signonDialogW(0, u"HOSTA", userID, password, 1, u"Printer P1"), 8013u);
}

// The dialog calls back through a plain function pointer, so test and callback share these
// globals. A test that expects a callback sets result and level first, as values left by an
// earlier test are still there. The result is read on each call, which lets a script change the
// answer between two clicks.
uint32_t gCallbackResult = 0;
uint32_t gCallbackLevel = 0;
std::vector<std::u16string> gCallbackArguments;

// Plays the password change: it copies the three strings for later comparison, reports the level
// and returns the scripted code. The level is written on failure too, because the dialog's case
// hint accompanies a failed change.
uint32_t changeCallback(const char16_t* user, const char16_t* old, const char16_t* fresh, uint32_t* level, void*) {
    gCallbackArguments = {user, old, fresh};
    *level = gCallbackLevel;
    return gCallbackResult;
}

// Two refusals and then Cancel. The first comes from the comparison of the two new passwords, the
// second from the callback, and the result is the 8013 of the Cancel, not the callback's 8003.
TEST_F(SecurityDialogs, ChangePasswordChecksTheConfirmationAndStaysOpenOnAFailedChange) {
    gCallbackResult = 8003;
    gCallbackLevel = 0;
    host_->queueDialogScript([&](Hwnd d) {
        EXPECT_EQ(ui::getFocus(), item(d, gui::kChangeCurrentPassword));
        // The dialog was opened for QUSER, so the user ID is shown but cannot be edited, and
        // typing starts at the current password.
        EXPECT_NE(ui::getWindowLong(item(d, gui::kChangeUserID), ui::kGwlStyle) & ui::kEsReadOnly, 0u);
        type(d, gui::kChangeCurrentPassword, u"old");
        type(d, gui::kChangeNewPassword, u"NewPass");
        type(d, gui::kChangeConfirmation, u"newpass");  // differs only in case
        ui::clickButton(d, ui::kIdOk);
        EXPECT_FALSE(ui::dialogEnded(d, nullptr));
        EXPECT_EQ(ui::getFocus(), item(d, gui::kChangeNewPassword));
        // Only the confirmation is typed again. The callback later reports old and NewPass, which
        // shows that the other two fields kept their text through the refusal.
        type(d, gui::kChangeConfirmation, u"NewPass");
        ui::clickButton(d, ui::kIdOk);  // the callback answers 8003
        EXPECT_FALSE(ui::dialogEnded(d, nullptr));
        EXPECT_EQ(ui::getFocus(), item(d, gui::kChangeCurrentPassword));
        // EM_GETSEL packs the start into the low word and the end into the high word, so
        // 0xFFFF0000 means 0 to 0xFFFF: the whole field is selected and the next keystroke
        // replaces the refused password.
        EXPECT_EQ(ui::sendMessage(item(d, gui::kChangeCurrentPassword), ui::kEmGetSel, 0, 0), 0xFFFF0000);
        ui::clickButton(d, ui::kIdCancel);
    });
    // One answer for each box the script provokes, the mismatch and the failed change.
    host_->queueMessageBoxAnswer(ui::kIdOk);
    host_->queueMessageBoxAnswer(ui::kIdOk);
    EXPECT_EQ(gui::changePasswordDialogW(0, u"HOSTA", u"QUSER", 1, changeCallback, nullptr), 8013u);
    const std::vector<std::u16string> expectedArguments = {u"QUSER", u"old", u"NewPass"};
    EXPECT_EQ(gCallbackArguments, expectedArguments);
    const std::vector<std::u16string> boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], comText(1404));
    EXPECT_NE(boxes[1].find(u"QUSER"), std::u16string::npos);  // message 1402 for the user and system
    EXPECT_EQ(host_->messageBoxes()[1].caption, comText(1434));
}

// The callback fails once with 8002 and then succeeds, both within one open dialog, so the two
// boxes are the failure with its hint and the confirmation.
TEST_F(SecurityDialogs, ChangePasswordShowsTheCaseHintAtLevelThreeAndConfirmsSuccess) {
    gCallbackResult = 8002;
    gCallbackLevel = 3;
    host_->queueDialogScript([&](Hwnd d) {
        EXPECT_EQ(ui::getFocus(), item(d, gui::kChangeUserID));  // no user ID given
        type(d, gui::kChangeUserID, u"QUSER");
        // The current password stays empty here, and the dialog still hands the request to the
        // callback instead of refusing it itself.
        type(d, gui::kChangeNewPassword, u"x");
        type(d, gui::kChangeConfirmation, u"x");
        ui::clickButton(d, ui::kIdOk);
        // Switching the answer between the clicks makes the first one fail and the second one
        // succeed. Nothing is typed in between, so the fields must survive the failure.
        gCallbackResult = 0;
        ui::clickButton(d, ui::kIdOk);
    });
    host_->queueMessageBoxAnswer(ui::kIdOk);
    host_->queueMessageBoxAnswer(ui::kIdOk);
    EXPECT_EQ(gui::changePasswordDialogW(0, u"HOSTA", nullptr, 0, changeCallback, nullptr), 0u);
    const std::vector<std::u16string> boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    char16_t rcText[1024];
    // Holds the room of rcText in characters on the way in, so it has to match the array.
    uint32_t length = 1024;
    ASSERT_EQ(hlx::service::rcToMessage(u"HOSTA", u"QUSER", 8002, rcText, &length), 0u);
    // At level 3 the hint follows the failure text after one blank line; the level comes from the
    // callback, not from the caller of the dialog.
    EXPECT_EQ(boxes[0], std::u16string(rcText) + u"\n\n" + comText(1465));
    std::u16string done = comText(1430);
    // If the catalogue text lost a placeholder, find would give npos and replace would throw
    // std::out_of_range, so the test fails instead of comparing a half-filled text.
    done.replace(done.find(u"%1"), 2, u"QUSER");
    done.replace(done.find(u"%2"), 2, u"HOSTA");
    EXPECT_EQ(boxes[1], done);
    // 0x40 is the information icon, in contrast to the warning icon of a refused signon.
    EXPECT_EQ(host_->messageBoxes()[1].type & 0xF0, 0x40u);
}

// No script is queued, as no dialog may open. The captions are checked as well as the code,
// because 8013 alone is also what a user's Cancel returns.
TEST_F(SecurityDialogs, NoRightToChangePasswordsShowsNoWindow) {
    hlx::os::HKEY key = 0;
    ASSERT_EQ(hlx::os::regCreateKeyExW(hlx::os::kHkeyLocalMachine,
                                       u"Software\\Policies\\VYR\\Velmora Quenda\\Restrictions\\Passwords", u"", 0,
                                       hlx::os::reg::kAllAccess, nullptr, &key, nullptr),
              0u);
    // The four bytes of a REG_DWORD with the value 1, lowest byte first.
    const uint8_t one[4] = {1, 0, 0, 0};
    ASSERT_EQ(hlx::os::regSetValueExW(key, u"Prevent password changes", hlx::os::reg::kDword, one, 4), 0u);
    hlx::os::regCloseKey(key);
    EXPECT_EQ(gui::changePasswordDialogW(0, u"HOSTA", u"QUSER", 0, changeCallback, nullptr), 8013u);
    EXPECT_TRUE(host_->dialogCaptions().empty());
}

TEST_F(SecurityDialogs, DefaultUserRefusesALongWindowsNameAndCopiesTheFieldForEveryChoice) {
    // Eleven characters are one more than userID[11] can hold beside its terminator, so this
    // Windows name cannot serve as the default user ID.
    hlx::os::setWideUserNameForTest(u"ABCDEFGHIJK");
    host_->queueDialogScript([&](Hwnd d) {
        EXPECT_EQ(ui::windowText(item(d, gui::kWindowsName)), u"ABCDEFGHIJK");
        EXPECT_EQ(ui::isDlgButtonChecked(d, gui::kChoiceUserID), ui::kBstChecked);
        // As in Win32, checkRadioButton only moves the mark within the group. The click after it
        // notifies the dialog, which then disables the entry field.
        ui::checkRadioButton(d, gui::kChoiceWindowsName, gui::kChoiceNone, gui::kChoiceWindowsName);
        ui::clickButton(d, gui::kChoiceWindowsName);
        EXPECT_FALSE(ui::isWindowEnabled(item(d, gui::kDefaultUserID)));
        // OK with the long name raises a box and falls back: the user ID choice is marked again,
        // the Windows name choice is disabled, and the entry field is enabled and focused.
        ui::clickButton(d, ui::kIdOk);
        EXPECT_FALSE(ui::dialogEnded(d, nullptr));
        EXPECT_EQ(ui::isDlgButtonChecked(d, gui::kChoiceUserID), ui::kBstChecked);
        EXPECT_FALSE(ui::isWindowEnabled(item(d, gui::kChoiceWindowsName)));
        EXPECT_TRUE(ui::isWindowEnabled(item(d, gui::kDefaultUserID)));
        EXPECT_EQ(ui::getFocus(), item(d, gui::kDefaultUserID));
        // Typed before the choice of no default, and handed back all the same. A caller therefore
        // has to look at the choice before it uses the user ID.
        type(d, gui::kDefaultUserID, u"QUSER");
        ui::checkRadioButton(d, gui::kChoiceWindowsName, gui::kChoiceNone, gui::kChoiceNone);
        ui::clickButton(d, gui::kChoiceNone);
        ui::clickButton(d, ui::kIdOk);
    });
    host_->queueMessageBoxAnswer(ui::kIdOk);
    char16_t userID[11] = u"";
    uint32_t choice = 0;
    EXPECT_EQ(gui::defaultUserDialogW(0, u"HOSTA", userID, &choice, 0, nullptr), 0u);
    EXPECT_EQ(choice, gui::kChoiceNoDefault);
    EXPECT_EQ(std::u16string(userID), u"QUSER");
    ASSERT_EQ(boxTexts().size(), 1u);
    EXPECT_EQ(boxTexts()[0], msgbText(1313));
    EXPECT_EQ(host_->messageBoxes()[0].caption, msgbText(1312));
}

// Worker body that polls a flag every 5 ms, so that the script decides when the thread ends. The
// flag belongs to the test and must outlive the thread; a flag that is never set keeps the thread
// running.
uint32_t endWhenReleased(void* release) {
    while (!static_cast<std::atomic<bool>*>(release)->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
}

// Two runs with a worker each: in the first the worker ends by itself and the dialog returns 0, in
// the second the user cancels and it returns 8013, although the worker's own result is 0 both
// times.
TEST_F(SecurityDialogs, SignonWaitEndsOnTheFirstTickAfterTheWorkerAndCancelWaitsForIt) {
    // Declared before the worker, and therefore destroyed after it, because the thread reads the
    // flag through its address.
    std::atomic<bool> release{false};
    std::unique_ptr<hlx::os::Thread> worker = hlx::os::Thread::start(endWhenReleased, &release);
    ASSERT_NE(worker, nullptr);
    PiCoCallback sink;
    host_->queueDialogScript([&](Hwnd d) {
        // The dialog is called with quser and shows QUSER, so the name is folded to upper case for
        // display.
        EXPECT_EQ(ui::windowText(item(d, gui::kWaitText)).find(u"QUSER") != std::u16string::npos, true);
        EXPECT_FALSE(ui::isWindowVisible(item(d, gui::kWaitAnimation)));  // no animation file
        EXPECT_EQ(ui::getFocus(), item(d, ui::kIdCancel));
        // Ticks while the worker runs leave the dialog open.
        ui::ScriptedUiHost::pumpUntil(d, [] { return false; }, 120);
        EXPECT_FALSE(ui::dialogEnded(d, nullptr));
        // The script runs on the dialog's thread, so the dialog can notice the worker's end only
        // once messages are pumped again. Hence the wait with a condition instead of an immediate
        // check.
        release = true;
        EXPECT_TRUE(ui::ScriptedUiHost::pumpUntil(d, [d] { return ui::dialogEnded(d, nullptr); }));
    });
    EXPECT_EQ(gui::signonWaitDialogW(0, u"HOSTA", u"quser", 20, &sink, worker.get()), 0u);
    // An ordinary end must not look like a cancel to whoever reads the callback object.
    EXPECT_EQ(sink.cancel.load(), 0u);

    // Reset before the new thread starts. If the flag were still true, the second worker would end
    // at once and the dialog could close before the script checks that it waits.
    release = false;
    worker = hlx::os::Thread::start(endWhenReleased, &release);
    host_->queueDialogScript([&](Hwnd d) {
        // Cancel is only a request: it stores 8013 in the callback object and disables the button.
        // This worker ignores the code, so the dialog stays open until the flag is set.
        ui::clickButton(d, ui::kIdCancel);
        EXPECT_FALSE(ui::isWindowEnabled(item(d, ui::kIdCancel)));
        EXPECT_EQ(sink.cancel.load(), 8013u);
        EXPECT_FALSE(ui::dialogEnded(d, nullptr));  // the dialog waits for the worker
        release = true;
        EXPECT_TRUE(ui::ScriptedUiHost::pumpUntil(d, [d] { return ui::dialogEnded(d, nullptr); }));
    });
    EXPECT_EQ(gui::signonWaitDialogW(0, u"HOSTA", u"quser", 20, &sink, worker.get()), 8013u);
}

// Message 1319 appears twice: the caller passes it as the prompt, and the box raised for an empty
// password carries the same text.
TEST_F(SecurityDialogs, KeyDatabasePasswordMustNotBeEmpty) {
    host_->queueDialogScript([&](Hwnd d) {
        EXPECT_EQ(ui::windowText(item(d, gui::kKeyDatabaseFile)), u"/keys/hlxssldf.kdb");
        EXPECT_EQ(ui::windowText(item(d, gui::kKeyDatabasePrompt)), msgbText(1319));
        ui::clickButton(d, ui::kIdOk);
        EXPECT_FALSE(ui::dialogEnded(d, nullptr));
        type(d, gui::kKeyDatabasePassword, u"stash");
        ui::clickButton(d, ui::kIdOk);
    });
    host_->queueMessageBoxAnswer(ui::kIdOk);
    char16_t password[129] = u"";
    EXPECT_EQ(gui::sslPwdDialogW(0, u"HOSTA", u"/keys/hlxssldf.kdb", password, 1319), 0u);
    EXPECT_EQ(std::u16string(password), u"stash");
    ASSERT_EQ(boxTexts().size(), 1u);
    EXPECT_EQ(boxTexts()[0], msgbText(1319));
    EXPECT_EQ(host_->messageBoxes()[0].caption, msgbText(1320));
}

TEST_F(SecurityDialogs, FlashingWhileInactiveAndContextHelp) {
    host_->queueDialogScript([&](Hwnd d) {
        ui::sendMessage(d, ui::kWmActivateApp, 0, 0);
        // Waiting for a second flash shows that the flashing repeats. The pump returns as soon as
        // the condition holds; 5000 is only its upper limit.
        EXPECT_TRUE(ui::ScriptedUiHost::pumpUntil(d, [d] { return ui::flashCountForTest(d) >= 2; }, 5000));
        ui::sendMessage(d, ui::kWmActivateApp, 1, 0);
        // Taken after the application is active again. Another 600 ms of pumping must leave the
        // count unchanged, which shows that the flashing has stopped and not just paused between
        // two flashes.
        const uint32_t flashes = ui::flashCountForTest(d);
        ui::ScriptedUiHost::pumpUntil(d, [] { return false; }, 600);
        EXPECT_EQ(ui::flashCountForTest(d), flashes);
        ui::HelpInfo help;
        help.controlId = gui::kSignonUserID;
        // The structure lives on the stack and travels as a pointer, which works because
        // sendMessage returns only after the dialog has handled it. The 1 says that the help
        // request was taken.
        EXPECT_EQ(ui::sendMessage(d, ui::kWmHelp, 0, reinterpret_cast<intptr_t>(&help)), 1);
        ui::clickButton(d, ui::kIdCancel);
    });
    char16_t userID[11] = u"";
    char16_t password[257] = u"";
    EXPECT_EQ(gui::signonDialogW(0, u"HOSTA", userID, password, 0, nullptr), 8013u);
}

TEST_F(SecurityDialogs, NoTemplateLibraryOrNoDesktopGives8999) {
    ui::setUiHost(ui::makeHeadlessHost());
    char16_t userID[11] = u"";
    char16_t password[257] = u"";
    EXPECT_EQ(gui::signonDialogW(0, u"HOSTA", userID, password, 0, nullptr), 8999u);
    // The scripted host has to be back before the next check, or that call could fail for want of
    // a desktop and prove nothing about the template.
    ui::setUiHost(host_);
    EXPECT_EQ(ui::dialogBoxParam(hlxMsgbDll.load(), 1399, 0, nullptr, 0), -1);  // a template the module lacks
}

}  // namespace
