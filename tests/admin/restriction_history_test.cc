// With the real service daemon: a restriction denial's history-log entry reaches the daemon with the
// text the check returns, and the message box's service-viewer button is enabled while the history
// log runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "admin/restriction_reports.h"
#include "admin/ui/message_box.h"
#include "config/environment_scope.h"
#include "nls/nl_language.h"
#include "os/registry.h"
#include "os/ui_window_state.h"
#include "os/ui_windows.h"
#include "service/daemon_control.h"
#include "service/pi_nl_mri_file.h"
#include "service/settings/error_handle_calls.h"
#include "service/sv_hlxsvd_event.h"
#include "service/sv_message.h"
#include "support/message_catalogue.h"
#include "support/service_daemon_fixture.h"

namespace {

using namespace hlx::os;

// Follows one denied restriction check from the policy value in the registry to the record count
// kept by the daemon. The test starts the log, stores the value, runs the check and polls the
// daemon, then compares the newest entry of the in-process message list with the text the caller
// got. The same running log then serves the viewer launch and the button check, so it is stopped
// last. SetUp and TearDown clear the language caches and the message list, which are static and
// would otherwise carry over between tests.
class RestrictionHistory : public hlx::test::ServiceDaemonFixture {
protected:
    void SetUp() override {
        ServiceDaemonFixture::SetUp();
        // Both resets come before the catalogues are installed, so that a language directory found
        // by an earlier test is not used for this one.
        nlResetLanguageCachesForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
        hlx::test::installShippedCatalogues();
        SvMessage::clearMessageList();
    }
    void TearDown() override {
        SvMessage::clearMessageList();
        nlResetLanguageCachesForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
        ServiceDaemonFixture::TearDown();
    }
    hlx::test::EnvironmentScope environment_;
};

TEST_F(RestrictionHistory, TheDenialReachesTheHistoryLogAndTheViewerButtonIsEnabled) {
    ASSERT_EQ(hlxSV_StartLog(0), 0u);
    HKEY key = 0;
    ASSERT_EQ(regCreateKeyExW(kHkeyCurrentUser, u"Software\\Policies\\VYR\\Velmora Quenda\\Restrictions\\Emulator", u"",
                              0, reg::kAllAccess, nullptr, &key, nullptr),
              0u);
    // For function 3801 a stored zero denies: the check below returns 0 with this value in place.
    const uint8_t zero[4] = {};
    ASSERT_EQ(regSetValueExW(key, u"Prevent usage of emulator", reg::kDword, zero, 4), 0u);
    regCloseKey(key);

    char text[511] = {};
    EXPECT_EQ(checkRestrictionText(3801, text), 0u);
    SvHlxsvdEvent control;
    uint32_t count = 0;
    // The entry reaches the daemon asynchronously, so the count is polled up to 300 times with 10
    // ms between tries, about 3 seconds. If nothing arrives, the loop ends with count 0 and the
    // expectation fails instead of hanging.
    for (int i = 0; i < 300 && count < 1; ++i) {
        count = control.notify(hlx::service::daemon::kRecordCount, 0, 0);
        if (count < 1) usleep(10000);
    }
    EXPECT_EQ(count, 1u) << "the daemon wrote the entry";
    // Fatal on purpose: back() on an empty list is undefined.
    ASSERT_FALSE(SvMessage::messageList.empty());
    EXPECT_EQ(SvMessage::messageList.back().getText().toNarrow(), std::string(text));
    EXPECT_EQ(SvMessage::messageList.back().getClass(), 0u);

    // The history-log file exists once the daemon wrote to it, and the log runs.
    EXPECT_EQ(launchServiceViewer(1), 1);
    const hlx::os::ui::Hwnd top = hlx::os::ui::createWindowExW(0, u"#32770", u"", 0, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
    // Created disabled, so that the enabled state seen below must come from
    // enableServiceViewerButton.
    const hlx::os::ui::Hwnd button = hlx::os::ui::createWindowExW(0, u"Button", u"", hlx::os::ui::kWsChild |
                                                                  hlx::os::ui::kWsDisabled, 0, 0, 5, 5, top, 1850,
                                                                  nullptr, nullptr);
    enableServiceViewerButton(button);
    EXPECT_TRUE(hlx::os::ui::isWindowEnabled(button));
    hlx::os::ui::destroyWindow(top);
    EXPECT_EQ(hlxSV_StopLog(0), 0u);
}

}  // namespace
