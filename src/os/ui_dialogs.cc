/*
 * Builds dialogs from models and tracks, per dialog window, whether it has ended, with which
 * result, and which font it owns. createDialog makes the window, enters it in the table, installs
 * the handler, adds the controls and sends kWmInitDialog. dialogBox then lets the UI host run the
 * dialog and destroys it. The table entry lives until the window's kWmNcDestroy message, which
 * also frees the font.
 */
#include "os/ui_dialogs.h"

#include <map>
#include <mutex>

#include "os/last_error.h"
#include "os/leak_check.h"
#include "os/ui_host.h"
#include "os/win_errors.h"

namespace hlx::os::ui {

namespace {

struct DialogState {
    bool ended = false;
    intptr_t result = 0;
    Hfont ownedFont = 0;  // made from the model's font, deleted with the dialog
};

struct DialogTable {
    std::mutex lock;
    std::map<Hwnd, DialogState> dialogs;
};

DialogTable& table() {
    static DialogTable* dialogs = keepForever(new DialogTable());
    return *dialogs;
}

// The entry is erased under the lock and the font deleted after it. A repeated call finds no entry
// and returns, so the font is deleted once.
void forget(Hwnd dialog) {
    Hfont font = 0;
    {
        DialogTable& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.dialogs.find(dialog);
        if (it == t.dialogs.end()) return;
        font = it->second.ownedFont;
        t.dialogs.erase(it);
    }
    if (font != 0) deleteFont(font);
}

}  // namespace

Hwnd createDialog(const DialogModel& model, Hwnd owner, WindowHandler handler, intptr_t initParam) {
    (void)owner;  // an owner only orders windows on a screen, which the stand-in has not
    // The window is created without a parent, so a child style in the model is dropped.
    const uint32_t style = model.style & ~kWsChild;
    // The window is as large as the client area and its frame.
    const int32_t frameX = (style & kWsCaption) == kWsCaption ? 6 : (style & kWsBorder) != 0 ? 2 : 0;
    // The caption test compares the whole mask, so a style with only some of its bits does not
    // count. A 300 by 200 client area gives a 306 by 229 window with a caption, and 302 by 202
    // with just a border.
    const int32_t frameY = (style & kWsCaption) == kWsCaption ? 29 : (style & kWsBorder) != 0 ? 2 : 0;
    const Hwnd dialog = createWindowExW(model.exStyle, u"#32770", model.caption.c_str(), style, model.x, model.y,
                                        model.cx + frameX, model.cy + frameY, 0, 0, nullptr, nullptr);
    if (dialog == 0) return 0;
    DialogState state;
    Hfont font = getStockFont(kDefaultGuiFont);
    // ownedFont stays 0 when the stock font is used, so forget leaves that shared font alone.
    if (model.font) font = state.ownedFont = createFont(*model.font);
    {
        DialogTable& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        // Entered before any message reaches the handler, so endDialog already works from inside
        // kWmInitDialog.
        t.dialogs[dialog] = state;
    }
    setWindowHandler(dialog, [handler](Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        const intptr_t answer = handler ? handler(window, message, wParam, lParam) : 0;
        // Done after the handler has answered, so the handler can still query the dialog's entry
        // during its last message.
        if (message == kWmNcDestroy) forget(window);
        return answer;
    });
    sendMessage(dialog, kWmSetFont, font, 0);
    Hwnd first = 0;
    for (const ControlModel& c : model.controls) {
        const std::u16string className(c.className.begin(), c.className.end());
        const Hwnd control = createWindowExW(c.exStyle, className.c_str(), c.text.c_str(), c.style | kWsChild, c.x,
                                             c.y, c.cx, c.cy, dialog, c.id, nullptr, nullptr);
        if (control == 0) {
            // Saved around destroyWindow, whose own work could replace the error that explains the
            // failure.
            const uint32_t error = getLastError();
            destroyWindow(dialog);
            setLastError(error);
            return 0;
        }
        sendMessage(control, kWmSetFont, font, 0);
        if (first == 0) first = control;
    }
    sendMessage(dialog, kWmInitDialog, first, initParam);
    return dialog;
}

intptr_t dialogBox(const DialogModel& model, Hwnd owner, WindowHandler handler, intptr_t initParam) {
    std::shared_ptr<UiHost> host = uiHost();
    // Tested before anything is built, so without a desktop the handler gets no message at all.
    if (!host->hasDesktop()) {
        setLastError(err::kRequiresInteractiveWindowStation);
        return -1;
    }
    const Hwnd dialog = createDialog(model, owner, std::move(handler), initParam);
    if (dialog == 0) return -1;
    intptr_t result = 0;
    // A handler may end the dialog during kWmInitDialog; the host is then skipped and the stored
    // result used. This must precede destroyWindow, which removes the entry.
    if (!dialogEnded(dialog, &result)) result = host->runDialog(dialog);
    const uint32_t error = getLastError();
    destroyWindow(dialog);
    setLastError(error);
    return result;
}

bool endDialog(Hwnd dialog, intptr_t result) {
    DialogTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.dialogs.find(dialog);
    if (it == t.dialogs.end()) {
        setLastError(err::kInvalidWindowHandle);
        return false;
    }
    // Only marks the entry; the window stays until it is destroyed, and a second call replaces the
    // result.
    it->second.ended = true;
    it->second.result = result;
    return true;
}

bool dialogEnded(Hwnd dialog, intptr_t* result) {
    DialogTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.dialogs.find(dialog);
    if (it == t.dialogs.end() || !it->second.ended) return false;
    if (result != nullptr) *result = it->second.result;
    return true;
}

void clickButton(Hwnd dialog, uint32_t controlId) {
    // The mask keeps the high 16 bits zero, which is the click notification: id 1 gives wParam
    // 0x00000001.
    sendMessage(dialog, kWmCommand, controlId & 0xFFFF, static_cast<intptr_t>(getDlgItem(dialog, controlId)));
}

}  // namespace hlx::os::ui
