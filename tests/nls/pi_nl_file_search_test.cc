// The directory search and the language search: patterns, the two modes, the order of the entries,
// the Windows errors, the search handles and their end.
#include "nls/pi_nl_file_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "nls/nl_language.h"
#include "os/file_search.h"
#include "platform/handle_tables.h"
#include "support/test_root.h"

namespace {

TEST(FilePatternTest, WildcardsAndCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"MRI????", "MRI2924", true},   {"MRI????", "mri2e86", true},  {"MRI????", "MRI292", false},
        {"MRI????", "MRI29245", false}, {"mri2924", "MRI2924", true},  {"*", "anything", true},
        {"*.cat", "hlxcomsg.cat", true}, {"*.cat", "hlxcomsg.ca", false}, {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},     {"", "", true},                 {"", "x", false},
        {"*?", "", false},              {"?*", "x", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hlx::os::matchesFilePattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    }
}

class FileSearchTest : public hlx::test::TestRoot {
protected:
    // The language kept by the process is dropped before and after each test, so that a result
    // found in one root does not reach a test with another.
    void SetUp() override {
        TestRoot::SetUp();
        nlResetLanguageCachesForTest();
    }
    void TearDown() override {
        nlResetLanguageCachesForTest();
        TestRoot::TearDown();
    }
    // A failed assertion here leaves this helper, not the test that called it. Parents must exist,
    // as mkdir makes one level.
    void makeDir(const std::string& leaf) { ASSERT_EQ(mkdir(path(leaf).c_str(), 0700), 0) << leaf; }
    void makeFile(const std::string& leaf) { std::ofstream(path(leaf)) << "x"; }

    // Every name the search gives, and the code that ended it.
    static std::vector<std::string> listAll(PiNlFileSearch& search, uint32_t* end) {
        // Names are kept in the order delivered. If findFirst already fails, the list stays empty
        // and its code is the one returned, so 2, 3 and 18 can be told apart by the caller.
        std::vector<std::string> names;
        char name[64];
        uint32_t rc = search.findFirst(name, sizeof name);
        while (rc == 0) {
            names.emplace_back(name);
            rc = search.findNext(name, sizeof name);
        }
        *end = rc;
        return names;
    }
};

TEST_F(FileSearchTest, ModesListDirectoriesOrFilesInByteOrder) {
    makeDir("base");
    for (const char* d : {"base/MRI2929", "base/MRI2924", "base/sub"}) makeDir(d);
    for (const char* f : {"base/MRI2930", "base/b.cat", "base/a.cat"}) makeFile(f);
    // The search gets its directory with the separator at the end.
    const std::string base = path("base") + "/";
    struct Case {
        const char* pattern;
        uint32_t mode;
        std::vector<std::string> names;
        uint32_t end;
    };
    // Byte order puts capitals first, so MRI2930 precedes a.cat. Code 18 means that names matched
    // and ran out, even if none was of the wanted kind, as with "*.cat" among directories; code 2
    // means that no name matched. The "*" cases also show that the entries "." and ".." are not
    // delivered.
    const Case cases[] = {
        {"MRI????", kNlSearchDirectories, {"MRI2924", "MRI2929"}, 18},
        {"*", kNlSearchFiles, {"MRI2930", "a.cat", "b.cat"}, 18},
        {"*", 0x10, {"MRI2924", "MRI2929", "sub"}, 18},
        {"*.cat", kNlSearchDirectories, {}, 18},  // only files match
        {"nothing*", kNlSearchFiles, {}, 2},
        {"../base/MRI2924", kNlSearchDirectories, {}, 2},  // a pattern names entries of the directory only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        PiNlFileSearch search(base.c_str(), c.pattern, c.mode);
        uint32_t end = 0;
        EXPECT_EQ(listAll(search, &end), c.names);
        EXPECT_EQ(end, c.end);
        search.close();
        char name[8] = "x";
        EXPECT_EQ(search.findNext(name, sizeof name), 18u) << "a closed search gives nothing";
    }
    PiNlFileSearch missing(path("missing/").c_str(), "*", kNlSearchFiles);
    char name[8] = "x";
    // A failed start also empties the name, so the "x" put there before is not mistaken for a
    // result.
    EXPECT_EQ(missing.findFirst(name, sizeof name), 3u);
    EXPECT_STREQ(name, "");

    // The fields can be replaced; null leaves them; a short buffer gets the name cut.
    PiNlFileSearch search("MRI2929", kNlSearchDirectories);
    // This search was built without a directory, so one must be set before findFirst. The null
    // calls that follow must keep both the directory and the pattern.
    search.setDirectory(base.c_str());
    search.setDirectory(nullptr);
    search.setPattern(nullptr);
    EXPECT_EQ(search.findFirst(name, 4), 0u);
    EXPECT_STREQ(name, "MRI");
    // A caller that wants no name can pass null and size 0 and still learns that an entry exists.
    EXPECT_EQ(search.findFirst(nullptr, 0), 0u);
    // findFirst starts over with the fields as they are now, so one object can serve several
    // searches one after another.
    search.setPattern("sub");
    EXPECT_EQ(search.findFirst(name, sizeof name), 0u);
    EXPECT_STREQ(name, "sub");
}

// Follows one search handle through its life. Success puts the search into langFindHandles; the
// call that runs out returns 18, removes the search and sets the caller's handle to 0. A caller
// that reads to the end therefore has nothing to close, and a later call with 0 or with an old
// copy of the handle gets 6. The plain file MRI2930 is never delivered.
TEST_F(FileSearchTest, LanguageSearchEndsItself) {
    makeDir("mri");
    makeDir("mri/MRI2929");
    makeDir("mri/MRI2924");
    makeFile("mri/MRI2930");
    const std::string base = path("mri");
    char name[16];
    uint32_t handle = 99;
    ASSERT_EQ(hlxNL_LangFindFirst(base.c_str(), name, sizeof name, &handle), 0u);
    EXPECT_STREQ(name, "MRI2924");
    EXPECT_NE(handle, 0u);
    EXPECT_NE(langFindHandles.get(handle), nullptr);
    const uint32_t first = handle;
    EXPECT_EQ(hlxNL_LangFindNext(name, sizeof name, &handle), 0u);
    EXPECT_STREQ(name, "MRI2929");
    EXPECT_EQ(hlxNL_LangFindNext(name, sizeof name, &handle), 18u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(langFindHandles.get(first), nullptr) << "the ended search is gone from the table";
    EXPECT_EQ(hlxNL_LangFindNext(name, sizeof name, &handle), 6u);
    uint32_t stale = first;
    EXPECT_EQ(hlxNL_LangFindNext(name, sizeof name, &stale), 6u);
    EXPECT_EQ(stale, first) << "an unknown handle changes nothing";
    // A missing handle pointer is an error of its own, 4014, kept apart from the 6 for an unknown
    // handle.
    EXPECT_EQ(hlxNL_LangFindNext(name, sizeof name, nullptr), 4014u);
    // Without a place for the handle the search is not kept (the leak checker sees it freed).
    EXPECT_EQ(hlxNL_LangFindFirst(base.c_str(), name, sizeof name, nullptr), 0u);
    EXPECT_STREQ(name, "MRI2924");
}

// The handle starts at 99 and must come back as 0, so a failed start cannot leave a number that
// looks like an open search. The codes are the same ones that the path lookup passes on.
TEST_F(FileSearchTest, LanguageSearchThatFindsNothingLeavesNoHandle) {
    makeDir("empty");
    makeDir("files");
    makeFile("files/MRI2924");
    const std::pair<std::string, uint32_t> cases[] = {{path("missing"), 3}, {path("empty"), 2}, {path("files"), 18}};
    for (const auto& [base, code] : cases) {
        char name[16] = "x";
        uint32_t handle = 99;
        EXPECT_EQ(hlxNL_LangFindFirst(base.c_str(), name, sizeof name, &handle), code) << base;
        EXPECT_EQ(handle, 0u);
        EXPECT_STREQ(name, "");
    }
}

TEST_F(FileSearchTest, LongBaseDirectoryIsSearchedWhole) {
    // Longer than the 256-byte buffers of the base directory: searched as it stands, never cut.
    std::string leaf = "d";
    makeDir(leaf);
    // Six levels of 51 characters, separator included, add 306 to the path, while each single name
    // stays short enough for the file system. Each level is made on its own because mkdir does not
    // make parents.
    for (int i = 0; i < 6; ++i) {
        leaf += "/" + std::string(50, static_cast<char>('a' + i));
        makeDir(leaf);
    }
    makeDir(leaf + "/MRI2924");
    // Guards the premise: with a shorter path the test would pass without going beyond the buffers
    // it is about.
    ASSERT_GT(path(leaf).size(), 300u);
    char name[16];
    uint32_t handle = 0;
    EXPECT_EQ(hlxNL_LangFindFirst(path(leaf).c_str(), name, sizeof name, &handle), 0u);
    EXPECT_STREQ(name, "MRI2924");
    EXPECT_EQ(hlxNL_LangFindNext(name, sizeof name, &handle), 18u);
}

}  // namespace
