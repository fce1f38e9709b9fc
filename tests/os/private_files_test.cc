// Private working files: unique names made exclusively, copies that never follow a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "os/private_files.h"
#include "support/test_root.h"

namespace hlx::test {
namespace {

// Tests the making of private files: from bytes in memory, as a copy under a new name, and as a
// copy over a chosen name. The tests work below the fixture's root(), call the function under test
// and look at what is left on disk. contentOf reads the bytes back and modeOf reads the permission
// bits.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// lstat looks at the name itself, so a link left in place would not pass for the file it points
// to. 0xFFFF lies outside the 07777 mask, so a failed lookup equals no real mode.
uint32_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

class PrivateFiles : public TestRoot {};

TEST_F(PrivateFiles, UniqueFilesGetNamesOfTheirOwnAndMode0600) {
    std::string first;
    std::string second;
    ASSERT_EQ(hlx::os::createUniqueFile(root(), "ca-", ".der", "abc", 3, &first), 0u);
    ASSERT_EQ(hlx::os::createUniqueFile(root(), "ca-", ".der", "xyz", 3, &second), 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(root() + "/ca-", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 4), ".der");
    EXPECT_EQ(contentOf(first), "abc");
    EXPECT_EQ(modeOf(first), 0600u);
    std::string none;
    EXPECT_NE(hlx::os::createUniqueFile(path("missing-dir"), "ca-", ".der", "a", 1, &none), 0u);
}

TEST_F(PrivateFiles, CopiesReadOnlyRegularFilesAndReplaceLinksWithoutFollowingThem) {
    { std::ofstream(path("source.kdb")) << "key database"; }
    { std::ofstream(path("victim")) << "untouched"; }
    ASSERT_EQ(::symlink(path("victim").c_str(), path("link").c_str()), 0);
    struct Case {
        const char* source;
        // The link gives 5 although its target is a readable regular file; a missing source gives
        // 2.
        uint32_t rc;
    } cases[] = {{"source.kdb", 0}, {"no-such-file", 2}, {"link", 5}};
    for (const Case& c : cases) {
        std::string copy;
        EXPECT_EQ(hlx::os::copyToUniqueFile(path(c.source), root(), "tmp-", ".kdb", &copy), c.rc) << c.source;
        if (c.rc == 0) {
            EXPECT_EQ(contentOf(copy), "key database");
            EXPECT_EQ(modeOf(copy), 0600u);
        }
    }
    // A ".backup" name that someone made a link: the copy replaces the link, the victim stays as it was.
    ASSERT_EQ(hlx::os::copyFilePrivate(path("source.kdb"), path("link")), 0u);
    EXPECT_EQ(modeOf(path("link")), 0600u);
    EXPECT_EQ(contentOf(path("link")), "key database");
    EXPECT_EQ(contentOf(path("victim")), "untouched");
}

}  // namespace
}  // namespace hlx::test
