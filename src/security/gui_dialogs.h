// The signon and password dialogs (gui::): the modal dialogs through which the security object asks
// the user for a user ID and password, watches a long validation, changes a password and chooses the
// default user ID, and through which the key-database prompt asks for its password.
//
// Each entry point blocks its thread until the user closes the dialog and returns 0 when the user
// confirmed, 8013 when the user cancelled and 8999 when the dialog cannot be shown: its template is
// missing, "hlxmsgb.dll" does not load, or the UI host shows no dialogs (a headless process). The
// templates are dialog models of "hlxmsgb.dll" (gui_templates.cc); the boxes the dialogs raise are the
// product message box (platform/message_box_provider.h). Passwords typed into a dialog are wiped from
// every local copy once they are copied into the caller's buffer.
#pragma once

#include <cstdint>

#include "os/thread.h"
#include "os/ui_types.h"

class PiCoCallback;
class PiNlMriDll;

namespace hlx::security::gui {

using hlx::os::ui::Hwnd;

// The change callback of the change-password dialog: user ID, current password, new password, out
// host password level, context; the change's code (0 changed).
using CHGPWDPROC = uint32_t (*)(const char16_t* userID, const char16_t* oldPassword, const char16_t* newPassword,
                                uint32_t* passwordLevel, void* context);

// The choices of the default-user dialog (the values of hlxCO_DefaultUserMode).
inline constexpr uint32_t kChoiceUseUserID = 1;
inline constexpr uint32_t kChoiceNoDefault = 2;
inline constexpr uint32_t kChoiceWindowsUser = 3;
inline constexpr uint32_t kChoiceKerberos = 4;

// userID: 11 characters, in the proposed user ID, out the entered one; password: 257 characters out.
uint32_t signonDialogW(Hwnd owner, const char16_t* systemName, char16_t* userID, char16_t* password,
                       uint32_t resourceSignon, const char16_t* resourceText);
// Polls the worker every pollMilliseconds; Cancel stores 8013 in the sink's cancel word and the
// dialog stays until the worker ends (then 8013; 0 when it ends without Cancel).
uint32_t signonWaitDialogW(Hwnd owner, const char16_t* systemName, const char16_t* userID, uint32_t pollMilliseconds,
                           PiCoCallback* cancelSink, hlx::os::Thread* worker);
// 8013 without a window when changing passwords is not allowed (restriction 3401).
uint32_t changePasswordDialogW(Hwnd owner, const char16_t* systemName, const char16_t* userID, uint32_t userIDFixed,
                               CHGPWDPROC callback, void* context);
// userID: 11 characters out; choice: one of the kChoice values.
uint32_t defaultUserDialogW(Hwnd owner, const char16_t* systemName, char16_t* userID, uint32_t* choice,
                            uint32_t resourceSignon, const char16_t* resourceText);
// password: 129 characters out; promptId: the prompt's message number in "hlxmsgb.dll".
uint32_t sslPwdDialogW(Hwnd owner, const char16_t* systemName, const char16_t* keyDatabase, char16_t* password,
                       uint32_t promptId);

// Context help of "vtsecy.chm" by control id (the dialog id is not used).
uint32_t showHelp(Hwnd window, uint32_t controlId, uint32_t dialogId);
// Centres the window on the screen.
void centerWindow(Hwnd window);
// Flashes (or stops flashing) the window, its parent and its grandparent.
void flashWindows(Hwnd window, bool on);
// The failure box of the change-password dialog: the text of the code, the host's messages below a
// line, in an exclamation box with the title.
void formatErrorText(Hwnd window, PiNlMriDll& dll, const char16_t* title, uint32_t code, uint32_t passwordLevel,
                     const char16_t* systemName, const char16_t* userID);

}  // namespace hlx::security::gui
