// The about box through the scripted UI host: its title, product name, version line and caller's text,
// the icon it draws, and how its controls grow with long texts.
#include "admin/ui/about_box.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "config/environment_scope.h"
#include "config/registry_values.h"
#include "nls/nl_language.h"
#include "os/ui_device_contexts.h"
#include "os/ui_dialogs.h"
#include "os/ui_host.h"
#include "os/ui_scripted_host.h"
#include "os/ui_windows.h"
#include "service/pi_nl_mri_dll.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;
using namespace hlx::os::ui;

constexpr char16_t kMachineKey[] = u"Software\\VYR\\Velmora\\CurrentVersion";

// What a script saw of the dialog.
struct Seen {
    std::u16string caption;
    std::map<uint32_t, std::u16string> texts;
    std::map<uint32_t, int32_t> heights;  // control id (0: the dialog) -> height
    std::vector<DrawnIcon> icons;
};

// Gives each test its own catalogues, scripted UI host and product registry values. The UI host,
// the loaded message-box library and the language caches are process-wide, so TearDown resets them
// as well as SetUp.
class AboutBox : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        nlResetLanguageCachesForTest();
        // The message-box library of an earlier test's install is not this test's.
        hlxMsgbDll.releaseForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
        hlx::test::installShippedCatalogues();
        host_ = std::make_shared<ScriptedUiHost>();
        setUiHost(host_);
        // Name feeds the product line; the other five feed the version line in this order, so 1,
        // 2, 3, 4, 5 appear as "Version 1  Release 2  Modification 3  4  5".
        const std::pair<const char16_t*, const char16_t*> values[] = {
            {u"Name", u"Velmora Client"}, {u"Version", u"1"},       {u"Release", u"2"},
            {u"ModificationLevel", u"3"}, {u"CurrentFixLevel", u"4"}, {u"Driver", u"5"},
        };
        for (const auto& [name, value] : values) hlx::test::putString(kHkeyLocalMachine, kMachineKey, name, value);
    }
    void TearDown() override {
        setUiHost(nullptr);
        hlxMsgbDll.releaseForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
        nlResetLanguageCachesForTest();
        TestRoot::TearDown();
    }
    static int32_t height(Hwnd window) {
        Rect rect;
        getWindowRect(window, &rect);
        return rect.bottom - rect.top;
    }
    // Queues a script that records the dialog, paints it and presses OK.
    void queueLook(Seen* seen) {
        // The script runs later, inside the HLX_AboutBox call, and holds only the pointer, so the
        // Seen object must outlive that call. Each shown box needs its own queued script.
        host_->queueDialogScript([seen](Hwnd dialog) {
            seen->caption = windowText(dialog);
            seen->heights[0] = height(dialog);
            // 1 is the button pressed below, 1836 the product name, 1837 the version line and 1838
            // the caller's text. The others are recorded for their heights.
            for (uint32_t id : {1u, 1836u, 1837u, 1838u, 1839u, 1845u, 1851u}) {
                seen->texts[id] = windowText(getDlgItem(dialog, id));
                seen->heights[id] = height(getDlgItem(dialog, id));
            }
            // The list of drawn icons keeps growing from one dialog to the next, so the count
            // taken here separates this paint's icons from earlier ones.
            const size_t before = drawnIcons(0).size();
            sendMessage(dialog, 0x000F, 0, 0);
            const std::vector<DrawnIcon> all = drawnIcons(0);
            seen->icons.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
            // The press comes last because it ends the dialog; texts, heights and icons must have
            // been read by then.
            clickButton(dialog, 1);
        });
    }
    std::shared_ptr<ScriptedUiHost> host_;
    hlx::test::EnvironmentScope environment_;
};

TEST_F(AboutBox, ShowsTitleProductVersionLineAndCallerText) {
    struct Case {
        const char16_t* title;
        std::u16string caption;
    };
    // A null title and an empty one both fall back to the default caption; other text replaces it
    // whole.
    const Case cases[] = {{nullptr, u"About Velmora"}, {u"", u"About Velmora"}, {u"My Program", u"My Program"}};
    for (const Case& c : cases) {
        Seen seen;
        queueLook(&seen);
        EXPECT_EQ(HLX_AboutBoxW(0, c.title, u"Program 7.1", 0), 0);
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_EQ(seen.texts[1836], u"Velmora Client");
        EXPECT_EQ(seen.texts[1837], u"Version 1  Release 2  Modification 3  4  5");
        EXPECT_EQ(seen.texts[1838], u"Program 7.1");
    }
    Seen seen;
    queueLook(&seen);
    // The narrow entry shows the same box, and a null text leaves the caller's line empty instead
    // of failing.
    EXPECT_EQ(HLX_AboutBoxA(0, "Narrow", nullptr, 0), 0);
    EXPECT_EQ(seen.caption, u"Narrow");
    EXPECT_EQ(seen.texts[1838], u"");
    // Three wide calls and one narrow call: four dialogs.
    EXPECT_EQ(host_->dialogCaptions().size(), 4u);
}

TEST_F(AboutBox, DrawsTheLibraryIconOrTheCallersAtTheIconPlace) {
    Seen library;
    queueLook(&library);
    HLX_AboutBoxW(0, nullptr, nullptr, 0);
    ASSERT_EQ(library.icons.size(), 1u);
    // An icon argument of 0 makes the box draw the library's own icon resource.
    EXPECT_EQ(iconResourceId(library.icons[0].icon), 1822u);
    EXPECT_EQ(library.icons[0].x, 10);
    EXPECT_EQ(library.icons[0].y, 10);

    Seen given;
    queueLook(&given);
    HLX_AboutBoxW(0, nullptr, nullptr, 0x4242);
    ASSERT_EQ(given.icons.size(), 1u);
    // A caller's icon handle is drawn as given, in place of the library's and not in addition to
    // it.
    EXPECT_EQ(given.icons[0].icon, 0x4242u);
}

TEST_F(AboutBox, LongTextsGrowTheirControlsAndEverythingBelow) {
    // The baseline: both texts fit on one line, so differences from these heights are pure growth.
    Seen plain;
    queueLook(&plain);
    HLX_AboutBoxW(0, nullptr, u"short", 0);

    // 100 letters of the dialog font (6 pixels each) in a control 258 pixels wide: three control
    // widths, so two more lines of 13 pixels.
    hlx::test::putString(kHkeyLocalMachine, kMachineKey, u"Name", std::u16string(100, u'a'));
    Seen grown;
    queueLook(&grown);
    HLX_AboutBoxW(0, nullptr, std::u16string(300, u'b').c_str(), 0);  // 1800 px: six more lines
    // The added lines are the text width divided by the control width, rounded down: 600 / 258
    // gives 2, so 2 x 13 = 26 pixels; 1800 / 258 gives 6, so 78.
    const int32_t nameGrowth = 26;
    const int32_t textGrowth = 6 * 13;
    EXPECT_EQ(grown.heights[1836] - plain.heights[1836], nameGrowth);
    EXPECT_EQ(grown.heights[1837] - plain.heights[1837], nameGrowth);
    EXPECT_EQ(grown.heights[1839] - plain.heights[1839], nameGrowth);
    EXPECT_EQ(grown.heights[1845] - plain.heights[1845], nameGrowth);
    // From the caller's text on, both growths add up, 26 + 78 = 104 pixels; the controls checked
    // above it take only the name's 26.
    EXPECT_EQ(grown.heights[1838] - plain.heights[1838], nameGrowth + textGrowth);
    EXPECT_EQ(grown.heights[1] - plain.heights[1], nameGrowth + textGrowth);
    EXPECT_EQ(grown.heights[0] - plain.heights[0], nameGrowth + textGrowth);
    // This control keeps its height whatever the texts do.
    EXPECT_EQ(grown.heights[1851], plain.heights[1851]);
}

TEST_F(AboutBox, ReturnsZeroWhenNothingCanBeShown) {
    // Without the message-box library there is no dialog template: no dialog runs.
    hlx::test::removeTree(hlx::test::messageInstallDirectory());
    EXPECT_EQ(HLX_AboutBoxA(0, nullptr, nullptr, 0), 0);
    // The return value is 0 for a shown box too, so only the empty caption list proves that no
    // dialog ran.
    EXPECT_TRUE(host_->dialogCaptions().empty());
    hlx::test::installShippedCatalogues();
    // The catalogues are back, so the headless host is now the one thing that keeps the box from
    // being shown.
    setUiHost(makeHeadlessHost());
    EXPECT_EQ(HLX_AboutBoxW(0, nullptr, nullptr, 0), 0);
}

}  // namespace
