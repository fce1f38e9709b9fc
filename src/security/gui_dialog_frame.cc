/*
 * Runs the modal security dialogs and supplies what their handlers share. runTemplate starts a
 * dialog and passes a DialogState record as its init parameter; the handler's first step is
 * initialise, which stores that pointer in the window so that later messages can reach it. A
 * handler deals with its own messages and passes the rest to handleShared, which answers cancel,
 * help, raising the window and flashing. The text helpers read fields, wipe copies and fill
 * callers' buffers.
 */
#include "security/gui_dialog_frame.h"

#include <string.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "os/ui_controls.h"
#include "os/ui_dialog_templates.h"
#include "os/ui_message_loop.h"
#include "os/ui_screen.h"
#include "os/ui_window_state.h"
#include "platform/message_box_provider.h"
#include "security/gui_dialogs.h"
#include "security/gui_templates.h"
#include "service/pi_nl_mri_dll.h"
#include "service/trace_stream.h"

namespace hlx::security::gui {

using namespace hlx::os::ui;

uint32_t showHelp(Hwnd window, uint32_t controlId, uint32_t) {
    return hlx::platform::productHelpTopic(window, u"vtsecy.chm", controlId);
}

void centerWindow(Hwnd window) {
    const int32_t screenWidth = getSystemMetrics(kSmCxScreen);
    const int32_t screenHeight = getSystemMetrics(kSmCyScreen);
    Rect rect;
    if (!getWindowRect(window, &rect)) return;
    const int32_t w = rect.right - rect.left;
    const int32_t h = rect.bottom - rect.top;
    // On a 1920 by 1080 screen, a 400 by 300 window goes to 760, 390. The two zero sizes are
    // ignored because of kSwpNoSize.
    setWindowPos(window, 0, (screenWidth - w) / 2, (screenHeight - h) / 2, 0, 0, kSwpNoSize | kSwpNoZOrder);
}

// Reaches at most two levels up, stopping at the first window without a parent.
void flashWindows(Hwnd window, bool on) {
    flashWindow(window, on);
    const Hwnd parent = getParent(window);
    if (parent == 0) return;
    flashWindow(parent, on);
    const Hwnd grandparent = getParent(parent);
    if (grandparent != 0) flashWindow(grandparent, on);
}

}  // namespace hlx::security::gui

namespace hlx::security::gui::detail {

using namespace hlx::os::ui;

uint32_t runTemplate(Hwnd owner, uint32_t templateId, WindowHandler procedure, DialogState* record) {
    // Comes first because dialogBoxParam looks the template up by its ID.
    registerTemplates();
    if (owner == 0) {
        owner = getActiveWindow();
        if (dTraceSecurity.isActive()) dTraceSecurity << "gui::using hWnd" << toHex(owner) << std::endl;
    }
    const Hcursor previous = setCursor(loadCursor(0, kIdcWait));
    const intptr_t result = dialogBoxParam(hlxMsgbDll.load(), templateId, owner, std::move(procedure),
                                           reinterpret_cast<intptr_t>(record));
    setCursor(previous);
    // -1 is dialogBoxParam's own failure; the handlers' results come from endDialog.
    return result == -1 ? kUnexpected : static_cast<uint32_t>(result);
}

void initialise(Hwnd dialog, intptr_t record, std::initializer_list<std::pair<uint32_t, uint32_t>> limits, bool centre) {
    setWindowLongPtr(dialog, kGwlpUserData, record);
    for (const auto& [id, characters] : limits) sendDlgItemMessage(dialog, id, kEmLimitText, characters, 0);
    if (centre && getParent(dialog) == 0) centerWindow(dialog);
    // Posted rather than sent, so the window is raised only after the init message has been
    // handled.
    postMessage(dialog, kBringToFront, 0, 0);
}

std::optional<intptr_t> handleShared(Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Null for messages that arrive before initialise has stored the record, hence the null tests
    // below.
    DialogState* state = recordOf<DialogState>(dialog);
    switch (message) {
        case kBringToFront:
            bringWindowToTop(dialog);
            setForegroundWindow(dialog);
            return 1;
        case kWmActivateApp:
            if (state == nullptr || state->flashTimer == 0) return 0;
            // wParam is 0 when the application loses activation: flashing then runs at the caret's
            // blink rate until it's active again.
            if (wParam == 0) {
                setTimer(dialog, state->flashTimer, getCaretBlinkTime());
                state->flashing = true;
            } else if (state->flashing) {
                killTimer(dialog, state->flashTimer);
                // False puts the title bars back to their normal state, whichever phase the last
                // tick left them in.
                flashWindows(dialog, false);
                state->flashing = false;
            }
            return 0;
        case kWmTimer:
            if (state == nullptr || state->flashTimer == 0 || wParam != state->flashTimer) return std::nullopt;
            flashWindows(dialog, true);
            return 0;
        case kWmHelp: {
            const auto* help = reinterpret_cast<const HelpInfo*>(lParam);
            showHelp(dialog, help != nullptr ? static_cast<uint32_t>(help->controlId) : 0, 0);
            return 1;
        }
        case kWmCommand:
            if ((wParam & 0xFFFF) != kIdCancel) return std::nullopt;
            endDialog(dialog, kCancelled);
            return 1;
        default: return std::nullopt;
    }
}

std::u16string comMessage(uint32_t number) {
    PiWString text;
    hlxComMsgDll.getsW(text, number);
    return text;
}

std::u16string msgbMessage(uint32_t number) {
    PiWString text;
    hlxMsgbDll.getsW(text, number);
    return text;
}

int32_t messageBox(Hwnd owner, const std::u16string& text, const std::u16string& title, uint32_t style) {
    return hlx::platform::productMessageBoxExW(owner, text.c_str(), title.c_str(), style);
}

std::u16string itemText(Hwnd dialog, uint32_t id, uint32_t characters) {
    std::vector<char16_t> buffer(characters + 1, u'\0');
    const int32_t n = getDlgItemTextW(dialog, id, buffer.data(), static_cast<int32_t>(buffer.size()));
    std::u16string text;
    text.reserve(characters + 1);  // never reallocated: no partial copy of a password is left behind
    text.assign(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0);
    // explicit_bzero can't be optimised away, unlike a memset on memory that's about to be freed.
    explicit_bzero(buffer.data(), buffer.size() * sizeof(char16_t));
    return text;
}

void wipe(std::u16string& text) {
    // The characters must be overwritten before clear(), which sets the size to 0 and doesn't
    // erase the memory.
    if (!text.empty()) explicit_bzero(text.data(), text.size() * sizeof(char16_t));
    text.clear();
}

void focusSelected(Hwnd dialog, uint32_t id) {
    const Hwnd control = getDlgItem(dialog, id);
    if (control == 0) return;
    setFocus(control);
    // 0 to -1 selects the whole text, so typing replaces it.
    sendMessage(control, kEmSetSel, 0, -1);
}

void copyOut(const std::u16string& text, char16_t* buffer, size_t capacity) {
    if (buffer == nullptr || capacity == 0) return;
    // Longer text is cut: with capacity 11, 15 characters become 10 plus the terminator.
    const size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = u'\0';
}

}  // namespace hlx::security::gui::detail
