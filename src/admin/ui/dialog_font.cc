/*
 * Reads, stores and applies the dialog font and runs the common font dialog. The narrow and wide
 * choosers share the template chooseDialogFontOf, which reaches the matching settings and dialog
 * calls by overload on the record type. The stored font lives in theNlCfg; choosing a font does
 * not write to it, so a caller who wants to keep the choice passes the record to setDialogFont or
 * setDialogFontW afterwards.
 */
#include "admin/ui/dialog_font.h"

#include "nls/bidi_windows.h"
#include "nls/pi_nl_cfg.h"
#include "os/ui_font_dialog.h"
#include "os/ui_windows.h"

namespace {

using namespace hlx::os;
using namespace hlx::os::ui;

// The request below relies on two of these: kCfEnableHook makes the dialog call the hook, and
// kCfInitToLogFontStruct makes it start from the record.
constexpr uint32_t kDialogFontFlags = kCfScreenFonts | kCfEnableHook | kCfInitToLogFontStruct | kCfEffects |
                                      kCfNoVertFonts;  // 0x01000149

BOOL setChildFontProc(Hwnd window, intptr_t font) {
    sendMessage(window, kWmSetFont, static_cast<uintptr_t>(font), 1);
    // Nonzero keeps the enumeration going; kFalse would stop it at the first child.
    return kTrue;
}

void storedFont(LogFontW* font) { getDialogFontW(font); }
void storedFont(LogFontA* font) { getDialogFont(font); }
BOOL runFontDialog(ChooseFontW* request) { return chooseFontW(request); }
BOOL runFontDialog(ChooseFontA* request) { return chooseFontA(request); }

template <class Char>
BOOL chooseDialogFontOf(ModuleHandle instance, Hwnd owner, BasicLogFont<Char>* font) {
    // Declared outside the branch, since font may point to it until the dialog returns.
    BasicLogFont<Char> own;
    if (font == nullptr) {
        storedFont(&own);
        font = &own;
    }
    BasicChooseFont<Char> request;
    request.owner = owner;
    request.logFont = font;
    request.flags = kDialogFontFlags;
    request.hook = &chooseFontHookProc;
    request.instance = instance;
    const BOOL chosen = runFontDialog(&request);
    if (chosen == kFalse) (void)commDlgExtendedError();
    return chosen;
}

}  // namespace

void getDialogFontW(LogFontW* font) { theNlCfg.getFontW(font); }
void getDialogFont(LogFontA* font) { theNlCfg.getFont(font); }
uint32_t setDialogFontW(const LogFontW* font) { return theNlCfg.setFontW(font); }
uint32_t setDialogFont(const LogFontA* font) { return theNlCfg.setFont(font); }

BOOL setChildWindowsFont(Hwnd window, Hfont font) {
    return enumChildWindows(window, setChildFontProc, static_cast<intptr_t>(font)) ? kTrue : kFalse;
}

BOOL chooseDialogFontW(ModuleHandle instance, Hwnd owner, LogFontW* font) {
    return chooseDialogFontOf(instance, owner, font);
}

BOOL chooseDialogFont(ModuleHandle instance, Hwnd owner, LogFontA* font) {
    return chooseDialogFontOf(instance, owner, font);
}

uintptr_t chooseFontHookProc(Hwnd dialog, uint32_t message, uintptr_t, intptr_t) {
    if (message == kWmInitDialog) {
        setWindowTextW(dialog, u"My Font Dialog Title");
        setWindowLong(dialog, kGwlExStyle, bidiExStyle(getWindowLong(dialog, kGwlExStyle)));
    }
    return 0;
}
