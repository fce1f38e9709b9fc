/*
 * Exercises the writing side of PiConfigKey: sets, deletions, key removal, the volatile key test
 * and the listing of sub-key names. The write tests go through the key object and then look into
 * the registry by root and path, or read back through the same object, so a value that lands in
 * the wrong tree is noticed. The sub-key tests work the other way round: they plant keys in the
 * configured, suggested and mandated trees and compare the merged list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/environment_scope.h"
#include "config/pi_config_key.h"
#include "config/registry_values.h"
#include "os/policy_library.h"
#include "support/test_root.h"

namespace {

using hlx::test::kCurrentUser;
using hlx::test::kEnvironmentPolicies;
using hlx::test::kLocalMachine;

const std::u16string kUserTree = u"Software\\VYR\\Velmora Quenda\\CurrentVersion";
const std::u16string kMachineTree = u"Software\\VYR\\Velmora\\CurrentVersion";
const std::u16string kPolicies = u"Software\\Policies\\VYR\\Velmora Quenda\\";

class ConfigWriteTest : public hlx::test::TestRoot {
protected:
    hlx::test::EnvironmentScope environment_{u"Env"};
};

TEST_F(ConfigWriteTest, WritesGoToTheConfigurationTreeOfTheScopeAndSection) {
    const PiConfigKey key("", "Communication", 0, 2, 1);
    struct Row {
        uint32_t rc;
        hlx::os::HKEY root;
        std::u16string path;
    };
    // The writes run while this array is initialized, in the order listed, so all five are done
    // before the first check. They share the name Port and store 1 to 5; two writes to one path
    // would leave only the later number. The last two arguments of the Ex calls choose the scope
    // (4 user, 1 and 2 machine here) and the volatile (0) or ordinary (2) section.
    const Row rows[] = {
        {key.setAttributeDword("Port", 1), kCurrentUser, kUserTree + u"\\Communication"},
        {key.setAttributeDwordEx("Port", 2, 16, nullptr, nullptr, nullptr, nullptr, 4, 0), kCurrentUser,
         kUserTree + u"\\Volatile\\Communication"},
        {key.setAttributeDwordExW(u"Port", 3, 3, u"Sub", nullptr, nullptr, nullptr, 4, 2), kCurrentUser,
         kUserTree + u"\\Communication\\Sub"},
        {key.setAttributeDwordEx("Port", 4, 2, nullptr, nullptr, nullptr, nullptr, 1, 2), kLocalMachine,
         kMachineTree + u"\\Communication"},
        {key.setAttributeDwordEx("Port", 5, 10, nullptr, nullptr, "SYS1", nullptr, 2, 2), kLocalMachine,
         kMachineTree + u"\\Common\\Environments\\Env\\SYS1\\Communication"},
    };
    uint32_t expected = 1;
    for (const Row& row : rows) {
        EXPECT_EQ(row.rc, 0u);
        const auto value = hlx::test::getValue(row.root, row.path, u"Port");
        ASSERT_TRUE(value.has_value()) << std::string(row.path.begin(), row.path.end());
        EXPECT_EQ(value->type, 4u);
        EXPECT_EQ(static_cast<uint8_t>(value->bytes[0]), expected++);
    }
    // The volatile section's keys are volatile: gone after a restart, the ordinary ones stay.
    hlx::os::registrySimulateRestart();
    EXPECT_FALSE(hlx::test::keyExists(kCurrentUser, kUserTree + u"\\Volatile\\Communication"));
    EXPECT_TRUE(hlx::test::getValue(kCurrentUser, kUserTree + u"\\Communication", u"Port").has_value());
}

// A volatile write into an empty tree leaves the ordinary tree above its section ordinary.
TEST_F(ConfigWriteTest, AVolatileWriteFirstKeepsTheOrdinaryTreeOrdinary) {
    const PiConfigKey key("", "Communication", 0, 2, 1);
    EXPECT_EQ(key.setAttributeDwordEx("Port", 2, 16, nullptr, nullptr, nullptr, nullptr, 4, 0), 0u);
    EXPECT_EQ(key.setAttributeDword("Port", 1), 0u);
    hlx::os::registrySimulateRestart();
    // If the first write had made the shared parent keys volatile, the restart would have removed
    // this value with them and the default 7 would come back.
    EXPECT_EQ(key.getAttributeDword("Port", 7, 0x80000000), 1u);
    EXPECT_EQ(
        key.getAttributeDwordEx(nullptr, "Port", 7, 0x80000000, 16, nullptr, nullptr, nullptr, nullptr, 4, 0),
        7u);
}

TEST_F(ConfigWriteTest, WrittenValuesReadBackAsConfigured) {
    const PiConfigKey key("", "Communication", 0, 2, 1);
    EXPECT_EQ(key.setAttributeDword("Port", 8471), 0u);
    PiConfigOrigin origin = 99;
    EXPECT_EQ(
        key.getAttributeDwordEx(&origin, "Port", 0, 0x80000000, 16, nullptr, nullptr, nullptr, nullptr, 4, 2),
        8471u);
    EXPECT_EQ(origin, 0u);
    EXPECT_EQ(key.setAttribute("Host", "sys1.example"), 0u);
    EXPECT_EQ(key.getAttribute("Host", "", 0x80000000), "sys1.example");
    EXPECT_EQ(key.setAttributeW(u"Wide", u"\u00e9t\u00e9"), 0u);
    EXPECT_EQ(key.getAttributeW(u"Wide", u"", 0x80000000), u"\u00e9t\u00e9");
    EXPECT_EQ(key.setAttributeExW(u"Other", u"x", 2, nullptr, u"Other", nullptr, nullptr, 4, 2), 0u);
    EXPECT_EQ(
        key.getAttributeExW(nullptr, u"Other", u"", 0x80000000, 2, nullptr, u"Other", nullptr, nullptr, 4, 2),
        u"x");
    const unsigned char block[5] = {9, 8, 7, 6, 5};
    EXPECT_EQ(key.setAttributeBinary("Block", block, 5), 0u);
    EXPECT_EQ(key.setAttributeBinaryExW(u"Block", block, 2, 16, nullptr, nullptr, nullptr, nullptr, 4, 0),
              0u);
    unsigned char read[8] = {};
    uint32_t size = sizeof read;
    EXPECT_EQ(key.getAttributeBinary("Block", read, &size, nullptr, 0, 0x80000000), 0u);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(read[4], 5);
    // The size is capacity on the way in and length on the way out. It holds 5 after the first
    // read, so it goes back to 8.
    size = sizeof read;
    EXPECT_EQ(key.getAttributeBinaryEx(nullptr, "Block", read, &size, nullptr, 0, 0x80000000, 16, nullptr,
                                       nullptr, nullptr, nullptr, 4, 0),
              0u);
    EXPECT_EQ(size, 2u);
    // Writes never touch the policy trees.
    EXPECT_FALSE(hlx::test::keyExists(kCurrentUser, kPolicies + u"Mandates\\Communication"));
    EXPECT_FALSE(hlx::test::keyExists(kCurrentUser, kPolicies + u"Suggestions\\Communication"));
}

// A path that does not fit is refused with 87; nothing is written, least of all at the tree's root.
TEST_F(ConfigWriteTest, APathTooLongToBuildIsRefusedAndNothingIsWritten) {
    const std::string longName(1100, 'k');
    const PiConfigKey key("", longName.c_str(), 0, 2, 1);
    const std::u16string wideLong(longName.begin(), longName.end());
    const unsigned char data[1] = {1};
    EXPECT_EQ(key.setAttribute("Host", "x"), 87u);
    EXPECT_EQ(key.setAttributeDword("Port", 1), 87u);
    EXPECT_EQ(key.setAttributeBinary("Block", data, 1), 87u);
    EXPECT_EQ(key.setAttributeExW(u"Host", u"x", 2, nullptr, wideLong.c_str(), nullptr, nullptr, 4, 2), 87u);
    EXPECT_EQ(key.deleteAttribute("Host"), 87u);
    // Removal has to be refused as well: if a failed path were taken as an empty one, this would
    // aim at the whole tree.
    EXPECT_EQ(key.removeKeyAndSubKeys(), 87u);
    EXPECT_EQ(key.volatileKeyExists(4, 16, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(hlx::test::keyExists(kCurrentUser, kUserTree));
}

TEST_F(ConfigWriteTest, DeletionsPassOnThePrimitivesCodes) {
    const PiConfigKey key("", "Communication", 0, 2, 1);
    EXPECT_EQ(key.deleteAttribute("Missing"), 8999u);
    ASSERT_EQ(key.setAttributeDword("Port", 1), 0u);
    EXPECT_EQ(key.deleteAttribute("Port"), 0u);
    EXPECT_FALSE(hlx::test::getValue(kCurrentUser, kUserTree + u"\\Communication", u"Port").has_value());
    // The Ex form: scope and path kind first, then system, environment, sub-key and key names.
    ASSERT_EQ(key.setAttributeDwordEx("Port", 1, 10, nullptr, nullptr, "SYS1", "Other", 4, 2), 0u);
    // For this key, scope 0 finds the value just written with scope 4. The second deletion gets
    // 8999, which shows that the first one removed it.
    EXPECT_EQ(key.deleteAttributeEx("Port", 0, 10, "SYS1", "Other", nullptr, nullptr), 0u);
    EXPECT_EQ(key.deleteAttributeExW(u"Port", 0, 10, u"SYS1", u"Other", nullptr, nullptr), 8999u);

    EXPECT_EQ(key.removeKeyAndSubKeysEx(2, nullptr, "Missing", nullptr, nullptr, 4, 2), 2u);
    hlx::test::putKey(kCurrentUser, kUserTree + u"\\Tree\\A\\B\\C");
    hlx::test::putKey(kCurrentUser, kUserTree + u"\\Tree\\D");
    EXPECT_EQ(key.removeKeyAndSubKeysExW(2, nullptr, u"Tree", nullptr, nullptr, 4, 2), 0u);
    EXPECT_FALSE(hlx::test::keyExists(kCurrentUser, kUserTree + u"\\Tree"));
    EXPECT_TRUE(hlx::test::keyExists(kCurrentUser, kUserTree + u"\\Communication"));
    EXPECT_EQ(key.removeKeyAndSubKeys(), 0u);
    EXPECT_FALSE(hlx::test::keyExists(kCurrentUser, kUserTree + u"\\Communication"));
}

TEST_F(ConfigWriteTest, TheVolatileKeyTestLooksOnlyAtTheVolatileSection) {
    const PiConfigKey key("", "Communication", 0, 2, 1);
    ASSERT_EQ(key.setAttributeDword("Port", 1), 0u);
    EXPECT_EQ(key.volatileKeyExists(4, 16, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(key.setAttributeDwordEx("Port", 1, 16, nullptr, nullptr, nullptr, nullptr, 4, 0), 0u);
    // Kind 16 with scope 4 and kind 2 with scope 0 lead to the same place, so both find the
    // volatile key. Scope 1 looks in the machine tree and Other names a sibling key; neither has a
    // volatile key.
    EXPECT_EQ(key.volatileKeyExists(4, 16, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(key.volatileKeyExistsW(0, 2, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(key.volatileKeyExists(1, 2, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(key.volatileKeyExists(0, 2, nullptr, "Other", nullptr, nullptr), 0);
}

// The sub-key merge: suggested names, then configured ones not yet there (ignoring case), then
// mandated ones not yet there (exactly); with the merge flag 0 mandated names hide all others.
class SubKeyMergeTest : public ConfigWriteTest {
protected:
    // Plants names under Systems, the key that list() reads. A label that matches none of the
    // branches creates nothing, so a misspelt one shows only as a missing name.
    void put(const std::u16string& tree, const std::vector<std::u16string>& names) {
        for (const std::u16string& name : names) {
            if (tree == u"configured") hlx::test::putKey(kCurrentUser, kUserTree + u"\\Systems\\" + name);
            if (tree == u"suggested")
                hlx::test::putKey(kCurrentUser, kPolicies + u"Suggestions\\Systems\\" + name);
            if (tree == u"mandated")
                hlx::test::putKey(kCurrentUser, kPolicies + u"Mandates\\Systems\\" + name);
            if (tree == u"env-mandated")
                hlx::test::putKey(kEnvironmentPolicies, u"Mandates\\Systems\\" + name);
            if (tree == u"env-suggested")
                hlx::test::putKey(kEnvironmentPolicies, u"Suggestions\\Systems\\" + name);
        }
    }
    // Runs the narrow Ex call and the short wide call on the same trees and requires equal lists,
    // so an expectation in the tests covers both. The two take lookup and merge in opposite order.
    // The stale entries must be gone afterwards: the output is replaced, not appended to.
    std::vector<std::string> list(uint32_t lookup, uint32_t merge) {
        const PiConfigKey key("", "Systems", 0, 2, 1);
        std::vector<PiString> names{PiString("stale")};
        EXPECT_EQ(key.getSubKeyNamesEx(names, lookup, merge, 16, nullptr, nullptr, nullptr, nullptr, 4, 2),
                  0u);
        std::vector<PiWString> wide{PiWString(u"stale")};
        EXPECT_EQ(key.getSubKeyNamesW(wide, merge, lookup), 0u);
        std::vector<std::string> out(names.begin(), names.end());
        EXPECT_EQ(wide.size(), out.size());
        // A size mismatch does not end the function, since a fatal ASSERT needs a void return, so
        // the loop stops at the shorter list.
        for (size_t i = 0; i < wide.size() && i < out.size(); ++i)
            EXPECT_EQ(wide[i], PiString(out[i]).toWide());
        return out;
    }
};

TEST_F(SubKeyMergeTest, TheWorkedExamples) {
    using Names = std::vector<std::string>;
    put(u"configured", {u"Alpha", u"Beta"});
    put(u"suggested", {u"ALPHA"});
    // The top three bits pick the trees: 0x80000000 configured, 0x40000000 suggested, 0x20000000
    // mandated. ALPHA enters first, so the configured Alpha counts as a duplicate and only Beta is
    // added.
    EXPECT_EQ(list(0xE0000000, 1), (Names{"ALPHA", "Beta"}));
    EXPECT_EQ(list(0xE0000000, 0), (Names{"ALPHA", "Beta"}));
    EXPECT_EQ(list(0x80000000, 1), (Names{"Alpha", "Beta"}));  // the policy trees are not read
    put(u"mandated", {u"Gamma"});
    EXPECT_EQ(list(0xE0000000, 1), (Names{"ALPHA", "Beta", "Gamma"}));
    // Merge 0 hides the other names only once a mandated one is found: the same call gave two
    // names before Gamma existed. The next lookup does not read the mandated tree, so Gamma hides
    // nothing.
    EXPECT_EQ(list(0xE0000000, 0), (Names{"Gamma"}));
    EXPECT_EQ(list(0x40000000, 0), (Names{"ALPHA"}));
    EXPECT_EQ(list(0, 1), (Names{}));
}

TEST_F(SubKeyMergeTest, MandatedNamesAreAddedUnlessExactlyThere) {
    using Names = std::vector<std::string>;
    put(u"configured", {u"Alpha"});
    put(u"mandated", {u"alpha", u"Alpha"});
    // 0xA0000000 is configured plus mandated. The mandated alpha differs from Alpha in case, which
    // is enough for it to be added as a name of its own.
    EXPECT_EQ(list(0xA0000000, 1), (Names{"Alpha", "alpha"}));
}

TEST_F(SubKeyMergeTest, TheEnvironmentLevelTreesComeFirstUnlessLeftOut) {
    using Names = std::vector<std::string>;
    put(u"suggested", {u"Reg"});
    put(u"env-suggested", {u"Env"});
    put(u"mandated", {u"RegM"});
    put(u"env-mandated", {u"EnvM"});
    // Names found at the environment level keep those of the registry policy tree out. 0x00800000
    // leaves out the environment level and 0x00400000 the registry tree; 0x00C00000 leaves out
    // both, so the list is empty.
    EXPECT_EQ(list(0x60000000, 1), (Names{"Env", "EnvM"}));
    EXPECT_EQ(list(0x60800000, 1), (Names{"Reg", "RegM"}));
    EXPECT_EQ(list(0x60400000, 1), (Names{"Env", "EnvM"}));
    EXPECT_EQ(list(0x60C00000, 1), (Names{}));
    // A listing of the environment-level tree that fails sends it on to the registry policy tree.
    hlx::os::policy::Faults faults;
    // Index 0 makes the listing fail before it yields a name. The whole call still returns 0, as
    // list() checks.
    faults.enumerationFailsAt = 0;
    faults.enumerationCode = 1;
    hlx::os::policy::setFaultsForTesting(faults);
    EXPECT_EQ(list(0x60000000, 1), (Names{"Reg", "RegM"}));
    hlx::os::policy::clearFaultsForTesting();
}

}  // namespace
