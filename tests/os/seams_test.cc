// The seams that later parts of the library fill: debugger output, trace records, failure messages,
// the visible-desktop test, logical names and by-ordinal lookup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "os/debug_output.h"
#include "os/desktop.h"
#include "os/logical_names.h"
#include "os/message_seam.h"
#include "os/module.h"
#include "os/module_ordinals.h"
#include "os/last_error.h"
#include "support/test_root.h"

namespace {

TEST(DebugOutput, ReachesTheCaptureSink) {
    std::vector<std::string> seen;
    // The sink keeps a reference to the local `seen`, so it has to be replaced by an empty
    // function before the test returns. The text sent after that shows the removal took effect:
    // `seen` must still hold one entry.
    hlx::os::setDebugOutputCapture([&](std::string_view text) { seen.emplace_back(text); });
    hlx::os::outputDebugString("path: one");
    hlx::os::setDebugOutputCapture({});
    hlx::os::outputDebugString("path: two");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "path: one");
}

// The sink lambda below captures nothing and reaches its store through this global.
std::vector<hlx::os::FailureMessage> gMessages;

TEST(MessageSeam, DeliversToTheInstalledSinkOnly) {
    gMessages.clear();
    hlx::os::FailureMessage message;
    message.component = "NLS";
    message.library = "hlxcomsg.dll";
    message.number = 4021;
    hlx::os::reportFailureMessage(message);  // no sink: dropped
    // The setter hands back the sink it replaced; putting that back afterwards leaves later tests
    // in this process as they were.
    auto previous = hlx::os::setMessageSink([](const hlx::os::FailureMessage& m) { gMessages.push_back(m); });
    hlx::os::reportFailureMessage(message);
    hlx::os::setMessageSink(previous);
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].number, 4021u);
    EXPECT_EQ(gMessages[0].component, "NLS");
}

TEST(Desktop, HeadlessUnlessAUiHostSaysOtherwise) {
    EXPECT_FALSE(hlx::os::hasVisibleDesktop());
    // The answer cannot be remembered from the first call: the same question gives false, then
    // true under this probe, then false once the earlier one is back.
    auto previous = hlx::os::setDesktopProbe([] { return true; });
    EXPECT_TRUE(hlx::os::hasVisibleDesktop());
    hlx::os::setDesktopProbe(previous);
    EXPECT_FALSE(hlx::os::hasVisibleDesktop());
}

TEST(LogicalNames, MapToTheirLinuxFiles) {
    using hlx::os::LogicalKind;
    // A code library drops its extension, .dll or .ocx, is lower-cased and gets "lib" and ".so"; a
    // message resource becomes a .cat file; a program loses .exe and a backslash-separated
    // directory.
    EXPECT_EQ(hlx::os::fileForLogicalName("tsq7ssl.dll", LogicalKind::CodeLibrary), "libtsq7ssl.so");
    EXPECT_EQ(hlx::os::fileForLogicalName("HLXUNPLS.DLL", LogicalKind::CodeLibrary), "libhlxunpls.so");
    EXPECT_EQ(hlx::os::fileForLogicalName("hhctrl.ocx", LogicalKind::CodeLibrary), "libhhctrl.so");
    EXPECT_EQ(hlx::os::fileForLogicalName("hlxcomsg.dll", LogicalKind::MessageResource), "hlxcomsg.cat");
    EXPECT_EQ(hlx::os::fileForLogicalName("hlxsvd.exe", LogicalKind::Program), "hlxsvd");
    EXPECT_EQ(hlx::os::fileForLogicalName("C:\\dir\\hlxsvd.exe", LogicalKind::Program), "hlxsvd");
}

using ProgramPathTest = hlx::test::TestRoot;

TEST_F(ProgramPathTest, ProgramsComeFromTheProgramDirOrTheInstall) {
    // A value inherited from the caller's environment would decide the first result, so it is
    // cleared beforehand.
    unsetenv("HLX_PROGRAM_DIR");
    EXPECT_EQ(hlx::os::programPath("hlxsvd.exe"), root() + "/install/bin/hlxsvd");
    setenv("HLX_PROGRAM_DIR", "/opt/x/bin", 1);
    EXPECT_EQ(hlx::os::programPath("hlxsvd.exe"), "/opt/x/bin/hlxsvd");
    unsetenv("HLX_PROGRAM_DIR");
}

int sampleFunction() { return 42; }
int sampleData = 7;

TEST(ModuleOrdinals, LookupFindsRegisteredEntriesByModuleAndOrdinal) {
    // The ordinals leave a gap, so the lookup of 3 shows that matching goes by the stored number
    // and not by position in the table.
    static const hlx::os::OrdinalEntry entries[] = {
        {2, "sampleFunction", reinterpret_cast<const void*>(&sampleFunction)},
        {5, "sampleData", &sampleData},
    };
    {
        // The inner block ends this object's life, which is what takes the table out of the lookup
        // before the last check.
        hlx::os::OrdinalTableRegistration registration("hlxtest.dll", entries, 2);
        EXPECT_EQ(hlx::os::findByOrdinal("HLXTEST.DLL", 2), reinterpret_cast<const void*>(&sampleFunction));
        EXPECT_EQ(hlx::os::findByOrdinal("hlxtest.dll", 5), &sampleData);
        EXPECT_STREQ(hlx::os::nameOfOrdinal("hlxtest.dll", 5), "sampleData");
        EXPECT_EQ(hlx::os::findByOrdinal("hlxtest.dll", 3), nullptr);
        EXPECT_EQ(hlx::os::findByOrdinal("other.dll", 2), nullptr);
        // Zeroing the code first ties the 127 (procedure not found) to the call that follows.
        hlx::os::setLastError(0);
        EXPECT_EQ(hlx::os::getProcAddressByOrdinal("hlxtest.dll", 9), nullptr);
        EXPECT_EQ(hlx::os::getLastError(), 127u);
    }
    EXPECT_EQ(hlx::os::findByOrdinal("hlxtest.dll", 2), nullptr);  // gone with its registration
}

TEST(Module, MissingLibraryAndSymbolGiveTheWindowsCodes) {
    hlx::os::setLastError(0);
    EXPECT_EQ(hlx::os::loadLibrary("nosuchlibrary.dll"), nullptr);
    EXPECT_EQ(hlx::os::getLastError(), 126u);
    void* self = hlx::os::loadLibraryFile(std::getenv("HLX_TEST_LIBRARY"));
    // The symbol checks need a real library and run just when the one named by HLX_TEST_LIBRARY
    // loads.
    if (self != nullptr) {
        EXPECT_EQ(hlx::os::getProcAddress(self, "noSuchSymbol"), nullptr);
        EXPECT_EQ(hlx::os::getLastError(), 127u);
        EXPECT_TRUE(hlx::os::freeLibrary(self));
    }
    EXPECT_FALSE(hlx::os::freeLibrary(nullptr));
    EXPECT_EQ(hlx::os::getLastError(), 6u);
}

}  // namespace
