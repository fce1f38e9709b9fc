// The signon dialog (user ID and password) and the signon-wait dialog (shown while a validation runs
// on a worker thread, which it polls on its timer and never blocks on).
#include <string.h>

#include "config/product_config.h"
#include "os/ui_controls.h"
#include "os/ui_dialogs.h"
#include "os/ui_message_loop.h"
#include "os/ui_window_state.h"
#include "security/gui_dialog_frame.h"
#include "security/gui_dialogs.h"
#include "security/gui_templates.h"
#include "service/scope_trace.h"
#include "service/trace_stream.h"
#include "transport/pi_co_callback.h"

namespace hlx::security::gui {

namespace {

using namespace hlx::os::ui;
using namespace detail;

// Timer id of the wait dialog's poll; the WM_TIMER branch ignores ticks that carry a different id.
constexpr uint32_t kPollTimer = 2;

// Lives on the stack of signonDialogW while the modal dialog runs. The pointers belong to the
// caller: userID is read for the proposal and written on OK, password is only written.
struct SignonRecord : DialogState {
    const char16_t* systemName = nullptr;
    char16_t* userID = nullptr;    // 11 characters
    char16_t* password = nullptr;  // 257 characters
    uint32_t resourceSignon = 0;
    const char16_t* resourceText = nullptr;
};

// Borrowed pointers for one run of the wait dialog. flashTimer keeps its 0, and a null worker
// counts as one that has already ended, so the first poll closes the dialog.
struct WaitRecord : DialogState {
    const char16_t* systemName = nullptr;
    const char16_t* userID = nullptr;
    uint32_t pollMilliseconds = 0;
    PiCoCallback* cancelSink = nullptr;
    hlx::os::Thread* worker = nullptr;
};

// Fills the controls at initialisation and copies the entries to the caller's buffers on OK.
// Cancel, flashing and help go to handleShared, whose empty answer becomes 0, meaning not handled.
intptr_t signonDlgProc(Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == kWmInitDialog) {
        initialise(dialog, lParam, {{kSignonUserID, kUserIDCharacters}, {kSignonPassword, kPasswordCharacters}});
        const auto* record = reinterpret_cast<SignonRecord*>(lParam);
        if (record->resourceSignon == 1 && given(record->resourceText)) {
            setDlgItemTextW(dialog, kResourceText, record->resourceText);
        }
        if (given(record->systemName)) setDlgItemTextW(dialog, kSystemName, record->systemName);
        if (given(record->userID)) {
            setDlgItemTextW(dialog, kSignonUserID, record->userID);
            setFocus(getDlgItem(dialog, kSignonPassword));
        } else {
            setFocus(getDlgItem(dialog, kSignonUserID));
        }
        // By the Win32 convention, 0 here keeps the focus set above; a nonzero answer would let
        // the dialog manager choose it.
        return 0;
    }
    // The low word of wParam is the control id; the high word carries a notification code and is
    // masked off.
    if (message == kWmCommand && (wParam & 0xFFFF) == kIdOk) {
        auto* record = recordOf<SignonRecord>(dialog);
        std::u16string userID = itemText(dialog, kSignonUserID, kUserIDCharacters);
        std::u16string password = itemText(dialog, kSignonPassword, kPasswordCharacters);
        // An empty user ID keeps the dialog open and leaves the caller's buffers untouched; an
        // empty password is let through.
        if (userID.empty()) {
            wipe(password);
            messageBox(dialog, comMessage(1420), comMessage(1433), kIconExclamation);
            setFocus(getDlgItem(dialog, kSignonUserID));
            return 1;
        }
        // The capacities count the terminator: 10 + 1 matches the caller's 11 characters and 256 +
        // 1 the 257.
        copyOut(userID, record->userID, kUserIDCharacters + 1);
        copyOut(password, record->password, kPasswordCharacters + 1);
        wipe(password);
        endDialog(dialog, 0);
        return 1;
    }
    return handleShared(dialog, message, wParam, lParam).value_or(0);
}

// Cancel does not close this dialog: it disables the button and stores 8013 in the sink, and the
// timer ends the dialog once the worker is done. The disabled button doubles as the record that
// Cancel was pressed, so it has to start enabled.
intptr_t signonWaitDlgProc(Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case kWmInitDialog: {
            setWindowLongPtr(dialog, kGwlpUserData, lParam);
            if (getParent(dialog) == 0) centerWindow(dialog);
            const auto* record = reinterpret_cast<WaitRecord*>(lParam);
            if (given(record->userID)) {
                std::u16string user(record->userID);
                // Upper-cases only a to z, as 'a' (97) becomes 'A' (65); other characters stay as
                // they are.
                for (char16_t& c : user) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
                std::u16string text = msgbMessage(1315);
                if (const size_t at = text.find(u"%1"); at != std::u16string::npos) text.replace(at, 2, user);
                setDlgItemTextW(dialog, kWaitText, text.c_str());
            }
            setDlgItemTextW(dialog, kSystemName, record->systemName);
            // No animation file ships on this platform; a failed open hides the control.
            const std::u16string animation = theProductConfig.getInstallPathW() + u"\\hlxwait.avi";
            const Hwnd player = getDlgItem(dialog, kWaitAnimation);
            if (sendMessage(player, kAcmOpenW, 0, reinterpret_cast<intptr_t>(animation.c_str())) == 0) {
                showWindow(player, kSwHide);
            }
            const Hwnd cancel = getDlgItem(dialog, kIdCancel);
            enableWindow(cancel, true);
            setFocus(cancel);
            setTimer(dialog, kPollTimer, record->pollMilliseconds);
            postMessage(dialog, kBringToFront, 0, 0);
            return 0;
        }
        case kWmCommand:
            if ((wParam & 0xFFFF) != kIdCancel) return 0;
            if (auto* record = recordOf<WaitRecord>(dialog); record != nullptr) {
                enableWindow(getDlgItem(dialog, kIdCancel), false);
                if (record->cancelSink != nullptr) record->cancelSink->cancel.store(kCancelled);
            }
            return 1;
        case kWmTimer: {
            if (wParam != kPollTimer) return 0;
            auto* record = recordOf<WaitRecord>(dialog);
            // wait(0) tests the worker without blocking, so the dialog keeps handling messages
            // between ticks.
            if (record == nullptr || (record->worker != nullptr && record->worker->wait(0) != hlx::os::kWaitObject0)) {
                return 0;
            }
            killTimer(dialog, kPollTimer);
            // Cancel wins even when the worker finished its job meanwhile: a disabled button gives
            // 8013, an enabled one 0.
            endDialog(dialog, isWindowEnabled(getDlgItem(dialog, kIdCancel)) ? 0 : kCancelled);
            return 0;
        }
        case kWmActivateApp: return 0;  // this dialog does not flash
        default: return handleShared(dialog, message, wParam, lParam).value_or(0);
    }
}

}  // namespace

uint32_t signonDialogW(Hwnd owner, const char16_t* systemName, char16_t* userID, char16_t* password,
                       uint32_t resourceSignon, const char16_t* resourceText) {
    uint32_t rc = 0;
    // The trace scope holds the address of rc, so rc is declared before it and outlives it.
    hlx::service::ScopeTraceFrame<ScopeTrace::kUnsigned32, uint32_t> scope(dTraceSecurity, "gui::signonDialogW", &rc);
    SignonRecord record;
    record.flashTimer = 1;
    record.systemName = systemName;
    record.userID = userID;
    record.password = password;
    record.resourceSignon = resourceSignon;
    record.resourceText = resourceText;
    // Only the value 1 selects template 1303; the same procedure serves both templates.
    rc = runTemplate(owner, resourceSignon == 1 ? kResourceSignonTemplate : kSignonTemplate, signonDlgProc, &record);
    return rc;
}

uint32_t signonWaitDialogW(Hwnd owner, const char16_t* systemName, const char16_t* userID, uint32_t pollMilliseconds,
                           PiCoCallback* cancelSink, hlx::os::Thread* worker) {
    uint32_t rc = 0;
    hlx::service::ScopeTraceFrame<ScopeTrace::kUnsigned32, uint32_t> scope(dTraceSecurity, "gui::signonWaitDialogW",
                                                                           &rc);
    WaitRecord record;
    record.systemName = systemName;
    record.userID = userID;
    record.pollMilliseconds = pollMilliseconds;
    record.cancelSink = cancelSink;
    record.worker = worker;
    rc = runTemplate(owner, kSignonWaitTemplate, signonWaitDlgProc, &record);
    return rc;
}

}  // namespace hlx::security::gui
