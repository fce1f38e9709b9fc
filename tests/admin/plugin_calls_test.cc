// Dalvex plug-ins and the install state: registration and installation, the values by item id with
// their missing markers, the listing by index, the copy-out sizes, and the codes of every call.
#include "admin/plugin_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "admin/plugin_key.h"
#include "config/environment_scope.h"
#include "config/registry_values.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;
using hlx::test::putDword;
using hlx::test::putKey;
using hlx::test::putString;

// Each test runs against a registry that the fixture fills with two plug-ins, Alpha and Beta, then
// drives the plug-in and install-state calls and compares return code, out value and size word.
// Registration is the key itself and installation is a value below it, so the tests change one
// without the other. The codes mean the same throughout: 4014 for a null pointer, 8581 for an
// unregistered plug-in or an index out of range, 8580 for an item id the call does not serve, 8583
// for a missing value and 111 for a short buffer. Values written by one call are read back by
// another, so the order of statements inside a test matters.
const std::u16string kPlugins =
    u"Software\\VYR\\Velmora\\CurrentVersion\\Selectively_Installable_Components\\Tarvos Dalvex\\Plugins\\";
const std::u16string kInstall = u"Software\\VYR\\Velmora\\CurrentVersion\\Install";
// A suggestion sits below this key under the same relative path as the configured value has below
// CurrentVersion. The trailing backslash lets a test append that path directly.
const std::u16string kSuggestions = u"Software\\Policies\\VYR\\Velmora Quenda\\Suggestions\\";

class PluginCalls : public hlx::test::TestRoot {
protected:
    // Keys are written only after the base set-up has run. Tests count on exactly these two
    // plug-ins: the listing test expects a count of 2 and takes index 3 as out of range.
    void SetUp() override {
        TestRoot::SetUp();
        putKey(kHkeyLocalMachine, kPlugins + u"Alpha");
        putDword(kHkeyLocalMachine, kPlugins + u"Alpha", u"Installed", 1);
        putKey(kHkeyLocalMachine, kPlugins + u"Beta");  // registered, no "Installed"
    }
    // Brings an install-state value back to "not stored". A key that can't be opened ends the
    // helper quietly, because then there is no value to remove, and the result of the delete is
    // ignored for the same reason.
    static void deleteValue(const char16_t* name) {
        HKEY key = 0;
        if (regOpenKeyExW(kHkeyLocalMachine, kInstall.c_str(), 0, reg::kAllAccess, &key) != 0) return;
        regDeleteValueW(key, name);
        regCloseKey(key);
    }
    // As a member it is constructed before SetUp and destroyed after TearDown, so it spans the
    // whole test.
    hlx::test::EnvironmentScope environment_;
};

// Covers the four states a name can be in: installed with 1, registered without the value,
// registered with 0, and not registered. The last three all give flag 0 with code 0, so an unknown
// name is not an error for this query, unlike for the value calls below.
TEST_F(PluginCalls, RegisteredAndInstalledInAllThreeForms) {
    struct Case {
        const char* name;
        uint32_t installed;
    };
    putDword(kHkeyLocalMachine, kPlugins + u"Gamma", u"Installed", 0);
    for (const Case& c : {Case{"Alpha", 1}, Case{"Beta", 0}, Case{"Gamma", 0}, Case{"Missing", 0}}) {
        // 7 is neither of the expected flags, so a call that returns 0 without writing the flag
        // fails the test. It is set again before each form for that reason.
        uint32_t flag = 7;
        EXPECT_EQ(hlxAD_IsDalvexPluginInstalled(c.name, &flag), 0u);
        EXPECT_EQ(flag, c.installed) << c.name;
        flag = 7;
        EXPECT_EQ(hlxAD_IsDalvexPluginInstalledA(c.name, &flag), 0u);
        EXPECT_EQ(flag, c.installed) << c.name;
        const std::string narrow = c.name;
        // Widening char by char is right only for ASCII names, which all the names in the table
        // are.
        const std::u16string wide(narrow.begin(), narrow.end());
        flag = 7;
        EXPECT_EQ(hlxAD_IsDalvexPluginInstalledW(wide.c_str(), &flag), 0u);
        EXPECT_EQ(flag, c.installed) << c.name;
    }
    PluginKey key;
    // Beta has no "Installed" value and still exists, since existence asks for the key alone.
    EXPECT_EQ(key.exists("Beta"), 1);
    EXPECT_EQ(key.existsW(u"Missing"), 0);
    // Every operation puts the key back at rest.
    EXPECT_EQ(key.key().resolvePathKind(16), 2);

    uint32_t flag = 0;
    // A null name or a null flag is refused with 4014, whereas a name that is merely unknown gives
    // 0.
    EXPECT_EQ(hlxAD_IsDalvexPluginInstalled(nullptr, &flag), 4014u);
    EXPECT_EQ(hlxAD_IsDalvexPluginInstalledA("Alpha", nullptr), 4014u);
    EXPECT_EQ(hlxAD_IsDalvexPluginInstalledW(nullptr, &flag), 4014u);
}

TEST_F(PluginCalls, CountAndNamesByOneBasedIndex) {
    uint32_t count = 0;
    ASSERT_EQ(hlxAD_GetPluginCount(&count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(hlxAD_GetPluginCount(nullptr), 4014u);
    struct Case {
        uint32_t index;
        uint32_t size;
        uint32_t rc;
        uint32_t sizeAfter;
        const char* name;
    };
    // "Alpha" needs 6 characters with its terminator. Size 6 fits, and size 5 gives 111 with the
    // size word raised to 6. On success the size word stays as given, so 20 remains 20 and is not
    // lowered to 6. Index 0 and index 3 lie outside 1 to 2 and leave the size word alone.
    const Case cases[] = {
        {1, 6, 0, 6, "Alpha"}, {1, 20, 0, 20, "Alpha"}, {1, 5, 111, 6, ""}, {2, 5, 0, 5, "Beta"},
        {0, 20, 8581, 20, ""}, {3, 20, 8581, 20, ""},
    };
    for (const Case& c : cases) {
        // The zeroed buffer makes the comparison with "" show that a failing call put no text in
        // it.
        char buffer[32] = {};
        uint32_t size = c.size;
        EXPECT_EQ(hlxAD_GetPluginName(c.index, buffer, &size), c.rc) << c.index << " " << c.size;
        EXPECT_EQ(size, c.sizeAfter);
        EXPECT_STREQ(buffer, c.name);
    }
    uint32_t size = 10;
    EXPECT_EQ(hlxAD_GetPluginName(1, nullptr, &size), 4014u);
}

// The number -99, stored as 4294967197, stands for "missing". Reading it gives 8583, the same code
// as when nothing is stored, so a caller can't tell the two apart.
TEST_F(PluginCalls, UsesKestraneNumberWithItsMissingMarker) {
    uint32_t value = 7;
    EXPECT_EQ(hlxAD_GetPluginInfoDword("Alpha", 102, &value), 8583u);
    EXPECT_EQ(hlxAD_SetPluginInfoDword("Alpha", 102, 1), 0u);
    ASSERT_EQ(hlxAD_GetPluginInfoDword("Alpha", 102, &value), 0u);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(hlxAD_SetPluginInfoDword("Alpha", 102, static_cast<uint32_t>(-99)), 0u);
    EXPECT_EQ(hlxAD_GetPluginInfoDword("Alpha", 102, &value), 8583u);
    // The value is still in the registry, so the 8583 above comes from the read recognising the
    // marker and not from the set call deleting the value.
    EXPECT_TRUE(hlx::test::getValue(kHkeyLocalMachine, kPlugins + u"Alpha", u"Uses Kestrane").has_value());
}

// Walks through the sources in rising precedence: nothing, then a suggestion, then a configured
// value. The suggestion is left in place, so the later reads also show that the configured text
// wins over it.
TEST_F(PluginCalls, InstallSourceTextTakesASuggestionAndCountsBytesInTheWideForm) {
    // No value at all: the empty text with code 0.
    char buffer[64] = "x";
    uint32_t size = sizeof buffer;
    ASSERT_EQ(hlxAD_GetPluginInfoString("Beta", 101, buffer, &size), 0u);
    EXPECT_STREQ(buffer, "");
    // A suggestion of the machine policy is taken while nothing is configured.
    putString(kHkeyLocalMachine,
              kSuggestions + u"Selectively_Installable_Components\\Tarvos Dalvex\\Plugins\\Beta", u"InstallSource",
              u"\\\\server\\suggested");
    // The size word is both input and output, so it is set again to the full buffer before each
    // call.
    size = sizeof buffer;
    ASSERT_EQ(hlxAD_GetPluginInfoString("Beta", 101, buffer, &size), 0u);
    EXPECT_STREQ(buffer, "\\\\server\\suggested");

    ASSERT_EQ(hlxAD_SetPluginInfoStringW(u"Beta", 101, u"D:\\src"), 0u);
    struct Case {
        // Sizes are in bytes here, so 13 is one short and gives 111 with 14 as the needed size. 15
        // is accepted although it is no whole number of units, and it stays 15.
        uint32_t size;  // bytes
        uint32_t rc;
        uint32_t sizeAfter;
    };
    // "D:\src" is 6 units: 14 bytes with the terminator.
    for (const Case& c : {Case{14, 0, 14}, Case{15, 0, 15}, Case{13, 111, 14}, Case{12, 111, 14}, Case{0, 111, 14}}) {
        char16_t wide[32] = {};
        size = c.size;
        EXPECT_EQ(hlxAD_GetPluginInfoStringW(u"Beta", 101, wide, &size), c.rc) << c.size;
        EXPECT_EQ(size, c.sizeAfter) << c.size;
        EXPECT_EQ(std::u16string(wide), c.rc == 0 ? u"D:\\src" : u"");
    }
    // The narrow form counts characters: the same 6-character text needs 7, half of what the wide
    // form asks for.
    for (const Case& c : {Case{7, 0, 7}, Case{6, 111, 7}}) {
        char narrow[32] = {};
        size = c.size;
        EXPECT_EQ(hlxAD_GetPluginInfoString("Beta", 101, narrow, &size), c.rc) << c.size;
        EXPECT_EQ(size, c.sizeAfter);
    }
    // The narrow set call replaces the text that the wide one stored, so both forms work on one
    // value.
    ASSERT_EQ(hlxAD_SetPluginInfoString("Beta", 101, "E:\\x"), 0u);
    size = sizeof buffer;
    ASSERT_EQ(hlxAD_GetPluginInfoString("Beta", 101, buffer, &size), 0u);
    EXPECT_STREQ(buffer, "E:\\x");
}

// The calls run while the table is being built, row by row, and the loop afterwards only compares
// codes. The rows share the buffers and the size word, which is harmless because each row expects
// a failure.
TEST_F(PluginCalls, CodesOfThePluginValueCalls) {
    char buffer[16];
    char16_t wide[16];
    uint32_t size = 16;
    uint32_t value = 0;
    struct Case {
        const char* what;
        uint32_t rc;
        uint32_t expected;
    };
    // Registration is tested before the item id: "Missing" with id 999 gives 8581, not 8580. The
    // number calls take id 102 and the text calls 101, and each kind refuses the other's id with
    // 8580.
    const Case cases[] = {
        {"set dword null name", hlxAD_SetPluginInfoDword(nullptr, 102, 1), 4014},
        {"set dword unregistered", hlxAD_SetPluginInfoDword("Missing", 102, 1), 8581},
        {"set dword other id", hlxAD_SetPluginInfoDword("Alpha", 101, 1), 8580},
        {"get dword null out", hlxAD_GetPluginInfoDword("Alpha", 102, nullptr), 4014},
        {"get dword unregistered", hlxAD_GetPluginInfoDword("Missing", 999, &value), 8581},
        {"get dword other id", hlxAD_GetPluginInfoDword("Alpha", 101, &value), 8580},
        {"set string null text", hlxAD_SetPluginInfoString("Alpha", 101, nullptr), 4014},
        {"set string unregistered", hlxAD_SetPluginInfoString("Missing", 101, "x"), 8581},
        {"set string other id", hlxAD_SetPluginInfoString("Alpha", 102, "x"), 8580},
        {"set string W null name", hlxAD_SetPluginInfoStringW(nullptr, 101, u"x"), 4014},
        {"set string W unregistered", hlxAD_SetPluginInfoStringW(u"Missing", 101, u"x"), 8581},
        {"set string W other id", hlxAD_SetPluginInfoStringW(u"Alpha", 105, u"x"), 8580},
        {"get string null size", hlxAD_GetPluginInfoString("Alpha", 101, buffer, nullptr), 4014},
        {"get string unregistered", hlxAD_GetPluginInfoString("Missing", 101, buffer, &size), 8581},
        {"get string other id", hlxAD_GetPluginInfoString("Alpha", 102, buffer, &size), 8580},
        {"get string W null buffer", hlxAD_GetPluginInfoStringW(u"Alpha", 101, nullptr, &size), 4014},
        {"get string W unregistered", hlxAD_GetPluginInfoStringW(u"Missing", 101, wide, &size), 8581},
        {"get string W other id", hlxAD_GetPluginInfoStringW(u"Alpha", 107, wide, &size), 8580},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rc, c.expected) << c.what;
    // Nothing was written to the unregistered plug-in.
    EXPECT_FALSE(hlx::test::keyExists(kHkeyLocalMachine, kPlugins + u"Missing"));
}

// The missing marker depends on the item id. For 106 it is -99, but for 109 the number -99 is an
// ordinary value that reads back with code 0, and -999 is the marker.
TEST_F(PluginCalls, InstallStateValuesAndTheirMissingMarkers) {
    struct Case {
        uint32_t id;
        const char16_t* name;
        uint32_t stored;
        uint32_t rc;
    };
    const Case cases[] = {
        {105, u"Plugins Installed", 3, 0},
        {106, u"Reboot Required", 1, 0},
        {106, u"Reboot Required", static_cast<uint32_t>(-99), 8583},
        {109, u"ProcessJreg", static_cast<uint32_t>(-99), 0},
        {109, u"ProcessJreg", static_cast<uint32_t>(-999), 8583},
    };
    for (const Case& c : cases) {
        uint32_t value = 7;
        // Rows reuse the same names, so the value left by the row before has to go first.
        // Otherwise the 8583 expected on the next line would not hold, for instance in the second
        // row for 106.
        deleteValue(c.name);
        EXPECT_EQ(hlxAD_GetInstallStateDword(c.id, &value), 8583u) << c.id;
        ASSERT_EQ(hlxAD_SetInstallStateDword(c.id, c.stored), 0u);
        EXPECT_EQ(hlx::test::getValue(kHkeyLocalMachine, kInstall, c.name)->type, reg::kDword);
        EXPECT_EQ(hlxAD_GetInstallStateDword(c.id, &value), c.rc) << c.id << " " << c.stored;
        // On 8583 the out value keeps its 7, so a caller must look at the code before using the
        // number.
        EXPECT_EQ(value, c.rc == 0 ? c.stored : 7u);
    }
    uint32_t value = 0;
    EXPECT_EQ(hlxAD_GetInstallStateDword(105, nullptr), 4014u);
    // 107 is served by the text calls and 102 by the plug-in calls, so the install-state number
    // calls refuse both.
    EXPECT_EQ(hlxAD_GetInstallStateDword(107, &value), 8580u);
    EXPECT_EQ(hlxAD_SetInstallStateDword(102, 1), 8580u);
}

TEST_F(PluginCalls, PluginFailedText) {
    char buffer[16] = {};
    uint32_t size = sizeof buffer;
    EXPECT_EQ(hlxAD_GetInstallStateString(107, buffer, &size), 8583u);
    ASSERT_EQ(hlxAD_SetInstallStateString(107, "Beta"), 0u);
    struct Case {
        uint32_t size;
        uint32_t rc;
        uint32_t sizeAfter;
    };
    // "Beta" needs 5 characters with its terminator. Size 4 gives 111 and reports 5, while on
    // success the size word keeps what was given, so 16 stays 16.
    for (const Case& c : {Case{5, 0, 5}, Case{16, 0, 16}, Case{4, 111, 5}, Case{1, 111, 5}}) {
        char text[16] = {};
        size = c.size;
        EXPECT_EQ(hlxAD_GetInstallStateString(107, text, &size), c.rc) << c.size;
        EXPECT_EQ(size, c.sizeAfter);
        EXPECT_STREQ(text, c.rc == 0 ? "Beta" : "");
    }
    // Storing the empty text succeeds, but the next read gives 8583, as if nothing had been
    // stored. Setting "" is thus a way to clear this item.
    EXPECT_EQ(hlxAD_SetInstallStateString(107, ""), 0u);
    EXPECT_EQ(hlxAD_GetInstallStateString(107, buffer, &size), 8583u);
    EXPECT_EQ(hlxAD_SetInstallStateString(107, nullptr), 4014u);
    // 105 and 106 hold numbers, so the text calls refuse them.
    EXPECT_EQ(hlxAD_SetInstallStateString(105, "x"), 8580u);
    EXPECT_EQ(hlxAD_GetInstallStateString(106, buffer, &size), 8580u);
    EXPECT_EQ(hlxAD_GetInstallStateString(107, nullptr, &size), 4014u);
}

}  // namespace
