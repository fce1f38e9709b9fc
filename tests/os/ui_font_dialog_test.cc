// The UI stand-in's common font dialog, input state, dialog templates and system icons.
#include "os/ui_font_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "os/last_error.h"
#include "os/message_library.h"
#include "os/ui_dialog_templates.h"
#include "os/ui_host.h"
#include "os/ui_icons.h"
#include "os/ui_scripted_host.h"
#include "os/ui_window_state.h"
#include "os/ui_windows.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;
using namespace hlx::os::ui;

// Kept at namespace scope because recordingHook is a plain function and cannot capture anything.
// SetUp empties the list before each test.
std::vector<uint32_t> gHookMessages;
intptr_t gInitParam = 0;

uintptr_t recordingHook(Hwnd, uint32_t message, uintptr_t, intptr_t lParam) {
    gHookMessages.push_back(message);
    if (message == kWmInitDialog) gInitParam = lParam;
    // Zero lets the dialog go on handling the message itself; the OK click still fills the record
    // with this hook installed.
    return 0;
}

class UiStandIns : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        host_ = std::make_shared<ScriptedUiHost>();
        setUiHost(host_);
        gHookMessages.clear();
    }
    void TearDown() override {
        setUiHost(nullptr);
        TestRoot::TearDown();
    }
    std::shared_ptr<ScriptedUiHost> host_;
};

TEST_F(UiStandIns, FontDialogStartsFromTheRecordAndOkFillsIt) {
    LogFontW font;
    font.height = -16;
    // Five characters and the terminator, at two bytes each, make 12 bytes.
    std::memcpy(font.faceName, u"Start", 12);
    ChooseFontW request;
    request.logFont = &font;
    // The first flag makes the fields start from the record, the second makes the dialog call the
    // hook.
    request.flags = kCfInitToLogFontStruct | kCfEnableHook;
    request.hook = recordingHook;
    std::u16string face, size;
    host_->queueDialogScript([&](Hwnd dialog) {
        face = windowText(getDlgItem(dialog, kFontFaceField));
        size = windowText(getDlgItem(dialog, kFontSizeField));
        setWindowTextW(getDlgItem(dialog, kFontFaceField), u"A face name longer than thirty-one characters");
        setWindowTextW(getDlgItem(dialog, kFontSizeField), u"24");
        clickButton(dialog, kIdOk);
    });
    EXPECT_NE(chooseFontW(&request), kFalse);
    EXPECT_EQ(face, u"Start");
    EXPECT_EQ(size, u"12");
    // The face name keeps 31 characters, leaving room for the terminator in a field of 32.
    EXPECT_EQ(std::u16string(font.faceName), std::u16string(u"A face name longer than thirty-one characters").substr(0, 31));
    // Heights are negative pixels at 96 per inch: 16 * 72 / 96 gives the 12 points shown at the
    // start, and 24 * 96 / 72 gives 32. The point size is in tenths, hence 240.
    EXPECT_EQ(font.height, -32);
    EXPECT_EQ(request.pointSize, 240);
    ASSERT_FALSE(gHookMessages.empty());
    EXPECT_EQ(gHookMessages[0], kWmInitDialog) << "the hook sees every message first";
    // The hook's kWmInitDialog carries the address of the request, which is how a hook reaches its
    // caller's data.
    EXPECT_EQ(gInitParam, reinterpret_cast<intptr_t>(&request));
    EXPECT_NE(std::find(gHookMessages.begin(), gHookMessages.end(), kWmCommand), gHookMessages.end());
}

TEST_F(UiStandIns, FontDialogCancelHeadlessTerminalAndBadRequests) {
    LogFontA font;
    std::strcpy(font.faceName, "Kept");
    ChooseFontA request;
    request.logFont = &font;
    host_->queueDialogScript([](Hwnd dialog) { clickButton(dialog, kIdCancel); });
    EXPECT_EQ(chooseFontA(&request), kFalse);
    // Cancel and failure both return kFalse. The extended error tells them apart: 0 for a cancel,
    // kCderrDialogFailure when the host cannot show the dialog.
    EXPECT_EQ(commDlgExtendedError(), 0u);
    EXPECT_STREQ(font.faceName, "Kept");

    setUiHost(makeHeadlessHost());
    EXPECT_EQ(chooseFontA(&request), kFalse);
    EXPECT_EQ(commDlgExtendedError(), kCderrDialogFailure);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // One pipe serves as both input and output and nothing is typed into it, yet the call returns.
    setUiHost(makeTerminalHost(fds[0], fds[1], true));
    EXPECT_EQ(chooseFontA(&request), kFalse);
    EXPECT_EQ(commDlgExtendedError(), 0u) << "the terminal answers as cancelled";

    // The terminal host would have answered 0, so the error below shows that the size is checked
    // before the host's answer counts.
    request.structSize = 60;
    EXPECT_EQ(chooseFontA(&request), kFalse);
    EXPECT_EQ(commDlgExtendedError(), kCderrStructSize);
}

TEST_F(UiStandIns, EnablingFocusForegroundAndButtonStyle) {
    const Hwnd top = createWindowExW(0, u"#32770", u"d", kWsPopup, 0, 0, 100, 100, 0, 0, nullptr, nullptr);
    const Hwnd button = createWindowExW(0, u"Button", u"b", kWsChild | kWsTabStop, 0, 0, 10, 10, top, 5, nullptr, nullptr);
    EXPECT_TRUE(isWindowEnabled(button));
    // enableWindow returns whether the window was disabled before the call, so the first call
    // gives false and the one that enables it again gives true.
    EXPECT_FALSE(enableWindow(button, false));
    EXPECT_FALSE(isWindowEnabled(button));
    EXPECT_TRUE(enableWindow(button, true)) << "it was disabled";
    EXPECT_TRUE(isWindowEnabled(button));

    EXPECT_EQ(setFocus(button), 0u);
    EXPECT_EQ(getFocus(), button);
    // Starting at 1 ensures that a 0 afterwards was written by the thread. The join makes the
    // value ready to read.
    Hwnd otherThreads = 1;
    std::thread([&] { otherThreads = getFocus(); }).join();
    EXPECT_EQ(otherThreads, 0u) << "the focus is the thread's";
    EXPECT_TRUE(setForegroundWindow(top));
    EXPECT_EQ(getForegroundWindow(), top);

    EXPECT_TRUE(setButtonStyle(button, kBsDefPushButton));
    // The low 16 bits hold the button style and are replaced; window styles such as kWsChild lie
    // above them and stay.
    EXPECT_EQ(getWindowLong(button, kGwlStyle) & 0xFFFF, kBsDefPushButton);
    EXPECT_NE(getWindowLong(button, kGwlStyle) & kWsChild, 0u);

    // Destroying the parent takes the button with it, so focus and foreground both clear and the
    // calls below fail on the dead handle.
    destroyWindow(top);
    EXPECT_EQ(getFocus(), 0u);
    EXPECT_EQ(getForegroundWindow(), 0u);
    EXPECT_EQ(setFocus(button), 0u);
    EXPECT_FALSE(enableWindow(button, true));
    EXPECT_FALSE(setForegroundWindow(button));
}

// Registered as a function, not as a finished model. It has no controls, so the script has to end
// the dialog itself.
DialogModel testTemplate() {
    DialogModel model;
    model.caption = u"From the template";
    model.cx = 50;
    model.cy = 50;
    return model;
}

TEST_F(UiStandIns, DialogTemplatesRunFromTheirLoadedModule) {
    const std::string path = hlx::test::writeMessageCatalogue(root(), "MRI2924", "hlxtempl.dll", {{1, "one"}});
    const MessageLibrary module = loadMessageLibrary(path);
    ASSERT_NE(module, 0u);
    EXPECT_EQ(messageLibraryName(module), "hlxtempl.dll");
    // The name is registered in capitals while the module reports lower case, so the lookup has to
    // ignore case.
    registerDialogTemplate("HLXTEMPL.DLL", 700, testTemplate);
    host_->queueDialogScript([](Hwnd dialog) { endDialog(dialog, 42); });
    EXPECT_EQ(dialogBoxParam(module, 700, 0, nullptr, 0), 42);
    EXPECT_EQ(host_->dialogCaptions().back(), u"From the template");
    EXPECT_EQ(dialogBoxParam(module, 701, 0, nullptr, 0), -1);
    EXPECT_EQ(getLastError(), 1812u);
    freeMessageLibrary(module);
    // Template 700 is still registered, but the module handle has been freed. The error differs
    // from that of the unregistered 701, so a caller can tell the two apart.
    EXPECT_EQ(dialogBoxParam(module, 700, 0, nullptr, 0), -1);
    EXPECT_EQ(getLastError(), 6u);
}

TEST(UiIcons, SystemIconsComeFromModuleZero) {
    for (uint32_t id : {kIdiHand, kIdiQuestion, kIdiExclamation, kIdiAsterisk}) {
        const Hicon icon = loadIcon(0, id);
        EXPECT_NE(icon, 0u) << id;
        // Loading the same icon again gives the same handle, and iconResourceId leads from the
        // handle back to the id.
        EXPECT_EQ(loadIcon(0, id), icon);
        EXPECT_EQ(iconResourceId(icon), id);
    }
    EXPECT_EQ(loadIcon(0, 1822), 0u);
}

}  // namespace
