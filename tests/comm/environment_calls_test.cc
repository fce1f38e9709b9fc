// The environment calls through the C interface: each call's checks in their order with the codes
// they give, what each changes in the configuration (and what a refused call leaves alone), and the
// text forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/environment_calls.h"
#include "comm/pi_co_system.h"
#include "config/pi_co_scfg.h"
#include "config/pi_config_key.h"
#include "config/registry_values.h"
#include "hlx/hlxco.h"
#include "os/trace_seam.h"
#include "support/code_page_scope.h"
#include "support/test_root.h"

namespace {

using namespace hlx::test;

// Runs the exported environment calls on a small registry tree and checks the code returned, the
// environments left afterwards and the effect on the stored systems. Most calls are rows of one
// table, which pairs a call with its expected results and optional steps before and after it. The
// fixture is rebuilt before each row, so a row can change the tree freely. Loading, saving without
// overwrite and the trace records have tests of their own.
const std::u16string kUserTree = u"Software\\VYR\\Velmora Quenda\\CurrentVersion";
const std::u16string kEnvironments = kUserTree + u"\\Environments\\";
const std::u16string kRestrictions = u"Software\\Policies\\VYR\\Velmora Quenda\\Restrictions\\Communications";

// Fails without setting a count. The table expects 6105 from the create call, the same code as at
// the limit, so the 8999 is not passed on to the caller.
uint32_t unreadableCount(uint32_t*) { return 8999; }
uint32_t countAtTheLimit(uint32_t* count) {
    *count = 6105;
    return 0;
}
// The highest count at which a create still succeeds: it makes number 6105, and from 6105 on a
// create is refused.
uint32_t countBelowTheLimit(uint32_t* count) {
    *count = 6104;
    return 0;
}

// "Home" (active, with the system ALPHA and no default system) and "Work" (with WORKER).
class EnvironmentCalls : public TestRoot {
  protected:
    void SetUp() override {
        TestRoot::SetUp();
        putKey(kCurrentUser, kEnvironments + u"Home");
        putKey(kCurrentUser, kEnvironments + u"Work");
        // Must come before the first store call, whose null environment means the active one:
        // ALPHA goes to Home because of this line.
        putString(kCurrentUser, kUserTree, u"Current Environment", u"Home");
        store("ALPHA", nullptr);
        store("WORKER", "Work");
        // A save makes its system the default of an environment without one: none again.
        PiCoSCfg config;
        // An empty system name removes the default, after which a read gives 6002, as one of the
        // rows below expects.
        EXPECT_EQ(config.setDefaultSystemNameW(u"", u"Home"), 0u);
        EXPECT_EQ(config.setDefaultSystemNameW(u"", u"Work"), 0u);
    }
    void TearDown() override {
        // Takes out the stub counter. Two rows of the table leave theirs in place and rely on
        // this.
        hlx::comm::testing::setEnvironmentCounter(nullptr);
        TestRoot::TearDown();
    }
    // Goes through a temporary object: create, save, delete. What remains is the stored
    // configuration, so a test begins without live objects. The last argument of the save allows
    // overwriting.
    static void store(const char* system, const char* environment) {
        uint32_t h = 0;
        ASSERT_EQ(hlxCO_CreateSystem(system, &h), 0u);
        EXPECT_EQ(hlxCO_SavePersistentConfig(environment, h, 1), 0u);
        EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
    }

    // A member and not a local of SetUp, so the code pages hold for the whole test, including the
    // rows that call TearDown and SetUp again.
    CodePageScope codePages_{1252, 437};
};

// The configured environments, sorted.
std::vector<std::u16string> environments() {
    PiConfigKey key;
    std::vector<PiWString> names;
    key.getEnvironmentListW(names, 0x80000000u);
    std::vector<std::u16string> out(names.begin(), names.end());
    // Sorted so that the expected lists do not depend on the order in which the store names them;
    // "New" then stands between "Home" and "Work".
    std::sort(out.begin(), out.end());
    return out;
}

std::u16string activeEnvironment() {
    char16_t name[64];
    uint32_t length = sizeof name;
    // A failed call gives "?", which matches no environment used here, so the comparison fails
    // with a readable value instead of reading an unset buffer.
    return hlxCO_GetActiveEnvironmentW(name, &length) == 0 ? std::u16string(name) : u"?";
}

using Names = std::vector<std::u16string>;
const Names kStart = {u"Home", u"Work"};

// A row may leave out prepare and check or give nullptr for them. Both make an empty
// std::function, which the loop tests for before calling, since calling an empty one throws.
struct EnvironmentCase {
    const char* what;
    std::function<uint32_t()> call;
    uint32_t rc;
    Names after;                    // the configured environments afterwards
    std::function<void()> prepare;  // (may be empty) run before the call
    std::function<void()> check;    // (may be empty) run after it
};

TEST_F(EnvironmentCalls, EachCallChecksInOrderAndChangesOnlyWhatItNames) {
    // Some rows fix the order of the checks by giving two bad arguments. Renaming "Gone" to an
    // empty name gives 6008, so the old name is looked up first; with the existing "Work" the
    // empty new name is reached and gives 87. The after list shows that a refused call left the
    // environments alone.
    const EnvironmentCase cases[] = {
        {"create with an existing name: 6102, nothing changed", [] { return hlxCO_CreateEnvironment("Work"); }, 6102,
         kStart},
        {"create with an empty name", [] { return hlxCO_CreateEnvironment(""); }, 87, kStart},
        {"create with a null name", [] { return hlxCO_CreateEnvironmentW(nullptr); }, 87, kStart},
        {"create when the count cannot be read", [] { return hlxCO_CreateEnvironment("New"); }, 6105, kStart,
         [] { hlx::comm::testing::setEnvironmentCounter(unreadableCount); },
         [] { hlx::comm::testing::setEnvironmentCounter(nullptr); }},
        {"create at 6105 environments", [] { return hlxCO_CreateEnvironment("New"); }, 6105, kStart,
         [] { hlx::comm::testing::setEnvironmentCounter(countAtTheLimit); }},
        {"create at 6104 environments", [] { return hlxCO_CreateEnvironmentA("New"); }, 0, {u"Home", u"New", u"Work"},
         [] { hlx::comm::testing::setEnvironmentCounter(countBelowTheLimit); }},
        {"create", [] { return hlxCO_CreateEnvironmentW(u"New"); }, 0, {u"Home", u"New", u"Work"}},
        {"rename to an existing name", [] { return hlxCO_RenameEnvironment("Work", "Home"); }, 6102, kStart},
        {"rename from a missing name", [] { return hlxCO_RenameEnvironment("Gone", ""); }, 6008, kStart},
        {"rename to an empty name after the old one was found", [] { return hlxCO_RenameEnvironment("Work", ""); },
         87, kStart},
        {"rename with a null old name", [] { return hlxCO_RenameEnvironment(nullptr, "X"); }, 87, kStart},
        {"rename", [] { return hlxCO_RenameEnvironmentA("Work", "Job"); }, 0, {u"Home", u"Job"}, nullptr,
         [] { EXPECT_EQ(hlxCO_IsSystemConfiguredEnv("WORKER", "Job"), 1u); }},
        {"delete a missing environment: 6008, the store asked nothing", [] { return hlxCO_DeleteEnvironment("Gone"); },
         6008, kStart},
        {"delete", [] { return hlxCO_DeleteEnvironmentW(u"Work"); }, 0, {u"Home"}},
        {"activate a missing environment", [] { return hlxCO_SetActiveEnvironment("Gone"); }, 6008, kStart,
         nullptr, [] { EXPECT_EQ(activeEnvironment(), u"Home"); }},
        {"activate", [] { return hlxCO_SetActiveEnvironment("Work"); }, 0, kStart, nullptr,
         [] { EXPECT_EQ(activeEnvironment(), u"Work"); }},
        {"activate under restriction 3601: the store's code", [] { return hlxCO_SetActiveEnvironment("Work"); },
         8502, kStart, [] { putDword(kLocalMachine, kRestrictions, u"Prevent changes to active environment", 1); },
         [] { EXPECT_EQ(activeEnvironment(), u"Home"); }},
        {"set the default with an empty system", [] { return hlxCO_SetDefaultSysNameEnv("", "Work"); }, 4011,
         kStart},
        {"set the default with a null system", [] { return hlxCO_SetDefaultSysName(nullptr); }, 4011, kStart},
        {"get the default with a buffer exactly the name's length, then one more",
         [] {
             char name[16] = "untouched";
             uint32_t needed = 99;
             // "WORKER" has 6 characters, so a size of 6 leaves no room for the terminator: the
             // call gives 111, stores 7 and empties the buffer.
             EXPECT_EQ(hlxCO_GetDefaultSysNameEnv(name, 6, &needed, "Work"), 111u);
             EXPECT_EQ(needed, 7u);
             EXPECT_STREQ(name, "");
             // Set back to 99, because a successful call does not write the size. Code that reads
             // needed after a success would see its own old value.
             needed = 99;
             EXPECT_EQ(hlxCO_GetDefaultSysNameEnv(name, 7, &needed, "Work"), 0u);
             EXPECT_STREQ(name, "WORKER");
             EXPECT_EQ(needed, 99u) << "left as the caller set it";
             EXPECT_EQ(hlxCO_GetDefaultSysNameEnvA(name, 16, &needed, "Work"), 0u);
             EXPECT_EQ(needed, 99u);
             // The row compares this last result with its 4014: a null buffer is refused even with
             // a size that would be enough.
             return hlxCO_GetDefaultSysNameEnv(nullptr, 7, &needed, "Work");
         },
         4014, kStart, [] { ASSERT_EQ(hlxCO_SetDefaultSysNameEnvA("WORKER", "Work"), 0u); }},
        {"get the wide default without one: 6002 and 0",
         [] {
             char16_t name[16] = u"untouched";
             uint32_t needed = 99;
             // A null environment means the active one, Home, which has no default in the starting
             // state. The result is kept so that both outputs can be checked before it is
             // returned.
             const uint32_t got = hlxCO_GetDefaultSysNameEnvW(name, sizeof name, &needed, nullptr);
             EXPECT_EQ(needed, 0u);
             EXPECT_EQ(name[0], u'\0');
             return got;
         },
         6002, kStart},
        {"get the wide default: bytes counted", [] {
             char16_t name[16];
             uint32_t needed = 0;
             // One byte short of the (5 + 1) * 2 = 12 that "ALPHA" needs. A size counted in
             // characters would have accepted 11.
             EXPECT_EQ(hlxCO_GetDefaultSysNameEnvW(name, 11, &needed, nullptr), 111u);
             EXPECT_EQ(needed, 12u) << "5 characters and the terminator";
             return hlxCO_GetDefaultSysNameEnvW(name, 12, &needed, nullptr);
         },
         0, kStart, [] { ASSERT_EQ(hlxCO_SetDefaultSysNameW(u"ALPHA"), 0u); }},
        {"delete a stored system: empty name 87", [] { return hlxCO_DeletePersistentConfig(nullptr, ""); }, 87,
         kStart},
        {"delete a stored system of a missing environment", [] { return hlxCO_DeletePersistentConfig("Gone", "X"); },
         6008, kStart},
        {"delete a stored system of the active environment",
         [] { return hlxCO_DeletePersistentConfig(nullptr, "ALPHA"); }, 0, kStart, nullptr,
         [] {
             // ALPHA is gone from Home, while WORKER in the other environment is still configured.
             EXPECT_EQ(hlxCO_IsSystemConfigured("ALPHA"), 0u);
             EXPECT_EQ(hlxCO_IsSystemConfiguredEnv("WORKER", "Work"), 1u);
         }},
        {"save of a handle that names no object", [] { return hlxCO_SavePersistentConfig(nullptr, 0x7FFFFFF0u, 1); },
         4010, kStart},
    };
    for (const EnvironmentCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case in the same starting state.
        TearDown();
        // The framework has already run SetUp once, so the first pass tears that state down, and
        // the state of the last row is left to the framework's own TearDown. The calls therefore
        // stay paired.
        SetUp();
        // Runs after SetUp, which would otherwise undo it: the stub counter and the policy values
        // do not outlive the fixture's reset.
        if (c.prepare) c.prepare();
        EXPECT_EQ(c.call(), c.rc);
        EXPECT_EQ(environments(), c.after);
        // Runs last, on the state the call left; the activate rows use it to see which environment
        // is active.
        if (c.check) c.check();
    }
}

TEST_F(EnvironmentCalls, LoadMakesAnObjectFromTheStoredSystem) {
    EXPECT_EQ(hlxCO_LoadPersistentConfig(nullptr, nullptr, "ALPHA"), 4010u) << "not 4014";
    // 77 is still there after the refused call below, so a caller cannot tell a failed load from
    // the handle alone.
    uint32_t h = 77;
    EXPECT_EQ(hlxCO_LoadPersistentConfig("Gone", &h, "ALPHA"), 6008u);
    EXPECT_EQ(h, 77u);
    // An empty environment name means the active one, as a null does. ALPHA is found because SetUp
    // stored it in Home.
    ASSERT_EQ(hlxCO_LoadPersistentConfig("", &h, "ALPHA"), 0u);
    char name[16];
    uint32_t size = sizeof name;
    ASSERT_EQ(hlxCO_GetSystemName(h, name, &size), 0u);
    EXPECT_STREQ(name, "ALPHA");
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);

    // Under restriction 3603 only a system configured in the environment given is made.
    putDword(kLocalMachine, kRestrictions, u"Prevent non-persistent list connections", 1);
    // The null stands for Home, where WORKER is not configured, so the load is refused. Naming
    // "Work" makes the same system acceptable.
    EXPECT_EQ(hlxCO_LoadPersistentConfig(nullptr, &h, "WORKER"), 8500u);
    ASSERT_EQ(hlxCO_LoadPersistentConfigA("Work", &h, "WORKER"), 0u);
    // Each loaded object is deleted before h is used again; otherwise its handle would be lost and
    // the live count at the end would not be 0.
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
    ASSERT_EQ(hlxCO_LoadPersistentConfigW(u"Work", &h, u"WORKER"), 0u);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 0u);
}

TEST_F(EnvironmentCalls, SaveWithoutOverwriteReportsAConfiguredSystem) {
    uint32_t h = 0;
    // A new object that merely shares its name with the system SetUp stored in Home. The save
    // below finds that one and, with 0 as the last argument, does not replace it.
    ASSERT_EQ(hlxCO_CreateSystem("ALPHA", &h), 0u);
    EXPECT_EQ(hlxCO_SavePersistentConfig(nullptr, h, 0), 6116u);
    // For a missing environment a save gives 8505, whereas load and delete give 6008.
    EXPECT_EQ(hlxCO_SavePersistentConfigA("Gone", h, 1), 8505u);
    EXPECT_EQ(hlxCO_SavePersistentConfigW(u"Work", h, 1), 0u);
    EXPECT_EQ(hlxCO_IsSystemConfiguredEnvW(u"ALPHA", u"Work"), 1u);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
}

// The entry records of the calls: plain forms on "Comm-SPI", the others on "Comm-API";
// hlxCO_SetDefaultSysName has no record of its own.
std::vector<std::string> gEntries;

TEST_F(EnvironmentCalls, PlainFormsTraceOnTheSpiStreamAndTheOthersOnTheApiStream) {
    // The lambda captures nothing, so the records go to the global list. The sink it replaces is
    // put back before the comparison.
    const hlx::os::TraceSink previous = hlx::os::setTraceSink([](std::string_view component, std::string_view record) {
        // rfind with position 0 tests for a prefix. Exit records and those of other components are
        // dropped, so the list shows the order in which the calls were entered.
        if (component.rfind("Comm-", 0) == 0 && record.rfind("hlxCO_", 0) == 0 && record.find(" Entry") != record.npos) {
            gEntries.push_back(std::string(component) + ": " + std::string(record));
        }
    });
    gEntries.clear();
    EXPECT_EQ(hlxCO_SetDefaultSysName("ALPHA"), 0u);
    EXPECT_EQ(hlxCO_SetDefaultSysNameW(u"ALPHA"), 0u);
    // The name exists, so nothing is created, but both entry records are still made.
    EXPECT_EQ(hlxCO_CreateEnvironmentA("Work"), 6102u);
    hlx::os::setTraceSink(previous);
    // The order shows how the forms are built on each other. The short plain call goes on to its
    // Env form, and the short wide call to its own wide Env form without passing a plain one. The
    // ANSI create enters on the API stream first and then calls the plain create, which traces on
    // the SPI stream.
    const std::vector<std::string> expected = {
        "Comm-SPI: hlxCO_SetDefaultSysNameEnv Entry", "Comm-API: hlxCO_SetDefaultSysNameW Entry",
        "Comm-API: hlxCO_SetDefaultSysNameEnvW Entry", "Comm-API: hlxCO_CreateEnvironmentA Entry",
        "Comm-SPI: hlxCO_CreateEnvironment Entry"};
    EXPECT_EQ(gEntries, expected);
}

}  // namespace
