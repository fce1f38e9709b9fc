/*
 * Checks how dialogs are enlarged to fit translated text, and how their captions, controls and
 * menus get that text from a message library. Each control is measured for the factor by which its
 * text outgrows it, the largest factors are applied to the whole dialog, and the translation call
 * runs this sizing after replacing the texts. The tests build dialogs from models with fixed
 * character widths, so the expected pixels can be worked out by hand. The string tests share a
 * catalogue that leaves out some ids on purpose, to show what happens to texts without a
 * translation.
 */
#include "nls/nl_dialog_sizing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "os/message_library.h"
#include "os/ui_device_contexts.h"
#include "os/ui_dialogs.h"
#include "os/ui_menus.h"
#include "os/ui_windows.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

namespace ui = hlx::os::ui;

// Every dialog here uses a 10 x 20 cell font (ascent 16): a regular character is 10 wide, a narrow one
// (space, "ilrtf" ...) 5, a wide one ("MW") 15. Device contexts start with the system font, 8 x 16,
// ascent 13.
const ui::FontModel kCellFont{"Cell", 10, 20, 16};

// The size given here is that of the client area. Sizing works on the outer window, so expected
// dialog widths start from 306 and not from 300.
ui::DialogModel dialogOf(std::vector<ui::ControlModel> controls) {
    ui::DialogModel model;
    model.caption = u"Connect";
    model.x = 50;
    model.y = 40;
    model.cx = 300;  // a window of 306 x 229 with its frame and caption
    model.cy = 200;
    model.font = kCellFont;
    model.controls = std::move(controls);
    return model;
}

// The control's rectangle in the dialog's client coordinates.
ui::Rect placeOf(ui::Hwnd control, ui::Hwnd dialog) {
    ui::Rect r;
    ui::getWindowRect(control, &r);
    // Window rectangles are in screen coordinates. Mapping the client point (0, 0) to the screen
    // gives the offset to subtract, which also works with a combo box as the parent of its edit
    // field.
    ui::Point origin{0, 0};
    ui::clientToScreen(dialog, &origin);
    return {r.left - origin.x, r.top - origin.y, r.right - r.left, r.bottom - r.top};  // left, top, width, height
}

void expectPlace(ui::Hwnd control, ui::Hwnd dialog, const ui::Rect& expected) {
    const ui::Rect got = placeOf(control, dialog);
    EXPECT_EQ(got.left, expected.left);
    EXPECT_EQ(got.top, expected.top);
    EXPECT_EQ(got.right, expected.right) << "width";
    EXPECT_EQ(got.bottom, expected.bottom) << "height";
}

TEST(DialogSizingTest, MeasuresEachControlInItsOwnFont) {
    struct Case {
        const char* what;
        const char* className;
        uint32_t style;
        int32_t cx;
        int32_t cy;
        std::u16string text;
        bool ownFont;
        float factorX;
        float factorY;
    };
    // A factor is the needed size divided by the present one, and never less than 1 here. Eight
    // characters in a check box need 80 + 20 = 100 of 100, so 1.0; "Mil" needs 25 + 10 = 35 of 25,
    // so 1.4. The low static needs 13 of 10, so 1.3. A control without text is not measured, even
    // where its height of 10 is below the font's 20, and a width of 0 gives 1.0 instead of a
    // division by zero.
    const Case cases[] = {
        // 14 regular characters: 140 + padding 10 = 150 on 100. A static's height needs the ascent of
        // the context's font (13), which never shrinks it.
        {"static with bit 0x4", "Static", 0x4, 100, 20, u"xxxxxxxxxxxxxx", true, 1.5f, 1.0f},
        {"plain static: no horizontal factor", "Static", 0x0, 100, 20, u"xxxxxxxxxxxxxx", true, 1.0f, 1.0f},
        {"static with bit 0x8, low", "Static", 0x8, 100, 10, u"x", true, 1.0f, 1.3f},
        {"check box: padding 20", "Button", 0x3, 100, 22, u"xxxxxxxx", true, 1.0f, 1.0f},
        {"push button", "Button", 0x0, 100, 24, u"xxxxxxxxxxxx", true, 1.3f, 1.0f},
        {"push button, text height 20 + 2", "Button", 0x0, 100, 20, u"xx", true, 1.0f, 1.1f},
        {"character classes: 15 + 5 + 5 + 10", "Edit", 0x0, 25, 22, u"Mil", true, 1.4f, 1.0f},
        {"no text", "Edit", 0x0, 100, 10, u"", true, 1.0f, 1.0f},
        {"no width to grow from", "Edit", 0x0, 0, 20, u"xx", true, 1.0f, 1.1f},
        {"no font: the context's, 8 wide and 16 tall", "Button", 0x0, 100, 24, u"xxxxxxxxxxxxxxx", false, 1.3f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ui::Hwnd dialog = ui::createDialog(
            dialogOf({{7, c.className, c.text, c.style, 0, 10, 10, c.cx, c.cy}}), 0, nullptr, 0);
        const ui::Hwnd control = ui::getDlgItem(dialog, 7);
        // Font 0 takes away the font that the dialog gave the control, so the text is measured in
        // whatever font the device context holds: 15 x 8 + 10 = 130 on 100.
        if (!c.ownFont) ui::sendMessage(control, ui::kWmSetFont, 0, 0);
        const ui::Hdc dc = ui::getDC(dialog);
        float x = 0;
        float y = 0;
        EXPECT_EQ(hlxNL_CalcControlGrowthXY(control, dc, &x, &y), 0u);
        EXPECT_FLOAT_EQ(x, c.factorX);
        EXPECT_FLOAT_EQ(y, c.factorY);
        EXPECT_EQ(ui::currentFont(dc), ui::getStockFont(ui::kSystemFont));  // the control's font is deselected
        ui::releaseDC(dialog, dc);
        ui::destroyWindow(dialog);
    }
    EXPECT_EQ(hlxNL_CalcControlGrowthXY(0, 0, nullptr, nullptr), 4014u);
}

// A button that needs 125 of its 100 (11 regular characters and one narrow, plus 10), a plain static,
// an edit field without text and a combo box with its edit field.
ui::Hwnd growableDialog() {
    const ui::Hwnd dialog = ui::createDialog(dialogOf({
                                                 {1, "Button", u"xxxxxxxxxxxi", 0, 0, 10, 10, 100, 24},
                                                 {2, "Static", u"xx", 0, 0, 10, 50, 80, 20},
                                                 {3, "Edit", u"", 0, 0, 120, 50, 100, 22},
                                                 {4, "ComboBox", u"", 0, 0, 120, 90, 100, 100},
                                             }),
                                             0, nullptr, 0);
    // This edit field is a child of the combo box and not of the dialog, so it shows whether
    // sizing stops at the dialog's direct children.
    ui::createWindowExW(0, u"Edit", u"xx", ui::kWsChild, 2, 2, 80, 22, ui::getDlgItem(dialog, 4), 1001, nullptr,
                        nullptr);
    return dialog;
}

TEST(DialogSizingTest, GrowsTheDialogAndMovesEveryControlByTheLargestFactors) {
    struct Case {
        // Decides only whether a control without text is widened. The empty edit field moves from
        // 120 to 150 either way, but its width becomes 125 only when this is set.
        hlx::os::BOOL growAll;
        int32_t emptyEditWidth;
    };
    for (const Case& c : {Case{0, 100}, Case{1, 125}}) {
        SCOPED_TRACE(c.growAll);
        // Sizing changes the window for good, so each pass needs a fresh dialog.
        const ui::Hwnd dialog = growableDialog();
        float x = 0;
        float y = 0;
        ASSERT_EQ(hlxNL_CalcDialogGrowthXY(dialog, &x, &y), 0u);
        EXPECT_FLOAT_EQ(x, 1.25f);
        EXPECT_FLOAT_EQ(y, 1.0f);
        EXPECT_EQ(hlxNL_SizeDialog(dialog, c.growAll), 0u);
        ui::Rect window;
        ui::getWindowRect(dialog, &window);
        EXPECT_EQ(window.left, 50);  // in place
        EXPECT_EQ(window.right - window.left, 382);  // 306 x 1.25, truncated
        EXPECT_EQ(window.bottom - window.top, 229);
        // Positions are scaled and truncated like sizes: 10 x 1.25 = 12.5 gives 12. The static
        // grows from 80 to 100 although its own text fits, because one pair of factors applies to
        // the whole dialog.
        expectPlace(ui::getDlgItem(dialog, 1), dialog, {12, 10, 125, 24});
        expectPlace(ui::getDlgItem(dialog, 2), dialog, {12, 50, 100, 20});
        expectPlace(ui::getDlgItem(dialog, 3), dialog, {150, 50, c.emptyEditWidth, 22});
        const ui::Hwnd combo = ui::getDlgItem(dialog, 4);
        expectPlace(combo, dialog, {150, 90, 100, 100});  // moved only
        expectPlace(ui::getDlgItem(combo, 1001), combo, {2, 2, 80, 22});  // left alone
        ui::destroyWindow(dialog);
    }
}

TEST(DialogSizingTest, ShrinksTheDialogOnlyHalfAsMuchAsItsControls) {
    const ui::Hwnd dialog = growableDialog();
    // The window loses half of what the factor takes from the controls: 1 - (1 - 0.5) / 2 = 0.75,
    // and 306 x 0.75 = 229.5 is truncated to 229. The button takes the full factor, going from 10
    // to 5 and from 100 to 50.
    EXPECT_EQ(hlxNL_GrowDialogXY(dialog, 0.5f, 1.0f, 1), 0u);
    ui::Rect window;
    ui::getWindowRect(dialog, &window);
    EXPECT_EQ(window.right - window.left, 229);  // 306 x 0.75
    expectPlace(ui::getDlgItem(dialog, 1), dialog, {5, 10, 50, 24});

    EXPECT_EQ(hlxNL_GrowDialogXY(dialog, 1.0f, 1.0f, 1), 0u);  // nothing to do
    ui::getWindowRect(dialog, &window);
    EXPECT_EQ(window.right - window.left, 229);

    // Factors beyond any size end at the largest size a window takes; an undefined one gives 0.
    EXPECT_EQ(hlxNL_GrowDialogXY(dialog, 1e30f, NAN, 1), 0u);
    ui::getWindowRect(dialog, &window);
    EXPECT_EQ(window.right - window.left, 1 << 30);
    EXPECT_EQ(placeOf(ui::getDlgItem(dialog, 1), dialog).bottom, 0);
    ui::destroyWindow(dialog);
}

class DialogStringsTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        // Ids 1 to 3 match control ids, 500 is a caption and those from 5100 belong to menus. Ids
        // 4, 501 and 5201 are absent on purpose. The UTF-8 literal for 5101 is split because a hex
        // escape would otherwise swallow the following "ff" as more digits.
        const std::string path = hlx::test::writeMessageCatalogue(
            hlx::test::messageInstallDirectory(), "MRI2929", "hlxnltst.dll",
            {{500, "Anmelden"},
             {1, "Verbindung aufbauen"},
             {2, "Rechner:"},
             {3, "Nie sichtbar"},
             {5100, "Datei"},
             {5101, "\xC3\x96" "ffnen"},
             {5102, "Beenden"},
             {5200, "Bearbeiten"},
             {5300, "Tiefer"},
             {5301, "Ganz tief"},
             {5400, "Hilfe"},
             {5500, "Lang"},
             {5600, "Innen"},
             {5601, "Innen eins"},
             {5602, "Zwei"}});
        texts_ = hlx::os::loadMessageLibrary(path);
        ASSERT_NE(texts_, 0u);
    }
    void TearDown() override {
        // The library is released before the base class tears down the test root.
        hlx::os::freeMessageLibrary(texts_);
        TestRoot::TearDown();
    }

    // Controls 1 and 2 have both a text and a catalogue string, 3 has a string but no text, and 4
    // has a text but no string.
    ui::Hwnd signOnDialog() {
        return ui::createDialog(dialogOf({
                                    {1, "Button", u"Connect", 0, 0, 10, 10, 100, 24},
                                    {2, "Static", u"Host:", 0, 0, 10, 50, 80, 20},
                                    {3, "Edit", u"", 0, 0, 120, 50, 100, 22},
                                    {4, "Button", u"Save", 0x3, 0, 10, 90, 100, 22},
                                }),
                                0, nullptr, 0);
    }

    hlx::os::MessageLibrary texts_ = 0;
};

TEST_F(DialogStringsTest, TranslatesTheControlsThatHaveTextAndGrowsForTheTranslations) {
    const ui::Hwnd dialog = signOnDialog();
    EXPECT_EQ(hlxNL_LoadDialogStrings(texts_, dialog, 500, 0, 0, 0), 0u);
    EXPECT_EQ(ui::windowText(dialog), u"Anmelden");
    EXPECT_EQ(ui::windowText(ui::getDlgItem(dialog, 1)), u"Verbindung aufbauen");
    EXPECT_EQ(ui::windowText(ui::getDlgItem(dialog, 2)), u"Rechner:");
    EXPECT_EQ(ui::windowText(ui::getDlgItem(dialog, 3)), u"");  // had no text: not translated
    EXPECT_EQ(ui::windowText(ui::getDlgItem(dialog, 4)), u"Save");  // no string 4: kept
    // "Verbindung aufbauen": 15 regular and 4 narrow characters, 170, plus 10 on 100: 1.8.
    ui::Rect window;
    ui::getWindowRect(dialog, &window);
    // The expected width repeats the float multiplication and truncation instead of stating a
    // literal: 306 x 1.8 = 550.8 gives 550. The other controls need less than 1.8, so the button
    // alone sets the factor.
    EXPECT_EQ(window.right - window.left, static_cast<int32_t>(306 * 1.8f));
    expectPlace(ui::getDlgItem(dialog, 1), dialog, {18, 10, 180, 24});
    ui::destroyWindow(dialog);
}

TEST_F(DialogStringsTest, ReportsAMissingTextModuleOrMenu) {
    const ui::Hwnd dialog = signOnDialog();
    EXPECT_EQ(hlxNL_LoadDialogStrings(0, dialog, 500, 0, 0, 0), 6002u);
    EXPECT_EQ(ui::windowText(dialog), u"Connect");  // nothing done
    // This test registers no menu 9, so the call ends with 6001 and attaches no menu. The controls
    // are handled before the menu, so their new texts remain despite the error.
    EXPECT_EQ(hlxNL_LoadDialogStrings(texts_, dialog, 501, 9, 0x4D4E55, 0), 6001u);
    EXPECT_EQ(ui::windowText(dialog), u"Connect");  // no string 501: the caption stays
    EXPECT_EQ(ui::windowText(ui::getDlgItem(dialog, 1)), u"Verbindung aufbauen");  // translated before
    EXPECT_EQ(ui::getMenu(dialog), 0u);
    ui::destroyWindow(dialog);
}

// Makes plain items with consecutive ids and no sub-items. The catalogue has no strings for the
// range used below.
std::vector<ui::MenuTemplateItem> entries(uint32_t first, uint32_t count) {
    std::vector<ui::MenuTemplateItem> items;
    for (uint32_t id = first; id < first + count; ++id) items.push_back({0, id, u"item", {}});
    return items;
}

TEST_F(DialogStringsTest, TranslatesMenusByCommandIdsAndPlaceholders) {
    constexpr uint32_t kMenuModule = 0x4D4E55;
    std::vector<ui::MenuTemplateItem> big = entries(5501, 16);
    big.insert(big.begin(), {0, 5500, u"-", {}});
    // A pop-up has no command id of its own, so its first item, shown as "-", carries the id for
    // its title. For "File", 5100 supplies "Datei" and the item is then removed, which moves 5101,
    // the separator and 5102 to positions 0 to 2. "Deep" shows the same one level down, while
    // "Help" is a plain item translated by its own id.
    ui::registerMenuResource(
        kMenuModule, 9,
        {{ui::kMfPopup, 0, u"File", {{0, 5100, u"-", {}}, {ui::kMfChecked, 5101, u"Open", {}}, {ui::kMfSeparator, 0, u"", {}}, {0, 5102, u"Exit", {}}}},
         {ui::kMfPopup, 0, u"Edit", {{0, 5200, u"-", {}}, {0, 5201, u"Missing", {}}, {ui::kMfPopup, 0, u"Deep", {{0, 5300, u"-", {}}, {0, 5301, u"Deepest", {}}}}}},
         {0, 5400, u"Help", {}},
         {ui::kMfPopup, 0, u"Long", big},
         {ui::kMfPopup, 0, u"Nested", {{ui::kMfPopup, 0, u"Inner", {{0, 5600, u"-", {}}, {0, 5601, u"One", {}}}}, {0, 5602, u"Two", {}}}}});

    const ui::Hwnd dialog = signOnDialog();
    EXPECT_EQ(hlxNL_LoadDialogStrings(texts_, dialog, 0, 9, kMenuModule, 0), 0u);
    const ui::Hmenu bar = ui::getMenu(dialog);
    ASSERT_NE(bar, 0u);

    const ui::Hmenu file = ui::getSubMenu(bar, 0);
    EXPECT_EQ(ui::menuItemText(bar, 0), u"Datei");
    ASSERT_EQ(ui::getMenuItemCount(file), 3);  // the placeholder is gone
    EXPECT_EQ(ui::menuItemText(file, 0), u"\u00D6ffnen");
    // Replacing the text must keep the item's state, here the check mark.
    EXPECT_EQ(ui::getMenuState(file, 0, ui::kMfByPosition), ui::kMfChecked);
    EXPECT_EQ(ui::getMenuState(file, 1, ui::kMfByPosition), ui::kMfSeparator);
    EXPECT_EQ(ui::menuItemText(file, 2), u"Beenden");

    const ui::Hmenu edit = ui::getSubMenu(bar, 1);
    EXPECT_EQ(ui::menuItemText(bar, 1), u"Bearbeiten");
    // A menu item whose id has no string gets this text instead of keeping its own, unlike a
    // dialog control, which stays as it was.
    EXPECT_EQ(ui::menuItemText(edit, 0), u"5099 - 9999");
    EXPECT_EQ(ui::menuItemText(edit, 1), u"Tiefer");
    EXPECT_EQ(ui::getMenuItemCount(ui::getSubMenu(edit, 1)), 1);
    EXPECT_EQ(ui::menuItemText(ui::getSubMenu(edit, 1), 0), u"Ganz tief");

    EXPECT_EQ(ui::menuItemText(bar, 2), u"Hilfe");

    // A pop-up of 16 items after its placeholder: its state's count byte must not become flags.
    EXPECT_EQ(ui::menuItemText(bar, 3), u"Lang");
    // For a pop-up, the state query returns the item count in the byte above the flags, as in
    // Win32. Sixteen items give 0x1000 there, which would turn up as an extra flag if the state
    // were written back unmasked.
    EXPECT_EQ(ui::menuItemFlags(bar, 3), ui::kMfPopup);
    EXPECT_EQ(ui::getMenuItemCount(ui::getSubMenu(bar, 3)), 16);

    // A sub-menu that starts with a pop-up has no placeholder: it keeps its first item.
    const ui::Hmenu nested = ui::getSubMenu(bar, 4);
    // With no placeholder there is no id to look up for the title, so it gets the same text as an
    // item without a string. The inner pop-up still has its placeholder and is translated
    // normally.
    EXPECT_EQ(ui::menuItemText(bar, 4), u"5099 - 9999");
    ASSERT_EQ(ui::getMenuItemCount(nested), 2);
    EXPECT_EQ(ui::menuItemText(nested, 0), u"Innen");
    EXPECT_EQ(ui::menuItemText(ui::getSubMenu(nested, 0), 0), u"Innen eins");
    EXPECT_EQ(ui::menuItemText(nested, 1), u"Zwei");

    // Neither an unregistered menu id nor a menu handle of 0 is an error for these two calls, and
    // the menu already attached stays in place.
    EXPECT_EQ(hlxNL_LoadMenu(dialog, kMenuModule, 10, texts_), 0u);
    EXPECT_EQ(hlxNL_LoadMenuStrings(dialog, 0, texts_), 0u);
    EXPECT_EQ(ui::getMenu(dialog), bar);
    ui::destroyMenu(bar);
    ui::destroyWindow(dialog);
}

}  // namespace
