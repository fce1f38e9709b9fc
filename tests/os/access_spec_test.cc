// Access specs applied to directories: exact modes whatever the umask, links and other users refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "os/access_spec.h"
#include "support/test_root.h"

namespace {

class AccessSpecTest : public hlx::test::TestRoot {};

// Uses lstat so that a link would show its own mode, not its target's. The mask keeps the setuid,
// setgid and sticky bits along with the permissions, which 01777 needs.
uint32_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The owner is the user running the test, so applying the spec asks for no change of ownership.
hlx::os::AccessSpec specWithMode(uint32_t mode) {
    hlx::os::AccessSpec spec;
    spec.owner = hlx::os::effectiveUserId();
    spec.mode = mode;
    return spec;
}

TEST_F(AccessSpecTest, CreatesDirectoriesWithTheSpecsModeWhateverTheUmask) {
    // A plain mkdir under this umask would turn 01777 into 01700. The umask belongs to the whole
    // process, so it is put back before the checks, which go on after a failure.
    mode_t previous = umask(077);
    auto common = specWithMode(01777);
    EXPECT_EQ(hlx::os::createDirectory(path("common"), &common), 0u);
    // Without a spec the directory is private to its owner, 0700.
    EXPECT_EQ(hlx::os::createDirectory(path("private"), nullptr), 0u);
    umask(previous);
    EXPECT_EQ(modeOf(path("common")), 01777u);
    EXPECT_EQ(modeOf(path("private")), 0700u);
    EXPECT_EQ(hlx::os::createDirectory(path("common"), &common), 183u);         // exists
    EXPECT_EQ(hlx::os::createDirectory(path("no/such/parent"), &common), 3u);  // parent missing
}

TEST_F(AccessSpecTest, AppliesToOwnDirectoriesAndRefusesLinksAndFiles) {
    ASSERT_EQ(mkdir(path("dir").c_str(), 0700), 0);
    EXPECT_EQ(hlx::os::applyAccessToDirectory(path("dir"), specWithMode(0755)), 0u);
    EXPECT_EQ(modeOf(path("dir")), 0755u);
    ASSERT_EQ(symlink(path("dir").c_str(), path("link").c_str()), 0);
    // 267 is the Windows code for an invalid directory name. A link is refused even though it
    // leads to a directory, and so is a plain file.
    EXPECT_EQ(hlx::os::applyAccessToDirectory(path("link"), specWithMode(0777)), 267u);
    std::ofstream(path("file")) << "x";
    EXPECT_EQ(hlx::os::applyAccessToDirectory(path("file"), specWithMode(0777)), 267u);
    // Still 0755: the refused call through the link did not reach the directory behind it.
    EXPECT_EQ(modeOf(path("dir")), 0755u);
    EXPECT_EQ(hlx::os::applyAccessToDirectory(path("missing"), specWithMode(0777)), 2u);
}

TEST_F(AccessSpecTest, NoUserChangesTheAccessOfAnothersDirectory) {
    if (!hlx::os::isSuperUser()) GTEST_SKIP() << "needs root to make a directory of another user";
    // Others need search permission on the test root. Without it, user 65534 could not reach the
    // directory at all, and the refusal below would prove nothing about ownership.
    ASSERT_EQ(chmod(root().c_str(), 0711), 0);
    ASSERT_EQ(mkdir(path("roots").c_str(), 0755), 0);
    // The helper gets the path, the mode in octal digits and the user to act as. 5 is the Windows
    // code for access denied, and the mode read afterwards shows that nothing changed.
    EXPECT_EQ(hlx::test::runHelper("apply_directory_access", {path("roots"), "777", "65534"}), 5);
    EXPECT_EQ(modeOf(path("roots")), 0755u);
    // The same user may change his own.
    ASSERT_EQ(mkdir(path("nobodys").c_str(), 0700), 0);
    ASSERT_EQ(chown(path("nobodys").c_str(), 65534, 65534), 0);
    EXPECT_EQ(hlx::test::runHelper("apply_directory_access", {path("nobodys"), "750", "65534"}), 0);
    EXPECT_EQ(modeOf(path("nobodys")), 0750u);
}

}  // namespace
