// The machine's identity: /etc/machine-id when valid, else a secret made once in the machine data
// directory, refused when it could have been planted or replaced by someone else.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "os/machine_identity.h"
#include "support/test_root.h"

namespace {

using hlx::os::machineIdentityFrom;

class MachineIdentity : public hlx::test::TestRoot {
protected:
    // The mode is set by chmod after writing because the mode of a newly created file depends on
    // the umask. A failed assertion here leaves only this helper, not the calling test.
    void write(const std::string& leaf, const std::string& text, mode_t mode = 0600) {
        std::ofstream(path(leaf), std::ios::binary) << text;
        ASSERT_EQ(chmod(path(leaf).c_str(), mode), 0);
    }
    std::string dir() { return path("machine"); }
};

TEST_F(MachineIdentity, ValidMachineIdIsUsedAndNoSecretIsMade) {
    const char* kId = "0123456789abcdef0123456789abcdef";
    // One trailing newline is optional and is not part of the identity returned.
    for (const std::string& text : {std::string(kId) + "\n", std::string(kId)}) {
        write("machine-id", text, 0444);
        std::string identity;
        ASSERT_EQ(machineIdentityFrom(path("machine-id"), dir(), &identity), 0u);
        EXPECT_EQ(identity, kId);
    }
    struct stat st {};
    EXPECT_NE(lstat((dir() + "/scrambler-secret").c_str(), &st), 0);
}

TEST_F(MachineIdentity, InvalidOrMissingMachineIdFallsBackToOneLastingSecret) {
    // Each entry breaks the format in one way: not hex, all zeros, upper case, 31 digits, 33
    // digits, a second newline, or nothing at all.
    const std::string invalid[] = {
        "uninitialized\n",
        "00000000000000000000000000000000\n",
        "0123456789ABCDEF0123456789ABCDEF\n",
        "0123456789abcdef0123456789abcde\n",
        "0123456789abcdef0123456789abcdef0\n",
        "0123456789abcdef0123456789abcdef\n\n",
        "",
    };
    std::string first;
    // This first call creates the secret; every later call must return the same value, whatever is
    // wrong with the id file.
    ASSERT_EQ(machineIdentityFrom(path("missing"), dir(), &first), 0u);
    EXPECT_EQ(first.size(), 64u);
    struct stat st {};
    // lstat does not follow links, so the regular-file check below would fail on a symbolic link.
    ASSERT_EQ(lstat((dir() + "/scrambler-secret").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    for (const std::string& text : invalid) {
        write("machine-id", text, 0444);
        std::string identity;
        ASSERT_EQ(machineIdentityFrom(path("machine-id"), dir(), &identity), 0u) << text;
        EXPECT_EQ(identity, first) << text;
    }
    // Only the secret is left in the directory (no temporary file).
    DIR* d = opendir(dir().c_str());
    ASSERT_NE(d, nullptr);
    int entries = 0;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") ++entries;
    }
    closedir(d);
    EXPECT_EQ(entries, 1);
}

TEST_F(MachineIdentity, SecretThatCouldBePlantedOrReplacedIsRefused) {
    struct Row {
        const char* what;
        std::function<void()> prepare;
        uint32_t code;
    };
    const Row rows[] = {
        {"symbolic link", [this] {
             // The target holds well-formed text of 64 characters, so the link alone is the reason
             // for refusal.
             write("planted", std::string(64, 'a') + "\n");
             ASSERT_EQ(symlink(path("planted").c_str(), (dir() + "/scrambler-secret").c_str()), 0);
         }, 5},
        {"writable by others", [this] {
             write("machine/scrambler-secret", std::string(64, 'a') + "\n", 0666);
         }, 5},
        {"not a regular file", [this] {
             ASSERT_EQ(mkdir((dir() + "/scrambler-secret").c_str(), 0700), 0);
         }, 5},
        {"not a secret of ours", [this] {
             // Mode and file type are acceptable here, so the content check is reached and gives
             // 13 instead of the 5 used for access refusals.
             write("machine/scrambler-secret", "short\n");
         }, 13},
        {"directory others may write", [this] {
             // No secret exists in this row: the directory's mode alone must stop one from being
             // created or used.
             ASSERT_EQ(chmod(dir().c_str(), 0777), 0);
         }, 5},
    };
    for (const Row& row : rows) {
        // Every row starts from an empty 0755 directory, so nothing left by the previous row can
        // cause the refusal.
        hlx::test::removeTree(dir());
        ASSERT_EQ(mkdir(dir().c_str(), 0755), 0);
        row.prepare();
        // A marker value shows that a failed call leaves the output string alone.
        std::string identity = "untouched";
        EXPECT_EQ(machineIdentityFrom("", dir(), &identity), row.code) << row.what;
        EXPECT_EQ(identity, "untouched") << row.what;
    }
}

TEST_F(MachineIdentity, UnderTheRootTheHostIdentityIsNotRead) {
    std::string identity;
    // No paths are passed, so the call finds them itself. Matching the secret under the test root
    // shows that the host's own id was not used.
    ASSERT_EQ(hlx::os::machineIdentity(&identity), 0u);
    std::ifstream in(path("machine/scrambler-secret"));
    std::string secret;
    // getline drops the newline stored after the secret, which the returned identity does not
    // contain.
    std::getline(in, secret);
    EXPECT_EQ(identity, secret);
}

}  // namespace
