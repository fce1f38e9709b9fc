// tryStretchPath: the join rules, what it creates with which modes, and where it stops.
#include "config/try_stretch_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "os/file_attributes.h"
#include "support/code_page_scope.h"
#include "support/test_root.h"

namespace {

class TryStretchPathTest : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        // The base class is set up first because path() is used right after it, and taken down
        // last in TearDown.
        TestRoot::SetUp();
        base_ = path("a");
        ASSERT_EQ(mkdir(base_.c_str(), 0700), 0);
    }
    void TearDown() override {
        // The probe is set outside the fixture object and would outlive the test. Without this
        // reset the refusals installed by one test would carry over into the next.
        hlx::os::setCreateDirectoryProbeForTest(nullptr);
        TestRoot::TearDown();
    }
    static std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
    static std::string ascii(const char16_t* text) { return std::string(text, text + std::char_traits<char16_t>::length(text)); }
    static bool isDirectory(const std::string& p) {
        struct stat st {};
        // lstat does not follow links, so a symbolic link to a directory does not count as a
        // directory here.
        return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    static uint32_t modeOf(const std::string& p) {
        struct stat st {};
        EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
        // The mask keeps the sticky bit beside the nine permission bits, which the expected 01777
        // needs. If lstat fails, the expectation is recorded and the zeroed structure gives mode
        // 0.
        return st.st_mode & 07777;
    }
    // Runs the wide form on base + suffix; returns the buffer.
    std::string stretch(const std::string& basePath, const char16_t* sub, uint8_t* created, uint32_t users = 1) {
        // The copy is not bounded: basePath has to be shorter than kProductMaxPath so that the
        // closing zero fits as well.
        char16_t buffer[kProductMaxPath];
        std::u16string w = wide(basePath);
        std::copy(w.begin(), w.end(), buffer);
        buffer[w.size()] = u'\0';
        // The return value is 0 for refused and failed calls too, so the tests tell the outcomes
        // apart by the buffer and by the created flag.
        EXPECT_EQ(tryStretchPathW(buffer, sub, 1, users, created), 0u);
        return ascii(buffer);
    }

    std::string base_;
};

TEST_F(TryStretchPathTest, JoinsWithExactlyOneSlash) {
    struct Case {
        std::string base;
        const char16_t* sub;
        std::string expected;
    } cases[] = {
        {base_, u"b/c", base_ + "/b/c"},
        {base_ + "/", u"/b", base_ + "/b"},
        {base_ + "/", u"b", base_ + "/b"},
        {base_, u"/b", base_ + "/b"},
        {base_, u"b/", base_ + "/b/"},  // the sub-path's trailing slash stays
    };
    // The rows share base_, so the first one creates b and b/c and the later ones find b already
    // there. Those later rows test the join more than the creation.
    for (const Case& c : cases) {
        uint8_t created = 9;
        EXPECT_EQ(stretch(c.base, c.sub, &created), c.expected) << ascii(c.sub);
        EXPECT_TRUE(isDirectory(c.expected));
    }
}

TEST_F(TryStretchPathTest, CreatesWhatIsMissingWithTheClassesModes) {
    // The mask is fixed so that the modes are predictable. Under 022 a plain mkdir with 01777
    // would leave 01755, so the expected 01777 has to be set regardless of the mask.
    mode_t previous = umask(022);
    uint8_t created = 0;
    EXPECT_EQ(stretch(base_, u"p/q", &created, 1), base_ + "/p/q");
    EXPECT_EQ(created, 1);
    EXPECT_EQ(modeOf(base_ + "/p"), 0700u);
    EXPECT_EQ(modeOf(base_ + "/p/q"), 0700u);
    EXPECT_EQ(stretch(base_, u"common/shared", &created, 3), base_ + "/common/shared");
    EXPECT_EQ(created, 1);
    EXPECT_EQ(modeOf(base_ + "/common"), 01777u);
    EXPECT_EQ(modeOf(base_ + "/common/shared"), 01777u);
    umask(previous);
    EXPECT_EQ(modeOf(base_), 0700u);  // the base is never touched
}

TEST_F(TryStretchPathTest, NothingToDoLeavesTheBufferAndCreatesNothing) {
    // The 9 is neither of the two flag values, so a 0 afterwards shows that the call itself wrote
    // the flag.
    uint8_t created = 9;
    EXPECT_EQ(stretch(base_, nullptr, &created), base_);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(stretch(base_, u"", &created), base_);
    EXPECT_EQ(created, 0);
    ASSERT_EQ(mkdir((base_ + "/there").c_str(), 0700), 0);
    created = 9;
    EXPECT_EQ(stretch(base_, u"there", &created), base_ + "/there");
    EXPECT_EQ(created, 0);
}

TEST_F(TryStretchPathTest, BaseDirectoriesAreNeverCreated) {
    uint8_t created = 9;
    std::string missingBase = path("none/here");
    // The joined path is handed back even though the base is missing, so a returned path is no
    // proof that the directory exists.
    EXPECT_EQ(stretch(missingBase, u"b", &created), missingBase + "/b");
    EXPECT_EQ(created, 0);
    EXPECT_FALSE(isDirectory(path("none")));
}

// The size test keeps p.size() - 2 from wrapping below zero. A path ending in "/c" gets error 5,
// while "/b" and "/b/c/d" pass, so a refusal can come only from the middle directory of the walk.
uint32_t refuseC(const std::string& p) { return p.size() > 2 && p.compare(p.size() - 2, 2, "/c") == 0 ? 5 : 0; }

TEST_F(TryStretchPathTest, AFailedDirectoryEndsTheWalk) {
    hlx::os::setCreateDirectoryProbeForTest(refuseC);
    uint8_t created = 0;
    EXPECT_EQ(stretch(base_, u"b/c/d", &created), base_ + "/b/c/d");  // handed back all the same
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(isDirectory(base_ + "/b"));
    EXPECT_FALSE(isDirectory(base_ + "/b/c"));
}

TEST_F(TryStretchPathTest, RefusesAnEmptyBaseAndAJoinThatDoesNotFit) {
    uint8_t created = 9;
    std::string leaf = "hlx-never-" + std::to_string(getpid());
    std::u16string sub = wide(leaf);
    EXPECT_EQ(stretch("", sub.c_str(), &created), "");  // would be a directory at the root
    EXPECT_EQ(created, 0);
    EXPECT_FALSE(isDirectory("/" + leaf));
    // This removes the directory in case the call did create it. The process id in the name keeps
    // it from matching an existing entry of the root.
    rmdir(("/" + leaf).c_str());

    std::string longSub(kProductMaxPath - base_.size() - 1, 'x');  // base + '/' + this = 260 characters
    std::u16string w = wide(longSub);
    EXPECT_EQ(stretch(base_, w.c_str(), &created), base_);
    EXPECT_EQ(created, 0);
    // The refused join had 260 characters and left no place for the closing zero. One character
    // less gives 259 plus the zero, and substr(1) shortens the expected text by the same one x.
    w.pop_back();  // 259 characters fit
    EXPECT_EQ(stretch(base_, w.c_str(), &created), base_ + "/" + longSub.substr(1));
    EXPECT_EQ(created, 1);
}

TEST_F(TryStretchPathTest, TheAnsiFormWorksInTheAnsiCodePage) {
    hlx::test::CodePageScope pages(1252, 437);
    char buffer[kProductMaxPath];
    std::string start = base_ + "/";
    std::copy(start.begin(), start.end(), buffer);
    buffer[start.size()] = '\0';
    uint8_t created = 0;
    // The base ends in a slash and the sub-path begins with one, so this also tests the single
    // slash in the ANSI form. The byte 0xE9 is é in code page 1252 and becomes C3 A9 in the
    // directory's name.
    EXPECT_EQ(tryStretchPath(buffer, "/caf\xE9/x", 1, 1, &created), 0u);
    EXPECT_EQ(std::string(buffer), base_ + "/caf\xE9/x");
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(isDirectory(base_ + "/caf\xC3\xA9/x"));  // UTF-8 on disk

    // In UTF-8 the same text takes more bytes: a join that fits as wide text may not fit as ANSI text.
    hlx::test::CodePageScope utf8(65001, 437);
    // Each é adds two bytes but a single wide character. With a base of 20 bytes the loop stops at
    // 240 bytes: 261 with the slash, too many for 260, yet only 141 wide characters.
    std::string many;
    while (base_.size() + 1 + many.size() < kProductMaxPath) many += "\xC3\xA9";
    std::string before = base_;
    // The buffer still holds the first join, so the base has to be put back before the second
    // call.
    std::copy(before.begin(), before.end(), buffer);
    buffer[before.size()] = '\0';
    EXPECT_EQ(tryStretchPath(buffer, many.c_str(), 1, 1, &created), 0u);
    EXPECT_EQ(std::string(buffer), before);
    EXPECT_EQ(created, 0);
}

}  // namespace
