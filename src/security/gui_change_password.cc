// The change-password dialog: the new password twice, the change made through the caller's callback,
// and every failure shown in the dialog, which stays open for another attempt.
#include "config/restrictions.h"
#include "platform/message_box_provider.h"
#include "os/ui_controls.h"
#include "os/ui_dialogs.h"
#include "os/ui_window_state.h"
#include "platform/message_box_provider.h"
#include "security/gui_dialog_frame.h"
#include "security/gui_dialogs.h"
#include "security/gui_templates.h"
#include "service/pi_nl_mri_dll.h"
#include "service/rc_message_text.h"
#include "service/scope_trace.h"
#include "service/sv_message.h"
#include "service/trace_stream.h"

namespace hlx::security::gui {

namespace {

using namespace hlx::os::ui;
using namespace detail;

constexpr uint32_t kSystemNameCharacters = 255;
constexpr uint32_t kChangePasswords = 3401;
constexpr uint32_t kRcTextCharacters = 1024;

// Lives on the stack of changePasswordDialogW while the modal dialog runs. The pointers are
// borrowed and must stay valid until the dialog ends; enteredUserID carries the typed ID back out.
struct ChangeRecord : DialogState {
    const char16_t* systemName = nullptr;
    const char16_t* userID = nullptr;
    uint32_t userIDFixed = 0;
    char16_t enteredUserID[kUserIDCharacters + 1] = {};
    CHGPWDPROC callback = nullptr;
    void* context = nullptr;
};

// Where the focus goes after a failed change, by its code (0: nowhere).
uint32_t focusAfter(uint32_t code) {
    if (code == 8001 || code == 8011) return kChangeUserID;
    if (code == 8002 || code == 8003 || code == 8004 || code == 8270) return kChangeCurrentPassword;
    // 8270 is missing from these ranges because the test above has already claimed it; 8265 and
    // 8269 match nothing and leave the focus alone.
    if ((code >= 8257 && code <= 8264) || (code >= 8266 && code <= 8268) || (code >= 8271 && code <= 8274)) {
        return kChangeNewPassword;
    }
    return 0;
}

// Every path returns 1, meaning the command was handled. The dialog ends only after a successful
// change or when there is no callback; the other paths leave it open for another try.
intptr_t okPressed(Hwnd dialog, ChangeRecord* record) {
    const std::u16string title = comMessage(1434);
    const std::u16string systemName = itemText(dialog, kChangeSystemName, kSystemNameCharacters);
    const std::u16string userID = itemText(dialog, kChangeUserID, kUserIDCharacters);
    std::u16string current = itemText(dialog, kChangeCurrentPassword, kPasswordCharacters);
    std::u16string fresh = itemText(dialog, kChangeNewPassword, kPasswordCharacters);
    std::u16string confirmation = itemText(dialog, kChangeConfirmation, kPasswordCharacters);
    // Runs on each path before a message box or endDialog, so the three password copies aren't
    // kept in memory while a box waits for the user.
    auto wipeAll = [&] {
        wipe(current);
        wipe(fresh);
        wipe(confirmation);
    };
    uint32_t level = 0;
    if (userID.empty()) {
        wipeAll();
        messageBox(dialog, comMessage(1420), title, kIconExclamation);
        setFocus(getDlgItem(dialog, kChangeUserID));
        return 1;
    }
    // Saved before the dialog can close, because the success message in changePasswordDialogW is
    // built after the controls are gone. A later attempt overwrites it.
    copyOut(userID, record->enteredUserID, kUserIDCharacters + 1);
    // The comparison is exact, including case. Two empty entries are equal, so judging an empty
    // new password is left to the callback.
    if (confirmation != fresh) {
        wipeAll();
        messageBox(dialog, comMessage(1404), title, kIconExclamation);
        focusSelected(dialog, kChangeNewPassword);
        return 1;
    }
    if (record->callback == nullptr) {
        wipeAll();
        messageBox(dialog, u"No CHGPWDPROC callback", title, kIconExclamation);
        endDialog(dialog, kUnexpected);
        return 1;
    }
    const Hcursor previous = setCursor(loadCursor(0, kIdcWait));
    // formatErrorText appends whatever this list holds, so it's emptied first to keep messages of
    // an earlier attempt out of this one's error text.
    SvMessage::clearMessageList();
    const uint32_t rc = record->callback(userID.c_str(), current.c_str(), fresh.c_str(), &level, record->context);
    setCursor(previous);
    wipeAll();
    if (rc == 0) {
        endDialog(dialog, 0);
        return 1;
    }
    formatErrorText(dialog, hlxComMsgDll, title.c_str(), rc, level, systemName.c_str(), userID.c_str());
    // Done after the message box has closed, since the box takes the focus while it's open.
    if (const uint32_t focus = focusAfter(rc); focus != 0) focusSelected(dialog, focus);
    return 1;
}

intptr_t changePasswordDlgProc(Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == kWmInitDialog) {
        initialise(dialog, lParam,
                   {{kChangeUserID, kUserIDCharacters},
                    {kChangeCurrentPassword, kPasswordCharacters},
                    {kChangeNewPassword, kPasswordCharacters},
                    {kChangeConfirmation, kPasswordCharacters}});
        const auto* record = reinterpret_cast<ChangeRecord*>(lParam);
        if (given(record->systemName)) setDlgItemTextW(dialog, kChangeSystemName, record->systemName);
        if (!given(record->userID)) {
            setFocus(getDlgItem(dialog, kChangeUserID));
        } else {
            setDlgItemTextW(dialog, kChangeUserID, record->userID);
            // A read-only field still yields its text to okPressed, so a fixed user ID takes the
            // same path as a typed one.
            if (record->userIDFixed == 1) sendDlgItemMessage(dialog, kChangeUserID, kEmSetReadOnly, 1, 0);
            setFocus(getDlgItem(dialog, kChangeCurrentPassword));
        }
        // By the Win32 convention, 0 tells the dialog manager that the focus was set here and
        // mustn't be moved to the first control.
        return 0;
    }
    // The low 16 bits hold the control's ID. Cancel, help, timer and activation messages go on to
    // handleShared, whose empty result becomes 0, not handled.
    if (message == kWmCommand && (wParam & 0xFFFF) == kIdOk) return okPressed(dialog, recordOf<ChangeRecord>(dialog));
    return handleShared(dialog, message, wParam, lParam).value_or(0);
}

}  // namespace

uint32_t changePasswordDialogW(Hwnd owner, const char16_t* systemName, const char16_t* userID, uint32_t userIDFixed,
                               CHGPWDPROC callback, void* context) {
    uint32_t rc = 0;
    // scope is given the address of rc, so each path stores its result there before returning.
    hlx::service::ScopeTraceFrame<ScopeTrace::kUnsigned32, uint32_t> scope(dTraceSecurity,
                                                                           "gui::changePasswordDialogW", &rc);
    if (checkRestrictionQuiet(kChangePasswords) == 0) {
        rc = kCancelled;
        return rc;
    }
    ChangeRecord record;
    record.flashTimer = 3;
    record.systemName = systemName;
    record.userID = userID;
    record.userIDFixed = userIDFixed;
    record.callback = callback;
    record.context = context;
    rc = runTemplate(owner, kChangePasswordTemplate, changePasswordDlgProc, &record);
    if (rc == 0) {
        std::u16string text = comMessage(1430);
        if (const size_t at = text.find(u"%1"); at != std::u16string::npos) text.replace(at, 2, record.enteredUserID);
        if (const size_t at = text.find(u"%2"); at != std::u16string::npos) {
            text.replace(at, 2, systemName != nullptr ? systemName : u"");
        }
        messageBox(owner, text, comMessage(1434), kIconInformation);
    }
    return rc;
}

// The text is built in two parts: first a message chosen by code, either a fixed one from dll or
// rcToMessage's, then the entries of the message list.
void formatErrorText(Hwnd window, PiNlMriDll& dll, const char16_t* title, uint32_t code, uint32_t passwordLevel,
                     const char16_t* systemName, const char16_t* userID) {
    auto messageOf = [&dll](uint32_t number) {
        PiWString text;
        dll.getsW(text, number);
        return std::u16string(text);
    };
    auto withSystem = [&](uint32_t number) {
        std::u16string text = messageOf(number);
        if (const size_t at = text.find(u"%1"); at != std::u16string::npos) {
            text.replace(at, 2, systemName != nullptr ? systemName : u"");
        }
        return text;
    };
    char16_t buffer[kRcTextCharacters] = {};
    std::u16string text;
    if (code == 8006 || code == 8019) {
        text = withSystem(1417);
    } else if (code == 8026) {
        text = messageOf(1424);
    } else if (code == 8999) {
        text = withSystem(1419);
    } else {
        uint32_t length = kRcTextCharacters;
        hlx::service::rcToMessage(systemName, userID, code, buffer, &length);
        // The hint follows the ordinary text after a blank line. 8003 also sends the focus to the
        // current password but gets no hint.
        if ((code == 8002 || code == 8004 || code == 8270) && (passwordLevel == 2 || passwordLevel == 3)) {
            text = std::u16string(buffer) + u"\n\n" + messageOf(1465);
        }
    }
    // Covers the codes that get no hint and so have filled only buffer.
    if (text.empty()) text = buffer;

    SvMessage list;
    list.copyMessageList();
    bool first = true;
    for (const SvMessage& m : list.getMessageList()) {
        // Entries without a library name are skipped before first is cleared, so the separator
        // line appears once, and only if an entry is shown.
        if (m.getLibName().empty()) continue;
        if (first) text += u"\n_______________________________\n";
        first = false;
        text += u"\n" + std::u16string(m.getText());
    }
    hlx::platform::productMessageBoxExW(window, text.c_str(), title, kIconExclamation);
}

}  // namespace hlx::security::gui
