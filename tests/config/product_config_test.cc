// ProductConfig: the recorded values, the stored paths, the writable paths with their fall-backs and
// caches, the folders on them and the install path for other modules.
#include "config/product_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/product_path_cache.h"
#include "config/product_paths.h"
#include "config/registry_values.h"
#include "entry/library_entry.h"
#include "os/debug_output.h"
#include "os/process_identity.h"
#include "os/registry.h"
#include "support/environment_variables.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;

// Runs ProductConfig against a registry and folders under the test root and checks return codes,
// stored values, folder modes and debug lines. A writable path comes from the cache, else from the
// shell folder, else from the stored path, else from a last resort: the install path for the
// common one, the user's data directory for the user one. A new result is stored in the registry
// and cached outside the ProductConfig object, so tests reset the caches and count the "anew"
// lines to tell a computed answer from a cached one.
constexpr char16_t kMachineKey[] = u"Software\\VYR\\Velmora\\CurrentVersion";
constexpr char16_t kCommonKey[] = u"Software\\VYR\\Velmora\\CurrentVersion\\Common";
constexpr char16_t kUserKey[] = u"Software\\VYR\\Velmora Quenda\\CurrentVersion";

// This helper and the next copy unit by unit, which is right for ASCII alone, so the paths
// compared through them must be ASCII.
std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
std::string ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

void setString(HKEY root, const char16_t* path, const char16_t* name, const std::u16string& value) {
    hlx::test::putString(root, path, name, value);
}

using hlx::test::getString;

class ProductConfigTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        // The variable goes first and the caches second: the caching decision is made once and
        // then kept, so a change of the variable counts only after a reset.
        env_.unset("HLX_DISABLE_PATH_CACHING");
        hlx::config::resetPathCachesForTest();
        wasInitialized_ = libraryInitialized.load();
        libraryInitialized.store(1);
        // The callback holds this, so TearDown has to remove it before debug_ is gone.
        setDebugOutputCapture([this](std::string_view text) { debug_.emplace_back(text); });
        install_ = path("install");
        mkdir(install_.c_str(), 0755);
        // The common paths fall back to this folder in the end, so it must exist and be recorded
        // before a test runs.
        setString(kHkeyLocalMachine, kMachineKey, u"InstallPath", wide(install_));
    }
    void TearDown() override {
        setDebugOutputCapture({});
        libraryInitialized.store(wasInitialized_);
        hlx::config::resetPathCachesForTest();
        TestRoot::TearDown();
    }
    size_t count(const std::string& text) const {
        size_t n = 0;
        for (const std::string& line : debug_) n += line == text ? 1 : 0;
        return n;
    }
    std::u16string cwp() const {
        char16_t buffer[260];
        config_.getCommonWritablePathW(buffer);
        return buffer;
    }
    // lstat looks at a link itself and not at its target. The mask 07777 keeps the sticky bit, so
    // 01777 and 0777 are told apart.
    static uint32_t modeOf(const std::string& p) {
        struct stat st {};
        EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }
    std::string commonDocuments() const { return root() + "/machine/Documents/VYR/Velmora"; }
    std::string userDocuments() const { return root() + "/home/VYR/Velmora"; }
    // Makes the common documents folder unavailable (a file stands in its place).
    void breakCommonShellFolder() {
        // A regular file where the folder should be makes creation fail for root too, which taking
        // away permissions would not do.
        mkdir(path("machine").c_str(), 0755);
        std::ofstream(path("machine/Documents")) << "x";
    }

    hlx::test::EnvironmentVariables env_;
    uint8_t wasInitialized_ = 0;
    std::vector<std::string> debug_;
    std::string install_;
    ProductConfig config_;
};

TEST_F(ProductConfigTest, RecordedValuesReadAsStoredOrEmpty) {
    setString(kHkeyLocalMachine, kMachineKey, u"MRIPath", u"/opt/velmora/mri");
    EXPECT_EQ(config_.getInstallPathW(), wide(install_));
    EXPECT_EQ(std::string(config_.getInstallPath()), install_);
    EXPECT_EQ(config_.getInstallPath().codePage, 0u);
    EXPECT_EQ(config_.getInstallPath().bigEndian, 1u);
    EXPECT_EQ(config_.getMRIPathW(), u"/opt/velmora/mri");
    setString(kHkeyLocalMachine, kMachineKey, u"MRIPath", u"");
    EXPECT_EQ(config_.getMRIPathW(), u"");
}

TEST_F(ProductConfigTest, InstallPathForOtherModules) {
    uint32_t length = static_cast<uint32_t>(install_.size());
    char narrow[300];
    // The size counts bytes with the terminator. For a path of 10 characters, 10 is refused with
    // 111 and size becomes 11; the second call passes that 11 back and succeeds.
    uint32_t size = length;  // one byte short
    EXPECT_EQ(getProductInstallPath(narrow, &size), 111u);
    EXPECT_EQ(size, length + 1);
    EXPECT_EQ(getProductInstallPath(narrow, &size), 0u);  // exactly length + 1
    EXPECT_EQ(std::string(narrow), install_);
    char16_t widePath[300];
    // The wide form also counts bytes, not units: 10 characters need 2 * 11 = 22, so 21 is one
    // byte short.
    size = 2 * length + 1;
    EXPECT_EQ(getProductInstallPathW(widePath, &size), 111u);
    EXPECT_EQ(size, 2 * (length + 1));
    EXPECT_EQ(getProductInstallPathW(widePath, &size), 0u);
    EXPECT_EQ(std::u16string(widePath), wide(install_));
    EXPECT_EQ(getProductInstallPath(nullptr, &size), 4014u);
    EXPECT_EQ(getProductInstallPath(narrow, nullptr), 4014u);
    // With an empty record there is no path to return, so even a large buffer gives an error.
    setString(kHkeyLocalMachine, kMachineKey, u"InstallPath", u"");
    size = sizeof narrow;
    EXPECT_EQ(getProductInstallPath(narrow, &size), 4006u);
}

TEST_F(ProductConfigTest, StoredPathsThatDoNotFitReadAsNone) {
    char16_t buffer[260];
    // The buffer takes 260 units with the terminator, so 259 characters are the longest that fit.
    // A longer path is not cut: the buffer is emptied while the return code stays 0, so a caller
    // has to look at the buffer.
    struct Case {
        size_t length;
        bool fits;
    } cases[] = {{259, true}, {260, false}, {2048, false}};
    for (const Case& c : cases) {
        std::u16string value = u"/" + std::u16string(c.length - 1, u'c');
        setString(kHkeyLocalMachine, kCommonKey, u"", value);
        setString(kHkeyCurrentUser, kUserKey, u"", value);
        EXPECT_EQ(config_.getStoredCommonPathW(buffer), 0u);
        EXPECT_EQ(std::u16string(buffer), c.fits ? value : u"") << c.length;
        EXPECT_EQ(config_.getStoredUserPathW(buffer), 0u);
        EXPECT_EQ(std::u16string(buffer), c.fits ? value : u"") << c.length;
    }
    config_.setStoredUserPath("/home/someone/VYR/Velmora");
    char narrow[260];
    config_.getStoredUserPath(narrow);
    EXPECT_EQ(std::string(narrow), "/home/someone/VYR/Velmora");
    config_.getStoredUserPathOfHive(narrow, currentUserName().c_str());
    EXPECT_EQ(std::string(narrow), "/home/someone/VYR/Velmora");
    // The buffer still holds the earlier path, so the empty result shows that an unknown user
    // clears it.
    config_.getStoredUserPathOfHive(narrow, "no-such-user-of-this-test");
    EXPECT_EQ(std::string(narrow), "");
}

TEST_F(ProductConfigTest, CommonPathsListGrowsWithoutDuplicatesInAnyCase) {
    // The second path equals the first when case is ignored, so it is dropped and the first
    // spelling stays. The narrow form adds to the same comma-separated list.
    config_.addCommonPathW(u"/a/VYR/Velmora");
    config_.addCommonPathW(u"/A/vyr/VELMORA");
    config_.addCommonPath("/b");
    EXPECT_EQ(getString(kHkeyLocalMachine, kCommonKey, u"CommonPaths"), u"/a/VYR/Velmora,/b");
}

TEST_F(ProductConfigTest, CommonWritablePathIsFoundStoredAndCached) {
    char16_t buffer[260];
    // 1 tells that the path was newly stored, 0 that the stored or cached one still holds.
    EXPECT_EQ(config_.getCommonWritablePathW(buffer), 1u);
    EXPECT_EQ(config_.getCommonWritablePathW(buffer), 0u);  // from the cache
    EXPECT_EQ(std::u16string(buffer), wide(commonDocuments()));
    EXPECT_EQ(count("Getting CWP anew"), 1u);
    EXPECT_EQ(getString(kHkeyLocalMachine, kCommonKey, u""), wide(commonDocuments()));
    EXPECT_EQ(getString(kHkeyLocalMachine, kCommonKey, u"CommonPaths"), wide(commonDocuments()));
    // Both levels made below Documents are open to all users, with the sticky bit that keeps users
    // from deleting each other's entries.
    EXPECT_EQ(modeOf(commonDocuments()), 01777u);
    EXPECT_EQ(modeOf(root() + "/machine/Documents/VYR"), 01777u);

    // Another process (a fresh cache) finds the same path: nothing is stored anew.
    hlx::config::resetPathCachesForTest();
    // The path is worked out again but equals the stored one, so the answer is 0 and the list gets
    // no second entry.
    EXPECT_EQ(config_.getCommonWritablePathW(buffer), 0u);
    EXPECT_EQ(getString(kHkeyLocalMachine, kCommonKey, u"CommonPaths"), wide(commonDocuments()));
}

TEST_F(ProductConfigTest, ConcurrentFirstCallsComputeOnce) {
    std::vector<std::u16string> found(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < found.size(); ++i) {
        threads.emplace_back([&found, i] {
            // An object per thread: the single computation counted below shows that the cache is
            // shared between objects.
            ProductConfig config;
            char16_t buffer[260];
            config.getCommonWritablePathW(buffer);
            found[i] = buffer;
            config.getUserWritablePathW(buffer, 0);
            found[i] += buffer;
        });
    }
    for (std::thread& t : threads) t.join();
    for (const std::u16string& f : found) EXPECT_EQ(f, wide(commonDocuments()) + wide(userDocuments()));
    // Eight first calls race, yet one computes and the others get its result; the caching decision
    // is likewise announced once.
    EXPECT_EQ(count("Getting CWP anew"), 1u);
    EXPECT_EQ(count("Getting UWP anew"), 1u);
    EXPECT_EQ(count("Path caching is ON"), 1u);
}

TEST_F(ProductConfigTest, CachingOffRecomputesEveryTime) {
    for (const char* value : {"*ALL", "yes"}) {
        env_.set("HLX_DISABLE_PATH_CACHING", value);
        // Without this reset the decision made for the earlier value would still hold.
        hlx::config::resetPathCachesForTest();
        debug_.clear();
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(cwp().empty());
            char16_t buffer[260];
            config_.getUserWritablePathW(buffer, 0);
        }
        EXPECT_EQ(count("Getting CWP anew"), 3u) << value;
        EXPECT_EQ(count("Getting UWP anew"), 3u) << value;
        EXPECT_EQ(count("Using cached UWP"), 0u);
    }
    // An empty value counts as not set: three calls now make one computation.
    env_.set("HLX_DISABLE_PATH_CACHING", "");
    hlx::config::resetPathCachesForTest();
    debug_.clear();
    for (int i = 0; i < 3; ++i) cwp();
    EXPECT_EQ(count("Getting CWP anew"), 1u);
}

TEST_F(ProductConfigTest, StoredCommonPathStandsInWhenTheShellFolderFails) {
    breakCommonShellFolder();
    std::string stored = path("shared");
    mkdir(stored.c_str(), 0755);
    setString(kHkeyLocalMachine, kCommonKey, u"", wide(stored));
    char16_t buffer[260];
    // 0, because the path in use is the one already stored.
    EXPECT_EQ(config_.getCommonWritablePathW(buffer), 0u);
    EXPECT_EQ(std::u16string(buffer), wide(stored));
    EXPECT_EQ(getString(kHkeyLocalMachine, kCommonKey, u"CommonPaths"), std::nullopt);  // nothing written
    // -2147467259 is 0x80004005 read as a signed 32-bit number, the code getCommonDocumentsPathW
    // returns below when the same folder is blocked.
    EXPECT_EQ(count("NewCommonSymPathW(46): SHGFP rc = -2147467259"), 1u);
}

TEST_F(ProductConfigTest, AStoredCommonPathMustBeAnOwnedDirectoryNotALink) {
    breakCommonShellFolder();
    std::string real = path("real");
    mkdir(real.c_str(), 0755);
    symlink(real.c_str(), path("link").c_str());
    std::ofstream(path("file")) << "x";
    // Four candidates that must be refused: a link though its target would pass, a relative path,
    // a plain file and a path that does not exist.
    for (std::string candidate : {std::string("relative/dir"), path("link"), path("file"), path("missing")}) {
        // Without the reset the install path cached in the round before would answer, and the new
        // candidate would not be looked at.
        hlx::config::resetPathCachesForTest();
        setString(kHkeyLocalMachine, kCommonKey, u"", wide(candidate));
        char16_t buffer[260];
        EXPECT_EQ(config_.getCommonWritablePathW(buffer), 1u) << candidate;
        EXPECT_EQ(std::u16string(buffer), wide(install_)) << candidate;  // the install path instead
        EXPECT_EQ(getString(kHkeyLocalMachine, kCommonKey, u""), wide(install_));  // and stored over it
    }
    EXPECT_TRUE(hlx::config::acceptableCommonPath(wide(real).c_str()));
    // Giving a folder to another user needs root, so this case runs only then.
    if (geteuid() == 0) {
        // A directory of another user (root may give it away).
        std::string foreign = path("foreign");
        mkdir(foreign.c_str(), 0755);
        ASSERT_EQ(chown(foreign.c_str(), 4321, 4321), 0);
        EXPECT_FALSE(hlx::config::acceptableCommonPath(wide(foreign).c_str()));
    }
}

TEST_F(ProductConfigTest, BeforeTheLibraryEntryNothingIsCached) {
    // With the flag at 0 the shell folders give nothing and results are not kept, so each call
    // works out the path again.
    libraryInitialized.store(0);
    char16_t buffer[260];
    // No stored path: the install path, stored and listed.
    EXPECT_EQ(config_.getCommonWritablePathW(buffer), 1u);
    EXPECT_EQ(std::u16string(buffer), wide(install_));
    EXPECT_EQ(getString(kHkeyLocalMachine, kCommonKey, u"CommonPaths"), wide(install_));
    // A stored path is the CWP while the shell folders give nothing.
    std::string stored = path("stored");
    mkdir(stored.c_str(), 0755);
    setString(kHkeyLocalMachine, kCommonKey, u"", wide(stored));
    EXPECT_EQ(config_.getCommonWritablePathW(buffer), 0u);
    EXPECT_EQ(std::u16string(buffer), wide(stored));
    EXPECT_EQ(count("Getting CWP anew"), 2u);
    // After the entry: computed anew, the shell folder's path stored and listed.
    libraryInitialized.store(1);
    EXPECT_EQ(config_.getCommonWritablePathW(buffer), 1u);
    EXPECT_EQ(std::u16string(buffer), wide(commonDocuments()));
    // The folder named by stored is absent from the list: setString wrote it straight to the
    // registry, and using it did not add it.
    EXPECT_EQ(getString(kHkeyLocalMachine, kCommonKey, u"CommonPaths"),
              wide(install_) + u"," + wide(commonDocuments()));
    EXPECT_EQ(count("Getting CWP anew"), 3u);
}

TEST_F(ProductConfigTest, UserWritablePathIsFoundStoredAndCachedPerUser) {
    char16_t buffer[260];
    EXPECT_EQ(config_.getUserWritablePathW(buffer, 0), 1u);
    EXPECT_EQ(std::u16string(buffer), wide(userDocuments()));
    EXPECT_EQ(modeOf(userDocuments()), 0700u);
    EXPECT_EQ(getString(kHkeyCurrentUser, kUserKey, u""), wide(userDocuments()));
    EXPECT_EQ(config_.getUserWritablePathW(buffer, 0), 0u);
    EXPECT_EQ(count("Using cached UWP"), 1u);

    // A token that names no known user is never cached: each call looks anew.
    debug_.clear();
    // The debug lines were cleared just before, so the count of 2 belongs to these two calls
    // alone.
    config_.getUserWritablePathW(buffer, 0x44);
    config_.getUserWritablePathW(buffer, 0x44);
    EXPECT_EQ(count("Getting UWP anew"), 2u);
    EXPECT_EQ(std::u16string(buffer), wide(userDocuments()));  // the stored path of the current user

    char narrow[260];
    EXPECT_EQ(config_.getUserWritablePath(narrow, 0), 0u);
    EXPECT_EQ(std::string(narrow), userDocuments());
}

TEST_F(ProductConfigTest, UserWritablePathFallsBackToTheUsersDataDirectory) {
    libraryInitialized.store(0);  // no shell folder, nothing stored, no "Personal"
    char16_t buffer[260];
    EXPECT_EQ(config_.getUserWritablePathW(buffer, 0), 1u);
    EXPECT_EQ(std::u16string(buffer), wide(root() + "/user/VYR/Velmora"));
    EXPECT_EQ(modeOf(root() + "/user/VYR/Velmora"), 0700u);
    // The "Personal" value comes before it.
    setString(kHkeyCurrentUser, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", u"Personal",
              u"/docs");
    // The first call stored its own result. Emptying that value lets "Personal" decide and not the
    // stored path.
    setString(kHkeyCurrentUser, kUserKey, u"", u"");
    EXPECT_EQ(config_.getUserWritablePathW(buffer, 0), 1u);
    EXPECT_EQ(std::u16string(buffer), u"/docs/VYR/Velmora");
}

TEST_F(ProductConfigTest, FoldersStandOnTheWritablePaths) {
    // These two values are folder names, not paths: the service folder is joined to the writable
    // path and the trace folder to the service folder.
    setString(kHkeyLocalMachine, kMachineKey, u"ServiceFolder", u"Service");
    setString(kHkeyLocalMachine, kMachineKey, u"TraceFolder", u"Trace");
    EXPECT_EQ(ascii(config_.getServiceFolderW()), userDocuments() + "/Service");
    EXPECT_EQ(ascii(config_.getTraceFolderW()), userDocuments() + "/Service/Trace");
    // Argument 1 moves the base from the user's path to the common one; the mode of the created
    // folder follows its base, 0700 or 01777.
    EXPECT_EQ(ascii(config_.getTraceFolderW(1)), commonDocuments() + "/Service/Trace");
    EXPECT_EQ(ascii(config_.getClassesFolderW()), commonDocuments() + "/Classes");
    EXPECT_EQ(std::string(config_.getClassesFolder()), commonDocuments() + "/Classes");
    EXPECT_EQ(modeOf(userDocuments() + "/Service/Trace"), 0700u);
    EXPECT_EQ(modeOf(commonDocuments() + "/Service/Trace"), 01777u);
    EXPECT_EQ(modeOf(commonDocuments() + "/Classes"), 01777u);
    char narrow[260];
    EXPECT_EQ(std::string(config_.getTraceFolderPath(narrow)), userDocuments() + "/Service/Trace");

    // An empty trace folder still gets the separator and ends in "/Service/", while an empty
    // service folder, checked next, adds nothing at all.
    setString(kHkeyLocalMachine, kMachineKey, u"TraceFolder", u"");
    EXPECT_EQ(ascii(config_.getTraceFolderW()), userDocuments() + "/Service/");
    setString(kHkeyLocalMachine, kMachineKey, u"ServiceFolder", u"");
    EXPECT_EQ(ascii(config_.getServiceFolderW()), userDocuments());
}

TEST_F(ProductConfigTest, FreeFunctionsAppendAndCreate) {
    char16_t buffer[260];
    // The free functions create the levels they append and return the path besides filling the
    // buffer. A null or empty suffix gives the bare writable path without a slash at its end.
    EXPECT_EQ(ascii(getUserWritablePathW(buffer, u"x/y", 0)), userDocuments() + "/x/y");
    EXPECT_EQ(modeOf(userDocuments() + "/x/y"), 0700u);
    EXPECT_EQ(ascii(getUserWritablePathW(buffer, nullptr, 0)), userDocuments());
    char narrow[260];
    EXPECT_EQ(std::string(getCommonWritablePath(narrow, "z")), commonDocuments() + "/z");
    EXPECT_EQ(modeOf(commonDocuments() + "/z"), 01777u);
    EXPECT_EQ(std::string(getCommonWritablePath(narrow, "")), commonDocuments());
}

TEST_F(ProductConfigTest, ShellFolderPathsAndTheirFallBacks) {
    char16_t buffer[260];
    EXPECT_EQ(config_.getUserAppDataPathW(buffer), 0u);
    EXPECT_EQ(ascii(buffer), root() + "/home/.local/share/VYR/Velmora");
    EXPECT_EQ(config_.getCommonAppDataPathW(buffer), 0u);
    EXPECT_EQ(ascii(buffer), root() + "/machine/AppData/VYR/Velmora");
    EXPECT_EQ(modeOf(root() + "/machine/AppData/VYR/Velmora"), 01777u);
}

TEST_F(ProductConfigTest, ShellFolderPathsFallBackToTheInstallPath) {
    char16_t buffer[260];
    breakCommonShellFolder();
    // The failure code is returned although the buffer holds a path, so a caller can tell a
    // fall-back from the real folder.
    EXPECT_EQ(config_.getCommonDocumentsPathW(buffer), 0x80004005u);
    EXPECT_EQ(ascii(buffer), install_);
    std::ofstream(path("home")) << "x";  // no user folders either
    EXPECT_EQ(config_.getUserAppDataPathW(buffer), 0x8007010Bu);
    EXPECT_EQ(ascii(buffer), install_);
}

}  // namespace
