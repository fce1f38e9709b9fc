// The default-user dialog (how the user ID of a system is chosen) and the key-database password
// dialog.
#include "os/process_identity.h"
#include "os/ui_controls.h"
#include "os/ui_dialogs.h"
#include "os/ui_window_state.h"
#include "platform/message_box_provider.h"
#include "security/gui_dialog_frame.h"
#include "security/gui_dialogs.h"
#include "security/gui_templates.h"
#include "security/kerb.h"
#include "service/pi_nl_mri_dll.h"
#include "service/scope_trace.h"
#include "service/trace_stream.h"

namespace hlx::security::gui {

namespace {

using namespace hlx::os::ui;
using namespace detail;

constexpr uint32_t kWindowsNameCharacters = 256;
constexpr uint32_t kKeyDatabasePasswordCharacters = 128;

// The pointers belong to the caller. defaultUserOk writes through userID and choice only when the
// entries are accepted, so a cancelled dialog leaves both as they were.
struct DefaultUserRecord : DialogState {
    const char16_t* systemName = nullptr;
    char16_t* userID = nullptr;  // 11 characters
    uint32_t* choice = nullptr;
    uint32_t resourceSignon = 0;
    const char16_t* resourceText = nullptr;
};

// password is the caller's buffer, filled only when OK is pressed with a non-empty entry; promptId
// is the number of the msgbMessage text shown as the prompt.
struct KeyDatabaseRecord : DialogState {
    const char16_t* systemName = nullptr;
    const char16_t* keyDatabase = nullptr;
    char16_t* password = nullptr;  // 129 characters
    uint32_t promptId = 0;
};

// Focus moves only on enabling; when disabling, it stays on the radio button the user has just
// chosen.
void enableUserID(Hwnd dialog, bool enable) {
    const Hwnd field = getDlgItem(dialog, kDefaultUserID);
    enableWindow(field, enable);
    if (enable) setFocus(field);
}

intptr_t defaultUserOk(Hwnd dialog, DefaultUserRecord* record) {
    const std::u16string title = msgbMessage(1312);
    const std::u16string windowsName = itemText(dialog, kWindowsName, kWindowsNameCharacters);
    const std::u16string userID = itemText(dialog, kDefaultUserID, kUserIDCharacters);
    // Stands for kChoiceNone, and for the case where no button is checked.
    uint32_t choice = kChoiceNoDefault;
    if (isDlgButtonChecked(dialog, kChoiceWindowsName) == kBstChecked) {
        // A Windows name can be longer than a user ID may be: with a limit of 10, a name of 11
        // characters is refused and one of 10 is accepted. On refusal the choice is disabled and
        // the dialog switches to the typed user ID, staying open.
        if (windowsName.size() > kUserIDCharacters) {
            messageBox(dialog, msgbMessage(1313), title, kIconExclamation);
            enableWindow(getDlgItem(dialog, kChoiceWindowsName), false);
            enableWindow(getDlgItem(dialog, kWindowsName), false);
            checkRadioButton(dialog, kChoiceWindowsName, kChoiceNone, kChoiceUserID);
            enableUserID(dialog, true);
            return 1;
        }
        choice = kChoiceWindowsUser;
    } else if (isDlgButtonChecked(dialog, kChoiceUserID) == kBstChecked) {
        // An empty ID matters only for this choice; the other choices accept an empty field.
        if (userID.empty()) {
            messageBox(dialog, msgbMessage(1314), title, kIconExclamation);
            enableUserID(dialog, true);
            return 1;
        }
        choice = kChoiceUseUserID;
    } else if (isDlgButtonChecked(dialog, kChoiceKerberosButton) == kBstChecked) {
        choice = kChoiceKerberos;
    }
    // The field's text is copied for every choice, even when the field is disabled, so the caller
    // has to go by choice to know whether the ID is meant to be used.
    copyOut(userID, record->userID, kUserIDCharacters + 1);
    if (record->choice != nullptr) *record->choice = choice;
    endDialog(dialog, 0);
    return 1;
}

intptr_t defaultUserDlgProc(Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == kWmInitDialog) {
        initialise(dialog, lParam, {{kDefaultUserID, kUserIDCharacters}});
        const auto* record = reinterpret_cast<DefaultUserRecord*>(lParam);
        // Tests for the same value 1 by which defaultUserDialogW picks the resource template.
        if (record->resourceSignon == 1 && given(record->resourceText)) {
            setDlgItemTextW(dialog, kResourceText, record->resourceText);
        }
        if (given(record->systemName)) setDlgItemTextW(dialog, kSystemName, record->systemName);
        char16_t name[kWindowsNameCharacters + 1] = {};
        uint32_t size = kWindowsNameCharacters + 1;
        // Without a Windows name that choice can't be honoured, so both its button and its field
        // are disabled.
        if (hlx::os::getUserNameW(name, &size) == 0 || name[0] == u'\0') {
            enableWindow(getDlgItem(dialog, kChoiceWindowsName), false);
            enableWindow(getDlgItem(dialog, kWindowsName), false);
        } else {
            setDlgItemTextW(dialog, kWindowsName, name);
        }
        showWindow(getDlgItem(dialog, kChoiceKerberosButton), kerbInstance.isKerberosAvailable() == 1 ? kSwShow : kSwHide);
        // The dialog opens on the user ID choice, so the field is enabled to match.
        checkRadioButton(dialog, kChoiceWindowsName, kChoiceNone, kChoiceUserID);
        enableUserID(dialog, true);
        return 0;
    }
    if (message == kWmCommand) {
        // The low word is the control ID. Choosing a radio button only switches the user ID field
        // on or off; which one is checked is read in defaultUserOk.
        switch (wParam & 0xFFFF) {
            case kIdOk: return defaultUserOk(dialog, recordOf<DefaultUserRecord>(dialog));
            case kChoiceUserID: enableUserID(dialog, true); return 1;
            case kChoiceWindowsName:
            case kChoiceNone:
            case kChoiceKerberosButton: enableUserID(dialog, false); return 1;
            default: break;
        }
    }
    return handleShared(dialog, message, wParam, lParam).value_or(0);
}

intptr_t sslPwdDlgProc(Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == kWmInitDialog) {
        initialise(dialog, lParam, {{kKeyDatabasePassword, kKeyDatabasePasswordCharacters}});
        const auto* record = reinterpret_cast<KeyDatabaseRecord*>(lParam);
        setDlgItemTextW(dialog, kKeyDatabasePrompt, msgbMessage(record->promptId).c_str());
        setDlgItemTextW(dialog, kKeyDatabaseFile, record->keyDatabase);
        return 0;
    }
    if (message == kWmCommand && (wParam & 0xFFFF) == kIdOk) {
        auto* record = recordOf<KeyDatabaseRecord>(dialog);
        std::u16string password = itemText(dialog, kKeyDatabasePassword, kKeyDatabasePasswordCharacters);
        // An empty password is refused and nothing is written to the caller's buffer; the dialog
        // stays open for another entry.
        if (password.empty()) {
            PiString text;
            PiString title;
            hlxMsgbDll.gets(text, 1319);
            hlxMsgbDll.gets(title, 1320);
            hlx::platform::productMessageBoxA(dialog, text.c_str(), title.c_str(), kIconExclamation);
            setFocus(getDlgItem(dialog, kKeyDatabasePassword));
            return 1;
        }
        // The caller's buffer needs room for 128 characters and the terminator. The local copy is
        // wiped straight after, and clearing the caller's copy is up to the caller.
        copyOut(password, record->password, kKeyDatabasePasswordCharacters + 1);
        wipe(password);
        endDialog(dialog, 0);
        return 1;
    }
    return handleShared(dialog, message, wParam, lParam).value_or(0);
}

}  // namespace

// Returns 0 when a choice was accepted; userID and choice hold new values only in that case.
uint32_t defaultUserDialogW(Hwnd owner, const char16_t* systemName, char16_t* userID, uint32_t* choice,
                            uint32_t resourceSignon, const char16_t* resourceText) {
    uint32_t rc = 0;
    hlx::service::ScopeTraceFrame<ScopeTrace::kUnsigned32, uint32_t> scope(dTraceSecurity, "gui::defaultUserDialogW",
                                                                           &rc);
    DefaultUserRecord record;
    // Nonzero turns on the flashing done by handleShared, which uses the value as its timer ID.
    record.flashTimer = 4;
    record.systemName = systemName;
    record.userID = userID;
    record.choice = choice;
    record.resourceSignon = resourceSignon;
    record.resourceText = resourceText;
    rc = runTemplate(owner, resourceSignon == 1 ? kResourceDefaultUserTemplate : kDefaultUserTemplate,
                     defaultUserDlgProc, &record);
    return rc;
}

// Returns 0 once password has been filled; after a cancel it is left untouched.
uint32_t sslPwdDialogW(Hwnd owner, const char16_t* systemName, const char16_t* keyDatabase, char16_t* password,
                       uint32_t promptId) {
    uint32_t rc = 0;
    hlx::service::ScopeTraceFrame<ScopeTrace::kUnsigned32, uint32_t> scope(dTraceSecurity, "gui::sslPwdDialogW", &rc);
    KeyDatabaseRecord record;
    record.flashTimer = 5;
    record.systemName = systemName;
    record.keyDatabase = keyDatabase;
    record.password = password;
    record.promptId = promptId;
    rc = runTemplate(owner, kKeyDatabasePasswordTemplate, sslPwdDlgProc, &record);
    return rc;
}

}  // namespace hlx::security::gui
