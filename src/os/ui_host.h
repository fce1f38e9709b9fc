// The UI host: what shows the process's message boxes and modal dialogs to a user, if anything does.
//
// Three hosts exist. The headless host (the default) has no desktop: it shows nothing, a message box
// gives 0 and a dialog -1, both with the last error 1459, as for a Windows process without an
// interactive window station. The terminal host talks to the user on /dev/tty (echo off while a
// password field is read); every text it writes that came from a caller or a host (captions, box and
// dialog texts) shows control characters other than line feed and tab (C0, DEL, C1) as U+FFFD, so
// that no such text can send the terminal an escape sequence. Every host runs a shown dialog's
// message loop (os/ui_message_loop.h). The scripted host (os/ui_scripted_host.h) answers from a script, for tests.
// The setting HLX_UI_HOST=terminal chooses the terminal host when /dev/tty opens; anything else, or no
// terminal, the headless one. hasVisibleDesktop (os/desktop.h) asks the host.
//
// A host runs on the caller's thread; replacing it while another thread is inside it is safe (that
// call finishes on the old host).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/ui_types.h"

namespace hlx::os::ui {

// MessageBox types (the buttons, low 4 bits) the hosts know; other bits are passed on untouched.
inline constexpr uint32_t kMbOk = 0x0;
inline constexpr uint32_t kMbOkCancel = 0x1;
inline constexpr uint32_t kMbAbortRetryIgnore = 0x2;
inline constexpr uint32_t kMbYesNoCancel = 0x3;
inline constexpr uint32_t kMbYesNo = 0x4;
inline constexpr uint32_t kMbRetryCancel = 0x5;

struct MessageBoxRequest {
    Hwnd owner = 0;
    std::u16string text;
    std::u16string caption;  // "Error" when the caller gave none
    uint32_t type = 0;
    uint16_t language = 0;  // MessageBoxEx's language identifier, 0 for the user's
};

class UiHost {
public:
    virtual ~UiHost() = default;
    virtual bool hasDesktop() = 0;
    // The button chosen (kIdOk ...); 0 with the last error when no box could be shown.
    virtual int32_t messageBox(const MessageBoxRequest& request) = 0;
    // Shows the dialog (os/ui_dialogs.h) until it is ended and returns its result; -1 with the last
    // error when it could not be shown. The dialog stays; its caller destroys it.
    virtual intptr_t runDialog(Hwnd dialog) = 0;
    // Whether the host shows the common font dialog (os/ui_font_dialog.h); a host that does not
    // answers it as cancelled. The terminal host does not.
    virtual bool showsFontDialogs() { return hasDesktop(); }
};

// The current host (on first use, the one the setting chooses). Never null.
std::shared_ptr<UiHost> uiHost();
// Installs a host (null: the one the setting chooses) and returns the previous one.
std::shared_ptr<UiHost> setUiHost(std::shared_ptr<UiHost> host);

std::shared_ptr<UiHost> makeHeadlessHost();
// A terminal host reading from inFd and writing to outFd (closed with the host when owned).
std::shared_ptr<UiHost> makeTerminalHost(int inFd, int outFd, bool ownsDescriptors);

// MessageBoxW/A and MessageBoxExW/A through the current host; narrow text in the ANSI code page.
int32_t messageBoxW(Hwnd owner, const char16_t* text, const char16_t* caption, uint32_t type);
int32_t messageBoxA(Hwnd owner, const char* text, const char* caption, uint32_t type);
int32_t messageBoxExW(Hwnd owner, const char16_t* text, const char16_t* caption, uint32_t type, uint16_t language);
int32_t messageBoxExA(Hwnd owner, const char* text, const char* caption, uint32_t type, uint16_t language);

}  // namespace hlx::os::ui
