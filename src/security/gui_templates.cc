/*
 * Builds the dialog layouts in code and registers them as templates of "hlxmsgb.dll". Small
 * helpers make the static texts, edits, radio buttons and push buttons, and model() wraps a list
 * of them in a dialog of fixed width. Each layout function is handed over as a builder under its
 * template number, and the dialog procedures address the controls by the ids given here.
 */
#include "security/gui_templates.h"

#include <mutex>

#include "os/ui_dialog_templates.h"

namespace hlx::security::gui {

namespace {

using namespace hlx::os::ui;

constexpr uint32_t kPassword = kEsPassword | kWsTabStop;
constexpr uint32_t kRadio = kBsAutoRadioButton | kWsTabStop;

// Id 0xFFFF marks a fixed label that needs no id of its own; an empty label with its own id is a
// field to be filled at run time.
ControlModel text(uint32_t id, const char16_t* label, int32_t x, int32_t y, int32_t cx) {
    return {id, "Static", label, 0, 0, x, y, cx, 14};
}
// The entry fields share one column: x 120 plus width 180 ends at 300, level with the text of the
// system name.
ControlModel edit(uint32_t id, uint32_t style, int32_t y) { return {id, "Edit", u"", style | kWsTabStop, 0, 120, y, 180, 18}; }
ControlModel radio(uint32_t id, const char16_t* label, int32_t y) { return {id, "Button", label, kRadio, 0, 10, y, 200, 16}; }
// Only the OK button gets the default style, so by the Win32 convention Enter presses it.
ControlModel button(uint32_t id, const char16_t* label, int32_t x, int32_t y) {
    return {id, "Button", label, (id == kIdOk ? kBsDefPushButton : 0u) | kWsTabStop, 0, x, y, 80, 24};
}

// The width is 320 for every layout and only the height varies. The control list is taken by value
// and moved into the model.
DialogModel model(const char16_t* caption, int32_t cy, std::vector<ControlModel> controls) {
    DialogModel m;
    m.caption = caption;
    m.cx = 320;
    m.cy = cy;
    m.controls = std::move(controls);
    return m;
}

// Serves templates 1300 and 1303. The resource text starts empty and stays so unless signonDlgProc
// fills it, which it does for resource signon 1 with a text.
DialogModel signon() {
    return model(u"Signon to the System", 150,
                 {text(0xFFFF, u"System:", 10, 10, 100), text(kSystemName, u"", 120, 10, 180),
                  text(kResourceText, u"", 10, 30, 300), text(0xFFFF, u"User ID:", 10, 55, 100),
                  edit(kSignonUserID, 0, 52), text(0xFFFF, u"Password:", 10, 80, 100), edit(kSignonPassword, kPassword, 77),
                  button(kIdOk, u"OK", 130, 115), button(kIdCancel, u"Cancel", 220, 115)});
}

DialogModel changePassword() {
    return model(u"Change Password", 190,
                 {text(0xFFFF, u"System:", 10, 10, 100), text(kChangeSystemName, u"", 120, 10, 180),
                  text(0xFFFF, u"User ID:", 10, 35, 100), edit(kChangeUserID, 0, 32),
                  text(0xFFFF, u"Current password:", 10, 60, 110), edit(kChangeCurrentPassword, kPassword, 57),
                  text(0xFFFF, u"New password:", 10, 85, 110), edit(kChangeNewPassword, kPassword, 82),
                  text(0xFFFF, u"Confirm new password:", 10, 110, 110), edit(kChangeConfirmation, kPassword, 107),
                  button(kIdOk, u"OK", 130, 155), button(kIdCancel, u"Cancel", 220, 155)});
}

// Radio ids such as 1345 are control ids, distinct from the choice values 1 to 4 that
// defaultUserDialogW reports.
DialogModel defaultUser() {
    return model(u"Default User ID", 200,
                 {text(0xFFFF, u"System:", 10, 10, 100), text(kSystemName, u"", 120, 10, 180),
                  text(kResourceText, u"", 10, 30, 300), text(0xFFFF, u"How is the user ID of this system chosen?", 10, 50, 300),
                  radio(kChoiceWindowsName, u"Use the Windows user name", 70), text(kWindowsName, u"", 220, 70, 90),
                  radio(kChoiceUserID, u"Use this user ID:", 90), edit(kDefaultUserID, 0, 88),
                  radio(kChoiceNone, u"No default user ID, ask every time", 110),
                  radio(kChoiceKerberosButton, u"Use Kerberos", 130),
                  button(kIdOk, u"OK", 130, 165), button(kIdCancel, u"Cancel", 220, 165)});
}

// There is no OK button, because the dialog ends by itself when its timer sees the worker done.
DialogModel signonWait() {
    return model(u"Signon to the System", 120,
                 {text(0xFFFF, u"System:", 10, 10, 100), text(kSystemName, u"", 120, 10, 180),
                  text(kWaitText, u"", 10, 35, 300), {kWaitAnimation, "SysAnimate32", u"", 0, 0, 10, 55, 300, 30},
                  button(kIdCancel, u"Cancel", 120, 90)});
}

DialogModel keyDatabasePassword() {
    return model(u"Key Database Password", 130,
                 {text(kKeyDatabasePrompt, u"", 10, 10, 300), text(0xFFFF, u"Key database:", 10, 35, 100),
                  text(kKeyDatabaseFile, u"", 120, 35, 180), text(0xFFFF, u"Password:", 10, 60, 100),
                  edit(kKeyDatabasePassword, kPassword, 57), button(kIdOk, u"OK", 130, 95),
                  button(kIdCancel, u"Cancel", 220, 95)});
}

}  // namespace

// If a registration throws, std::call_once leaves the flag unset and the next call starts over
// from the first template.
void registerTemplates() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerDialogTemplate("hlxmsgb.dll", kSignonTemplate, signon);
        registerDialogTemplate("hlxmsgb.dll", kResourceSignonTemplate, signon);
        registerDialogTemplate("hlxmsgb.dll", kChangePasswordTemplate, changePassword);
        registerDialogTemplate("hlxmsgb.dll", kDefaultUserTemplate, defaultUser);
        registerDialogTemplate("hlxmsgb.dll", kResourceDefaultUserTemplate, defaultUser);
        registerDialogTemplate("hlxmsgb.dll", kSignonWaitTemplate, signonWait);
        registerDialogTemplate("hlxmsgb.dll", kKeyDatabasePasswordTemplate, keyDatabasePassword);
    });
}

}  // namespace hlx::security::gui
