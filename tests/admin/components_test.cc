// Installed components: composite and variant ids, the installed mark, the key paths by root and
// prefix, opening the keys under both roots, and clearing the Volatile trees.
#include "admin/components.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "config/component_table.h"
#include "config/environment_scope.h"
#include "config/registry_primitives.h"
#include "config/registry_values.h"
#include "os/last_error.h"
#include "os/registry.h"
#include "support/test_root.h"

namespace {

using namespace hlx::os;
using hlx::test::putKey;
using hlx::test::putString;

// A component counts as installed when a key with its name exists below this path. The closing
// backslash lets the name be appended directly.
const std::u16string kMarks = u"Software\\VYR\\Velmora\\CurrentVersion\\Selectively_Installable_Components\\";

// Works on the test registry: markInstalled creates the mark key without any value, and installed
// returns the flag, with the call's return code through the optional pointer.
class Components : public hlx::test::TestRoot {
protected:
    static void markInstalled(uint32_t id) { putKey(kHkeyLocalMachine, kMarks + hlx::config::componentKeyName(id)); }
    static uint32_t installed(uint32_t id, uint32_t* rc = nullptr) {
        // 7 is neither answer, so a call that left the flag unwritten would fail the comparisons
        // with 0 and 1.
        uint32_t flag = 7;
        uint32_t code = hlxAD_IsComponentInstalled(id, &flag);
        if (rc != nullptr) *rc = code;
        return flag;
    }
    hlx::test::EnvironmentScope environment_;
};

TEST(ComponentTable, SixtyAsciiNamesWithinTheBoundAndTheSharedNames) {
    const auto rows = hlx::config::componentRows();
    EXPECT_EQ(rows.size(), 60u);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            // Strictly rising ids also rule out duplicates.
            EXPECT_LT(rows[i - 1].id, rows[i].id);
        }
        const std::u16string name = rows[i].keyName;
        EXPECT_LE(name.size(), hlx::config::kComponentNameLimit);
        for (char16_t unit : name) EXPECT_LT(unit, 0x80) << rows[i].id;
    }
    // Ids 17, 150, 152, 154 and 156 share one key name, and 151, 153, 155 and 157 share another,
    // so for these the key name alone cannot tell which component is meant.
    const std::u16string first = hlx::config::componentKeyName(17);
    for (uint32_t id : {150u, 152u, 154u, 156u}) EXPECT_EQ(hlx::config::componentKeyName(id), first);
    const std::u16string second = hlx::config::componentKeyName(151);
    EXPECT_NE(first, second);
    for (uint32_t id : {153u, 155u, 157u}) EXPECT_EQ(hlx::config::componentKeyName(id), second);
    // Apart from the two shared names, each name may occur once: insert reports false for a
    // repeat, which would let two components answer for each other's mark.
    std::set<std::u16string> others;
    for (const auto& row : rows) {
        if (row.keyName != first && row.keyName != second) {
            EXPECT_TRUE(others.insert(row.keyName).second);
        }
    }
}

TEST_F(Components, CompositeIdsAskTheirMembers) {
    struct Case {
        uint32_t composite;
        uint32_t member;  // the one member marked installed
    };
    // One installed member is enough for the composite. Ids 2 and 8 are tried with two different
    // members each, so that no single member can be the only one asked.
    const Case cases[] = {{2, 3}, {2, 6}, {7, 100}, {8, 10}, {8, 28}, {18, 20}, {22, 23}, {113, 100}};
    for (const Case& c : cases) {
        // The marks of the previous case must go first, or an earlier member could answer for this
        // one.
        deleteKeyTree(kHkeyLocalMachine, "Software\\VYR");
        uint32_t rc = 99;
        // With no member marked the answer is a plain "not installed": flag 0 and return code 0,
        // not an error.
        EXPECT_EQ(installed(c.composite, &rc), 0u) << c.composite;
        EXPECT_EQ(rc, 0u);
        markInstalled(c.member);
        EXPECT_EQ(installed(c.composite, &rc), 1u) << c.composite << " with " << c.member;
        EXPECT_EQ(rc, 0u);
    }
    // 113 has its own name, but it is not what decides.
    deleteKeyTree(kHkeyLocalMachine, "Software\\VYR");
    markInstalled(113);
    // The composite's own mark is ignored; 113 is decided by members such as 100, tried above.
    EXPECT_EQ(installed(113), 0u);
}

TEST_F(Components, InstalledMarkAndUnknownIds) {
    uint32_t rc = 99;
    // A known id without a mark is a successful call with flag 0. An unknown id, below, also sets
    // the flag to 0 but is told apart by its return code.
    EXPECT_EQ(installed(200, &rc), 0u);
    EXPECT_EQ(rc, 0u);
    markInstalled(200);
    EXPECT_EQ(installed(200, &rc), 1u);
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(installed(9999, &rc), 0u);
    EXPECT_EQ(rc, hlx::admin::kUnknownComponent);
    EXPECT_EQ(hlxAD_IsComponentInstalled(200, nullptr), 4014u);
}

TEST_F(Components, VariantsCompareSpecialNlvExactly) {
    // The even variants share this key, so the key must exist and its Special NLV value must name
    // the variant: T for 154, Standard for 156, K for 150.
    const std::u16string key = kMarks + hlx::config::componentKeyName(154);
    struct Case {
        const char16_t* value;  // null: no value
        uint32_t id;
        uint32_t installed;
    };
    // The comparison is exact in case and length, so "t" and "T " are not "T". Id 155 stays
    // uninstalled even with T, because its mark lies under the other shared name.
    const Case cases[] = {
        {nullptr, 154, 0}, {u"T", 154, 1}, {u"t", 154, 0}, {u"T", 155, 0}, {u"T", 152, 0},
        {u"Standard", 156, 1}, {u"K", 150, 1}, {u"T ", 154, 0},
    };
    for (const Case& c : cases) {
        deleteKeyTree(kHkeyLocalMachine, "Software\\VYR");
        putKey(kHkeyLocalMachine, key);
        if (c.value != nullptr) putString(kHkeyLocalMachine, key, u"Special NLV", c.value);
        uint32_t rc = 99;
        EXPECT_EQ(installed(c.id, &rc), c.installed) << c.id;
        EXPECT_EQ(rc, 0u);
    }
    // A value of another type is no variant.
    hlx::test::putDword(kHkeyLocalMachine, key, u"Special NLV", 0x54);
    // 0x54 is the character code of "T", but a number with that value must not pass for the text.
    EXPECT_EQ(installed(154), 0u);
}

TEST_F(Components, KeyPathsByRootPrefixAndComponent) {
    const std::string name1 = "Velmora Quenda Base Support";
    const std::string name25 = "Tarvos Dalvex";
    struct Case {
        HKEY root;
        uint32_t id;
        uint32_t prefix;
        bool volatileKey;
        std::string path;
    };
    // The machine root uses the product key "Velmora", the user roots "Velmora Quenda". Prefix 1
    // puts "Software\" in front; 0 and 2 leave it out. Component 25 lies under
    // Selectively_Installable_Components in the ordinary path but directly under Volatile in the
    // volatile one.
    const Case cases[] = {
        {kHkeyLocalMachine, 1, 1, false, "Software\\VYR\\Velmora\\CurrentVersion\\" + name1},
        {kHkeyCurrentUser, 1, 1, false, "Software\\VYR\\Velmora Quenda\\CurrentVersion\\" + name1},
        {kHkeyUsers, 1, 0, false, "VYR\\Velmora Quenda\\CurrentVersion\\" + name1},
        {kHkeyLocalMachine, 1, 2, false, "VYR\\Velmora\\CurrentVersion\\" + name1},
        {kHkeyLocalMachine, 25, 1, false,
         "Software\\VYR\\Velmora\\CurrentVersion\\Selectively_Installable_Components\\" + name25},
        {kHkeyLocalMachine, 25, 1, true, "Software\\VYR\\Velmora\\CurrentVersion\\Volatile\\" + name25},
        {kHkeyCurrentUser, 1, 0, true, "VYR\\Velmora Quenda\\CurrentVersion\\Volatile\\" + name1},
    };
    for (const Case& c : cases) {
        char buffer[1001];
        // The size goes in as the room available and comes back as the length used, terminator
        // included, which is why it is compared with the path's length plus 1.
        uint32_t size = sizeof buffer;
        const uint32_t rc = c.volatileKey ? hlxAD_GetComponentVolatileKeyPath(c.root, c.id, buffer, &size, c.prefix)
                                          : hlxAD_GetComponentKeyPath(c.root, c.id, buffer, &size, c.prefix);
        ASSERT_EQ(rc, 0u) << c.path;
        EXPECT_EQ(std::string(buffer), c.path);
        EXPECT_EQ(size, c.path.size() + 1);

        char16_t wide[1001];
        // The wide calls count characters, not bytes, so both forms must report the same size for
        // the same path.
        uint32_t wideSize = 1001;
        const uint32_t wideRc = c.volatileKey
                                    ? hlx::admin::getComponentVolatileKeyPathW(c.root, c.id, wide, &wideSize, c.prefix)
                                    : hlxAD_GetComponentKeyPathW(c.root, c.id, wide, &wideSize, c.prefix);
        ASSERT_EQ(wideRc, 0u);
        EXPECT_EQ(std::u16string(wide), std::u16string(c.path.begin(), c.path.end()));
        EXPECT_EQ(wideSize, c.path.size() + 1);
    }
}

TEST_F(Components, CopyOutCodesOfTheNameAndPathGetters) {
    const std::string name = "Secure Sockets Layer";
    // The name has 20 characters, so 21 with the terminator.
    const uint32_t needed = static_cast<uint32_t>(name.size() + 1);
    struct Case {
        uint32_t size;
        uint32_t rc;
    };
    // 21 just fits, while 20 and 0 are refused with 111. In each case the size comes back as 21,
    // even from 500, so a caller can ask with 0 first and allocate afterwards.
    for (const Case& c : {Case{needed, 0}, Case{needed - 1, 111}, Case{0, 111}, Case{500, 0}}) {
        char buffer[600] = {};
        uint32_t size = c.size;
        EXPECT_EQ(hlxAD_GetComponentName(200, buffer, &size), c.rc) << c.size;
        EXPECT_EQ(size, needed);
        // A refused call leaves the buffer empty instead of handing out a shortened name.
        EXPECT_EQ(std::string(buffer), c.rc == 0 ? name : "");
        char16_t wide[600] = {};
        size = c.size;
        EXPECT_EQ(hlx::admin::getComponentNameW(200, wide, &size), c.rc);
        EXPECT_EQ(size, needed);
    }
    char buffer[64];
    uint32_t size = sizeof buffer;
    // The name getter returns the unknown-component code directly, unlike the path builders below,
    // which put it in the last error.
    EXPECT_EQ(hlxAD_GetComponentName(9999, buffer, &size), hlx::admin::kUnknownComponent);
    EXPECT_EQ(hlxAD_GetComponentName(200, nullptr, &size), 4014u);
    EXPECT_EQ(hlxAD_GetComponentName(200, buffer, nullptr), 4014u);
    // The path builders answer an unknown id with 31 and 6001 as the last error.
    setLastError(0);
    EXPECT_EQ(hlxAD_GetComponentKeyPath(kHkeyLocalMachine, 9999, buffer, &size, 1), hlx::admin::kGeneralFailure);
    // The last error was cleared before the call, so this code can only come from the call itself.
    EXPECT_EQ(getLastError(), hlx::admin::kUnknownComponent);
    EXPECT_EQ(hlxAD_GetComponentKeyPath(kHkeyLocalMachine, 1, nullptr, &size, 1), 4014u);
}

TEST_F(Components, OpeningCreatesUnderTheUserAndOnlyOpensUnderTheMachine) {
    const std::u16string userKey = u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Secure Sockets Layer";
    HKEY key = 0;
    // Nothing below the user's product key was prepared, so success here means that the call made
    // the whole path.
    ASSERT_EQ(hlxAD_OpenComponentKey(kHkeyCurrentUser, 200, 0, reg::kAllAccess, &key), 0u);
    regCloseKey(key);
    EXPECT_TRUE(hlx::test::keyExists(kHkeyCurrentUser, userKey));

    // Under the machine root a missing key is answered with 2, the Windows code for not found, and
    // is not created; the same call succeeds once the key has been put there.
    EXPECT_EQ(hlxAD_OpenComponentKey(kHkeyLocalMachine, 200, 0, reg::kRead, &key), 2u);
    putKey(kHkeyLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion\\Secure Sockets Layer");
    ASSERT_EQ(hlxAD_OpenComponentKey(kHkeyLocalMachine, 200, 0, reg::kRead, &key), 0u);
    regCloseKey(key);

    // Only the user and machine roots can be opened. The users root, though accepted by the path
    // getters, gets 6, the Windows code for an invalid handle, as does a made-up root.
    EXPECT_EQ(hlxAD_OpenComponentKey(kHkeyUsers, 200, 0, reg::kRead, &key), 6u);
    EXPECT_EQ(hlxAD_OpenComponentVolatileKeyW(0x12345u, 200, 0, reg::kRead, &key), 6u);
    // An unknown component fails while its path is being built, so the path builders' general code
    // comes back.
    EXPECT_EQ(hlxAD_OpenComponentKey(kHkeyCurrentUser, 9999, 0, reg::kRead, &key), hlx::admin::kGeneralFailure);
}

TEST_F(Components, TheVolatileKeyIsVolatileInAnOrdinaryProductTree) {
    // A fresh user tree: the product tree must not become volatile with the first Volatile key.
    HKEY key = 0;
    // Starting from nothing, this call must also provide the parent keys. Windows refuses an
    // ordinary key below a volatile one, so if those parents became volatile, creating "Other"
    // further down would fail.
    ASSERT_EQ(hlxAD_OpenComponentVolatileKeyW(kHkeyCurrentUser, 1, 0, reg::kAllAccess, &key), 0u);
    regCloseKey(key);
    const std::u16string volatileKey = u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Volatile\\Velmora Quenda Base Support";
    EXPECT_TRUE(hlx::test::keyExists(kHkeyCurrentUser, volatileKey));
    // An ordinary key below the product tree can still be made.
    HKEY ordinary = 0;
    EXPECT_EQ(regCreateKeyExW(kHkeyCurrentUser, u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Other", nullptr,
                              reg::kOptionNonVolatile, reg::kAllAccess, nullptr, &ordinary, nullptr),
              0u);
    regCloseKey(ordinary);
    // A non-volatile key below the volatile one is refused, which shows that it is volatile.
    EXPECT_EQ(regCreateKeyExW(kHkeyCurrentUser, (volatileKey + u"\\Child").c_str(), nullptr,
                              reg::kOptionNonVolatile, reg::kAllAccess, nullptr, &ordinary, nullptr),
              1021u);
    // The simulated restart drops volatile keys and keeps the others, so the component's key must
    // be gone while "Other" is still there.
    registrySimulateRestart();
    EXPECT_FALSE(hlx::test::keyExists(kHkeyCurrentUser, volatileKey));
    EXPECT_TRUE(hlx::test::keyExists(kHkeyCurrentUser, u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Other"));
}

TEST_F(Components, ClearVolatileKeysDeletesBothTrees) {
    // The nested keys A and B make sure that a tree with several levels is deleted, not just an
    // empty key.
    putKey(kHkeyLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion\\Volatile\\A\\B");
    putKey(kHkeyCurrentUser, u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Volatile\\C");
    // A neighbour of Volatile, to show that the deletion stops at that tree and leaves the rest of
    // the product key alone.
    putKey(kHkeyCurrentUser, u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Kept");
    EXPECT_EQ(hlxAD_ClearVolatileKeys(), 0u);
    EXPECT_FALSE(hlx::test::keyExists(kHkeyLocalMachine, u"Software\\VYR\\Velmora\\CurrentVersion\\Volatile"));
    EXPECT_FALSE(hlx::test::keyExists(kHkeyCurrentUser, u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Volatile"));
    EXPECT_TRUE(hlx::test::keyExists(kHkeyCurrentUser, u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Kept"));
    // Nothing left to delete: the second deletion's code.
    EXPECT_NE(hlxAD_ClearVolatileKeys(), 0u);
}

}  // namespace
