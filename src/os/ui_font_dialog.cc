/*
 * Runs a modal dialog with a face and a size field and carries a font record into and out of it.
 * One template serves both character widths; only the overloads that read and store the face name
 * differ. The request is checked first, then the dialog handler fills the fields, and on OK it
 * writes them back into the caller's record, which must therefore outlive the call. The outcome is
 * left in a per-thread error code as well as in the return value.
 */
#include "os/ui_font_dialog.h"

#include <algorithm>
#include <memory>
#include <string>

#include "os/ansi_text.h"
#include "os/ui_dialogs.h"
#include "os/ui_host.h"
#include "os/ui_windows.h"

namespace hlx::os::ui {

namespace {

// Cleared at the start of each call, so a cancelled dialog does not leave an earlier failure's
// code behind.
thread_local uint32_t tExtendedError = 0;

constexpr int32_t kPixelsPerInch = 96;

DialogModel fontDialogModel() {
    DialogModel model;
    model.caption = u"Font";
    model.cx = 300;
    model.cy = 120;
    model.controls = {
        {0, "Static", u"&Font:", 0, 0, 10, 10, 180, 14},
        {kFontFaceField, "ComboBox", u"", kWsTabStop, 0, 10, 26, 180, 20},
        {0, "Static", u"&Size:", 0, 0, 200, 10, 90, 14},
        {kFontSizeField, "ComboBox", u"", kWsTabStop, 0, 200, 26, 90, 20},
        {static_cast<uint32_t>(kIdOk), "Button", u"OK", kWsTabStop | kBsDefPushButton, 0, 130, 84, 75, 24},
        {static_cast<uint32_t>(kIdCancel), "Button", u"Cancel", kWsTabStop, 0, 215, 84, 75, 24},
    };
    return model;
}

// The face name of either form as wide text, and back within the record's 32 characters.
std::u16string faceOf(const LogFontW& font) { return std::u16string(font.faceName); }
std::u16string faceOf(const LogFontA& font) { return ansiToWide(font.faceName); }
void storeFace(LogFontW* font, const std::u16string& face) {
    // One place is kept for the terminator, so a longer name is cut to fit.
    const size_t count = std::min(face.size(), kFaceNameLength - 1);
    std::copy_n(face.data(), count, font->faceName);
    font->faceName[count] = 0;
}
void storeFace(LogFontA* font, const std::u16string& face) {
    copyAsAnsi(face, font->faceName, static_cast<int32_t>(kFaceNameLength));
}

template <class Char>
void initialize(Hwnd dialog, const BasicChooseFont<Char>& request) {
    if ((request.flags & kCfInitToLogFontStruct) == 0) return;
    const BasicLogFont<Char>& font = *request.logFont;
    setWindowTextW(getDlgItem(dialog, kFontFaceField), faceOf(font).c_str());
    // Widened before the sign is dropped, because the lowest 32-bit value has no positive
    // counterpart. The division below rounds to the nearest point: height -16 gives (16 * 72 + 48)
    // / 96 = 12.
    const int64_t pixels = font.height < 0 ? -static_cast<int64_t>(font.height) : font.height;
    const std::string points = std::to_string((pixels * 72 + kPixelsPerInch / 2) / kPixelsPerInch);
    setWindowTextW(getDlgItem(dialog, kFontSizeField), std::u16string(points.begin(), points.end()).c_str());
}

template <class Char>
void confirm(Hwnd dialog, BasicChooseFont<Char>* request) {
    BasicLogFont<Char>* font = request->logFont;
    storeFace(font, windowText(getDlgItem(dialog, kFontFaceField)));
    const std::u16string size = windowText(getDlgItem(dialog, kFontSizeField));
    int64_t points = 0;
    for (char16_t c : size) {
        // Reading stops at the first character that is not a digit, so "12.5" counts as 12. The
        // bound is tested before the next digit is added, so points never exceeds 40969 and the
        // products below fit 32 bits.
        if (c < u'0' || c > u'9' || points > 4096) break;
        points = points * 10 + (c - u'0');
    }
    // An empty, zero or non-numeric size leaves height and pointSize as they were, though the face
    // has already been stored. 12 points give (12 * 96 + 36) / 72 = 16, stored as -16, with a
    // pointSize of 120.
    if (points > 0) {
        font->height = -static_cast<int32_t>((points * kPixelsPerInch + 36) / 72);
        request->pointSize = static_cast<int32_t>(points * 10);
    }
}

template <class Char>
BOOL chooseFont(BasicChooseFont<Char>* request) {
    tExtendedError = 0;
    if (request == nullptr || request->structSize != sizeof(BasicChooseFont<Char>)) {
        tExtendedError = kCderrStructSize;
        return kFalse;
    }
    if (request->logFont == nullptr) {
        tExtendedError = kCderrInitialization;
        return kFalse;
    }
    std::shared_ptr<UiHost> host = uiHost();
    // A host without a desktop passes this test, so that its failure comes back from dialogBox as
    // -1 and is reported below.
    if (host->hasDesktop() && !host->showsFontDialogs()) return kFalse;  // answered as cancelled
    const intptr_t result = dialogBox(fontDialogModel(), request->owner,
        [request](Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
            if ((request->flags & kCfEnableHook) != 0 && request->hook != nullptr) {
                const intptr_t hookParam = message == kWmInitDialog ? reinterpret_cast<intptr_t>(request) : lParam;
                // The hook's own nonzero value is not passed on. If it answers kWmInitDialog this
                // way the fields stay unfilled, and if it answers OK nothing is stored and the
                // dialog is not ended here.
                if (request->hook(dialog, message, wParam, hookParam) != 0) return 1;
            }
            if (message == kWmInitDialog) {
                initialize(dialog, *request);
                return 1;
            }
            if (message != kWmCommand) return 0;
            const uint32_t id = wParam & 0xFFFF;
            if (id == static_cast<uint32_t>(kIdOk)) {
                // Reads the controls, so it comes before the dialog is ended.
                confirm(dialog, request);
                endDialog(dialog, 1);
                return 1;
            }
            if (id == static_cast<uint32_t>(kIdCancel)) {
                endDialog(dialog, 0);
                return 1;
            }
            return 0;
        },
        0);
    if (result == -1) {
        tExtendedError = kCderrDialogFailure;
        return kFalse;
    }
    return result != 0 ? kTrue : kFalse;
}

}  // namespace

BOOL chooseFontW(ChooseFontW* request) { return chooseFont(request); }
BOOL chooseFontA(ChooseFontA* request) { return chooseFont(request); }
// Reading the code does not clear it; the next font dialog call on this thread does.
uint32_t commDlgExtendedError() { return tExtendedError; }

}  // namespace hlx::os::ui
