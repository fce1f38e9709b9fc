/*
 * Checks how an installed language directory is found under a base directory, remembered, named
 * and saved, starting with the bounded append on which such buffers can be built. The file-system
 * tests make real directories below the root supplied by the fixture's base, then compare the
 * path, the return code and the language kept for later calls. Settings and found language outlive
 * a single call, so the fixture resets both around each test, and a test that needs a fresh lookup
 * halfway resets them again. Language names are looked up with and without a message catalogue,
 * and locale numbers are mapped to directories made in the install directory.
 */
#include "nls/nl_language.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "config/registry_values.h"
#include "nls/pi_nl_cfg.h"
#include "os/places.h"
#include "platform/text_cursor.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

// Two appends are chained on one cursor, so the second starts where the first stopped. With size
// 5, "abc" moves the position to 3, two bytes are left, one is kept for the terminator, and only
// "d" goes in: the text is "abcd" and the position 4. The position counts characters without the
// terminator, which is why size 1 gives an empty string and an advance of 0.
TEST(TextCursorTest, AppendsWithinTheBufferAndAlwaysTerminates) {
    struct Case {
        size_t size;
        const char* first;
        const char* second;
        std::string expected;
        size_t advanced;
    };
    const Case cases[] = {
        {16, "abc", "def", "abcdef", 6},
        {5, "abc", "def", "abcd", 4},  // the second text is cut to the room left less one
        {4, "abc", "def", "abc", 3},   // no room left for the second text but its terminator
        {3, "abcdef", "", "ab", 2},
        {1, "abc", "d", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // One byte more than the largest size in the table, so that buffer[c.size] exists in each
        // case and its '#' shows whether the append stayed inside.
        char buffer[17];
        std::memset(buffer, '#', sizeof buffer);
        TextCursor cursor{buffer, buffer + c.size};
        cursor.append(c.first, std::strlen(c.first)).append(c.second, std::strlen(c.second));
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_EQ(static_cast<size_t>(cursor.position - buffer), c.advanced);
        EXPECT_EQ(buffer[c.size], '#') << "nothing written past the end";
    }
    // At the end nothing is written at all.
    char one = '#';
    // Position and end are equal here, so even a terminator would land outside the object. A
    // pointer one past a single char may be formed but not written through.
    TextCursor atEnd{&one + 1, &one + 1};
    atEnd.append("x", 1);
    EXPECT_EQ(one, '#');

    // The end is counted in char16_t units, not bytes: four units hold three letters and the
    // terminator.
    char16_t wide[4];
    TextCursorW w{wide, wide + 4};
    w.append(u"abcdef", 6);
    EXPECT_EQ(std::u16string(wide), u"abc");
}

// The tests write the configured language below this per-user key, and a saved language is read
// back from it.
const std::u16string kUserNls = u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\NLS";

class LanguagePathTest : public hlx::test::TestRoot {
protected:
    // The root is set up first, then both resets discard what an earlier test in the process
    // loaded, so that the first lookup of this test reads this test's registry and directories.
    void SetUp() override {
        TestRoot::SetUp();
        nlResetLanguageCachesForTest();
        nlResetSettingsForTest();
    }
    // Resets run before the base takes its root down, so that no language or setting taken from
    // this root is carried into the next test.
    void TearDown() override {
        nlResetLanguageCachesForTest();
        nlResetSettingsForTest();
        TestRoot::TearDown();
    }
    // Both resets are needed. Settings are read once and the first language found is kept, so a
    // value written without them would not be seen by the next lookup.
    static void configureLanguage(const std::u16string& language) {
        nlResetSettingsForTest();
        nlResetLanguageCachesForTest();
        hlx::test::putString(hlx::test::kCurrentUser, kUserNls, u"National Language Version", language);
    }
    // mkdir makes one level, so parents have to be made first. The check is an EXPECT because a
    // fatal assertion cannot be used in a function that returns a value; the path is returned even
    // if the directory could not be made.
    std::string makeDir(const std::string& leaf) {
        const std::string p = path(leaf);
        EXPECT_EQ(mkdir(p.c_str(), 0700), 0) << p;
        return p;
    }
    // The size must not exceed the 300 bytes of the local buffer. The '#' fill and the bounded
    // strnlen turn a missing terminator into a wrong string of full length instead of a read past
    // the end.
    std::string langPath(const char* base, uint16_t size, uint32_t* rc) {
        char buffer[300];
        std::memset(buffer, '#', sizeof buffer);
        *rc = hlxNL_LangPathGet(base, buffer, size);
        return std::string(buffer, strnlen(buffer, size));
    }
};

TEST_F(LanguagePathTest, BaseDirectoryGetsOneSeparator) {
    char buffer[64];
    const std::pair<const char*, std::string> cases[] = {
        {"/opt/x/mri", "/opt/x/mri/"}, {"/opt/x/mri/", "/opt/x/mri/"}, {"rel", "rel/"}};
    for (const auto& [base, expected] : cases) {
        EXPECT_EQ(nlMriBaseDir(base, buffer, sizeof buffer), 0u);
        EXPECT_EQ(std::string(buffer), expected);
    }
    // No room for the separator and the terminator: the base is cut and left without one.
    EXPECT_EQ(nlMriBaseDir("/abc", buffer, 5), 0u);
    EXPECT_EQ(std::string(buffer), "/abc");
    // Four characters and the terminator use up the five bytes, so the separator is dropped and
    // the rest of the name is cut. The return code is still 0: a caller cannot learn from it that
    // the base was shortened.
    EXPECT_EQ(nlMriBaseDir("/abcdef", buffer, 5), 0u);
    EXPECT_EQ(std::string(buffer), "/abc");
    // The product's own base directory is the install directory.
    EXPECT_EQ(nlMriBaseDir(nullptr, buffer, sizeof buffer), 0u);
    EXPECT_EQ(std::string(buffer), hlx::os::currentPlaces().install + "/");
}

TEST_F(LanguagePathTest, PathIsTheBaseTheLanguageAndASeparator) {
    makeDir("mri");
    makeDir("mri/mri2929");
    uint32_t rc = 99;
    const std::string base = path("mri");
    EXPECT_EQ(langPath(base.c_str(), 261, &rc), base + "/mri2929/");  // as the file system spells it
    EXPECT_EQ(rc, 0u);

    char language[9];
    // The null base stands for the install directory, which has not been made in this test. The
    // answer therefore comes from the language kept by the path lookup above, in its spelling on
    // disk.
    EXPECT_EQ(hlxNL_LangGet(nullptr, language, sizeof language), 0u);
    EXPECT_STREQ(language, "mri2929");
    // Size 1 has room for the terminator alone and clears the text; size 0 has room for nothing,
    // so the '#' set again below has to survive. Both count as success.
    language[0] = '#';
    EXPECT_EQ(hlxNL_LangGet(nullptr, language, 1), 0u);
    EXPECT_STREQ(language, "");
    language[0] = '#';
    EXPECT_EQ(hlxNL_LangGet(nullptr, language, 0), 0u);
    EXPECT_EQ(language[0], '#');
    // A short buffer is filled as far as it goes and terminated.
    EXPECT_EQ(langPath(base.c_str(), static_cast<uint16_t>(base.size() + 5), &rc), base + "/mri");
    // The five bytes beyond the base hold the separator, "mri" and the terminator. A cut path is
    // reported as success too.
    EXPECT_EQ(rc, 0u);
}

// What is kept is the language, not the path. Base "b" holds MRI2929 only, yet the second call
// joins "b" with the kept MRI2924, so a returned path is not proof that the directory exists.
TEST_F(LanguagePathTest, TheFirstLanguageFoundStaysForTheProcess) {
    makeDir("a");
    makeDir("a/MRI2924");
    makeDir("b");
    makeDir("b/MRI2929");
    uint32_t rc = 99;
    EXPECT_EQ(langPath(path("a").c_str(), 261, &rc), path("a") + "/MRI2924/");
    EXPECT_EQ(langPath(path("b").c_str(), 261, &rc), path("b") + "/MRI2924/");
    EXPECT_EQ(rc, 0u);
}

TEST_F(LanguagePathTest, NoLanguageGivesTheBaseAloneAndTheSearchError) {
    makeDir("empty");
    makeDir("files");
    std::ofstream(path("files/MRI2924")) << "not a directory";
    makeDir("files/MRI29245");  // not a language name: seven characters exactly
    // The codes are those of Windows: 3 for a missing path, 2 when no name matches, 18 when
    // matching names run out. "files" gives 18 rather than 2 because the plain file MRI2924
    // matches by name and is then passed over as no directory.
    const std::pair<std::string, uint32_t> cases[] = {
        {path("missing"), 3}, {path("empty"), 2}, {path("files"), 18}};
    for (const auto& [base, code] : cases) {
        SCOPED_TRACE(base);
        uint32_t rc = 0;
        // The base and its separator are delivered although the call fails, so the buffer is
        // usable text with any of these codes.
        EXPECT_EQ(langPath(base.c_str(), 261, &rc), base + "/");
        EXPECT_EQ(rc, code);
    }
    // A failed determination is not kept: the next call searches again.
    makeDir("empty/Mri2924");
    uint32_t rc = 99;
    EXPECT_EQ(langPath(path("empty").c_str(), 261, &rc), path("empty") + "/Mri2924/");
    EXPECT_EQ(rc, 0u);
}

TEST_F(LanguagePathTest, DefaultBaseIsTheInstallDirectory) {
    const std::string install = hlx::os::currentPlaces().install;
    // The install directory does not exist at the start of a test, and the language directory
    // below it needs its parent, hence the fatal check.
    ASSERT_EQ(mkdir(install.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((install + "/MRI2924").c_str(), 0700), 0);
    uint32_t rc = 99;
    EXPECT_EQ(langPath(nullptr, 261, &rc), install + "/MRI2924/");
    EXPECT_EQ(rc, 0u);
    // An empty base is treated like a null one. The language is already kept by now, so this call
    // shows the choice of the base, not a second search.
    EXPECT_EQ(langPath("", 261, &rc), install + "/MRI2924/");
}

TEST_F(LanguagePathTest, TheProductsBaseDirectoryIsTheRecordedMriPath) {
    makeDir("recorded");
    makeDir("recorded/MRI2924");
    const std::string recorded = path("recorded");
    // The value is written before the first lookup and takes the place of the install directory as
    // the base for null. Widening the path char by char is right for ASCII paths only.
    hlx::test::putString(hlx::os::kHkeyLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion", u"MRIPath",
                         std::u16string(recorded.begin(), recorded.end()));
    uint32_t rc = 99;
    EXPECT_EQ(langPath(nullptr, 261, &rc), path("recorded") + "/MRI2924/");
    EXPECT_EQ(rc, 0u);
}

// No language is configured here, so the default mri2924 is looked for first, without regard to
// case. If it is missing, byte order decides, and capitals sort before small letters: MRI2930
// comes before MRI2931 and both before mri2929, although 2929 is the lowest number.
TEST_F(LanguagePathTest, TheConfiguredLanguageWinsElseTheFirstInByteOrder) {
    struct Case {
        std::vector<std::string> directories;
        std::vector<std::string> files;
        std::string expected;
    };
    const Case cases[] = {
        {{"MRI2900", "Mri2924", "MRI2929"}, {}, "Mri2924"},  // the default language, as spelt on disk
        {{"MRI2931", "mri2929", "MRI2930"}, {}, "MRI2930"},  // not installed: the first in byte order
        {{"MRI2931"}, {"MRI2924"}, "MRI2931"},               // a file of the language's name is no language
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Without this reset the language found for the first case would be the answer for the
        // later ones.
        nlResetLanguageCachesForTest();
        const std::string leaf = "base" + std::to_string(n++);
        const std::string base = makeDir(leaf);
        for (const std::string& d : c.directories) makeDir(leaf + "/" + d);
        for (const std::string& f : c.files) std::ofstream(base + "/" + f) << "x";
        char buffer[300];
        EXPECT_EQ(hlxNL_LangPathGet(base.c_str(), buffer, sizeof buffer), 0u);
        EXPECT_EQ(std::string(buffer), base + "/" + c.expected + "/");
    }
}

TEST_F(LanguagePathTest, TheConfiguredNationalLanguageVersionChoosesTheDirectory) {
    makeDir("mri");
    for (const char* d : {"mri/MRI2924", "mri/MRI2929", "mri/MRI2931", "mri/other"}) makeDir(d);
    const std::string base = path("mri");
    const std::pair<std::u16string, std::string> cases[] = {
        {u"mri2929", "MRI2929"},      // as the file system spells it
        {u"MRI2950", "MRI2924"},      // not installed: the first "mri????"
        {u"MRI29??", "MRI2924"},      // the setting is a pattern
        {u"../mri/MRI2931", "MRI2924"},  // a name with a separator leads nowhere else
        {u"oth*", "other"},
    };
    for (const auto& [configured, expected] : cases) {
        SCOPED_TRACE(expected);
        configureLanguage(configured);
        char buffer[300];
        EXPECT_EQ(hlxNL_LangPathGet(base.c_str(), buffer, sizeof buffer), 0u);
        EXPECT_EQ(std::string(buffer), base + "/" + expected + "/");
        // This getter gives the directory that was found, not the configured text: for u"MRI2950"
        // it is MRI2924. getLanguageVersion is the one that gives the setting.
        EXPECT_EQ(theNlCfg.getLanguage(), expected);
    }
}

// Sizes of the wide forms are counted in char16_t units. The short size below leaves four units
// after the base: the separator, "MR" and the terminator.
TEST_F(LanguagePathTest, WideForms) {
    makeDir("mri");
    makeDir("mri/MRI2929");
    const std::string base = path("mri");
    const std::u16string wideBase(base.begin(), base.end());
    char16_t buffer[300];
    EXPECT_EQ(hlxNL_LangPathGetW(wideBase.c_str(), buffer, 300), 0u);
    EXPECT_EQ(std::u16string(buffer), wideBase + u"/MRI2929/");
    const uint16_t shortSize = static_cast<uint16_t>(wideBase.size() + 4);
    EXPECT_EQ(hlxNL_LangPathGetW(wideBase.c_str(), buffer, shortSize), 0u);
    EXPECT_EQ(std::u16string(buffer), wideBase + u"/MR");
    EXPECT_EQ(hlxNL_LangGetW(nullptr, buffer, 300), 0u);
    EXPECT_EQ(std::u16string(buffer), u"MRI2929");
    EXPECT_EQ(hlxNL_LangGetW(nullptr, buffer, 4), 0u);
    EXPECT_EQ(std::u16string(buffer), u"MRI");
    // The language found through the wide entry point is the same one that the settings object
    // reports.
    EXPECT_EQ(theNlCfg.getLanguageW(), u"MRI2929");
    EXPECT_EQ(nlMriBaseDirW(u"/opt/x", buffer, 300), 0u);
    EXPECT_EQ(std::u16string(buffer), u"/opt/x/");
    EXPECT_EQ(nlMriBaseDirW(nullptr, buffer, 300), 0u);
    const std::string install = hlx::os::currentPlaces().install + "/";
    EXPECT_EQ(std::u16string(buffer), std::u16string(install.begin(), install.end()));
}

// A save reaches the registry and the loaded setting at once, but not the language already found.
// From then on hlxNL_LangGet and getLanguageVersion differ within this process, MRI2924 against
// MRI2929, and code that needs the language in use must take the first.
TEST_F(LanguagePathTest, SavingALanguageTakesEffectInTheNextProcess) {
    makeDir("mri");
    makeDir("mri/MRI2924");
    makeDir("mri/MRI2929");
    char buffer[16];
    EXPECT_EQ(hlxNL_LangGet(path("mri").c_str(), buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "MRI2924");
    EXPECT_EQ(hlxNL_LangSave("MRI2929"), 0u);
    EXPECT_EQ(hlx::test::getValue(hlx::test::kCurrentUser, kUserNls, u"National Language Version")->bytes,
              hlx::test::wideBytes(u"MRI2929"));
    EXPECT_EQ(hlxNL_LangGet(path("mri").c_str(), buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "MRI2924") << "the language of this process stays";
    EXPECT_EQ(theNlCfg.getLanguageVersion(), "MRI2929");
    // Null is saved as an empty string; the value stays in the registry and is not deleted.
    EXPECT_EQ(hlxNL_LangSave(nullptr), 0u);
    EXPECT_EQ(hlx::test::getValue(hlx::test::kCurrentUser, kUserNls, u"National Language Version")->bytes,
              hlx::test::wideBytes(u""));
}

// Code and text are expected together because a failed lookup still writes text to the buffer.
struct NameCase {
    const char* language;
    uint32_t rc;
    std::string text;
};

void expectNames(const std::vector<NameCase>& cases) {
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.language != nullptr ? c.language : "null");
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(hlxNL_LangName(c.language, buffer, sizeof buffer), c.rc);
        EXPECT_EQ(std::string(buffer), c.text);
    }
}

// Names come from a built-in list here. The MRI prefix is compared without regard to case, the
// four characters after it exactly, so mri2929 is found and mri2e86 is not. After a good prefix a
// failure hands back the rest of the name, "29245" for MRI29245; with a wrong, short or null name
// the text is empty.
TEST_F(LanguagePathTest, LanguageNamesWithoutTheMessageLibrary) {
    expectNames({{"MRI2924", 0, "English"},
                 {"mri2929", 0, "German"},
                 {"MRI2E87", 0, "Traditional Chinese DBCS"},
                 {"mri2e86", 6, "2e86"},     // the feature code is compared exactly
                 {"MRI29245", 6, "29245"},
                 {"XYZ2924", 6, ""},
                 {"MR", 6, ""},
                 {nullptr, 6, ""}});
    // Three letters and the terminator fit, and the cut name is still a success, as is the call
    // with no buffer and size 0.
    char small[4];
    EXPECT_EQ(hlxNL_LangName("MRI2931", small, sizeof small), 0u);
    EXPECT_STREQ(small, "Spa");
    EXPECT_EQ(hlxNL_LangName("MRI2931", nullptr, 0), 0u);
}

// The catalogue texts differ from the built-in ones on purpose of the check: "Deutsch" instead of
// "German" can only have come from message 12437. A code that is unknown without the library stays
// unknown with it.
TEST_F(LanguagePathTest, LanguageNamesFromTheMessageLibrary) {
    hlx::test::writeMessageCatalogue(hlx::test::messageInstallDirectory(), "MRI2924", "hlxcomsg.dll",
                                     {{12432, "English (United States)"}, {12437, "Deutsch"}});
    expectNames({{"MRI2924", 0, "English (United States)"}, {"MRI2929", 0, "Deutsch"}, {"mri2e86", 6, "2e86"}});
}

TEST_F(LanguagePathTest, LocaleToInstalledLanguage) {
    const std::string install = hlx::os::currentPlaces().install;
    ASSERT_EQ(mkdir(install.c_str(), 0700), 0);
    // Eight bytes take a seven-character language name and its terminator; the function is given
    // no size, so this is the least a caller must supply.
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // With nothing installed the call fails and leaves the buffer as it was, unlike the path
    // lookup, which writes the base even on failure.
    EXPECT_EQ(hlxNL_LcidToNlv(0x0409, buffer), 6205u) << "no language installed";
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(hlxNL_LcidToNlv(0x0409, nullptr), 4014u);

    for (const char* d : {"/MRI2924", "/mri2928", "/MRI2939", "/MRI2926", "/MRI2911", "/MRI2900"}) {
        ASSERT_EQ(mkdir((install + d).c_str(), 0700), 0);
    }
    // A locale has an ordered list of candidates, and the first one installed wins, in its
    // spelling on disk. If there is no list, or none of its candidates is installed, the first
    // directory in byte order is taken, here MRI2900.
    const std::pair<uint32_t, std::string> cases[] = {
        {0x0C0C, "mri2928"},  // Canadian French: 2981 and 2940 are missing, 2928 is next
        {0x0407, "MRI2939"},  {0x0807, "MRI2939"}, {0x0409, "MRI2924"},
        {0x0436, "MRI2900"},  // no row: the first installed in byte order
        {0x0411, "MRI2900"},  // a row whose candidates are not installed
        {0x0406, "MRI2926"},  // Danish
        {0x0424, "MRI2911"},  // Slovenian
    };
    for (const auto& [lcid, expected] : cases) {
        // Refilled for each case, so that a name left by the case before cannot pass for a result.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(hlxNL_LcidToNlv(lcid, buffer), 0u) << std::hex << lcid;
        EXPECT_EQ(std::string(buffer), expected) << std::hex << lcid;
    }
}

}  // namespace
