/*
 * Checks how the program's directories are derived from environment variables, how paths are
 * joined, and how private directories are made and vetted. HLX_ROOT moves all places under one
 * directory; without it the XDG variables and fixed defaults apply. Directory functions return 0
 * on success, 5 when something unacceptable already stands at the path and 87 for a path that is
 * not absolute.
 */
#include "os/places.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "support/test_root.h"

namespace {

using PlacesTest = hlx::test::TestRoot;

TEST_F(PlacesTest, RootRelocatesEveryPlace) {
    hlx::os::Places places = hlx::os::currentPlaces();
    EXPECT_EQ(places.machineData, root() + "/machine");
    EXPECT_EQ(places.userData, root() + "/user");
    EXPECT_EQ(places.runtime, root() + "/run");
    EXPECT_EQ(places.machineRuntime, root() + "/machine-run");
    EXPECT_EQ(places.install, root() + "/install");
}

TEST_F(PlacesTest, DefaultsFollowTheXdgVariablesWithoutARoot) {
    // The root has to go first, because it takes precedence over the XDG variables set below.
    unsetenv("HLX_ROOT");
    setenv("XDG_CONFIG_HOME", "/home/u/.cfg", 1);
    setenv("XDG_RUNTIME_DIR", "/run/user/77", 1);
    hlx::os::Places places = hlx::os::currentPlaces();
    EXPECT_EQ(places.machineData, "/var/lib/velmora");
    EXPECT_EQ(places.userData, "/home/u/.cfg/velmora");
    EXPECT_EQ(places.runtime, "/run/user/77/velmora");
    EXPECT_EQ(places.machineRuntime, "/run/velmora");
    // The environment is read again on each call, so this takes effect at once. The fallback under
    // /tmp carries the effective user id, for instance /tmp/velmora-1000, which keeps users apart
    // in a shared directory.
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(hlx::os::currentPlaces().runtime, "/tmp/velmora-" + std::to_string(geteuid()));
    // The environment belongs to the whole process, so the made-up value is removed before other
    // tests run.
    unsetenv("XDG_CONFIG_HOME");
}

TEST(JoinPath, JoinsWithOneSlash) {
    EXPECT_EQ(hlx::os::joinPath("/a", "b"), "/a/b");
    EXPECT_EQ(hlx::os::joinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(hlx::os::joinPath("/a", "/b"), "/a/b");
    // An empty side adds no slash, so the other side comes back unchanged. A backslash is an
    // ordinary character here, not a separator.
    EXPECT_EQ(hlx::os::joinPath("", "b"), "b");
    EXPECT_EQ(hlx::os::joinPath("/a", ""), "/a");
    EXPECT_EQ(hlx::os::joinPath("/a", "b\\c"), "/a/b\\c");
}

TEST_F(PlacesTest, PrivateDirectoryIsCreated0700WithItsParents) {
    std::string dir = path("x/y/z");
    ASSERT_EQ(hlx::os::ensurePrivateDirectory(dir), 0u);
    struct stat st {};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(hlx::os::ensurePrivateDirectory(dir), 0u);  // again: still fine
}

TEST_F(PlacesTest, PrivateDirectoryNarrowsAnOpenModeOfItsOwn) {
    std::string dir = path("open");
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    // mkdir() applies the umask, so 0777 could have become 0755. chmod() sets the open mode for
    // certain.
    chmod(dir.c_str(), 0777);
    ASSERT_EQ(hlx::os::ensurePrivateDirectory(dir), 0u);
    struct stat st {};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PlacesTest, PrivateDirectoryRefusesASymbolicLinkAndAFile) {
    std::string target = path("target");
    // The target is a directory that would pass by itself, so the refusal can come just from the
    // link.
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    std::string link = path("link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(hlx::os::ensurePrivateDirectory(link), 5u);
    std::string file = path("file");
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(hlx::os::ensurePrivateDirectory(file), 5u);
    EXPECT_EQ(hlx::os::ensurePrivateDirectory("relative/dir"), 87u);
}

TEST_F(PlacesTest, PrivateDirectoryRefusesAnotherUsersDirectory) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a directory owned by another user";
    std::string dir = path("theirs");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // The mode is already 0700, which leaves the owner as the one thing wrong with this directory.
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    EXPECT_EQ(hlx::os::ensurePrivateDirectory(dir), 5u);
}

TEST_F(PlacesTest, RuntimeDirectoryIsPrivate) {
    std::string dir;
    ASSERT_EQ(hlx::os::ensureRuntimeDirectory(&dir), 0u);
    EXPECT_EQ(dir, root() + "/run");
    struct stat st {};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
