// The six dialogs of the product message box, as the message-box library ships them: a small box
// (the text in a static control, grown to fit by the dialog procedure) and a large box (the text in a
// read-only scrolling edit control), each with one, two or three buttons, a help button, a
// service-viewer button and the place of the icon. Sizes are pixels of the dialog's client area.
#include <mutex>

#include "admin/ui/message_box.h"
#include "os/ui_dialog_templates.h"

namespace hlx::admin {

namespace {

using namespace hlx::os::ui;

constexpr uint32_t kEsMultiline = 0x0004;
constexpr uint32_t kEsReadOnly = 0x0800;
constexpr uint32_t kWsVScroll = 0x00200000;

struct Layout {
    uint32_t buttons;      // 1 to 3
    uint32_t textControl;  // kSmallText for the small boxes
    bool large;
};

DialogModel modelOf(const Layout& layout) {
    DialogModel model;
    const int32_t textWidth = layout.large ? 440 : 344;
    const int32_t textHeight = layout.large ? 200 : 16;
    const int32_t row = 12 + textHeight + 16;
    model.cx = 56 + textWidth + 12;
    model.cy = row + 24 + 12;
    model.controls.push_back({kIconPlace, "Static", u"", 0, 0, 12, 12, 32, 32});
    if (layout.large) {
        model.controls.push_back({layout.textControl, "Edit", u"", kEsMultiline | kEsReadOnly | kWsVScroll, 0, 56,
                                  12, textWidth, textHeight});
    } else {
        model.controls.push_back({layout.textControl, "Static", u"", 0, 0, 56, 12, textWidth, textHeight});
    }
    const uint32_t ids[] = {kFirstButton, kSecondButton, kThirdButton};
    int32_t x = 12;
    model.controls.push_back({kServiceViewerButton, "Button", u"Service Viewer", kWsTabStop, 0, x, row, 100, 24});
    x += 112;
    for (uint32_t i = 0; i < layout.buttons; ++i, x += 82) {
        model.controls.push_back({ids[i], "Button", u"", kWsTabStop, 0, x, row, 74, 24});
    }
    model.controls.push_back({kHelpButton, "Button", u"", kWsTabStop, 0, x, row, 74, 24});
    return model;
}

DialogModel smallOne() { return modelOf({1, kSmallText, false}); }
DialogModel smallTwo() { return modelOf({2, kSmallText, false}); }
DialogModel smallThree() { return modelOf({3, kSmallText, false}); }
DialogModel largeOne() { return modelOf({1, kLargeTextOneButton, true}); }
DialogModel largeTwo() { return modelOf({2, kLargeTextTwoButtons, true}); }
DialogModel largeThree() { return modelOf({3, kLargeTextThreeButtons, true}); }

}  // namespace

void registerMessageBoxTemplates() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerDialogTemplate("hlxmsgb.dll", kSmallOneButton, smallOne);
        registerDialogTemplate("hlxmsgb.dll", kSmallTwoButtons, smallTwo);
        registerDialogTemplate("hlxmsgb.dll", kSmallThreeButtons, smallThree);
        registerDialogTemplate("hlxmsgb.dll", kLargeOneButton, largeOne);
        registerDialogTemplate("hlxmsgb.dll", kLargeTwoButtons, largeTwo);
        registerDialogTemplate("hlxmsgb.dll", kLargeThreeButtons, largeThree);
    });
}

}  // namespace hlx::admin
