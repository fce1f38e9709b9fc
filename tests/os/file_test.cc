/*
 * Exercises file opening, positioned reads and writes, and path conversion against real files in a
 * per-test directory. Calls return 0 or a Windows error code, so the tests compare exact codes
 * rather than success alone.
 */
#include "os/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/win_errors.h"
#include "support/test_root.h"

namespace {

using FileTest = hlx::test::TestRoot;
namespace err = hlx::os::err;

TEST_F(FileTest, CreatesPrivateFilesAndReadsWhole) {
    hlx::os::File file;
    // With the umask cleared, the 0600 seen below must come from openOrCreate itself, not from the
    // process's mask.
    mode_t old = umask(0);
    ASSERT_EQ(file.openOrCreate(path("f")), 0u);
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(path("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const char text[] = "abcdef";
    // Writing 6 bytes at offset 10 of an empty file extends it to 16, so the read at 12 finds only
    // 4 of its 6 bytes.
    ASSERT_EQ(file.writeAt(10, text, 6), 0u);
    EXPECT_EQ(file.size(), 16u);
    char back[6] = {};
    ASSERT_EQ(file.readAt(10, back, 6), 0u);
    EXPECT_EQ(std::string(back, 6), "abcdef");
    EXPECT_EQ(file.readAt(12, back, 6), err::kHandleEof);  // a short read is a failure
    ASSERT_EQ(file.truncate(0), 0u);
    EXPECT_EQ(file.size(), 0u);
    EXPECT_EQ(file.lockExclusive(), 0u);
    file.unlock();
}

TEST_F(FileTest, OpenRulesByKind) {
    hlx::os::File file;
    EXPECT_EQ(file.openExisting(path("missing"), false), err::kFileNotFound);
    EXPECT_EQ(file.openExisting(path("missing"), true), err::kFileNotFound);
    EXPECT_FALSE(file.isOpen());

    ASSERT_EQ(file.openOrCreate(path("real")), 0u);
    file.close();
    ASSERT_EQ(symlink(path("real").c_str(), path("link").c_str()), 0);
    EXPECT_EQ(file.openExisting(path("link"), false), 0u);  // a reader follows the caller's name
    // The false passed at open gave no write access, so the write is refused.
    EXPECT_EQ(file.writeAt(0, "x", 1), err::kAccessDenied);
    EXPECT_EQ(file.openExisting(path("link"), true), err::kAccessDenied);
    EXPECT_EQ(file.openOrCreate(path("link")), err::kAccessDenied);

    // Neither a directory nor a FIFO is a file, and the FIFO does not block the open.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(file.openExisting(path("fifo"), false), err::kAccessDenied);
    EXPECT_EQ(file.openExisting(root(), false), err::kAccessDenied);
}

TEST(PathFromWide, IsUtf8) {
    EXPECT_EQ(hlx::os::pathFromWide(u"/tmp/a"), "/tmp/a");
    // The second character is a surrogate pair in UTF-16 and must be joined into one four-byte
    // sequence.
    EXPECT_EQ(hlx::os::pathFromWide(u"\u00DC\U0001F600"), "\xC3\x9C\xF0\x9F\x98\x80");
    EXPECT_EQ(hlx::os::pathFromWide(u""), "");
}

}  // namespace
