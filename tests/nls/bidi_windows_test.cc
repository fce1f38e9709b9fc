/*
 * Checks how the process decides between left-to-right and right-to-left, and what that decision
 * does to window styles, message boxes, drawn text and dialog layouts. The tests share one global,
 * bidiRtlState: 0 leaves the decision open, 1 is left to right, 2 is right to left. Some tests
 * start from 0 and let bidiIsRtl decide from the code page and the installed language; the others
 * write 1 or 2 directly and look only at the effects. Windows, message boxes and drawing go to a
 * scripted UI host, whose records the tests read back.
 */
#include "nls/bidi_windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nls/nl_language.h"
#include "os/places.h"
#include "os/ui_device_contexts.h"
#include "os/ui_dialogs.h"
#include "os/ui_scripted_host.h"
#include "os/ui_windows.h"
#include "support/code_page_scope.h"
#include "support/test_root.h"

namespace {

namespace ui = hlx::os::ui;

// Both the decision and the language outlive a single test in this process, so the fixture clears
// them before and after each one.
class BidiTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        reset();
        host_ = std::make_shared<ui::ScriptedUiHost>();
        ui::setUiHost(host_);
    }
    void TearDown() override {
        reset();
        ui::setUiHost(nullptr);
        TestRoot::TearDown();
    }
    // Both parts are needed: with only bidiRtlState cleared, the next decision could still be made
    // from a cached language.
    static void reset() {
        bidiRtlState = 0;
        nlResetLanguageCachesForTest();
    }
    // Makes `language` the only language directory of the install.
    static void installOnly(const std::string& language) {
        // Removing the whole install directory drops the languages of earlier calls. bidiRtlState
        // is left alone on purpose: TheDecisionHoldsForTheProcess changes the language under a
        // decision already made.
        const std::filesystem::path install = hlx::os::currentPlaces().install;
        std::filesystem::remove_all(install);
        std::filesystem::create_directories(install / language);
        nlResetLanguageCachesForTest();
    }
    // Asking has a side effect: the answer stays fixed until the language caches are reset.
    static std::string language() {
        char text[16] = {};
        hlxNL_LangGet(nullptr, text, sizeof text);
        return text;
    }

    std::shared_ptr<ui::ScriptedUiHost> host_;
};

TEST_F(BidiTest, RightToLeftTakesABidiCodePageAndABidiLanguage) {
    struct Case {
        uint32_t codePage;
        const char* language;
        bool rtl;
    };
    // Neither half is enough alone: 1252 with MRI2954 and 1255 with MRI2924 both stay left to
    // right. The lower-case "mri2961" shows that the case of the directory name does not matter.
    const Case cases[] = {
        {1252, "MRI2954", false}, {1256, "MRI2954", true}, {1255, "mri2961", true},
        {1255, "MRI2924", false}, {1256, "MRI2929", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.language);
        // Without this, each case after the first would get the first case's answer.
        reset();
        installOnly(c.language);
        hlx::test::CodePageScope codePage(c.codePage, 437);
        EXPECT_EQ(bidiIsRtl() != 0, c.rtl);
        EXPECT_EQ(bidiRtlState, c.rtl ? 2u : 1u);
    }
}

TEST_F(BidiTest, TheLanguageIsAskedOnlyForABidiCodePage) {
    installOnly("MRI2954");
    hlx::test::CodePageScope codePage(1252, 437);
    EXPECT_FALSE(bidiIsRtl());
    // Had the decision asked, the language would now be fixed for the process as "MRI2954".
    std::filesystem::remove_all(std::filesystem::path(hlx::os::currentPlaces().install) / "MRI2954");
    // The directories are swapped by hand because installOnly would also clear the language
    // caches, and so hide a language that had been asked for too early.
    std::filesystem::create_directories(std::filesystem::path(hlx::os::currentPlaces().install) / "MRI2924");
    EXPECT_EQ(language(), "MRI2924");
}

TEST_F(BidiTest, TheDecisionHoldsForTheProcess) {
    installOnly("MRI2924");
    hlx::test::CodePageScope codePage(1255, 437);
    EXPECT_FALSE(bidiIsRtl());
    // This clears the language caches but not the decision. A fresh decision for 1255 and MRI2961
    // would be right to left, so the second false can only come from the kept state.
    installOnly("MRI2961");
    EXPECT_EQ(language(), "MRI2961");
    EXPECT_FALSE(bidiIsRtl());
    EXPECT_EQ(bidiExStyle(0), 0u);
}

TEST_F(BidiTest, FlagRoutinesAddTheirBitsOnlyWhenRightToLeft) {
    struct Case {
        uint32_t (*routine)(uint32_t);
        uint32_t bits;
    };
    const Case cases[] = {
        {bidiExStyle, 0x7000},         {bidiRtlBits05, 0x5},   {bidiDrawTextFormat, 0x20002},
        {bidiMessageBoxType, 0x180000}, {bidiTextAlign, 0x102}, {bidiExtTextOutOptions, 0x80},
        {bidiRtlBits04, 0x4},          {bidiRtlBits400, 0x400}, {bidiRtlBits04Second, 0x4},
        {bidiRtlBits800, 0x800},       {bidiRtlBits10, 0x10},
    };
    for (uint32_t state : {1u, 2u}) {
        bidiRtlState = state;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.bits);
            // The bits are ORed in, not added: bidiTextAlign gives 0x30 | 0x102 = 0x132, while
            // bidiRtlBits10 leaves 0x30 as it is, since 0x10 is already set in it.
            EXPECT_EQ(c.routine(0x30), state == 2 ? 0x30 | c.bits : 0x30u);
            EXPECT_EQ(c.routine(c.bits), c.bits);  // bits already there stay
        }
    }
}

TEST_F(BidiTest, WrappersPassTheirFlagWordThroughItsRoutine) {
    for (uint32_t state : {1u, 2u}) {
        SCOPED_TRACE(state);
        const bool rtl = state == 2;
        bidiRtlState = state;
        // One answer for each of the four message boxes below.
        for (int i = 0; i < 4; ++i) host_->queueMessageBoxAnswer(ui::kIdOk);
        EXPECT_EQ(bidi_MessageBoxW(0, u"Text", u"Title", 0x30), ui::kIdOk);
        bidi_MessageBoxExW(0, u"Text", u"Title", 0x30, 0x040D);
        bidi_MessageBoxA(0, "Text", "Title", 0x30);
        bidi_MessageBoxExA(0, "Text", "Title", 0x1, 0x0401);
        const auto boxes = host_->messageBoxes();
        // The host's list keeps growing over both passes, so the second pass finds 8 boxes and
        // only the last four are its own.
        ASSERT_EQ(boxes.size(), state == 1 ? 4u : 8u);
        const size_t first = boxes.size() - 4;
        for (size_t i = first; i < first + 3; ++i) EXPECT_EQ(boxes[i].type, rtl ? 0x180030u : 0x30u);
        EXPECT_EQ(boxes[first + 3].type, rtl ? 0x180001u : 0x1u);
        EXPECT_EQ(boxes[first + 1].language, 0x040Du);

        const ui::Hwnd plain = bidi_CreateWindowW(u"Frame", u"", 0, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
        const ui::Hwnd ex = bidi_CreateWindowExW(0x200, u"Edit", u"", ui::kWsChild, 0, 0, 5, 5, plain, 1, nullptr,
                                                 nullptr);
        const ui::Hwnd narrow = bidi_CreateWindowExA(0x8, "Static", "", ui::kWsChild, 0, 0, 5, 5, plain, 2, nullptr,
                                                     nullptr);
        const ui::Hwnd narrowPlain = bidi_CreateWindowA("Frame", "", 0, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
        // The plain create calls take no extended style, yet their windows get one when right to
        // left: the result is that of a flag word of 0.
        EXPECT_EQ(ui::getWindowLong(plain, ui::kGwlExStyle), rtl ? 0x7000u : 0u);
        EXPECT_EQ(ui::getWindowLong(ex, ui::kGwlExStyle), rtl ? 0x7200u : 0x200u);
        EXPECT_EQ(ui::getWindowLong(narrow, ui::kGwlExStyle), rtl ? 0x7008u : 0x8u);
        EXPECT_EQ(ui::getWindowLong(narrowPlain, ui::kGwlExStyle), rtl ? 0x7000u : 0u);

        const ui::Hdc dc = ui::getDC(plain);
        hlx_rect rect{0, 0, 100, 20};
        EXPECT_EQ(bidi_DrawTextW(dc, u"abc", -1, &rect, 0x1), 16);
        bidi_DrawTextA(dc, "abc", -1, &rect, 0x0);
        EXPECT_TRUE(bidi_ExtTextOutW(dc, 0, 0, 0x4, nullptr, u"abc", 3, nullptr));
        bidi_ExtTextOutA(dc, 0, 0, 0x0, nullptr, "abc", 3, nullptr);
        EXPECT_EQ(bidi_SetTextAlign(dc, 0x8), 0u);
        // The unwrapped call returns the alignment it replaces, which reveals what the wrapper
        // set: 0x8 | 0x102 = 0x10A.
        EXPECT_EQ(ui::setTextAlign(dc, 0), rtl ? 0x10Au : 0x8u);
        const std::vector<ui::DrawnText> drawn = ui::drawnTexts(dc);
        ASSERT_EQ(drawn.size(), 4u);
        EXPECT_EQ(drawn[0].flags, rtl ? 0x20003u : 0x1u);
        EXPECT_EQ(drawn[1].flags, rtl ? 0x20002u : 0x0u);
        EXPECT_EQ(drawn[2].flags, rtl ? 0x84u : 0x4u);
        EXPECT_EQ(drawn[3].flags, rtl ? 0x80u : 0x0u);
        ui::releaseDC(plain, dc);
        ui::destroyWindow(plain);
        // skip
        ui::destroyWindow(narrowPlain);
    }
}

// CCSIDs without a different base, such as 37 and 62225, come back unchanged.
TEST(BidiCcsidTest, MapsBidiHostCcsidsToTheirBase) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {8612, 420}, {62224, 420}, {8616, 424}, {62211, 424}, {62235, 424},
        {62240, 424}, {62245, 424}, {420, 420}, {424, 424}, {37, 37}, {62225, 62225},
    };
    for (const auto& [ccsid, base] : cases) EXPECT_EQ(bidiBaseCcsid(ccsid), base) << ccsid;
}

// A dialog with a client area 300 wide (its frame and caption around it) and one control of each kind.
struct MirrorDialog {
    ui::Hwnd dialog;
    ui::Hwnd comboEdit;

    MirrorDialog() {
        ui::DialogModel model;
        model.x = 200;
        model.y = 100;
        model.cx = 300;
        model.cy = 150;
        model.controls = {
            {1, "Static", u"Name", 0x0, 0, 10, 10, 100, 20},
            {2, "Button", u"Keep", 0x3, 0, 10, 40, 100, 20},        // a check box
            {3, "Button", u"OK", 0x1, 0, 20, 70, 60, 20},           // a default push button
            {4, "ComboBox", u"", 0x0, 0, 150, 10, 120, 100},
            {5, "SysHeader32", u"", 0x0, 0, 0, 120, 300, 20},
            {6, "Edit", u"", 0x0, 0x200, 150, 40, 50, 20},
        };
        dialog = ui::createDialog(model, 0, nullptr, 0);
        // Created as a child of the combo box, not of the dialog, so that mirroring also meets a
        // window one level further down.
        comboEdit = ui::createWindowExW(0, u"Edit", u"", ui::kWsChild, 3, 3, 90, 16, ui::getDlgItem(dialog, 4), 1001,
                                        nullptr, nullptr);
    }
    ~MirrorDialog() { ui::destroyWindow(dialog); }

    // The result is not an ordinary rectangle: left and top are the position in the parent's
    // client area, but right and bottom hold the width and height. Going through client
    // coordinates takes out the dialog's screen position and its frame.
    ui::Rect place(ui::Hwnd control, ui::Hwnd parent) const {
        ui::Rect r;
        ui::getWindowRect(control, &r);
        ui::Point p{r.left, r.top};
        ui::screenToClient(parent, &p);
        return {p.x, p.y, r.right - r.left, r.bottom - r.top};
    }
};

TEST_F(BidiTest, MirroringMovesEachControlAndGivesItRightToLeftStyles) {
    bidiRtlState = 2;
    MirrorDialog d;
    EXPECT_EQ(bidiMirrorDialog(d.dialog), 0u);
    EXPECT_EQ(ui::getWindowLong(d.dialog, ui::kGwlExStyle), 0x7000u);
    struct Case {
        uint32_t id;
        int32_t x;  // client 300 wide: the right edge lands where the left edge was
        int32_t y;
        uint32_t style;  // kWsChild aside
        uint32_t exStyle;
    };
    // The new x is 300 - x - width: control 1 goes to 300 - 10 - 100 = 190, control 4 to 300 - 150
    // - 120 = 30, and the header, as wide as the client area, stays at 0. Extended bits already
    // present are kept, as in 0x200 | 0x7000 for the edit field; the two buttons get 0x3000
    // instead of 0x7000.
    const Case cases[] = {
        {1, 190, 10, 0x2, 0x7000},     // right-aligned text
        {2, 190, 40, 0x223, 0x3000},   // text left of the box
        {3, 220, 70, 0x1, 0x3000},     // push buttons keep their style
        {4, 30, 10, 0x0, 0x7000},
        {5, 0, 120, 0x0, 0x7000},
        {6, 100, 40, 0x0, 0x7200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ui::Hwnd control = ui::getDlgItem(d.dialog, c.id);
        const ui::Rect r = d.place(control, d.dialog);
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.top, c.y);
        EXPECT_EQ(ui::getWindowLong(control, ui::kGwlStyle) & ~ui::kWsChild, c.style);
        EXPECT_EQ(ui::getWindowLong(control, ui::kGwlExStyle), c.exStyle);
    }
    EXPECT_EQ(d.place(ui::getDlgItem(d.dialog, 1), d.dialog).right, 100);  // sizes are kept
    // The edit field of the combo box stays where it is in its combo box, with the styles.
    const ui::Rect edit = d.place(d.comboEdit, ui::getDlgItem(d.dialog, 4));
    // Mirrored within its 120 wide combo box, it would have moved to 120 - 3 - 90 = 27.
    EXPECT_EQ(edit.left, 3);
    EXPECT_EQ(edit.top, 3);
    EXPECT_EQ(ui::getWindowLong(d.comboEdit, ui::kGwlExStyle), 0x7000u);
    EXPECT_EQ(bidiMirrorControl(d.comboEdit, nullptr), 0u);
}

TEST_F(BidiTest, MirroringALeftToRightDialogChangesNothing) {
    bidiRtlState = 1;
    MirrorDialog d;
    // A style that is not zero shows that the dialog's own bits survive, which a check against 0
    // could not tell from their being cleared.
    ui::setWindowLong(d.dialog, ui::kGwlExStyle, 0x8);
    EXPECT_EQ(bidiMirrorDialog(d.dialog), 0u);
    EXPECT_EQ(ui::getWindowLong(d.dialog, ui::kGwlExStyle), 0x8u);
    // The check box is the telling control here, since right to left would change its position,
    // its style and its extended style.
    const ui::Hwnd check = ui::getDlgItem(d.dialog, 2);
    EXPECT_EQ(d.place(check, d.dialog).left, 10);
    EXPECT_EQ(ui::getWindowLong(check, ui::kGwlStyle) & ~ui::kWsChild, 0x3u);
    EXPECT_EQ(ui::getWindowLong(check, ui::kGwlExStyle), 0u);
}

}  // namespace
