// Restriction checks that tell the user: the denial text and its history-log entry, the console, the
// product message box, the text buffers (narrow and widened), the exported policy readers, and
// reportRestrictionMessage's modes.
#include "admin/restriction_reports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/restrictions.h"
#include "config/environment_scope.h"
#include "nls/nl_language.h"
#include "os/message_seam.h"
#include "os/policy_library.h"
#include "os/registry.h"
#include "os/ui_host.h"
#include "os/ui_scripted_host.h"
#include "service/pi_nl_mri_file.h"
#include "support/code_page_scope.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;
using namespace hlx::os::ui;

// Drives the restriction checks and records what comes out of three channels: captured standard
// output, a scripted UI host for message boxes and a message sink for the log entries. A test
// stores a policy value, calls a check and compares the verdict, 1 for allowed and 0 for denied,
// with what the channels received. The fixture installs the sink and the host in SetUp and takes
// them out again in TearDown. Values stored by a test stay in place for its later calls, so the
// order of the writes matters.
const std::u16string kRoot = u"Software\\Policies\\VYR\\Velmora Quenda\\Restrictions\\";
const char* const kEmulatorDenied = "The emulator is restricted by a policy of your administrator.";

// Global because the sink lambda captures nothing and so cannot reach the fixture. SetUp empties
// it before installing the sink.
std::vector<FailureMessage> gMessages;

// The category is appended directly, since kRoot ends with a backslash. A failed ASSERT leaves
// just this helper; the calling test goes on.
void setPolicyWord(HKEY root, const std::u16string& category, const char16_t* name, uint32_t value) {
    HKEY key = 0;
    ASSERT_EQ(regCreateKeyExW(root, (kRoot + category).c_str(), u"", 0, reg::kAllAccess, nullptr, &key, nullptr), 0u);
    // Writes the low 16 bits in little-endian order, so 2 becomes 02 00 00 00. A value above 65535
    // would lose its upper half.
    const uint8_t data[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), 0, 0};
    ASSERT_EQ(regSetValueExW(key, name, reg::kDword, data, 4), 0u);
    regCloseKey(key);
}

class RestrictionReports : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        nlResetLanguageCachesForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
        hlx::test::installShippedCatalogues();
        gMessages.clear();
        // The sink that was in place is kept, so TearDown can put it back.
        previous_ = setMessageSink([](const FailureMessage& m) { gMessages.push_back(m); });
        // A new host for each test, so that neither recorded boxes nor queued answers carry over.
        host_ = std::make_shared<ScriptedUiHost>();
        setUiHost(host_);
    }
    void TearDown() override {
        setUiHost(nullptr);
        setMessageSink(previous_);
        policy::clearFaultsForTesting();
        nlResetLanguageCachesForTest();
        PiNlMriFile::languageDirectoryLength.store(0);
        TestRoot::TearDown();
    }
    // For function 3801 a stored 0 denies and a missing value allows. The Data Transfer names in
    // the last test are denied by a 1 instead, so the value cannot be copied from one to the
    // other.
    static void denyEmulator() { setPolicyWord(kHkeyCurrentUser, u"Emulator", u"Prevent usage of emulator", 0); }

    std::shared_ptr<ScriptedUiHost> host_;
    hlx::test::EnvironmentScope environment_;
    MessageSink previous_ = nullptr;
};

TEST_F(RestrictionReports, EveryModeShowsNothingWhileAllowed) {
    // An allowed check leaves the buffer as it was, so a caller must look at the verdict before it
    // uses the text.
    char text[511] = "untouched";
    EXPECT_EQ(hlx::admin::checkRestriction(0, 3801, 3, nullptr, text), 1u);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(checkRestrictionBox(0, 3801), 1u);
    EXPECT_TRUE(host_->messageBoxes().empty());
    testing::internal::CaptureStdout();
    EXPECT_EQ(checkRestrictionConsole(3801), 1u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(RestrictionReports, ADenialIsLoggedAndShownByMode) {
    denyEmulator();
    // Mode 1: the console.
    testing::internal::CaptureStdout();
    EXPECT_EQ(checkRestrictionConsole(3801), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kEmulatorDenied) + "\n");
    // One denied call makes one log entry, even though the text also went to the console.
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].number, 1700u);
    EXPECT_EQ(gMessages[0].messageClass, 0u);
    EXPECT_EQ(gMessages[0].component, "Administration");

    // The caller's name in place of the display name.
    testing::internal::CaptureStdout();
    EXPECT_EQ(checkRestrictionConsoleNamed(3801, "My Terminal"), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "My Terminal is restricted by a policy of your administrator.\n");
    // The log entry takes the caller's name too, so the log and the shown text agree.
    EXPECT_EQ(gMessages.back().inserts[0], "My Terminal");

    // Mode 2: the product box without help is the system box, caption 1730, one OK button.
    host_->queueMessageBoxAnswer(kIdOk);
    // The first argument is the owner window: 77 comes back as box.owner below.
    EXPECT_EQ(checkRestrictionBox(77, 3801), 0u);
    ASSERT_EQ(host_->messageBoxes().size(), 1u);
    const MessageBoxRequest box = host_->messageBoxes()[0];
    EXPECT_EQ(box.owner, 77u);
    EXPECT_EQ(box.caption, u"Velmora Restriction");
    EXPECT_EQ(box.type, 0u);
    // Building the wide string from a range of chars is enough here because the text is plain
    // ASCII, where one byte is one UTF-16 unit.
    EXPECT_EQ(box.text, std::u16string(kEmulatorDenied, kEmulatorDenied + std::strlen(kEmulatorDenied)));

    // Mode 3 and any other mode: logged, nothing shown; a null buffer is only logged.
    char text[511] = {};
    EXPECT_EQ(checkRestrictionText(3801, text), 0u);
    EXPECT_STREQ(text, kEmulatorDenied);
    // Emptied so that the count of 2 below covers just the two calls with a null buffer.
    gMessages.clear();
    EXPECT_EQ(hlx::admin::checkRestriction(0, 3801, 3, nullptr, nullptr), 0u);
    EXPECT_EQ(hlx::admin::checkRestriction(0, 3801, 9, nullptr, nullptr), 0u);
    EXPECT_EQ(gMessages.size(), 2u);
    // Still the one box from mode 2, so modes 3 and 9 added none.
    EXPECT_EQ(host_->messageBoxes().size(), 1u);
}

TEST_F(RestrictionReports, TextModeNeverWritesPast511Bytes) {
    denyEmulator();
    // The shipped text begins with the name, so a name of 600 characters fills all of the 510 that
    // fit. The buffer is larger than the limit and filled with '#', which makes a write past the
    // end visible.
    const std::string name(600, 'n');
    std::vector<char> buffer(700, '#');
    EXPECT_EQ(hlx::admin::checkRestriction(0, 3801, 3, name.c_str(), buffer.data()), 0u);
    EXPECT_EQ(std::string(buffer.data()), std::string(510, 'n'));
    // Offsets 0 to 509 hold text and 510 the terminator, 511 bytes in all.
    EXPECT_EQ(buffer[510], '\0');
    for (size_t i = 511; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << i;
}

TEST_F(RestrictionReports, OnlyTheFirstMarkerTakesTheName) {
    // Replaces the shipped catalogue with one whose message 1700 has two markers. Message 1758
    // supplies the display name of function 3801.
    hlx::test::writeMessageCatalogue(hlx::test::messageInstallDirectory(), "MRI2924", "hlxcomsg.dll",
                                     {{1700, "%1 (%1) is restricted."}, {1758, "Emulator"}});
    denyEmulator();
    PiString text;
    // A null name selects the display name from the catalogue, here "Emulator"; the second call
    // passes its own name instead.
    buildRestrictionMessage(1700, 3801, text, nullptr);
    EXPECT_EQ(text, "Emulator (%1) is restricted.");
    buildRestrictionMessage(1700, 3801, text, "Printing");
    EXPECT_EQ(text, "Printing (%1) is restricted.");
    // No check was called here, so the two entries come from buildRestrictionMessage itself.
    ASSERT_EQ(gMessages.size(), 2u);
    EXPECT_EQ(gMessages[1].inserts[0], "Printing");
}

TEST_F(RestrictionReports, TheWideTextIsWidenedInPlaceAndAFailedConversionKeepsTheVerdict) {
    denyEmulator();
    char16_t wide[512];
    // Fills the buffer with units of 0x5555, so that the string ends where expected only if the
    // call writes the terminator.
    std::memset(wide, 0x55, sizeof wide);
    EXPECT_EQ(checkRestrictionTextW(3801, wide), 0u);
    EXPECT_EQ(std::u16string(wide), std::u16string(kEmulatorDenied, kEmulatorDenied + std::strlen(kEmulatorDenied)));

    // An ANSI code page that cannot be converted: the narrow text stays and the failure is logged.
    gMessages.clear();
    hlx::test::CodePageScope unknown(59999, 437);
    char16_t kept[512] = {};
    EXPECT_EQ(checkRestrictionTextW(3801, kept), 0u);
    ASSERT_GE(gMessages.size(), 2u);  // the denial, the converter's own report, the administration's
    EXPECT_EQ(gMessages.front().number, 1700u);
    EXPECT_EQ(gMessages.back().component, "Administration");
    EXPECT_TRUE(gMessages.back().number == 111u || gMessages.back().number == 8u) << gMessages.back().number;
    // In a widened ASCII text the second byte is the high half of the first unit, which is zero on
    // a little-endian machine. Here it is the 'h' of "The", so the buffer still holds narrow text.
    EXPECT_NE(reinterpret_cast<const char*>(kept)[1], '\0') << "still narrow";
}

TEST_F(RestrictionReports, ReportMessageModesAreTheBoxTheConsoleOrOnlyTheLog) {
    host_->queueMessageBoxAnswer(kIdOk);
    // The mode numbers differ from those of checkRestriction: here 1 is the box and 2 the console,
    // there 1 is the console and 2 the box.
    reportRestrictionMessage(5, "the host said no", -42, 1);
    ASSERT_EQ(host_->messageBoxes().size(), 1u);
    EXPECT_EQ(host_->messageBoxes()[0].text, u"Return code -42: the host said no");
    EXPECT_EQ(host_->messageBoxes()[0].caption, u"Velmora Restriction");

    testing::internal::CaptureStdout();
    reportRestrictionMessage(0, "again", 7, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Return code 7: again\n");

    testing::internal::CaptureStdout();
    reportRestrictionMessage(0, "quiet", 1, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(host_->messageBoxes().size(), 1u);
    // The mode chooses what is shown, not what is logged: three calls, three entries.
    ASSERT_EQ(gMessages.size(), 3u);
    for (const FailureMessage& m : gMessages) {
        EXPECT_EQ(m.number, 1701u);
        EXPECT_EQ(m.messageClass, 0u);
        EXPECT_EQ(m.component, "Administration");
    }
    // The return code is logged as text in the first insert and the caller's message in the
    // second.
    EXPECT_EQ(gMessages[2].inserts[0], "1");
    EXPECT_EQ(gMessages[2].inserts[1], "quiet");
}

TEST_F(RestrictionReports, ExportedPolicyReadersTakeNarrowRegistryNames) {
    const char* dt = "Data Transfer";
    const char* all = "Prevent all Data Transfer uploads";
    const char* creation = "Prevent host file creation";
    const char* wizard = "Prevent host file creation using the wizard";
    const std::string path = "Software\\Policies\\VYR\\Velmora Quenda\\Restrictions\\Data Transfer";
    // Verdicts are 0 or 1, so starting at 9 shows that the call stored a result. The return value
    // is a separate status, 0 in all the calls below, even when the verdict is a denial.
    uint32_t verdict = 9;
    uint32_t final = 9;
    EXPECT_EQ(checkPolicyValue(&verdict, dt, all, 0), 0u);
    // No value is stored yet, and a missing value allows.
    EXPECT_EQ(verdict, 1u);
    // A 2 in the user's key allows, and also sets final to 1.
    setPolicyWord(kHkeyCurrentUser, u"Data Transfer", u"Prevent host file creation", 2);
    EXPECT_EQ(checkUserPolicyValue(&verdict, path.c_str(), creation, &final), 0u);
    EXPECT_EQ(verdict, 1u);
    EXPECT_EQ(final, 1u);
    // A 1 in the machine's key denies, so the verdict turns to 0.
    setPolicyWord(kHkeyLocalMachine, u"Data Transfer", u"Prevent host file creation using the wizard", 1);
    EXPECT_EQ(checkMachinePolicyValue(&verdict, path.c_str(), wizard), 0u);
    EXPECT_EQ(verdict, 0u);
    // The first name has no value, so the second one decides: its 2 gives verdict 1.
    EXPECT_EQ(checkPolicyValuePair(&verdict, dt, all, dt, creation, 0), 0u);
    EXPECT_EQ(verdict, 1u);
    // Adding the wizard name, stored as 1, turns the same chain to a denial.
    EXPECT_EQ(checkPolicyValueTriple(&verdict, dt, all, dt, creation, dt, wizard, 0), 0u);
    EXPECT_EQ(verdict, 0u);
    EXPECT_EQ(restrictionTable(&verdict, 3121, 0), 0u);
    EXPECT_EQ(verdict, 0u);
    // The broadest pair restricts: the chain ends there, whatever its later pairs say.
    setPolicyWord(kHkeyLocalMachine, u"Data Transfer", u"Prevent all Data Transfer uploads", 1);
    // Overwrites the 1 that caused the earlier denial, so that the result below does not rest on
    // it.
    setPolicyWord(kHkeyLocalMachine, u"Data Transfer", u"Prevent host file creation using the wizard", 0);
    EXPECT_EQ(checkPolicyValueTriple(&verdict, dt, all, dt, creation, dt, wizard, 0), 0u);
    EXPECT_EQ(verdict, 0u);
}

}  // namespace
