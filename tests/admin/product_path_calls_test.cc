// The product-path calls: their size rules (characters or bytes), the empty-value and null-pointer
// codes, the writable paths, and the order in which the setup source directory is looked for.
#include "admin/product_path_calls.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "config/environment_scope.h"
#include "config/product_path_cache.h"
#include "config/registry_values.h"
#include "entry/library_entry.h"
#include "nls/nl_language.h"
#include "nls/pi_nl_cfg.h"
#include "os/registry.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;

// These tests set registry values and directories under a test root and check which path each call
// builds from them, and what it does with the caller's buffer and size word. Paths and language
// settings are cached in the process, so the fixture clears the caches before and after each test.
// The getters are listed in one table and run through one helper, which also checks that a failing
// call leaves the buffer alone. The remaining tests cover calls of another shape: those that
// create a directory, the search for the setup source, and the raw string read.
constexpr char16_t kMachineKey[] = u"Software\\VYR\\Velmora\\CurrentVersion";
constexpr char16_t kMandates[] = u"Software\\Policies\\VYR\\Velmora Quenda\\Mandates\\Install";
constexpr char16_t kSuggestions[] = u"Software\\Policies\\VYR\\Velmora Quenda\\Suggestions\\Install";

// Copies char by char, which is correct for ASCII text only.
std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class ProductPathCalls : public hlx::test::TestRoot {
protected:
    // The caches are cleared before any value is written, so no path from an earlier test is
    // returned. The library is marked as initialized by setting the flag directly, and the old
    // value is kept for TearDown. An install directory is then created and recorded as
    // "InstallPath".
    void SetUp() override {
        TestRoot::SetUp();
        hlx::config::resetPathCachesForTest();
        nlResetSettingsForTest();
        nlResetLanguageCachesForTest();
        wasInitialized_ = libraryInitialized.load();
        libraryInitialized.store(1);
        install_ = path("install");
        mkdir(install_.c_str(), 0755);
        put(kMachineKey, u"InstallPath", wide(install_));
    }
    // The flag and the caches belong to the process and not to the fixture, so they are put back
    // here for the tests that follow.
    void TearDown() override {
        libraryInitialized.store(wasInitialized_);
        hlx::config::resetPathCachesForTest();
        nlResetSettingsForTest();
        nlResetLanguageCachesForTest();
        TestRoot::TearDown();
    }
    static void put(const char16_t* key, const char16_t* name, const std::u16string& value) {
        hlx::test::putString(kHkeyLocalMachine, key, name, value);
    }
    // A message-resource directory with one language in it, recorded as "MRIPath".
    std::string installLanguage() {
        const std::string mri = path("mri");
        mkdir(mri.c_str(), 0755);
        mkdir((mri + "/MRI2924").c_str(), 0755);
        put(kMachineKey, u"MRIPath", wide(mri));
        return mri + "/MRI2924";
    }
    // The folder that the user's writable paths, the service folder and the trace folder are
    // expected under.
    std::string userDocuments() const { return root() + "/home/VYR/Velmora"; }
    std::string commonDocuments() const { return root() + "/machine/Documents/VYR/Velmora"; }

    hlx::test::EnvironmentScope environment_;
    std::string install_;

private:
    int wasInitialized_ = 0;
};

// Calls one getter with a buffer of `size` units of its form (the size word in the getter's unit).
struct Getter {
    const char* name;
    bool wide;
    // The wide getters do not agree on the unit: install, mri and shared count bytes, service and
    // trace count characters. A path of 20 characters thus needs 42 in the first group and 21 in
    // the second.
    uint32_t unitBytes;  // 2 when a wide size word counts bytes
    // Exactly one of the two pointers is set, and `wide` tells which, so it has to be tested
    // before either is called.
    uint32_t (*narrow)(char*, uint32_t*);
    uint32_t (*wideCall)(char16_t*, uint32_t*);
};

// The order is relied on elsewhere: the expected texts in the size test are matched by position,
// and the empty-value test picks entries 0 to 3 and 8. A new row belongs at the end, with its
// expected text added there too.
constexpr Getter kGetters[] = {
    {"install", false, 1, hlxAD_GetInstallPath, nullptr},
    {"installW", true, 2, nullptr, hlxAD_GetInstallPathW},
    {"mri", false, 1, hlxAD_GetMriLanguagePath, nullptr},
    {"mriW", true, 2, nullptr, hlxAD_GetMriLanguagePathW},
    {"service", false, 1, hlxAD_GetServiceFolder, nullptr},
    {"serviceW", true, 1, nullptr, hlxAD_GetServiceFolderW},
    {"trace", false, 1, hlxAD_GetTraceFilePath, nullptr},
    {"traceW", true, 1, nullptr, hlxAD_GetTraceFilePathW},
    {"sharedW", true, 2, nullptr, hlxAD_GetSharedPathW},
};

struct Result {
    uint32_t rc;
    uint32_t size;
    std::string text;
};

// The local buffer has 600 units whatever `size` says, so a caller may claim less room than there
// is but must not claim more.
Result call(const Getter& getter, uint32_t size) {
    Result result{0, size, {}};
    if (getter.wide) {
        char16_t buffer[600];
        // The fill character shows whether a failing call wrote anything. On success it also makes
        // a missing terminator visible as trailing marks in the text.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        result.rc = getter.wideCall(buffer, &result.size);
        // Each unit is cut down to a char, which loses nothing as long as the paths are ASCII.
        if (result.rc == 0) result.text = std::string(buffer, buffer + std::char_traits<char16_t>::length(buffer));
        else EXPECT_EQ(buffer[0], u'#') << getter.name << ": nothing is written on failure";
    } else {
        char buffer[600];
        std::memset(buffer, '#', sizeof buffer);
        result.rc = getter.narrow(buffer, &result.size);
        if (result.rc == 0) result.text = buffer;
        else EXPECT_EQ(buffer[0], '#') << getter.name << ": nothing is written on failure";
    }
    return result;
}

TEST_F(ProductPathCalls, GettersCopyWhenTheTextFitsAndAlwaysReportTheNeededSize) {
    const std::string language = installLanguage();
    // Both values are relative names. The service folder is placed below the user's documents and
    // the trace folder below the service folder, as the expected texts show.
    put(kMachineKey, u"ServiceFolder", u"Service");
    put(kMachineKey, u"TraceFolder", u"Trace");
    const std::string expected[] = {
        install_,         install_,  language, language, userDocuments() + "/Service", userDocuments() + "/Service",
        userDocuments() + "/Service/Trace", userDocuments() + "/Service/Trace", install_ + "/Shared",
    };
    for (size_t i = 0; i < std::size(kGetters); ++i) {
        const Getter& getter = kGetters[i];
        SCOPED_TRACE(getter.name);
        // One is added for the terminator before multiplying, so in a byte-counting form the
        // terminator takes 2 as well.
        const uint32_t needed = static_cast<uint32_t>(expected[i].size() + 1) * getter.unitBytes;
        // Exactly the needed size fits; one unit less gives 111 and the needed size.
        for (uint32_t given : {needed, needed + 40, needed - getter.unitBytes, 0u}) {
            const Result result = call(getter, given);
            if (given >= needed) {
                EXPECT_EQ(result.rc, 0u);
                EXPECT_EQ(result.text, expected[i]);
            } else {
                EXPECT_EQ(result.rc, 111u);
            }
            // Holds for success and failure alike: a given size of needed + 40 comes back lowered
            // to needed, and 0 comes back raised to it.
            EXPECT_EQ(result.size, needed);
        }
    }
}

TEST_F(ProductPathCalls, NullPointersAndEmptyValues) {
    // Neither "ServiceFolder" nor "MRIPath" has been set at this point, and the answer is still
    // 4014 for each getter.
    for (const Getter& getter : kGetters) {
        SCOPED_TRACE(getter.name);
        uint32_t size = 100;
        char narrow[8];
        char16_t wideBuffer[8];
        if (getter.wide) {
            EXPECT_EQ(getter.wideCall(nullptr, &size), 4014u);
            EXPECT_EQ(getter.wideCall(wideBuffer, nullptr), 4014u);
        } else {
            EXPECT_EQ(getter.narrow(nullptr, &size), 4014u);
            EXPECT_EQ(getter.narrow(narrow, nullptr), 4014u);
        }
    }
    // No language directory under "MRIPath": the language is empty.
    mkdir(path("empty").c_str(), 0755);
    // The directory exists but holds no language, which gives 4006, the same code as the empty
    // install path.
    put(kMachineKey, u"MRIPath", wide(path("empty")));
    put(kMachineKey, u"InstallPath", u"");
    struct Case {
        const Getter& getter;
        uint32_t rc;
        std::string text;
    };
    // Empty install and language paths are errors in both forms. The shared path succeeds and
    // consists only of its own suffix, so code 0 does not prove that an install path is set.
    const Case cases[] = {
        {kGetters[0], 4006, ""},
        {kGetters[1], 4006, ""},
        {kGetters[2], 4006, ""},
        {kGetters[3], 4006, ""},
        {kGetters[8], 0, "/Shared"},  // no empty test of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.getter.name);
        const Result result = call(c.getter, 100);
        EXPECT_EQ(result.rc, c.rc);
        EXPECT_EQ(result.text, c.text);
    }
}

TEST_F(ProductPathCalls, WritablePathsAppendAndCreateTheSubDirectory) {
    // These calls take no size word, so the caller has to bring a large enough buffer. The tests
    // use 260 units.
    char narrow[260];
    char16_t wideBuffer[260];
    EXPECT_EQ(hlxAD_GetCommonWritablePath(narrow, "Tables"), 0u);
    EXPECT_EQ(std::string(narrow), commonDocuments() + "/Tables");
    EXPECT_EQ(hlxAD_GetCommonWritablePathW(wideBuffer, u"Tables"), 0u);
    EXPECT_EQ(std::u16string(wideBuffer), wide(commonDocuments() + "/Tables"));
    EXPECT_EQ(hlxAD_GetUserWritablePath(narrow, "Mine"), 0u);
    EXPECT_EQ(std::string(narrow), userDocuments() + "/Mine");
    // A null sub-directory is allowed and gives the base folder itself, whereas a null buffer
    // gives 4014.
    EXPECT_EQ(hlxAD_GetUserWritablePathW(wideBuffer, nullptr), 0u);
    EXPECT_EQ(std::u16string(wideBuffer), wide(userDocuments()));
    struct stat info {};
    // stat returns 0 only for something that exists, so this proves that the call created the
    // directory and did not merely build its name.
    EXPECT_EQ(stat((commonDocuments() + "/Tables").c_str(), &info), 0);
    EXPECT_EQ(stat((userDocuments() + "/Mine").c_str(), &info), 0);

    EXPECT_EQ(hlxAD_GetCommonWritablePath(nullptr, "x"), 4014u);
    EXPECT_EQ(hlxAD_GetCommonWritablePathW(nullptr, u"x"), 4014u);
    EXPECT_EQ(hlxAD_GetUserWritablePath(nullptr, "x"), 4014u);
    EXPECT_EQ(hlxAD_GetUserWritablePathW(nullptr, u"x"), 4014u);
    EXPECT_EQ(hlxAD_PrepareWritablePaths(), 0u);
}

TEST_F(ProductPathCalls, SetupSourceIsTheMandateElseTheConfiguredValueElseTheSuggestion) {
    struct Case {
        const char* what;
        const char16_t* mandate;
        const char16_t* configured;
        const char16_t* suggestion;
        uint32_t given;
        uint32_t rc;
        uint32_t size;
        std::string text;
        uint32_t mandated;
    };
    // The size word is the text length plus one: "\\srv\sugg" has 10 characters and reports 11.
    // When no source has a value the size is 0, but a value that is present and empty reports 1;
    // both return code 0 and an empty text. A mandate that does not fit ends the search with 111
    // and size 8, although the configured "C" would have fitted, and the mandated flag is then 0.
    const Case cases[] = {
        {"nothing anywhere", nullptr, nullptr, nullptr, 50, 0, 0, "", 0},
        {"suggestion only", nullptr, nullptr, u"\\\\srv\\sugg", 50, 0, 11, "\\\\srv\\sugg", 0},
        {"configured beats suggestion", nullptr, u"D:\\conf", u"S", 50, 0, 8, "D:\\conf", 0},
        {"mandate beats both", u"M:\\mand", u"C", u"S", 50, 0, 8, "M:\\mand", 1},
        {"mandate too long stops the search", u"M:\\mand", u"C", u"S", 7, 111, 8, "", 0},
        {"exact fit", u"M:\\mand", nullptr, nullptr, 8, 0, 8, "M:\\mand", 1},
        {"empty value", nullptr, u"", nullptr, 50, 0, 1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Values from the row before would take part in the search, so all three places are
        // emptied first. A key that does not exist yet fails to open and needs no cleaning.
        for (const char16_t* key : {kMandates, kMachineKey, kSuggestions}) {
            HKEY handle = 0;
            if (regOpenKeyExW(kHkeyLocalMachine, key, 0, reg::kSetValue, &handle) == 0) {
                regDeleteValueW(handle, u"SourceInstallPath");
                regCloseKey(handle);
            }
        }
        if (c.mandate) put(kMandates, u"SourceInstallPath", c.mandate);
        if (c.configured) put(kMachineKey, u"SourceInstallPath", c.configured);
        if (c.suggestion) put(kSuggestions, u"SourceInstallPath", c.suggestion);
        char buffer[64];
        // The fill proves two things: that an empty result still gets its terminator, and that
        // nothing is written on 111.
        std::memset(buffer, '#', sizeof buffer);
        uint32_t size = c.given;
        // The flag must be written in each row, including the failing one, and 7 is not a valid
        // result.
        uint32_t mandated = 7;
        EXPECT_EQ(hlxAD_GetSelectiveSetupSrcDir(buffer, &size, &mandated), c.rc);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(mandated, c.mandated);
        if (c.rc == 0) EXPECT_EQ(std::string(buffer), c.text);
        else EXPECT_EQ(buffer[0], '#');
    }
    uint32_t size = 10;
    uint32_t mandated = 0;
    char buffer[10];
    EXPECT_EQ(hlxAD_GetSelectiveSetupSrcDir(nullptr, &size, &mandated), 4014u);
    EXPECT_EQ(hlxAD_GetSelectiveSetupSrcDir(buffer, nullptr, &mandated), 4014u);
    EXPECT_EQ(hlxAD_GetSelectiveSetupSrcDir(buffer, &size, nullptr), 4014u);
}

TEST_F(ProductPathCalls, MachineStringReadsCheckTypeLengthAndTermination) {
    const std::u16string key = u"Software\\Test";
    // The length is passed explicitly because the bytes contain zeros, where a plain C string
    // would end.
    hlx::test::putValue(kHkeyLocalMachine, key, u"Dword", reg::kDword, std::string("\1\0\0\0", 4));
    hlx::test::putValue(kHkeyLocalMachine, key, u"Long", reg::kSz,
                         hlx::test::wideBytes(std::u16string(600, u'a')));
    std::string bare = hlx::test::wideBytes(u"abc");
    // Removes the last 2 bytes, which are the one wide terminator.
    bare.resize(bare.size() - 2);  // stored without a terminator
    hlx::test::putValue(kHkeyLocalMachine, key, u"Bare", reg::kSz, bare);
    char buffer[8];
    struct Case {
        const char* name;
        uint32_t rc;
        uint32_t size;
    };
    // A value of another type gives 8999, one that is too long gives 234 and a missing one gives
    // 2, and in these cases the size word stays 8. "Bare" succeeds with 4: three characters and
    // the terminator that the stored value lacked.
    const Case cases[] = {{"Dword", 8999, 8}, {"Long", 234, 8}, {"Missing", 2, 8}, {"Bare", 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t size = sizeof buffer;
        EXPECT_EQ(hlx::admin::readMachineString("Software\\Test", c.name, buffer, &size), c.rc);
        EXPECT_EQ(size, c.size);
    }
    uint32_t size = sizeof buffer;
    ASSERT_EQ(hlx::admin::readMachineString("Software\\Test", "Bare", buffer, &size), 0u);
    // Comparing as a C string works only because the read adds the terminator itself.
    EXPECT_STREQ(buffer, "abc");
    size = 8;
    // A missing key gives the same code 2 as a missing value, so callers can't tell which one was
    // absent.
    EXPECT_EQ(hlx::admin::readMachineString("Software\\Absent", "Bare", buffer, &size), 2u);
}

}  // namespace
