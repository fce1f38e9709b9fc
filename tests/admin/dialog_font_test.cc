// The dialog font: stored and read through the NLS settings, applied to nested controls, and chosen
// in the font dialog, whose hook titles it and mirrors it on a right-to-left user interface.
#include "admin/ui/dialog_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "config/environment_scope.h"
#include "nls/bidi_windows.h"
#include "nls/pi_nl_cfg.h"
#include "os/ui_dialogs.h"
#include "os/ui_font_dialog.h"
#include "os/ui_host.h"
#include "os/ui_scripted_host.h"
#include "os/ui_windows.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;
using namespace hlx::os::ui;

// The copy takes the terminating zero along and checks no length, so the face name and its
// terminator must fit into faceName.
LogFontW fontNamed(const char16_t* face, int32_t height) {
    LogFontW font;
    font.height = height;
    font.weight = 400;
    std::memcpy(font.faceName, face, (std::char_traits<char16_t>::length(face) + 1) * sizeof(char16_t));
    return font;
}

// Installs a scripted host, so a font dialog opened by a test runs the next queued script, which
// reads the controls and clicks a button in place of a user. The stored NLS settings are reset
// before and after each test, because the font is kept there.
class DialogFont : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        nlResetSettingsForTest();
        host_ = std::make_shared<ScriptedUiHost>();
        setUiHost(host_);
    }
    void TearDown() override {
        setUiHost(nullptr);
        // The mirroring test leaves this global at 2, which would mirror the dialogs of later
        // tests.
        bidiRtlState = 0;
        nlResetSettingsForTest();
        TestRoot::TearDown();
    }
    std::shared_ptr<ScriptedUiHost> host_;
    hlx::test::EnvironmentScope environment_;
};

TEST_F(DialogFont, IsStoredAndReadInBothForms) {
    const LogFontW stored = fontNamed(u"Quenda Sans", -16);
    ASSERT_EQ(setDialogFontW(&stored), 0u);
    LogFontW wide;
    getDialogFontW(&wide);
    EXPECT_EQ(std::u16string(wide.faceName), u"Quenda Sans");
    EXPECT_EQ(wide.height, -16);
    LogFontA narrow;
    getDialogFont(&narrow);
    EXPECT_STREQ(narrow.faceName, "Quenda Sans");
    // Only the face changes in the record just read, so the narrow setter gets a complete record
    // back. Reading it with the wide getter then shows that both forms share one stored font.
    std::strcpy(narrow.faceName, "Mono");
    ASSERT_EQ(setDialogFont(&narrow), 0u);
    getDialogFontW(&wide);
    EXPECT_EQ(std::u16string(wide.faceName), u"Mono");
}

TEST_F(DialogFont, ReachesControlsInsideGroupBoxes) {
    DialogModel model;
    model.cx = 200;
    model.cy = 100;
    model.controls = {{10, "Button", u"Group", 7, 0, 0, 0, 100, 80}, {11, "Edit", u"", 0, 0, 0, 0, 50, 20}};
    const Hwnd dialog = createDialog(model, 0, nullptr, 0);
    ASSERT_NE(dialog, 0u);
    const Hwnd group = getDlgItem(dialog, 10);
    // The parent is the group box and not the dialog, so a pass over the dialog's direct children
    // alone would miss this control.
    const Hwnd inner = createWindowExW(0, u"Static", u"inside", kWsChild, 5, 5, 40, 10, group, 12, nullptr, nullptr);
    ASSERT_NE(inner, 0u);
    const Hfont font = createFont({"Quenda", 7, 14, 11});
    EXPECT_EQ(setChildWindowsFont(dialog, font), kTrue);
    for (Hwnd w : {group, getDlgItem(dialog, 11), inner}) {
        EXPECT_EQ(static_cast<Hfont>(sendMessage(w, kWmGetFont, 0, 0)), font) << w;
    }
    // The window goes first because its controls still hold the font handle.
    destroyWindow(dialog);
    deleteFont(font);
}

TEST_F(DialogFont, TheDialogIsTitledByTheHookAndMirroredOnlyRightToLeft) {
    // Only state 2 mirrors the dialog; state 1 must leave it as it is.
    for (uint32_t rtl : {1u, 2u}) {
        bidiRtlState = rtl;
        std::u16string title;
        uint32_t exStyle = 0;
        // The script runs while chooseDialogFontW shows the dialog, so it may fill the locals of
        // this loop pass by reference. The title and style have to be read here, before the click
        // closes the dialog.
        host_->queueDialogScript([&](Hwnd dialog) {
            title = windowText(dialog);
            exStyle = getWindowLong(dialog, kGwlExStyle);
            clickButton(dialog, kIdCancel);
        });
        LogFontW font = fontNamed(u"Quenda", -16);
        EXPECT_EQ(chooseDialogFontW(nullptr, 0, &font), kFalse);
        EXPECT_EQ(title, u"My Font Dialog Title");
        // All three bits of 0x7000 must be set in state 2 and none of them in state 1; the mask
        // hides the other extended style bits.
        EXPECT_EQ(exStyle & 0x7000u, rtl == 2 ? 0x7000u : 0u) << rtl;
    }
}

TEST_F(DialogFont, ANullRecordStartsFromTheStoredFontAndStoresNothing) {
    const LogFontW stored = fontNamed(u"Quenda Sans", -16);
    ASSERT_EQ(setDialogFontW(&stored), 0u);
    std::u16string shownFace;
    host_->queueDialogScript([&](Hwnd dialog) {
        shownFace = windowText(getDlgItem(dialog, kFontFaceField));
        // Face and size are changed and confirmed with OK, so a dialog that stored its choice
        // would be noticed when the font is read again below.
        setWindowTextW(getDlgItem(dialog, kFontFaceField), u"Other Face");
        setWindowTextW(getDlgItem(dialog, kFontSizeField), u"18");
        clickButton(dialog, kIdOk);
    });
    // With no record to fill, the choice goes nowhere: the call reports success, yet the stored
    // font keeps its face.
    EXPECT_NE(chooseDialogFont(nullptr, 0, nullptr), kFalse);
    EXPECT_EQ(shownFace, u"Quenda Sans");
    LogFontW after;
    getDialogFontW(&after);
    EXPECT_EQ(std::u16string(after.faceName), u"Quenda Sans");

    // A given record gets the choice.
    host_->queueDialogScript([](Hwnd dialog) {
        setWindowTextW(getDlgItem(dialog, kFontFaceField), u"Chosen");
        setWindowTextW(getDlgItem(dialog, kFontSizeField), u"12");
        clickButton(dialog, kIdOk);
    });
    LogFontW font = fontNamed(u"Quenda", -16);
    EXPECT_NE(chooseDialogFontW(nullptr, 0, &font), kFalse);
    EXPECT_EQ(std::u16string(font.faceName), u"Chosen");
    EXPECT_EQ(font.height, -16);  // 12 points at 96 pixels an inch
}

}  // namespace
