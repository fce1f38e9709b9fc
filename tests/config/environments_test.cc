// Environments and configured systems: the active environment verified when a key is built, create,
// rename and delete under the policies, the default system, and the localized default name.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/environment_codes.h"
#include "config/environment_scope.h"
#include "config/pi_config_key.h"
#include "config/registry_primitives.h"
#include "config/registry_values.h"
#include "entry/library_entry.h"
#include "support/message_catalogue.h"
#include "support/test_root.h"

namespace {

using namespace hlx::test;

// Test paths are spelled out here as literals, so the assertions read the registry at fixed places
// and do not ask the key under test where it stores things. kEnvironments and kPolicies end in a
// backslash so that a name can be appended directly; the other paths do not.
const std::u16string kUserTree = u"Software\\VYR\\Velmora Quenda\\CurrentVersion";
const std::u16string kEnvironments = kUserTree + u"\\Environments\\";
// The signon value sits below one system, SYS, in the volatile tree. A test that finds it gone
// knows that the key has written the active environment, not just read it.
const std::u16string kTimeStamps = kUserTree + u"\\Volatile\\Communication\\Time Stamps\\SYS";
const std::u16string kMachineTree = u"Software\\VYR\\Velmora\\CurrentVersion";
const std::u16string kPolicies = u"Software\\Policies\\VYR\\Velmora Quenda\\";
const std::u16string kRestrictions = kPolicies + u"Restrictions\\Communications";

// Reads the stored value directly, without a key, because building a key could itself repair the
// value. An empty optional means that no value is stored, which differs from a stored empty
// string. A mandate is not seen here, since it lies in the policies tree.
std::optional<std::u16string> currentEnvironment() {
    return getString(kCurrentUser, kUserTree, u"Current Environment");
}

// Tells whether the environment is configured in the user's ordinary tree. One that is just
// suggested or mandated has no key here and gives false.
bool environmentKey(const std::u16string& name) { return keyExists(kCurrentUser, kEnvironments + name); }

// Turns on one policy. 3601 selects the restriction on the active environment; every other id
// selects the one on the environment list, so the tables below pass 3602 for that. The value goes
// to the machine hive, unlike most of the data arranged here.
void restrict(uint32_t id) {
    putDword(kLocalMachine, kRestrictions,
             id == 3601 ? u"Prevent changes to active environment" : u"Prevent changes to environment list", 1);
}

// A signon value of a system in the volatile tree; the environments' keys must exist first (a
// volatile key has only volatile keys below it).
void storeSignonValue() { putValue(kCurrentUser, kTimeStamps, u"Host CCSID", hlx::os::reg::kDword, "abcd", true); }
// Asks for presence alone, because a write of the active environment removes the value and does
// not alter it.
bool signonValueKept() { return getValue(kCurrentUser, kTimeStamps, u"Host CCSID").has_value(); }

using EnvironmentsTest = TestRoot;

// The keys that the library's process-wide objects build while they are constructed (the product
// configuration's) read no active environment: a program that only starts opens no registry store.
TEST_F(EnvironmentsTest, StaticConstructionOpensNoRegistryStore) {
    // The test body runs after this process has built its own static objects, so a helper process
    // is started and judged by the files it leaves. The zero exit code is asserted first: if the
    // helper had not run, the absence of the files would prove nothing.
    std::string output;
    ASSERT_EQ(runHelper("print_code_pages", {}, &output), 0);
    EXPECT_FALSE(std::filesystem::exists(path("user/registry")));
    EXPECT_FALSE(std::filesystem::exists(path("run/registry")));
}

TEST_F(EnvironmentsTest, TheFirstKeyCreatesTheDefaultEnvironmentAndMakesItActive) {
    // The root starts empty, so building the key does all the work checked below: it finds no
    // environment, creates one under the default name and stores it as the active one.
    PiConfigKey key;
    EXPECT_EQ(key.getActiveEnvironment(), "My Connections");
    EXPECT_TRUE(environmentKey(u"My Connections"));
    EXPECT_EQ(currentEnvironment(), u"My Connections");
    uint32_t count = 0;
    EXPECT_EQ(key.getNumEnvironments(&count), 0u);
    EXPECT_EQ(count, 1u);
    PiString name;
    EXPECT_EQ(key.getEnvironment(0, name), 0u);
    EXPECT_EQ(name, "My Connections");
    // Indexes start at 0, so with a count of 1 the last valid index is 0 and index 1 is already
    // out of range. The code is the same 8505 that the operations return for a name that does not
    // exist.
    EXPECT_EQ(key.getEnvironment(1, name), 8505u) << "an index equal to the count";
    EXPECT_EQ(key.getNumEnvironments(nullptr), 87u);
}

// What "Current Environment" holds before the first key, and what the key takes and stores. The
// signon value shows whether the repair wrote (a write clears the signon data of all systems).
struct ActiveRow {
    // Used as trace text and not as a test name, so it may contain spaces and commas.
    const char* name;
    std::function<void()> arrange;
    // What the key reports, which can differ from what is stored: with a mandate or under policy
    // 3601 the key uses a choice that it has not written.
    std::u16string active;
    // The user's own value after the key was built; nullopt means that there is still none.
    std::optional<std::u16string> stored;
    bool signonKept;
};

TEST_F(EnvironmentsTest, TheActiveEnvironmentIsVerifiedAndRepairedWhereAWriteCanTakeEffect) {
    // Two rows traced: with Work configured and "Gone" stored, the key takes Work, stores it, and
    // the signon value disappears with that write. With Work configured and "Gone" mandated, the
    // key also takes Work, but nothing is stored and the signon value stays.
    const std::vector<ActiveRow> rows = {
        {"valid", [] { putKey(kCurrentUser, kEnvironments + u"Work"); putString(kCurrentUser, kUserTree, u"Current Environment", u"Work"); },
         u"Work", u"Work", true},
        {"missing, one environment",
         [] { putKey(kCurrentUser, kEnvironments + u"Work"); }, u"Work", u"Work", false},
        {"not available",
         [] { putKey(kCurrentUser, kEnvironments + u"Work"); putString(kCurrentUser, kUserTree, u"Current Environment", u"Gone"); },
         u"Work", u"Work", false},
        {"mandated and available",
         [] { putKey(kCurrentUser, kEnvironments + u"Work"); putKey(kCurrentUser, kEnvironments + u"Home");
              // The mandate is written below the policies tree, so the user's own value stays
              // absent and the row expects nullopt even though the key reports Home.
              putString(kCurrentUser, kPolicies + u"Mandates", u"Current Environment", u"Home"); },
         u"Home", std::nullopt, true},
        // Writing the choice would change nothing that is read: it is used without being written, and
        // the verification that the write would start never runs (it used to loop, wiping the
        // signon data each round).
        {"mandated, not available",
         [] { putKey(kCurrentUser, kEnvironments + u"Work");
              putString(kCurrentUser, kPolicies + u"Mandates", u"Current Environment", u"Gone"); },
         u"Work", std::nullopt, true},
        {"mandated, nothing at all",
         [] { putString(kCurrentUser, kPolicies + u"Mandates", u"Current Environment", u"Gone"); },
         u"My Connections", std::nullopt, true},
        // Policy 3601 refuses the write: the key still gets a usable environment.
        {"policy 3601, missing",
         [] { putKey(kCurrentUser, kEnvironments + u"Work"); restrict(3601); }, u"Work", std::nullopt, true},
        {"policy 3601, nothing at all", [] { restrict(3601); }, u"My Connections", std::nullopt, true},
        {"only a suggestion",
         [] { putKey(kCurrentUser, kPolicies + u"Suggestions\\Environments\\Offered"); }, u"Offered", u"Offered", false},
    };
    // All rows share one test root, so each round has to undo what the previous one left behind.
    for (const ActiveRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Both scopes are emptied, because restrict() writes to the machine hive and the other
        // arrangements to the user's. A policy or mandate left from an earlier row would decide
        // the next one.
        removeKeyAndSubKeysW(0, PiWString(u"Software"));
        removeKeyAndSubKeysW(1, PiWString(u"Software"));
        row.arrange();
        // Some rows arrange nothing below the user tree. Creating it here as an ordinary key keeps
        // the next call from creating it as a volatile one, under which no ordinary environment
        // key could be made afterwards.
        putKey(kCurrentUser, kUserTree);
        storeSignonValue();
        // Verification and repair happen during construction, so everything must be arranged
        // before this line and the registry is inspected after it.
        PiConfigKey key;
        EXPECT_EQ(key.getActiveEnvironmentW(), row.active);
        EXPECT_EQ(currentEnvironment(), row.stored);
        EXPECT_EQ(signonValueKept(), row.signonKept);
        // Where the first key wrote nothing, the second has to make the choice again from the same
        // data, and it must come to the same result.
        PiConfigKey again;
        EXPECT_EQ(again.getActiveEnvironmentW(), row.active) << "a second key takes the same";
    }
}

TEST_F(EnvironmentsTest, AnotherUsersTreeIsReadButNeverRepaired) {
    // The hive names this user, whose tree the registry writes; the key is built without verifying.
    const std::string me = getpwuid(geteuid())->pw_name;
    // Held in an optional so that the key can be built inside the block below and still be used
    // after it.
    std::optional<PiConfigKey> key;
    {
        // While this resolver is installed, a new key gets an empty active environment from it and
        // nothing is verified or created. Its destructor puts the previous resolver back, so the
        // calls after the block use the real one.
        EnvironmentScope unverified(u"");
        key.emplace();
    }
    key->setUserHive(me.c_str());
    // Even with nothing configured the key has a usable name, yet the two checks below find
    // neither the environment nor the stored value. Compare the first-key test, where the same
    // name is created and stored.
    EXPECT_EQ(key->getActiveEnvironment(), "My Connections") << "chosen, not created";
    EXPECT_FALSE(environmentKey(u"My Connections"));
    EXPECT_FALSE(currentEnvironment());

    putKey(kCurrentUser, kEnvironments + u"Theirs");
    // The hive is named again after the tree has changed, so that the next read does not rest on
    // the choice made while the tree was empty.
    key->setUserHive(me.c_str());
    EXPECT_EQ(key->getActiveEnvironment(), "Theirs");
    EXPECT_FALSE(currentEnvironment()) << "chosen, not written";

    // An environment is created in the ordinary tree even by a key of the volatile tree.
    PiConfigKey volatileKey("", "Communication", 0, 3, 0);
    // Both trees are checked afterwards: the new environment has to be in the ordinary tree, and
    // the volatile one must not hold a copy.
    EXPECT_EQ(volatileKey.createEnvironment("Made"), 0u);
    EXPECT_TRUE(environmentKey(u"Made"));
    EXPECT_FALSE(keyExists(kCurrentUser, kUserTree + u"\\Volatile\\Environments\\Made"));
}

// Create, rename and delete with and without the policies; each case in a fresh root with the
// environments "My Connections" (active) and "Work".
struct PolicyRow {
    const char* name;
    // Passed to restrict() as it stands, before the key is built.
    uint32_t restriction;  // 0: none
    std::function<uint32_t(PiConfigKey&)> operation;
    uint32_t expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of PolicyRow. Without it a failure would show the parameter as raw bytes.
void PrintTo(const PolicyRow& row, std::ostream* out) { *out << row.name; }

// TestRoot is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class EnvironmentPolicyTest : public TestRoot, public ::testing::WithParamInterface<PolicyRow> {};

TEST_P(EnvironmentPolicyTest, ChangesFollowThePolicies) {
    const PolicyRow& row = GetParam();
    putKey(kCurrentUser, kEnvironments + u"Work");
    putString(kCurrentUser, kUserTree, u"Current Environment", u"My Connections");
    putKey(kCurrentUser, kEnvironments + u"My Connections");
    // The restriction is in place before the key exists. The stored environment is valid, so
    // building the key needs no repair that policy 3601 could refuse.
    if (row.restriction != 0) restrict(row.restriction);
    PiConfigKey key;
    // Asserted, because the rows for the active environment mean something only if "My
    // Connections" really is the active one.
    ASSERT_EQ(key.getActiveEnvironment(), "My Connections");
    EXPECT_EQ(row.operation(key), row.expected);
    // A refused operation must leave no trace: both environments remain and "New" was not created.
    // For the successful rows this test checks the return code alone; the rule table below checks
    // the resulting list.
    if (row.expected != 0) {
        EXPECT_TRUE(environmentKey(u"Work"));
        EXPECT_TRUE(environmentKey(u"My Connections"));
        EXPECT_FALSE(environmentKey(u"New"));
    }
}

// Policy 3602 guards the list: create, rename and delete give 8503. Policy 3601 guards the active
// environment: setting it gives 8502, and so does renaming it, while renaming or deleting "Work"
// still succeeds because "Work" is not active.
const PolicyRow kPolicyRows[] = {
    {"create", 0, [](PiConfigKey& k) { return k.createEnvironment("New"); }, 0},
    {"createUnder3601", 3601, [](PiConfigKey& k) { return k.createEnvironment("New"); }, 0},
    {"createUnder3602", 3602, [](PiConfigKey& k) { return k.createEnvironment("New"); }, 8503},
    {"rename", 0, [](PiConfigKey& k) { return k.renameEnvironment("Work", "New"); }, 0},
    {"renameUnder3601", 3601, [](PiConfigKey& k) { return k.renameEnvironment("Work", "New"); }, 0},
    {"renameUnder3602", 3602, [](PiConfigKey& k) { return k.renameEnvironment("Work", "New"); }, 8503},
    {"renameActive", 0, [](PiConfigKey& k) { return k.renameEnvironment("My Connections", "New"); }, 0},
    {"renameActiveUnder3601", 3601, [](PiConfigKey& k) { return k.renameEnvironment("My Connections", "New"); }, 8502},
    {"delete", 0, [](PiConfigKey& k) { return k.deleteEnvironment("Work"); }, 0},
    {"deleteUnder3601", 3601, [](PiConfigKey& k) { return k.deleteEnvironment("Work"); }, 0},
    {"deleteUnder3602", 3602, [](PiConfigKey& k) { return k.deleteEnvironment("Work"); }, 8503},
    {"setActive", 0, [](PiConfigKey& k) { return k.setActiveEnvironment("Work"); }, 0},
    {"setActiveUnder3601", 3601, [](PiConfigKey& k) { return k.setActiveEnvironment("Work"); }, 8502},
};

// The row name becomes part of the test name, so it has to be unique within the table and made of
// letters and digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Policies, EnvironmentPolicyTest, ::testing::ValuesIn(kPolicyRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The rules of the three operations, each in a fresh root with "My Connections" (active), "Work"
// (configured), "Offered" (only suggested) and "Ruled" (mandated through the policy library).
struct RuleRow {
    const char* name;
    std::function<uint32_t(PiConfigKey&)> operation;
    uint32_t expected;
    std::vector<std::u16string> configuredAfter;  // the configured environments afterwards
};

void PrintTo(const RuleRow& row, std::ostream* out) { *out << row.name; }

class EnvironmentRuleTest : public TestRoot, public ::testing::WithParamInterface<RuleRow> {};

TEST_P(EnvironmentRuleTest, OperationsKeepTheirRules) {
    const RuleRow& row = GetParam();
    putKey(kCurrentUser, kEnvironments + u"My Connections");
    putKey(kCurrentUser, kEnvironments + u"Work");
    putString(kCurrentUser, kUserTree, u"Current Environment", u"My Connections");
    putKey(kCurrentUser, kPolicies + u"Suggestions\\Environments\\Offered");
    // Mandated environments come from a root of their own. Mandated systems would sit below the
    // inner Mandates key; here it is empty, which is enough for "Ruled" to count as mandated.
    putKey(hlx::os::kHkeyEnvironmentPolicies, u"Mandates\\Environments\\Ruled\\Mandates");
    PiConfigKey key;
    EXPECT_EQ(row.operation(key), row.expected);
    std::vector<PiWString> configured;
    // Restricted to configured environments, so "Offered" and "Ruled" do not appear unless an
    // operation has configured them. The comparison depends on order, and the rows list their
    // names alphabetically.
    key.getEnvironmentListW(configured, kLookupConfigured);
    EXPECT_EQ(std::vector<std::u16string>(configured.begin(), configured.end()), row.configuredAfter);
    EXPECT_EQ(currentEnvironment(), u"My Connections") << "no operation here changes the active environment";
}

// Has to stay above kRuleRows: the rows copy this vector while they are initialized, and objects
// in one source file are initialized in the order of their definitions.
const std::vector<std::u16string> kUnchanged = {u"My Connections", u"Work"};

// Names match without regard to case, so creating "WORK" beside "Work" gives 8506, the code for a
// name already taken. A mandated name is taken too, a suggested one is not. 8501 refuses to change
// a mandated environment, 8505 reports an unknown one, and 87 rejects a null or empty name or one
// with a backslash, which would reach into a deeper key.
const RuleRow kRuleRows[] = {
    {"createConfigured", [](PiConfigKey& k) { return k.createEnvironment("WORK"); }, 8506, kUnchanged},
    {"createMandated", [](PiConfigKey& k) { return k.createEnvironment("Ruled"); }, 8506, kUnchanged},
    {"createSuggested", [](PiConfigKey& k) { return k.createEnvironment("Offered"); }, 0,
     {u"My Connections", u"Offered", u"Work"}},
    {"createEmpty", [](PiConfigKey& k) { return k.createEnvironment(""); }, 87, kUnchanged},
    {"createNull", [](PiConfigKey& k) { return k.createEnvironment(nullptr); }, 87, kUnchanged},
    {"createPath", [](PiConfigKey& k) { return k.createEnvironment("Work\\SYS"); }, 87, kUnchanged},
    {"renameToConfigured", [](PiConfigKey& k) { return k.renameEnvironment("Work", "My Connections"); }, 8506,
     kUnchanged},
    {"renameToItselfInOtherCase", [](PiConfigKey& k) { return k.renameEnvironment("Work", "WORK"); }, 8506,
     kUnchanged},
    {"renameToMandated", [](PiConfigKey& k) { return k.renameEnvironment("Work", "Ruled"); }, 8506, kUnchanged},
    {"renameMandated", [](PiConfigKey& k) { return k.renameEnvironment("Ruled", "New"); }, 8501, kUnchanged},
    {"renameMissing", [](PiConfigKey& k) { return k.renameEnvironment("Nowhere", "New"); }, 8505, kUnchanged},
    // The copy finds no configured key: 8999, and the new, empty environment stays.
    {"renameSuggested", [](PiConfigKey& k) { return k.renameEnvironment("Offered", "New"); }, 8999,
     {u"My Connections", u"New", u"Work"}},
    {"renameIntoPath", [](PiConfigKey& k) { return k.renameEnvironment("Work", "Work\\Inner"); }, 87, kUnchanged},
    {"renameActive", [](PiConfigKey& k) { return k.renameEnvironment("My Connections", "Renamed"); }, 0,
     {u"Renamed", u"Work"}},
    {"deleteMandated", [](PiConfigKey& k) { return k.deleteEnvironment("Ruled"); }, 8501, kUnchanged},
    {"deleteSuggested", [](PiConfigKey& k) { return k.deleteEnvironment("Offered"); }, 0, kUnchanged},
    {"deleteMissing", [](PiConfigKey& k) { return k.deleteEnvironment("Nowhere"); }, 8505, kUnchanged},
    {"deleteConfigured", [](PiConfigKey& k) { return k.deleteEnvironment("work"); }, 0, {u"My Connections"}},
    {"setActiveMissing", [](PiConfigKey& k) { return k.setActiveEnvironment("Nowhere"); }, 8505, kUnchanged},
    {"setActiveInOtherCase", [](PiConfigKey& k) { return k.setActiveEnvironment("MY CONNECTIONS"); }, 0, kUnchanged},
};

INSTANTIATE_TEST_SUITE_P(Rules, EnvironmentRuleTest, ::testing::ValuesIn(kRuleRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnvironmentsTest, TheOnlyEnvironmentIsKeptUnlessAnotherIsOffered) {
    PiConfigKey key;
    // Building the key created this single environment, and deleting it would leave none, so the
    // call is refused with 8582. Once a suggestion exists the same call succeeds, although
    // "Offered" is not configured: being available is enough to take over as the active one.
    EXPECT_EQ(key.deleteEnvironment("My Connections"), 8582u);
    EXPECT_TRUE(environmentKey(u"My Connections"));
    putKey(kCurrentUser, kPolicies + u"Suggestions\\Environments\\Offered");
    EXPECT_EQ(key.deleteEnvironment("My Connections"), 0u);
    EXPECT_FALSE(environmentKey(u"My Connections"));
    EXPECT_EQ(currentEnvironment(), u"Offered") << "the deletion verified the active environment";
}

TEST_F(EnvironmentsTest, ARenameCopiesEveryValueAndLevelBeforeItDeletesTheSource) {
    PiConfigKey key;
    ASSERT_EQ(key.createEnvironment("Work"), 0u);
    // The blob and the text are long, and the checks below compare them in full, so a copy that
    // cut a value short would fail the test.
    const std::string big(5000, 'x');
    const std::u16string longText(3000, u'y');
    putValue(kCurrentUser, kEnvironments + u"Work", u"Blob", hlx::os::reg::kBinary, big);
    putString(kCurrentUser, kEnvironments + u"Work", u"DefaultSystem", u"SYSA");
    // This value lies two levels below the environment, so it arrives only if the copy descends
    // through the system's key as well.
    putString(kCurrentUser, kEnvironments + u"Work\\SYSA\\Communication", u"Long", longText);
    // The source also has a counterpart in the volatile tree; the rename has to remove that one
    // together with the ordinary key.
    putKey(kCurrentUser, kUserTree + u"\\Volatile\\Environments\\Work");
    ASSERT_EQ(key.renameEnvironment("Work", "Moved"), 0u);
    EXPECT_FALSE(environmentKey(u"Work"));
    EXPECT_FALSE(keyExists(kCurrentUser, kUserTree + u"\\Volatile\\Environments\\Work"));
    EXPECT_EQ(getValue(kCurrentUser, kEnvironments + u"Moved", u"Blob")->bytes, big);
    EXPECT_EQ(getString(kCurrentUser, kEnvironments + u"Moved", u"DefaultSystem"), u"SYSA");
    EXPECT_EQ(getString(kCurrentUser, kEnvironments + u"Moved\\SYSA\\Communication", u"Long"), longText);
}

// A copy that stops part-way: the source stays whole.
uint32_t partialCopy(int32_t sourceScope, const PiWString& sourcePath, int32_t targetScope,
                     const PiWString& targetPath, int32_t) {
    // Copies "First", leaves "Second" out and returns 8. The nonzero result is what tells the
    // rename that the copy is incomplete; the rename then answers 8999 and must not go on to
    // delete the source.
    PiWString value;
    regGetStringW(sourceScope, sourcePath, PiWString(u"First"), value);
    regSetStringW(targetScope, targetPath, PiWString(u"First"), value, 1);
    return 8;
}

TEST_F(EnvironmentsTest, ARenameWhoseCopyFailsKeepsTheSource) {
    PiConfigKey key;
    putString(kCurrentUser, kEnvironments + u"Work", u"First", u"1");
    putString(kCurrentUser, kEnvironments + u"Work", u"Second", u"2");
    // The copy function is a process-wide setting, so the previous one is kept and put back. The
    // check between the two calls is an EXPECT and not an ASSERT: an ASSERT that failed would
    // leave the test early, with the replacement still installed for later tests.
    hlx::config::EnvironmentCopy previous = hlx::config::setEnvironmentCopyForTesting(&partialCopy);
    EXPECT_EQ(key.renameEnvironment("Work", "Moved"), 8999u);
    hlx::config::setEnvironmentCopyForTesting(previous);
    EXPECT_EQ(getString(kCurrentUser, kEnvironments + u"Work", u"First"), u"1");
    EXPECT_EQ(getString(kCurrentUser, kEnvironments + u"Work", u"Second"), u"2");
}

TEST_F(EnvironmentsTest, TheDefaultSystemIsAnAvailableSystemInUpperCase) {
    PiConfigKey key;
    // A system is a key below its environment; these two make SYSA and SYSB available in the
    // active environment.
    putKey(kCurrentUser, kEnvironments + u"My Connections\\SYSA");
    putKey(kCurrentUser, kEnvironments + u"My Connections\\SYSB");
    const std::u16string defaultPath = kEnvironments + u"My Connections";
    // A null environment means the active one, which is why the value turns up below "My
    // Connections". "sysa" matches the key SYSA without regard to case and is stored in upper
    // case.
    EXPECT_EQ(key.setDefaultSystem("sysa", nullptr), 0u);
    EXPECT_EQ(getString(kCurrentUser, defaultPath, u"DefaultSystem"), u"SYSA");
    PiString system;
    EXPECT_EQ(key.getDefaultSystem(system, nullptr), 0u);
    EXPECT_EQ(system, "SYSA");
    // 8504 answers a well-formed name that is not an available system, while a null name is an
    // invalid parameter, 87.
    EXPECT_EQ(key.setDefaultSystem("other", nullptr), 8504u);
    EXPECT_EQ(key.setDefaultSystem(nullptr, nullptr), 87u);

    // With its terminator a name of 255 characters fills a buffer of 256 exactly, so it is
    // accepted if such a system exists. One more character gives 87 and not 8504, although no such
    // system exists either: the length is judged before availability. The refused call leaves the
    // stored name as it was.
    const std::string longest(255, 'L');
    putKey(kCurrentUser, defaultPath + u"\\" + std::u16string(255, u'L'));
    EXPECT_EQ(key.setDefaultSystem(longest.c_str(), nullptr), 0u);
    EXPECT_EQ(key.setDefaultSystem((longest + "L").c_str(), nullptr), 87u) << "beyond the 256-character buffer";
    EXPECT_EQ(getString(kCurrentUser, defaultPath, u"DefaultSystem"), std::u16string(255, u'L'));

    // Unlike null, an empty name is valid here: it means no default system, and reading the
    // default then succeeds with an empty text.
    EXPECT_EQ(key.setDefaultSystem("", nullptr), 0u);
    EXPECT_EQ(key.getDefaultSystem(system, nullptr), 0u);
    EXPECT_EQ(system, "");

    // Removing the default system clears it; a stored default that names no system is cleared.
    ASSERT_EQ(key.setDefaultSystem("sysb", nullptr), 0u);
    EXPECT_EQ(key.removeSystem("SYSB", nullptr), 0u);
    EXPECT_FALSE(keyExists(kCurrentUser, defaultPath + u"\\SYSB"));
    EXPECT_EQ(getString(kCurrentUser, defaultPath, u"DefaultSystem"), u"") << "cleared: an empty value";
    // An empty name is refused here, whereas setDefaultSystem accepts it.
    EXPECT_EQ(key.removeSystem("", nullptr), 87u);
    putString(kCurrentUser, defaultPath, u"DefaultSystem", u"GONE");
    EXPECT_EQ(key.getDefaultSystem(system, nullptr), 0u);
    EXPECT_EQ(system, "");
}

TEST_F(EnvironmentsTest, SystemsAndEnvironmentsReportTheirTrees) {
    // "Work" is placed in three trees, configured, suggested and mandated, with a different system
    // in each, so every bit of the masks can be traced to one tree.
    putKey(kCurrentUser, kEnvironments + u"Work\\MINE");
    putKey(kCurrentUser, kPolicies + u"Suggestions\\Environments\\Work\\OFFERED");
    putKey(hlx::os::kHkeyEnvironmentPolicies, u"Mandates\\Environments\\Work\\Mandates\\RULED");
    PiConfigKey key;
    uint32_t mask = 0;
    EXPECT_EQ(key.getEnvironmentLocations("Work", &mask), 0u);
    // One bit for each tree: 0x80000000 configured, 0x40000000 suggested, 0x20000000 mandated.
    // "Work" is in all three, and together they give 0xE0000000.
    EXPECT_EQ(mask, 0xE0000000u);
    const struct {
        const char* system;
        uint32_t mask;
    } rows[] = {{"MINE", 0x80000000u}, {"OFFERED", 0x40000000u}, {"RULED", 0x20000000u}, {"NONE", 0u}};
    for (const auto& row : rows) {
        // A system found in no tree is not an error: the call returns 0 and the mask is 0, as the
        // row "NONE" shows.
        EXPECT_EQ(key.getSystemLocations(row.system, "Work", &mask), 0u);
        EXPECT_EQ(mask, row.mask) << row.system;
        // Starts at -1, a value the call is not expected to give, so an output that was left
        // unwritten cannot pass for 0 or 1.
        int32_t available = -1;
        EXPECT_EQ(key.systemIsAvailable(row.system, &available, "Work"), 0u);
        EXPECT_EQ(available, row.mask != 0 ? 1 : 0) << row.system;
    }
    std::vector<PiString> systems;
    // The list is narrower than availability: MINE and OFFERED were reported as available above,
    // yet they are left out once the environment has a mandated system.
    EXPECT_EQ(key.getConfigSystemList(systems, "Work"), 0u);
    EXPECT_EQ(systems, std::vector<PiString>{PiString("RULED")}) << "mandated systems alone";
    EXPECT_EQ(key.getSystemLocations("", "Work", &mask), 87u);
    EXPECT_EQ(key.environmentIsConfigured("", nullptr), 87u);
}

TEST_F(EnvironmentsTest, TheDefaultNameIsTheLocalizedTextOfTheInstalledLanguage) {
    putString(kLocalMachine, kMachineTree, u"InstallPath", PiString(messageInstallDirectory().c_str()).toWide());
    // This value names the language directory below InstallPath. The catalogue is written to
    // "mri2929" in lower case, so finding it also shows that the directory is matched without
    // regard to case.
    putString(kLocalMachine, kMachineTree, u"SourceInstallMRI", u"MRI2929");
    writeMessageCatalogue(messageInstallDirectory(), "mri2929", "hlxcfmsg.dll", {{6041, "Meine Verbindungen"}});
    // The key is built after the catalogue is in place, because the default environment is created
    // under the name that is found at that moment.
    PiConfigKey key;
    EXPECT_EQ(key.lookupDefaultEnvName(), u"Meine Verbindungen");
    EXPECT_EQ(key.getActiveEnvironment(), "Meine Verbindungen");
    EXPECT_TRUE(environmentKey(u"Meine Verbindungen"));

    // The user's own language wins; a catalogue without the text, or none, gives "My Connections".
    putString(kCurrentUser, kUserTree + u"\\NLS", u"National Language Version", u"MRI2931");
    // The user's catalogue exists but lacks text 6041. The result is the built-in English name,
    // not the text from the machine's MRI2929 catalogue.
    writeMessageCatalogue(messageInstallDirectory(), "MRI2931", "hlxcfmsg.dll", {{6042, "other"}});
    EXPECT_EQ(key.lookupDefaultEnvName(), u"My Connections");
    putString(kCurrentUser, kUserTree + u"\\NLS", u"National Language Version", u"MRI2932");
    EXPECT_EQ(key.lookupDefaultEnvName(), u"My Connections");
    // The same key returns the localized name again, so the lookup follows the current setting and
    // does not keep an earlier answer.
    putString(kCurrentUser, kUserTree + u"\\NLS", u"National Language Version", u"MRI2929");
    EXPECT_EQ(key.lookupDefaultEnvName(), u"Meine Verbindungen");
}

TEST_F(EnvironmentsTest, TheLoadTimeRenameGivesTheRequestedEnvironmentTheDefaultName) {
    putString(kLocalMachine, kMachineTree, u"InstallPath", PiString(messageInstallDirectory().c_str()).toWide());
    putString(kLocalMachine, kMachineTree, u"SourceInstallMRI", u"MRI2929");
    writeMessageCatalogue(messageInstallDirectory(), "MRI2929", "hlxcfmsg.dll", {{6041, "Meine Verbindungen"}});
    // The value marks the contents: finding it below the new name shows that the environment was
    // moved and not just created afresh.
    putString(kCurrentUser, kEnvironments + u"Test", u"Kept", u"1");
    putString(kCurrentUser, kUserTree, u"Current Environment", u"Test");
    // With this request set, the active environment is renamed whatever it is called; "Test" would
    // otherwise be left alone.
    putDword(kCurrentUser, kUserTree, u"RenameEnvPlease", 1);
    PiConfigKey key;
    key.renameDefaultEnvironment();
    EXPECT_FALSE(environmentKey(u"Test"));
    EXPECT_EQ(getString(kCurrentUser, kEnvironments + u"Meine Verbindungen", u"Kept"), u"1");
    // The request is used up by the rename. Were it to stay, the next call would act on it again.
    EXPECT_FALSE(getValue(kCurrentUser, kUserTree, u"RenameEnvPlease").has_value());
    EXPECT_EQ(currentEnvironment(), u"Meine Verbindungen");

    // Without the request only "My Connections" is renamed, and only to another name.
    PiConfigKey().renameDefaultEnvironment();
    EXPECT_EQ(currentEnvironment(), u"Meine Verbindungen");
}

TEST_F(EnvironmentsTest, TheLibraryAttachRenamesMyConnectionsToTheLocalizedName) {
    putString(kLocalMachine, kMachineTree, u"InstallPath", PiString(messageInstallDirectory().c_str()).toWide());
    putString(kLocalMachine, kMachineTree, u"SourceInstallMRI", u"MRI2929");
    putString(kCurrentUser, kEnvironments + u"My Connections", u"Kept", u"1");
    putString(kCurrentUser, kUserTree, u"Current Environment", u"My Connections");
    // No rename request is stored in this test, so the attach has to act on the name "My
    // Connections" itself. The catalogue has to be on disk before DllMain is called, since the
    // localized name is read during the attach.
    writeMessageCatalogue(messageInstallDirectory(), "MRI2929", "hlxcfmsg.dll", {{6041, "Meine Verbindungen"}});
    int module = 0;
    // The address of a local variable serves as the module handle. The attach has to report 1 even
    // though it also does the rename; the detach follows before the registry is inspected.
    ASSERT_EQ(DllMain(&module, kDllProcessAttach, nullptr), 1);
    DllMain(&module, kDllProcessDetach, nullptr);
    EXPECT_FALSE(environmentKey(u"My Connections"));
    EXPECT_EQ(getString(kCurrentUser, kEnvironments + u"Meine Verbindungen", u"Kept"), u"1");
    EXPECT_EQ(currentEnvironment(), u"Meine Verbindungen");
}

}  // namespace
