/*
 * Builds and runs the about box. The exported calls bring their texts to wide form and pass them
 * to runAboutBox, which collects title, text and icon in an AboutRecord and opens a dialog laid
 * out by aboutDialogModel. The dialog procedure reads that record for each message: initialize
 * fills the controls and stretches them to their texts, and paint draws the icon. The record lives
 * on runAboutBox's stack and is captured by reference, so it must outlast the dialog.
 */
#include "admin/ui/about_box.h"

#include <initializer_list>

#include "config/product_config.h"
#include "os/ui_device_contexts.h"
#include "os/ui_dialogs.h"
#include "os/ui_fonts.h"
#include "os/ui_screen.h"
#include "os/ui_windows.h"
#include "service/pi_nl_mri_dll.h"

namespace hlx::admin {

namespace {

using namespace hlx::os::ui;

// The controls that lie below the version line and follow its growth.
constexpr uint32_t kBelowVersionLine[] = {1839, 1844, 1840, 1841, 1842, 1843, 1845, kAboutCallerText};

// What the dialog is handed: its title, the caller's text and the icon.
struct AboutRecord {
    std::u16string title;
    std::u16string text;
    Hicon icon = 0;
};

PiWString message(uint32_t number) {
    PiWString text;
    hlxMsgbDll.getsW(text, number);
    return text;
}

// The layout of dialog 1821, in dialog pixels.
DialogModel aboutDialogModel() {
    DialogModel model;
    model.cx = 320;
    model.cy = 170;
    auto statik = [&model](uint32_t id, int32_t x, int32_t y, int32_t cx, int32_t cy) {
        model.controls.push_back({id, "Static", u"", 0, 0, x, y, cx, cy});
    };
    statik(kAboutIconPlace, 10, 10, 32, 32);
    statik(kAboutProductName, 52, 10, 258, 13);
    statik(kAboutVersionLine, 52, 28, 258, 13);
    // These seven controls start with no height, 8 pixels apart: 1839 at y 46, 1840 at 54, and so
    // on to 1845 at 94. They gain height only when initialize grows them.
    for (uint32_t id = 1839; id <= 1845; ++id) statik(id, 52, 46 + 8 * static_cast<int32_t>(id - 1839), 258, 0);
    statik(kAboutCallerText, 52, 108, 258, 13);
    model.controls.push_back({static_cast<uint32_t>(kIdOk), "Button", u"OK", 0, 0, 130, 140, 60, 20});
    return model;
}

// A missing control or a failed rectangle query is skipped silently. The position arguments are
// zero because kSwpNoMove makes them ignored; a height of 13 with a delta of 26 becomes 39.
void growBy(Hwnd window, int32_t delta) {
    Rect rect;
    if (window == 0 || !getWindowRect(window, &rect)) return;
    setWindowPos(window, 0, 0, 0, rect.right - rect.left, rect.bottom - rect.top + delta,
                 kSwpNoMove | kSwpNoZOrder);
}

// The growth the text needs in its control: one text height for each control width beyond the first.
// A control without width shows nothing whatever its text, so it does not grow.
int32_t growthFor(Hwnd control, const std::u16string& text) {
    Rect rect;
    if (control == 0 || !getWindowRect(control, &rect)) return 0;
    const int64_t width = rect.right - rect.left;
    // The dialog's font is the starting value, and the control's own font is then asked for, since
    // the width has to be measured in the font the text is shown in.
    FontModel font = dialogFontModel();
    fontModel(static_cast<Hfont>(sendMessage(control, kWmGetFont, 0, 0)), &font);
    const Size extent = measureText(font, text);
    // This also keeps a zero width away from the division below.
    if (width <= 0 || extent.cx <= width) return 0;
    // Rounds up to whole control widths and takes off the line already there. For a text 600 wide
    // in a control of 258, (600 + 257) / 258 is 3, so 2 lines are added; with a text height of 13
    // that is 26 pixels.
    const int64_t lines = (extent.cx + width - 1) / width - 1;
    const int64_t growth = lines * extent.cy;
    return growth > INT32_MAX ? INT32_MAX : static_cast<int32_t>(growth);
}

void initialize(Hwnd dialog, const AboutRecord& record) {
    setWindowTextW(dialog, record.title.c_str());
    const PiWString name = theProductConfig.getName().toWide();
    const PiWString version = aboutVersionLine();
    const Hwnd nameControl = getDlgItem(dialog, kAboutProductName);
    const Hwnd versionControl = getDlgItem(dialog, kAboutVersionLine);
    const Hwnd textControl = getDlgItem(dialog, kAboutCallerText);
    setWindowTextW(nameControl, name.c_str());
    setWindowTextW(versionControl, version.c_str());
    setWindowTextW(textControl, record.text.c_str());

    // The running total links the steps below, so their order matters. If the name needs 13, the
    // version 26 and the caller's text 13, the version control grows by 13 + 26, the controls
    // below it by 39, the caller's text by a further 13, and the OK button and the dialog by 52.
    int64_t total = 0;
    auto grow = [&total](Hwnd control, const std::u16string& text) {
        const int32_t growth = growthFor(control, text);
        growBy(control, growth);
        total = std::min<int64_t>(total + growth, INT32_MAX);
    };
    grow(nameControl, name);
    if (total != 0) growBy(versionControl, static_cast<int32_t>(total));
    // The growth just applied does not disturb this measurement, because growthFor looks only at
    // the width.
    grow(versionControl, version);
    if (total != 0) {
        for (uint32_t id : kBelowVersionLine) growBy(getDlgItem(dialog, id), static_cast<int32_t>(total));
    }
    // The caller's text is also in kBelowVersionLine, so it has already received the growth of the
    // two lines above; this adds its own.
    grow(textControl, record.text);
    if (total != 0) {
        growBy(getDlgItem(dialog, static_cast<uint32_t>(kIdOk)), static_cast<int32_t>(total));
        growBy(dialog, static_cast<int32_t>(total));
    }
}

void paint(Hwnd dialog, const AboutRecord& record) {
    if (record.icon == 0) return;
    Rect place;
    if (!getWindowRect(getDlgItem(dialog, kAboutIconPlace), &place)) return;
    Point corner{place.left, place.top};
    // getWindowRect answers in screen coordinates, while the device context of the dialog draws in
    // client coordinates.
    screenToClient(dialog, &corner);
    const Hdc dc = getDC(dialog);
    drawIcon(dc, corner.x, corner.y, record.icon);
    releaseDC(dialog, dc);
}

intptr_t aboutBoxDlgProcW(const AboutRecord& record, Hwnd dialog, uint32_t message, uintptr_t wParam) {
    switch (message) {
        case kWmInitDialog:
            initialize(dialog, record);
            return 1;
        case kWmPaint:
            paint(dialog, record);
            return 0;
        case kWmCommand: {
            // The low word of wParam is the control's number; the high word carries a notification
            // code and must be masked off before comparing.
            const uint32_t id = wParam & 0xFFFF;
            // kIdCancel has no button in the layout, but it is what a dialog receives for the
            // Escape key.
            if (id == static_cast<uint32_t>(kIdOk) || id == static_cast<uint32_t>(kIdCancel)) {
                endDialog(dialog, 0);
                return 1;
            }
            return 0;
        }
        case kWmHelp:
        case kWmCommandHelp:
            // Help requests are reported as handled, so nothing further happens for them.
            return 1;
        default:
            return 0;
    }
}

void runAboutBox(Hwnd owner, std::u16string title, std::u16string text, Hicon icon) {
    // The dialog template is the message-box library's: without the library there is no dialog.
    const hlx::os::MessageLibrary module = hlxMsgbDll.load();
    if (module == 0) return;
    AboutRecord record;
    // A null title arrives here as empty from the wide call, and then message 1810 serves as the
    // title.
    record.title = title.empty() ? std::u16string(message(kAboutDefaultTitle)) : std::move(title);
    record.text = std::move(text);
    // The caller's icon wins; otherwise the library's own is loaded, which needs the module handle
    // obtained above.
    record.icon = icon != 0 ? icon : loadIcon(module, kAboutIcon);
    DialogModel model = aboutDialogModel();
    model.caption = record.title;
    dialogBox(model, owner != 0 ? owner : getActiveWindow(), [&record](Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t) {
        return aboutBoxDlgProcW(record, dialog, message, wParam);
    }, 0);
}

}  // namespace

std::u16string aboutVersionLine() {
    const ProductConfig& config = theProductConfig;
    // The values are shown as recorded, without the number parsing of hlxAD_GetClientVersion. With
    // labels A, B, C, values 5, 2, 0, fix level F and driver D the line reads "A 5  B 2  C 0  F
    // D", with no blanks after the driver.
    std::u16string line = message(kAboutVersionLabel);
    line += u" " + config.getVersion().toWide() + u"  ";
    line += message(kAboutReleaseLabel) + u" " + config.getRelease().toWide() + u"  ";
    line += message(kAboutModificationLabel) + u" " + config.getModificationLevel().toWide() + u"  ";
    line += config.getCurrentFixLevel().toWide() + u"  " + config.getDriver().toWide();
    return line;
}

}  // namespace hlx::admin

extern "C" {

int32_t HLX_AboutBoxW(hlx::os::ui::Hwnd owner, const char16_t* title, const char16_t* text, hlx::os::ui::Hicon icon) {
    hlx::admin::runAboutBox(owner, title != nullptr ? title : u"", text != nullptr ? text : u"", icon);
    return 0;
}

int32_t HLX_AboutBoxA(hlx::os::ui::Hwnd owner, const char* title, const char* text, hlx::os::ui::Hicon icon) {
    // Both texts are widened before the dialog is built, so this form shares all the layout and
    // measuring code with the wide one.
    hlx::admin::runAboutBox(owner, PiString(title).toWide(), PiString(text).toWide(), icon);
    return 0;
}

}  // extern "C"
