// The environment export and import front ends: the default file below the install path, the
// protection of an existing file and environment, no file left by a failed export, and both forms.
#include "admin/environment_files.h"

#include <sys/stat.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "config/env_file_layout.h"
#include "config/environment_scope.h"
#include "config/registry_primitives.h"
#include "config/registry_values.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;

// One byte becomes one UTF-16 unit, so only ASCII paths come through unchanged.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string environmentKey(const std::u16string& name) {
    return std::u16string(hlx::config::envfile::kEnvironmentsPath) + name;
}

// Each test begins with an environment "Home" that has one subkey, SYSTEM1, and with an install
// directory that exists on disk but is not yet recorded in the registry. Exports and imports are
// then judged by their return codes, the files on disk and the registry values.
class EnvironmentFiles : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        hlx::test::putString(kHkeyCurrentUser, environmentKey(u"Home") + u"\\SYSTEM1", u"Description", u"first");
        mkdir(path("install").c_str(), 0700);
    }
    // Kept out of SetUp because one test first needs the export to fail for want of a recorded
    // path.
    void setInstallPath() {
        hlx::test::putString(kHkeyLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion", u"InstallPath",
                             wide(path("install")));
    }
    // A failure of stat for whatever reason counts as absent.
    static bool exists(const std::string& file) {
        struct stat st;
        return stat(file.c_str(), &st) == 0;
    }
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    hlx::test::EnvironmentScope environment_;
};

TEST_F(EnvironmentFiles, ExportThenImportWithTheReplaceFlag) {
    const std::u16string file = wide(path("home.env"));
    ASSERT_EQ(hlxAD_ExportEnvironmentW(u"Home", file.c_str(), 0), 0u);
    ASSERT_TRUE(exists(path("home.env")));

    char16_t name[101] = {};
    // Without the replace flag an existing environment gives 8506, but the name read from the file
    // is handed back all the same.
    EXPECT_EQ(hlxAD_ImportEnvironmentW(file.c_str(), name, 0), 8506u);
    EXPECT_EQ(std::u16string(name), u"Home");
    // Gone from the registry: the import recreates it.
    deleteKeyTreeW(kHkeyCurrentUser, environmentKey(u"Home").c_str());
    // Clearing the buffer makes sure that the name checked next comes from the second import and
    // not from the first.
    std::fill(std::begin(name), std::end(name), 0);
    ASSERT_EQ(hlxAD_ImportEnvironmentW(file.c_str(), name, 0), 0u);
    EXPECT_EQ(std::u16string(name), u"Home");
    // The key tree was deleted, so this value can only have come out of the file.
    EXPECT_EQ(hlx::test::getString(kHkeyCurrentUser, environmentKey(u"Home") + u"\\SYSTEM1", u"Description"),
              u"first");
    // The environment exists again after the import above; flag 1 lets the call replace it, where
    // flag 0 gave 8506.
    EXPECT_EQ(hlxAD_ImportEnvironmentW(file.c_str(), name, 1), 0u);

    EXPECT_EQ(hlxAD_ImportEnvironmentW(nullptr, name, 1), 4014u);
    EXPECT_EQ(hlxAD_ImportEnvironmentW(file.c_str(), nullptr, 1), 4014u);
    EXPECT_EQ(hlxAD_ImportEnvironmentW(wide(path("none.env")).c_str(), name, 1), 2u);
}

TEST_F(EnvironmentFiles, AnExistingFileIsKeptUnlessOverwriteIsSet) {
    const std::string file = path("kept.env");
    std::ofstream(file) << "old";
    EXPECT_EQ(hlxAD_ExportEnvironmentW(u"Home", wide(file).c_str(), 0), 80u);
    EXPECT_EQ(contents(file), "old");
    EXPECT_EQ(hlxAD_ExportEnvironmentW(u"Home", wide(file).c_str(), 1), 0u);
    EXPECT_NE(contents(file), "old");
}

TEST_F(EnvironmentFiles, AMissingEnvironmentLeavesNoFile) {
    struct Case {
        bool fileBefore;
        uint32_t overwrite;
        uint32_t rc;
    };
    // The check for an existing file comes before the one for the environment: with a file and no
    // overwrite the code is 80, not 8505. With overwrite the old file is gone after the failed
    // export.
    for (const Case& c : {Case{false, 0, 8505}, Case{false, 1, 8505}, Case{true, 1, 8505}, Case{true, 0, 80}}) {
        const std::string file = path("missing.env");
        // Each row needs a known start, and a file kept by an earlier row would change the result.
        // That there may be nothing to remove does not matter.
        unlink(file.c_str());
        if (c.fileBefore) std::ofstream(file) << "old";
        EXPECT_EQ(hlxAD_ExportEnvironmentW(u"Nowhere", wide(file).c_str(), c.overwrite), c.rc);
        EXPECT_EQ(exists(file), c.rc == 80u) << c.fileBefore << c.overwrite;
        // The narrow form runs on what the wide call left. In the last row the file is still there
        // and gives 80 again; in the third it has gone, and the export must not leave a new one.
        EXPECT_EQ(hlxAD_ExportEnvironment("Nowhere", file.c_str(), c.overwrite), c.rc);
        EXPECT_EQ(exists(file), c.rc == 80u);
    }
    EXPECT_EQ(hlxAD_ExportEnvironmentW(nullptr, u"x", 1), 4014u);
    EXPECT_EQ(hlxAD_ExportEnvironment(nullptr, "x", 1), 4014u);
}

TEST_F(EnvironmentFiles, TheDefaultFileLiesInTheInstallDirectory) {
    // No install path recorded: the getter's code.
    EXPECT_EQ(hlxAD_ExportEnvironmentW(u"Home", nullptr, 0), 4006u);
    // An empty file name asks for the default file just as a null one does.
    EXPECT_EQ(hlxAD_ExportEnvironment("Home", "", 0), 4006u);
    setInstallPath();
    const std::string file = path("install/Home.env");
    ASSERT_EQ(hlxAD_ExportEnvironmentW(u"Home", u"", 0), 0u);
    EXPECT_TRUE(exists(file));
    // The wide export above has already written install/Home.env, so the narrow form must find the
    // same default path to return 80.
    EXPECT_EQ(hlxAD_ExportEnvironment("Home", nullptr, 0), 80u);
    ASSERT_EQ(hlxAD_ExportEnvironment("Home", nullptr, 1), 0u);
    char name[101] = {};
    EXPECT_EQ(hlxAD_ImportEnvironment(file.c_str(), name, 0), 8506u);
    EXPECT_STREQ(name, "Home");
    EXPECT_EQ(hlxAD_ImportEnvironment(file.c_str(), name, 1), 0u);
    EXPECT_EQ(hlxAD_ImportEnvironment(nullptr, name, 1), 4014u);
}

TEST_F(EnvironmentFiles, TheDefaultFileNeverLeavesTheInstallDirectory) {
    setInstallPath();
    // The key has to exist, so that the refusal comes from the path and not from a missing
    // environment.
    hlx::test::putKey(kHkeyCurrentUser, environmentKey(u"a/../../b"));
    EXPECT_EQ(hlxAD_ExportEnvironmentW(u"a/../../b", nullptr, 1), 123u);
    EXPECT_EQ(hlxAD_ExportEnvironment("a/../../b", nullptr, 1), 123u);
    // Joined to the install directory, "a/../../b" would climb to the test root and give b.env
    // there, so that is where a stray file would show.
    EXPECT_FALSE(exists(path("b.env")));
    // A default path of 260 characters or more is refused.
    const std::u16string longName(250, u'n');
    // Counts install path, separator, 250 name characters, ".env" and terminator; 261 in all means
    // a path of at least 260 characters, the shortest that is refused.
    ASSERT_GE(path("install").size() + 1 + longName.size() + 4 + 1, 261u);
    hlx::test::putKey(kHkeyCurrentUser, environmentKey(longName));
    EXPECT_EQ(hlxAD_ExportEnvironmentW(longName.c_str(), nullptr, 1), 206u);
}

}  // namespace
