// SignonUi: what signon, validation and the password change ask of the user and report to the caller,
// in one table of routines: the signon, signon-wait, change-password and default-user dialogs, the
// failure box with its question, and the report of a failure's message (setError).
//
// The security object calls only this table, so that the dialogs and the message texts of the
// security codes plug in beside it and tests can answer for the user. The table in force is
// process-wide and swapped atomically; a table must outlive its use. The default table in force
// until another is registered is the library's own: the dialogs of the UI host (8999 where none can
// be shown), PiSySec::showErrorPopupW and PiSySec::reportError (the security messages).
//
// The dialogs' contracts: each blocks its thread until the user closes it and returns 0 when the user
// confirmed, 8013 when the user cancelled and 8999 when it cannot be shown. The wait dialog polls the
// worker every pollMilliseconds, writes 8013 into the callback's cancel word on Cancel, and ends only
// once the worker has ended (8013 after Cancel, else 0).
#pragma once

#include <cstdint>

#include "os/ui_types.h"

class PiCoCallback;
class PiSySec;

namespace hlx::os {
class Thread;
}

namespace hlx::security {

// The change callback of the change-password dialog: user ID, current password, new password, out
// host password level, context; the change's code (0 changed).
using ChangePasswordProc = uint32_t (*)(const char16_t* userID, const char16_t* oldPassword,
                                        const char16_t* newPassword, uint32_t* passwordLevel, void* context);

// The buttons the failure box answers with.
inline constexpr int32_t kAnswerOk = 1;
inline constexpr int32_t kAnswerYes = 6;
inline constexpr int32_t kAnswerNo = 7;

struct SignonUi {
    // userID: 11 units, in the proposed user ID, out the entered one; password: 257 units out.
    uint32_t (*signonDialogW)(hlx::os::ui::Hwnd owner, const char16_t* systemName, char16_t* userID,
                              char16_t* password, uint32_t resourceSignon, const char16_t* resourceText);
    uint32_t (*signonWaitDialogW)(hlx::os::ui::Hwnd owner, const char16_t* systemName, const char16_t* userID,
                                  uint32_t pollMilliseconds, PiCoCallback* cancelSink, hlx::os::Thread* worker);
    uint32_t (*changePasswordDialogW)(hlx::os::ui::Hwnd owner, const char16_t* systemName, const char16_t* userID,
                                      uint32_t userIDFixed, ChangePasswordProc callback, void* context);
    // userID: 11 units out; choice: 1 to 4 as the default-user modes.
    uint32_t (*defaultUserDialogW)(hlx::os::ui::Hwnd owner, const char16_t* systemName, char16_t* userID,
                                   uint32_t* choice, uint32_t resourceSignon, const char16_t* resourceText);
    // Shows the failure of the code for the user ID and returns the button (0 when none was shown).
    int32_t (*errorPopupW)(PiSySec& security, uint32_t code, const char16_t* userID);
    // Adds the message of the code (text: its insert, or null) and returns the code unchanged.
    uint32_t (*setError)(PiSySec& security, uint32_t code, const char16_t* text);
};

// The table in force (never null).
const SignonUi& signonUi();
// Registers a table (null: the default) and returns the previous one.
const SignonUi* setSignonUi(const SignonUi* table);
// The default table's routines, for tables that replace only some.
const SignonUi& standInSignonUi();

}  // namespace hlx::security
