/*
 * Loads one real shared library, whose path comes from an environment variable, by path and by
 * Windows-style name, in narrow and wide text, and looks up an entry in it. The failure test
 * provokes errors in a fixed order and compares return codes, cleared outputs and captured trace
 * lines. Modules are released explicitly through hlx::os::freeLibrary, once for each successful
 * load.
 */
#include "platform/pi_co_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "os/module.h"
#include "platform/trace_capture.h"
#include "support/test_root.h"

namespace {

using PiCoLibraryTest = hlx::test::TestRoot;

// Null when the variable is unset, which the first test asserts before using the path.
const char* testLibrary() { return std::getenv("HLX_TEST_LIBRARY"); }

TEST_F(PiCoLibraryTest, LoadsByPathOrByLogicalNameAndFindsEntries) {
    ASSERT_NE(testLibrary(), nullptr);
    PiCoLibrary byPath;
    ASSERT_EQ(byPath.LoadLibrary(testLibrary()), 0u);
    void* entry = nullptr;
    EXPECT_EQ(byPath.GetProcAddress("dTraceComm", &entry), 0u);
    EXPECT_NE(entry, nullptr);
    void* wideEntry = nullptr;
    EXPECT_EQ(byPath.GetProcAddressW(u"dTraceComm", &wideEntry), 0u);
    EXPECT_EQ(wideEntry, entry);

    // "name.dll" in a directory is lib<name>.so in that directory.
    ASSERT_EQ(symlink(testLibrary(), path("libhlxcopy.so").c_str()), 0);
    PiCoLibrary byLogicalName;
    // The file part is matched in lower case: HLXCOPY.DLL finds the link libhlxcopy.so.
    EXPECT_EQ(byLogicalName.LoadLibrary(path("HLXCOPY.DLL").c_str()), 0u);
    PiCoLibrary wide;
    std::string narrowName = path("hlxcopy.dll");
    // Widens byte by byte, which is right for an ASCII path.
    std::u16string wideName(narrowName.begin(), narrowName.end());
    EXPECT_EQ(wide.LoadLibraryW(wideName.c_str()), 0u);
    EXPECT_EQ(wide.module(), byLogicalName.module());  // one library, loaded twice

    EXPECT_TRUE(hlx::os::freeLibrary(byPath.module()));
    EXPECT_TRUE(hlx::os::freeLibrary(byLogicalName.module()));
    EXPECT_TRUE(hlx::os::freeLibrary(wide.module()));
}

TEST_F(PiCoLibraryTest, FailuresGiveTheWindowsCodesAndTraceThem) {
    hlx::test::TraceCapture traces;
    PiCoLibrary library;
    EXPECT_EQ(library.LoadLibrary("nosuchlib.dll"), 126u);
    EXPECT_EQ(library.module(), nullptr);
    EXPECT_EQ(library.LoadLibraryW(u"nosuchwide.dll"), 126u);
    // A non-null start value shows that a failed lookup clears the output.
    void* entry = reinterpret_cast<void*>(1);
    EXPECT_EQ(library.GetProcAddress("DllMain", &entry), 6u);  // no library held
    EXPECT_EQ(entry, nullptr);

    ASSERT_EQ(library.LoadLibrary(testLibrary()), 0u);
    entry = reinterpret_cast<void*>(1);
    EXPECT_EQ(library.GetProcAddress("noSuchEntry", &entry), 127u);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(library.GetProcAddressW(u"dTrace\u00c4Comm", &entry), 127u);  // no ASCII name: the empty name
    hlx::os::freeLibrary(library.module());

    // Lines come in the order of the failing calls; the successful load between them adds none.
    auto lines = traces.of("Comm-System");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "picoos:LoadLibrary:nosuchlib.dll rc=126");
    EXPECT_EQ(lines[1], "picoos:LoadLibrary:nosuchwide.dll rc=126");
    EXPECT_EQ(lines[2], "picoos:GetProcAddress: rc=6");
    EXPECT_EQ(lines[3], "picoos:GetProcAddress: rc=127");
    EXPECT_EQ(lines[4], "picoos:GetProcAddress: rc=127");
}

}  // namespace
