// The fix level in its three forms with their size rules, the version numbers, the processor
// architecture codes and the Administrators membership.
#include "admin/product_facts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "config/environment_scope.h"
#include "config/registry_values.h"
#include "os/system_info.h"
#include "os/trace_seam.h"
#include "platform/nl_trn.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;

// These tests check the calls that report facts about the product and the machine. Facts about the
// product come from registry values the tests write below this key; facts about the machine come
// through probe functions that the tests replace. The fixture also swaps the trace sink for one
// that collects records in a global list, and puts sink and probes back afterwards, since those
// are process-wide. The last test uses no fixture and asks the real system.
const std::u16string kProduct = u"Software\\VYR\\Velmora\\CurrentVersion";

// The sink lambda captures nothing, so its records go to this global. It outlives a single test,
// which is why SetUp clears it.
std::vector<std::string> gTraces;

class ProductFacts : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        gTraces.clear();
        // The former sink is kept for TearDown. Both views are copied into an owned string, so the
        // record can be read after the traced call has ended. A collected record begins with its
        // component name.
        previousTraces_ = setTraceSink([](std::string_view component, std::string_view record) {
            gTraces.push_back(std::string(component) + ": " + std::string(record));
        });
    }
    // A probe set by one test would otherwise answer in later ones, so null is passed to drop it
    // even when the test set none.
    void TearDown() override {
        setTraceSink(previousTraces_);
        setArchitectureProbe(nullptr);
        setTokenGroupsProbe(nullptr);
        TestRoot::TearDown();
    }
    static void setFixLevel(const std::u16string& text) {
        hlx::test::putString(kHkeyLocalMachine, kProduct, u"CurrentFixLevel", text);
    }
    hlx::test::EnvironmentScope environment_;

private:
    TraceSink previousTraces_ = nullptr;
};

// The size word comes back as the needed size on success as well as on 111: a given 100 is lowered
// to 8.
TEST_F(ProductFacts, FixLevelSizesInCharactersAndInBytesForTheWideForm) {
    setFixLevel(u"SI12345");  // 7 characters
    struct Case {
        char form;  // 'p' plain, 'a' ANSI, 'w' wide
        uint32_t size;
        uint32_t rc;
        uint32_t sizeAfter;
    };
    // 7 characters and the terminator make 8 for the narrow forms and 16 bytes for the wide form.
    // The wide row with size 8 tells the units apart: 8 would be enough in characters but is too
    // short in bytes.
    const Case cases[] = {
        {'p', 8, 0, 8}, {'p', 7, 111, 8},  {'p', 100, 0, 8}, {'a', 8, 0, 8},  {'a', 7, 111, 8},
        {'w', 16, 0, 16}, {'w', 40, 0, 16}, {'w', 7, 111, 16}, {'w', 15, 111, 16}, {'w', 8, 111, 16},
    };
    for (const Case& c : cases) {
        char16_t buffer[64] = {};
        uint32_t size = c.size;
        // One buffer serves all three forms. Its 64 units are 128 bytes, more than the largest
        // size in the table, so no row claims more room than there is.
        char* narrow = reinterpret_cast<char*>(buffer);
        uint32_t rc = c.form == 'p'   ? hlxAD_GetProductFixLevel(narrow, &size)
                      : c.form == 'a' ? hlxAD_GetProductFixLevelA(narrow, &size)
                                      : hlxAD_GetProductFixLevelW(buffer, &size);
        EXPECT_EQ(rc, c.rc) << c.form << " " << c.size;
        EXPECT_EQ(size, c.sizeAfter) << c.form << " " << c.size;
        if (rc != 0) continue;
        if (c.form == 'w') {
            EXPECT_EQ(std::u16string(buffer), u"SI12345");
        } else {
            EXPECT_STREQ(narrow, "SI12345");
        }
    }
    uint32_t size = 10;
    char buffer[10];
    EXPECT_EQ(hlxAD_GetProductFixLevel(nullptr, &size), 4014u);
    EXPECT_EQ(hlxAD_GetProductFixLevel(buffer, nullptr), 4014u);
    EXPECT_EQ(hlxAD_GetProductFixLevelW(nullptr, &size), 4014u);
}

TEST_F(ProductFacts, FixLevelFormsConvertTheirText) {
    // U+00C7 is 0xC7 in the ANSI code page 1252 and 0x80 in the OEM code page 437; the plain form hands
    // out the stored text as it reads it, the A form converts it from OEM, the W form widens it.
    setFixLevel(u"\u00e7");
    char plain[8];
    uint32_t size = sizeof plain;
    ASSERT_EQ(hlxAD_GetProductFixLevel(plain, &size), 0u);
    // The stored character U+00E7 is the single byte 0xE7 in code page 1252, and the plain form
    // returns that byte unconverted.
    EXPECT_STREQ(plain, "\xE7");
    char ansi[8];
    size = sizeof ansi;
    ASSERT_EQ(hlxAD_GetProductFixLevelA(ansi, &size), 0u);
    // The expected text is made with the conversion routine itself and not written as a literal.
    // Two bytes hold one converted character and the terminator.
    char expected[2] = {};
    NlTrnOemToChar("\xE7", expected, nullptr);
    EXPECT_STREQ(ansi, expected);
    char16_t wide[8];
    size = sizeof wide;
    ASSERT_EQ(hlxAD_GetProductFixLevelW(wide, &size), 0u);
    EXPECT_EQ(std::u16string(wide), u"\u00e7");
    // One unit and the terminator are 2 units, counted as 4 bytes.
    EXPECT_EQ(size, 4u);
}

TEST_F(ProductFacts, ScopeTracesOfTheTracedCalls) {
    setFixLevel(u"X");
    char buffer[8];
    // "X" needs 2, so size 1 forces the failure whose code 111 must show up in the exit record.
    uint32_t size = 1;
    hlxAD_GetProductFixLevel(buffer, &size);
    // Stops the test before front() and back() are used on an empty list. More than two records
    // are allowed, as only the first and the last are looked at.
    ASSERT_GE(gTraces.size(), 2u);
    EXPECT_NE(gTraces.front().find("GetProductFixLevel Entry"), std::string::npos) << gTraces.front();
    EXPECT_NE(gTraces.back().find("GetProductFixLevel Exit rc=111"), std::string::npos) << gTraces.back();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // record begins with the component.
    EXPECT_EQ(gTraces.back().rfind("Configuration", 0), 0u);
}

TEST_F(ProductFacts, ClientVersionNumbers) {
    hlx::test::putString(kHkeyLocalMachine, kProduct, u"Version", u"  7");
    // Leading blanks are skipped and reading ends at the first character that is no digit, so
    // "-2x9" gives -2 and "  7" gives 7.
    hlx::test::putString(kHkeyLocalMachine, kProduct, u"Release", u"-2x9");
    int32_t version = -1, release = -1, modification = -1;
    ASSERT_EQ(hlxAD_GetClientVersion(&version, &release, &modification), 0u);
    EXPECT_EQ(version, 7);
    EXPECT_EQ(release, -2);
    // The -1 from the declaration is overwritten: a value that is not set reads as 0 and the call
    // still succeeds.
    EXPECT_EQ(modification, 0);  // not set
    EXPECT_EQ(hlxAD_GetClientVersion(&version, nullptr, &modification), 4014u);
}

TEST(DecimalTextToInt, TheRuntimeLibraryRule) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Text without leading digits gives 0, and so does "- 3", because a blank may not follow the
    // sign. Numbers out of range stop at the nearest limit instead of wrapping: 2147483648 becomes
    // 2147483647. The lowest value is written as a subtraction because 2147483648 does not fit an
    // int literal.
    const Case cases[] = {
        {"", 0},          {"abc", 0},       {"42", 42},         {"  +42", 42},         {"\t-17end", -17},
        {"0012", 12},     {"1.5", 1},       {"- 3", 0},         {"2147483647", 2147483647},
        {"2147483648", 2147483647},         {"99999999999999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},   {"-99999999999999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(hlx::admin::decimalTextToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(ProductFacts, ProcessorArchitectureCodes) {
    struct Case {
        bool available;
        uint32_t windows;
        uint32_t code;
    };
    // 9 gives code 2, and 6 and 10 both give 3. The other numbers tried give 1, as does a probe
    // that reports failure, even though it has filled in 9.
    const Case cases[] = {
        {true, 0, 1}, {true, 9, 2}, {true, 6, 3}, {true, 10, 3}, {true, 12, 1}, {true, 0xFFFF, 1}, {false, 9, 1},
    };
    for (const Case& c : cases) {
        setArchitectureProbe([c](uint32_t* architecture) {
            *architecture = c.windows;
            return c.available;
        });
        EXPECT_EQ(hlxAD_ProcessorArchitecture(), c.code) << c.windows;
    }
    setArchitectureProbe(nullptr);
#if defined(__x86_64__)
    // With the probe removed the call asks the real machine, so the result can be fixed only for a
    // known build target.
    EXPECT_EQ(hlxAD_ProcessorArchitecture(), 2u);
#endif
}

TEST_F(ProductFacts, AdministratorsMembershipFromTheTokenGroups) {
    struct Case {
        uint32_t rc;
        std::vector<std::string> groups;
        uint32_t flag;
    };
    // The group text must match as a whole: "S-1-5-32-5440" begins with the Administrators SID and
    // still gives 0. In the last row the lookup fails, so its code 1312 is passed on and the flag
    // is 0 although the group is in the list.
    const Case cases[] = {
        {0, {"S-1-1-0", "S-1-5-11"}, 0},
        {0, {"S-1-1-0", "S-1-5-32-545", "S-1-5-32-544"}, 1},
        {0, {"S-1-5-32-5440"}, 0},
        {0, {}, 0},
        {1312, {"S-1-5-32-544"}, 0},
    };
    for (const Case& c : cases) {
        setTokenGroupsProbe([c](std::vector<std::string>* sids) {
            *sids = c.groups;
            return c.rc;
        });
        // The flag starts as 7 to show that it is written in each case, also when the lookup
        // fails.
        uint32_t flag = 7;
        EXPECT_EQ(hlxAD_IsUserAdministrator(&flag), c.rc);
        EXPECT_EQ(flag, c.flag);
    }
    // A null flag gives 87 here, not the 4014 of the other calls in these tests.
    EXPECT_EQ(hlxAD_IsUserAdministrator(nullptr), 87u);
}

// Runs against the real groups of the process, so it depends on no probe being left in place.
// Membership of Administrators is required only when running as root, while "S-1-1-0" must be
// listed for any user.
TEST(SystemInfo, RootIsInTheAdministratorsGroup) {
    std::vector<std::string> sids;
    ASSERT_EQ(getTokenGroupSids(&sids), 0u);
    const bool listed = std::find(sids.begin(), sids.end(), kAdministratorsSid) != sids.end();
    if (geteuid() == 0) {
        EXPECT_TRUE(listed);
    }
    EXPECT_NE(std::find(sids.begin(), sids.end(), "S-1-1-0"), sids.end());
}

}  // namespace
