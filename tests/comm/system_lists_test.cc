// The system-list calls through the C interface: lists of the configured systems and their reads,
// the default system, user IDs, environments, policies and the three text forms; the calls on live
// system objects against the host simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "comm/pi_co_system.h"
#include "config/pi_co_scfg.h"
#include "config/registry_values.h"
#include "hlx/hlxco.h"
#include "hlx/hlxsv.h"
#include "os/process_identity.h"
#include "service/sv_message.h"
#include "support/code_page_scope.h"
#include "support/message_catalogue.h"
#include "support/simulated_host_test.h"
#include "support/test_root.h"

namespace {

using namespace hlx::test;

// Runs the system-list entry points of the C interface against a registry store that the fixture
// fills, then against a simulated host. The first fixture stores three systems in Home, and one
// table of cases runs in order on that store, so what a case saves stays visible to later ones. A
// list goes from creation through size and reads to deletion, and the text calls report the length
// they need. The other tests cover two threads deleting one handle, a name outside ASCII in the
// three text forms, and lookups that must find the connected one of two objects with the same
// name.
const std::u16string kUserTree = u"Software\\VYR\\Velmora Quenda\\CurrentVersion";
// Ends with a separator, so an environment's name is appended directly: kEnvironments + u"Home" is
// the whole key of Home.
const std::u16string kEnvironments = kUserTree + u"\\Environments\\";
// Read under the machine's tree, while the environments above lie in the user's. The policy case
// writes here and removes nothing, so a case placed after it would run with both restrictions in
// force.
const std::u16string kRestrictions = u"Software\\Policies\\VYR\\Velmora Quenda\\Restrictions\\Communications";

// "Home" (active) with the systems ALPHA, BRAVO and CHARLIE, and "Empty" without systems.
class SystemLists : public TestRoot {
  protected:
    // The order matters. The keys and the current environment must exist before configure() runs,
    // because it saves into the active environment, and the default is cleared last because the
    // first save sets it.
    void SetUp() override {
        TestRoot::SetUp();
        installShippedCatalogues();
        putKey(kCurrentUser, kEnvironments + u"Home");
        // The key alone makes an environment: the environments case counts 2, although this one
        // never gets a value here.
        putKey(kCurrentUser, kEnvironments + u"Empty");
        putString(kCurrentUser, kUserTree, u"Current Environment", u"Home");
        for (const char* name : {"ALPHA", "BRAVO", "CHARLIE"}) configure(name, 0);
        clearDefaultSystem();
    }
    // A save makes its system the default of an environment without one: none again.
    static void clearDefaultSystem() {
        // An empty name clears the default of the environment given; afterwards the default-name
        // call answers 6002.
        PiCoSCfg config;
        EXPECT_EQ(config.setDefaultSystemNameW(u"", u"Home"), 0u);
    }
    // The user ID case replaces the user name through a static hook that outlives the fixture.
    // Taking it back here covers a case that stops early at a failed ASSERT.
    void TearDown() override {
        hlx::os::setWideUserNameForTest(nullptr);
        TestRoot::TearDown();
    }
    // Stores a system with the default-user mode and default user ID given in the active environment.
    static void configure(const char* name, uint32_t defaultUserMode, const char* userId = nullptr) {
        uint32_t h = 0;
        // A failed ASSERT returns from this helper only: the caller goes on without the system.
        // The name is streamed so that a failure tells which of several calls it was.
        ASSERT_EQ(hlxCO_CreateSystem(name, &h), 0u) << name;
        // Mode 0 skips the call, so ALPHA, BRAVO and CHARLIE are stored with no signon mode set.
        // The user ID case relies on that when it expects an empty ID for ALPHA.
        if (defaultUserMode != 0) EXPECT_EQ(hlxCO_SetDefaultUserMode(h, defaultUserMode), 0u);
        if (userId != nullptr) EXPECT_EQ(hlxCO_SetDefaultUserID(h, userId), 0u);
        // The null environment is the active one, Home in this fixture.
        EXPECT_EQ(hlxCO_SavePersistentConfig(nullptr, h, 1), 0u);
        // Ends the live object only; the saved configuration stays. The host version case later
        // expects no live objects, so a handle kept here would make it fail.
        EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
    }
    // Reads the names through the configuration class and not through the list calls, which gives
    // the read cases an expected order from another path. No alphabetical order is assumed.
    static std::vector<std::string> configuredOrder() {
        std::vector<PiWString> names;
        PiCoSCfg config;
        EXPECT_EQ(config.getConfigSystemListW(names, nullptr), 0u);
        std::vector<std::string> out;
        for (const PiWString& n : names) out.push_back(n.toNarrow());
        return out;
    }
    static uint32_t messagesOf(hlxSV_ErrHandle errors) {
        uint32_t count = 0;
        EXPECT_EQ(hlxSV_GetErrCount(errors, &count), 0u);
        return count;
    }

    // As a member it holds from before SetUp until after TearDown, so systems are stored and read
    // under the same code pages. The byte literals in the three-forms test depend on this pair:
    // the capital E with acute is 0x90 in 437 and 0xC9 in 1252.
    CodePageScope codePages_{1252, 437};
};

struct ListCase {
    // Shown by SCOPED_TRACE, so a failure inside the lambda names its case.
    const char* what;
    // The lambdas capture nothing; cases influence each other only through the store and other
    // state of the process.
    std::function<void()> check;
};

TEST_F(SystemLists, EachCallAnswersItsEdgeCases) {
    // Keep the order when adding cases. Those that expect 3 systems in Home must come before the
    // user ID case, which adds two more, and the policy case comes last because its restrictions
    // stay.
    const ListCase cases[] = {
        {"three reads in the configuration's order, then the end; the size before and after",
         [] {
             uint32_t list = 0, size = 0;
             ASSERT_EQ(hlxCO_CreateSysListHandle(&list, 0), 0u);
             ASSERT_EQ(hlxCO_GetSysListSize(list, &size), 0u);
             EXPECT_EQ(size, 3u);
             std::vector<std::string> read;
             char name[32];
             uint32_t needed = 0;
             while (hlxCO_GetNextSysName(list, name, sizeof name, &needed) == 0) read.push_back(name);
             EXPECT_EQ(read, configuredOrder());
             // The loop above ends on any code but 0, so this call shows that it ended at the end
             // of the list and that reading again there still answers 6001.
             EXPECT_EQ(hlxCO_GetNextSysName(list, name, sizeof name, &needed), 6001u);
             ASSERT_EQ(hlxCO_GetSysListSize(list, &size), 0u);
             // The size is the total, not what is left to read: it is still 3 after three reads.
             EXPECT_EQ(size, 3u);
             EXPECT_EQ(hlxCO_DeleteSysListHandle(list), 0u);
         }},
        {"one byte short: 111 with the needed length, then the same name",
         [] {
             uint32_t list = 0, needed = 0;
             ASSERT_EQ(hlxCO_CreateSysListHandle(&list, 0), 0u);
             const std::string first = configuredOrder().front();
             char name[32] = "untouched";
             // size() leaves out the terminator, so the buffer is one byte short. For BRAVO, 5 is
             // passed and 6 comes back. The marker text shows that nothing was written to the
             // buffer.
             EXPECT_EQ(hlxCO_GetNextSysName(list, name, static_cast<uint32_t>(first.size()), &needed), 111u);
             EXPECT_EQ(needed, first.size() + 1);
             EXPECT_STREQ(name, "untouched");
             // The refused read did not advance the list, so the same name comes again. The
             // capacity is passed by value, so naming needed twice is harmless: the call receives
             // the old number and may write the new one.
             ASSERT_EQ(hlxCO_GetNextSysName(list, name, needed, &needed), 0u);
             EXPECT_EQ(name, first);
             EXPECT_EQ(hlxCO_DeleteSysListHandle(list), 0u);
         }},
        {"a wide name of 5 characters needs 12 bytes",
         [] {
             // An environment of its own makes DELTA the first and only name of the list. It is
             // deleted at the end of the case, since the environments case expects a count of 2.
             ASSERT_EQ(hlxCO_CreateEnvironment("Five"), 0u);
             uint32_t h = 0;
             ASSERT_EQ(hlxCO_CreateSystem("DELTA", &h), 0u);
             ASSERT_EQ(hlxCO_SavePersistentConfig("Five", h, 1), 0u);
             EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
             uint32_t list = 0, needed = 0;
             ASSERT_EQ(hlxCO_CreateSysListHandleEnvW(&list, 0, u"Five"), 0u);
             char16_t name[16];
             // The wide form counts bytes, not characters: DELTA and its terminator take (5 + 1) *
             // 2 = 12, so 11 is one byte short.
             EXPECT_EQ(hlxCO_GetNextSysNameW(list, name, 11, &needed), 111u);
             EXPECT_EQ(needed, 12u);
             ASSERT_EQ(hlxCO_GetNextSysNameW(list, name, 12, &needed), 0u);
             EXPECT_EQ(std::u16string(name), u"DELTA");
             EXPECT_EQ(hlxCO_DeleteSysListHandle(list), 0u);
             EXPECT_EQ(hlxCO_DeleteEnvironment("Five"), 0u);
         }},
        {"an empty environment lists the active one; a missing one gives 6008 and no handle",
         [] {
             uint32_t list = 0, size = 0;
             ASSERT_EQ(hlxCO_CreateSysListHandleEnv(&list, 0, ""), 0u);
             ASSERT_EQ(hlxCO_GetSysListSize(list, &size), 0u);
             EXPECT_EQ(size, 3u);
             EXPECT_EQ(hlxCO_DeleteSysListHandle(list), 0u);
             // A value that is no error code or list made here: still 77 after both failures, it
             // shows that a failed creation leaves the caller's handle variable alone.
             uint32_t none = 77;
             EXPECT_EQ(hlxCO_CreateSysListHandleEnv(&none, 0, "Nowhere"), 6008u);
             EXPECT_EQ(hlxCO_CreateSysListHandleEnvW(&none, 0, u"Nowhere"), 6008u);
             EXPECT_EQ(none, 77u);
             // Existing without systems is not an error: creation succeeds, the size is 0 and the
             // very first read is already at the end.
             ASSERT_EQ(hlxCO_CreateSysListHandleEnv(&list, 0, "Empty"), 0u);
             ASSERT_EQ(hlxCO_GetSysListSize(list, &size), 0u);
             EXPECT_EQ(size, 0u);
             char name[8];
             uint32_t needed = 0;
             EXPECT_EQ(hlxCO_GetNextSysName(list, name, sizeof name, &needed), 6001u);
             EXPECT_EQ(hlxCO_DeleteSysListHandle(list), 0u);
         }},
        {"handle 0 and a second delete give 4010; parameter errors reach only an error handle given",
         [] {
             EXPECT_EQ(hlxCO_DeleteSysListHandle(0), 4010u);
             uint32_t list = 0;
             ASSERT_EQ(hlxCO_CreateSysListHandle(&list, 0), 0u);
             EXPECT_EQ(hlxCO_DeleteSysListHandle(list), 0u);
             // No list is created between the two deletes, so the number cannot have been given to
             // another list.
             EXPECT_EQ(hlxCO_DeleteSysListHandle(list), 4010u);
             uint32_t size = 0, needed = 0;
             char name[8];
             EXPECT_EQ(hlxCO_GetSysListSize(list, &size), 4010u);
             // The handle is dead here too, yet the answer is 4014: a null output pointer decides
             // over a bad handle. The same holds for the read with null pointers below.
             EXPECT_EQ(hlxCO_GetSysListSize(list, nullptr), 4014u);
             EXPECT_EQ(hlxCO_GetNextSysName(list, name, sizeof name, &needed), 4010u);
             EXPECT_EQ(hlxCO_GetNextSysName(list, nullptr, sizeof name, nullptr), 4014u);
             hlxSV_ErrHandle errors = 0;
             ASSERT_EQ(hlxSV_CreateErrHandle(&errors), 0u);
             // The return code and the message carry different numbers: the call returns 4014,
             // while the text stored in the error handle holds 4011 and the name of the entry
             // point.
             EXPECT_EQ(hlxCO_CreateSysListHandleEnv(nullptr, errors, "Home"), 4014u);
             EXPECT_EQ(messagesOf(errors), 1u);
             char text[256];
             uint32_t length = 0;
             ASSERT_EQ(hlxSV_GetErrText(errors, text, sizeof text, &length), 0u);
             EXPECT_NE(std::strstr(text, "hlxCO_CreateSysListHandleEnv"), nullptr) << text;
             EXPECT_NE(std::strstr(text, "4011"), nullptr) << text;
             EXPECT_EQ(hlxCO_GetDefaultSysName(nullptr, 8, &needed, errors), 4014u);
             // Still 1 and not 2: the second call dropped the message of the first before adding
             // its own.
             EXPECT_EQ(messagesOf(errors), 1u);
             EXPECT_EQ(hlxCO_GetDefaultSysName(name, sizeof name, &needed, errors), 6002u);
             // Having no default system is an answer and not a parameter error, so 6002 adds no
             // message, and the old one is gone.
             EXPECT_EQ(messagesOf(errors), 0u);
             hlxSV_DeleteErrHandle(errors);
         }},
        {"user ID: source 2 gives 87, source 1 without a signed-on object 6004, unconfigured 6005",
         [] {
             char id[16];
             uint32_t length = sizeof id;
             EXPECT_EQ(hlxCO_GetUserID("ALPHA", id, 2, &length), 87u);
             EXPECT_EQ(hlxCO_GetUserID(nullptr, id, 2, &length), 87u) << "the last check decides";
             // With a valid source the null name decides. In the line before it was null as well,
             // but source 2 won with 87.
             EXPECT_EQ(hlxCO_GetUserID(nullptr, id, 0, &length), 4014u);
             // Source 1 asks for a signed-on object and source 0 for the stored configuration.
             // ALPHA is configured, but no object of that name lives, so 1 finds nothing where 0
             // succeeds further down.
             EXPECT_EQ(hlxCO_GetUserID("ALPHA", id, 1, &length), 6004u);
             EXPECT_EQ(hlxCO_GetUserID("NOWHERE", id, 0, &length), 6005u);
             EXPECT_EQ(hlxCO_GetUserID("ALPHA", id, 0, &length), 0u);
             EXPECT_STREQ(id, "") << "signon mode not set";
         }},
        {"user ID: mode 1 the stored one, mode 3 the user's name in capitals (wide: per character)",
         [] {
             // Both are saved into Home, so its list holds five systems for the remaining cases.
             configure("DEFUSER", 1, "MARTA");
             configure("WINUSER", 3);
             char id[300];
             uint32_t length = sizeof id;
             ASSERT_EQ(hlxCO_GetUserID("DEFUSER", id, 0, &length), 0u);
             EXPECT_STREQ(id, "MARTA");
             ASSERT_EQ(hlxCO_GetUserIDA("WINUSER", id, 0, &length), 0u);
             std::string user = hlx::os::currentUserName();
             // The cast to unsigned char is needed because toupper is undefined for negative
             // values, which a char above 0x7F can be.
             for (char& c : user) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             EXPECT_EQ(id, user);
             // One short of the name and its terminator. The length goes in as the capacity and
             // comes back as the need, hence size() + 1 afterwards.
             uint32_t small = static_cast<uint32_t>(user.size());
             EXPECT_EQ(hlxCO_GetUserID("WINUSER", id, 0, &small), 111u);
             EXPECT_EQ(small, user.size() + 1);
             // Four characters, one of them outside ASCII, so that the capitals of the wide form
             // can be checked on more than A to Z.
             hlx::os::setWideUserNameForTest(u"j\u00f6rg");
             char16_t wide[300];
             length = sizeof wide;
             ASSERT_EQ(hlxCO_GetUserIDW(u"WINUSER", wide, 0, &length), 0u);
             EXPECT_EQ(std::u16string(wide), u"J\u00d6RG");
             // Room for four characters but not for the terminator: (4 + 1) * 2 = 10 are needed.
             length = 8;
             EXPECT_EQ(hlxCO_GetUserIDW(u"WINUSER", wide, 0, &length), 111u);
             EXPECT_EQ(length, 10u);
         }},
        {"environments: the count, the names, 6001 at the count, the active one",
         [] {
             uint32_t count = 0;
             EXPECT_EQ(hlxCO_GetNumberOfEnvironments(nullptr), 4014u);
             ASSERT_EQ(hlxCO_GetNumberOfEnvironments(&count), 0u);
             EXPECT_EQ(count, 2u);
             std::vector<std::string> names;
             char name[32];
             for (uint32_t i = 0; i < count; ++i) {
                 // Set again in each pass because the call may change it: it is both capacity and
                 // result.
                 uint32_t length = sizeof name;
                 ASSERT_EQ(hlxCO_GetEnvironmentName(name, &length, i), 0u);
                 names.push_back(name);
             }
             EXPECT_NE(std::find(names.begin(), names.end(), "Home"), names.end());
             uint32_t length = sizeof name;
             // Indexes run from 0 to count - 1, so count itself is the first one past the end.
             EXPECT_EQ(hlxCO_GetEnvironmentName(name, &length, count), 6001u);
             length = 4;
             EXPECT_EQ(hlxCO_GetActiveEnvironment(name, &length), 111u);
             EXPECT_EQ(length, 5u);
             // Uses the 5 that the refused call just stored as its capacity: four letters and the
             // terminator fit exactly.
             ASSERT_EQ(hlxCO_GetActiveEnvironment(name, &length), 0u);
             EXPECT_STREQ(name, "Home");
             char16_t wide[8];
             length = 10;
             EXPECT_EQ(hlxCO_GetActiveEnvironmentW(wide, &length), 0u);
             EXPECT_EQ(std::u16string(wide), u"Home");
         }},
        {"default system: none 6002 with 0 and an empty buffer; then the name",
         [] {
             // Needed again although SetUp did it: Home had no default, so a system saved by the
             // user ID case has become one.
             clearDefaultSystem();
             char name[16] = "untouched";
             // A start value other than 0 shows that the call itself writes the 0.
             uint32_t needed = 99;
             EXPECT_EQ(hlxCO_GetDefaultSysName(name, sizeof name, &needed, 0), 6002u);
             EXPECT_EQ(needed, 0u);
             EXPECT_STREQ(name, "");
             ASSERT_EQ(hlxCO_SetDefaultSysName("BRAVO"), 0u);
             std::strcpy(name, "untouched");
             EXPECT_EQ(hlxCO_GetDefaultSysName(name, 5, &needed, 0), 111u);
             EXPECT_EQ(needed, 6u);
             // Unlike the list read, which left a short buffer untouched, this call empties it on
             // 111. The marker is copied in again beforehand so that the difference shows.
             EXPECT_STREQ(name, "");
             ASSERT_EQ(hlxCO_GetDefaultSysName(name, 6, &needed, 0), 0u);
             EXPECT_STREQ(name, "BRAVO");
             char16_t wide[8];
             EXPECT_EQ(hlxCO_GetDefaultSysNameW(wide, 11, &needed, 0), 111u);
             EXPECT_EQ(needed, 12u);
         }},
        {"configured: in the active or a named environment; null and empty names are not",
         [] {
             EXPECT_EQ(hlxCO_IsSystemConfigured("alpha"), 1u) << "names compare without case";
             EXPECT_EQ(hlxCO_IsSystemConfigured("NOWHERE"), 0u);
             // These yes-or-no calls have no error code for a null or empty name; they answer 0 as
             // for an unknown system.
             EXPECT_EQ(hlxCO_IsSystemConfigured(nullptr), 0u);
             EXPECT_EQ(hlxCO_IsSystemConfigured(""), 0u);
             // The environment named is the only one searched: ALPHA is stored in Home, so Empty
             // does not have it, while an empty name in the next line means the active one.
             EXPECT_EQ(hlxCO_IsSystemConfiguredEnv("ALPHA", "Empty"), 0u);
             EXPECT_EQ(hlxCO_IsSystemConfiguredEnv("ALPHA", ""), 1u);
             EXPECT_EQ(hlxCO_IsSystemConfiguredEnvW(u"ALPHA", u"Home"), 1u);
             // Configured is not connected: ALPHA has a stored entry but no live object, so both
             // the connection and the conversation count are 0.
             EXPECT_EQ(hlxCO_IsSystemConnected("ALPHA"), 0u);
             EXPECT_EQ(hlxCO_IsSystemConnected(nullptr), 0u);
             EXPECT_EQ(hlxCO_GetActiveConversations("ALPHA"), 0u);
         }},
        {"host version: null 4014, not configured 6005, nothing stored 6004",
         [] {
             uint32_t version = 0, release = 0;
             EXPECT_EQ(hlxCO_GetHostVersion(nullptr, &version, &release), 4014u);
             EXPECT_EQ(hlxCO_GetHostVersion("NOWHERE", &version, &release), 6005u);
             EXPECT_EQ(hlxCO_GetHostVersion("ALPHA", &version, &release), 6004u);
             EXPECT_EQ(hlxCO_GetHostVersionW(u"ALPHA", &version, &release), 6004u);
             // This also checks the cases before it: an object left alive by any of them would be
             // counted here.
             EXPECT_EQ(PiCoSystem::liveObjectCount(), 0u) << "the temporary object is gone";
         }},
        {"policies: 3603 denies while an environment that is not mandated may still change",
         [] {
             // Taken before any restriction is written, so the zeros below come from the values
             // and not from the starting state.
             EXPECT_EQ(hlxCO_CanConnectNewSystem(), 1u);
             EXPECT_EQ(hlxCO_CanModifySystemList(), 1u);
             putDword(kLocalMachine, kRestrictions, u"Prevent non-persistent list connections", 1);
             EXPECT_EQ(hlxCO_CanConnectNewSystem(), 0u);
             EXPECT_EQ(hlxCO_CanModifySystemList(), 0u);
             // The restriction stops lists that are not persistent; changing the stored list of an
             // environment is a separate question, and null asks it for the active one.
             EXPECT_EQ(hlxCO_CanModifySystemListEnv(nullptr), 1u);
             EXPECT_EQ(hlxCO_CanModifySystemListEnv("Home"), 1u);
             EXPECT_EQ(hlxCO_CanModifySystemListEnvW(u"Home"), 1u);
             // The key is enough to mandate the environment; no value is written under it. Only
             // now does the answer for Home turn to 0.
             putKey(kEnvironmentPolicies, u"Mandates\\Environments\\Home\\Mandates");
             EXPECT_EQ(hlxCO_CanModifySystemListEnvA("Home"), 0u);
             EXPECT_EQ(hlxCO_CanSetActiveEnvironment(), 1u);
             putDword(kLocalMachine, kRestrictions, u"Prevent changes to active environment", 1);
             EXPECT_EQ(hlxCO_CanSetActiveEnvironment(), 0u);
             // Neither restriction nor the mandate on Home reaches the list of environments
             // itself.
             EXPECT_EQ(hlxCO_CanModifyEnvironmentList(), 1u);
         }},
    };
    // A failed ASSERT inside a case returns from its lambda only, so the cases after it still run.
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

// Two threads deleting one list handle: exactly one destroys the list.
TEST_F(SystemLists, OfTwoDeletesOfOneHandleExactlyOneSucceeds) {
    // The two deletes overlap only by chance, so the race is tried 200 times with a new list each.
    for (int round = 0; round < 200; ++round) {
        uint32_t list = 0;
        ASSERT_EQ(hlxCO_CreateSysListHandle(&list, 0), 0u);
        std::atomic<int> go{0};
        uint32_t codes[2] = {};
        std::thread threads[2];
        for (int i = 0; i < 2; ++i) {
            threads[i] = std::thread([&, i] {
                // Each thread reports in and spins until both have, so neither delete starts
                // before the other thread is running.
                go.fetch_add(1);
                while (go.load() < 2) {
                }
                codes[i] = hlxCO_DeleteSysListHandle(list);
            });
        }
        for (std::thread& t : threads) t.join();
        // Smallest and largest code together accept either winner. Two successes would make the
        // largest 0, two failures the smallest 4010.
        EXPECT_EQ(std::min(codes[0], codes[1]), 0u);
        EXPECT_EQ(std::max(codes[0], codes[1]), 4010u);
    }
}

// A name outside ASCII: stored once, it reads back in each form's own code page.
TEST_F(SystemLists, TheThreeFormsGiveANameInTheirOwnCodePages) {
    uint32_t h = 0;
    ASSERT_EQ(hlxCO_CreateSystemW(u"CAF\u00c9", &h), 0u);
    // Empty has no other systems, so the first read of each list below must be this name.
    ASSERT_EQ(hlxCO_SavePersistentConfigW(u"Empty", h, 1), 0u);
    ASSERT_EQ(hlxCO_DeleteSystem(h), 0u);
    const char* oem = "CAF\x90";   // 437
    const char* ansi = "CAF\xc9";  // 1252
    uint32_t list = 0, needed = 0;
    char name[16];
    char16_t wide[16];
    ASSERT_EQ(hlxCO_CreateSysListHandleEnv(&list, 0, "Empty"), 0u);
    ASSERT_EQ(hlxCO_GetNextSysName(list, name, sizeof name, &needed), 0u);
    EXPECT_STREQ(name, oem);
    EXPECT_EQ(hlxCO_DeleteSysListHandle(list), 0u);
    // A new list for each form, because the read before used up the only name.
    ASSERT_EQ(hlxCO_CreateSysListHandleEnvA(&list, 0, "Empty"), 0u);
    ASSERT_EQ(hlxCO_GetNextSysNameA(list, name, sizeof name, &needed), 0u);
    EXPECT_STREQ(name, ansi);
    EXPECT_EQ(hlxCO_DeleteSysListHandle(list), 0u);
    ASSERT_EQ(hlxCO_CreateSysListHandleEnvW(&list, 0, u"Empty"), 0u);
    ASSERT_EQ(hlxCO_GetNextSysNameW(list, wide, sizeof wide, &needed), 0u);
    EXPECT_EQ(std::u16string(wide), u"CAF\u00c9");
    EXPECT_EQ(hlxCO_DeleteSysListHandle(list), 0u);

    EXPECT_EQ(hlxCO_IsSystemConfiguredEnv(oem, "Empty"), 1u);
    EXPECT_EQ(hlxCO_IsSystemConfiguredEnvA(ansi, "Empty"), 1u);
    EXPECT_EQ(hlxCO_IsSystemConfiguredEnvA(oem, "Empty"), 0u) << "OEM bytes read as ANSI are another name";
    EXPECT_EQ(hlxCO_IsSystemConfiguredEnvW(u"CAF\u00c9", u"Empty"), 1u);

    // Set once in the wide form and read back in both narrow ones, so each conversion happens on
    // reading.
    ASSERT_EQ(hlxCO_SetDefaultSysNameEnvW(u"CAF\u00c9", u"Empty"), 0u);
    ASSERT_EQ(hlxCO_GetDefaultSysNameEnv(name, sizeof name, &needed, "Empty"), 0u);
    EXPECT_STREQ(name, oem);
    ASSERT_EQ(hlxCO_GetDefaultSysNameEnvA(name, sizeof name, &needed, "Empty"), 0u);
    EXPECT_STREQ(name, ansi);

    // The user ID call of the ANSI form converts nothing: it takes the system name as OEM text.
    ASSERT_EQ(hlxCO_CreateSystemW(u"CAF\u00c9", &h), 0u);
    ASSERT_EQ(hlxCO_SetDefaultUserMode(h, 1), 0u);
    ASSERT_EQ(hlxCO_SetDefaultUserID(h, "ANNA"), 0u);
    // Saved into the active environment this time: the user ID call has no environment parameter,
    // and the copy made above is in Empty only.
    ASSERT_EQ(hlxCO_SavePersistentConfig(nullptr, h, 1), 0u);
    ASSERT_EQ(hlxCO_DeleteSystem(h), 0u);
    char id[16];
    uint32_t length = sizeof id;
    ASSERT_EQ(hlxCO_GetUserIDA(oem, id, 0, &length), 0u);
    EXPECT_STREQ(id, "ANNA");
    // The byte 0xC9 is another character in 437, so the name is not found. The ANSI form of the
    // configured call below does convert and finds the same bytes.
    EXPECT_EQ(hlxCO_GetUserIDA(ansi, id, 0, &length), 6005u);
    EXPECT_EQ(hlxCO_IsSystemConfiguredA(ansi), 1u);
    EXPECT_EQ(hlxCO_IsSystemConfigured(oem), 1u);
}

// The calls on live system objects, with one object connected to the simulator.
class SystemListsOnHost : public SimulatedHostTest {
  protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        // A skip in the base SetUp returns from that function only. Without this check a host
        // would be started for a test that does not run.
        if (IsSkipped()) return;
        // The user and password must match those that system() sets, and the services must include
        // 4 and 1, which the test connects.
        startHost(R"({"users": [{"user": "DEMO", "password": "Demo2024"}], "services": [
            {"service": 8, "mode": "strict"}, {"service": 1, "mode": "strict"}, {"service": 4, "mode": "strict"}]})");
    }
    static uint32_t system() {
        uint32_t h = 0;
        EXPECT_EQ(hlxCO_CreateSystem("127.0.0.1", &h), 0u);
        EXPECT_EQ(hlxCO_SetPortLookupMode(h, 0), 0u);
        EXPECT_EQ(hlxCO_SetPromptMode(h, 2), 0u);
        EXPECT_EQ(hlxCO_SetUserIDEx(h, "DEMO"), 0u);
        // The object is ready to connect but not connected; the caller owns the handle and must
        // delete it.
        EXPECT_EQ(hlxCO_SetPassword(h, "Demo2024"), 0u);
        return h;
    }
};

TEST_F(SystemListsOnHost, ConnectedObjectsAnswerTheWalks) {
    char name[32];
    uint32_t length = sizeof name;
    EXPECT_EQ(hlxCO_GetConnectedSysName(name, &length, 0), 6001u) << "nothing connected yet";
    EXPECT_EQ(hlxCO_GetConnectedSysName(nullptr, &length, 0), 4014u);
    // Created first and under the same name, so a walk that did not check the connection would
    // meet this object before the connected one.
    const uint32_t idle = system();
    const uint32_t busy = system();
    ASSERT_EQ(hlxCO_Connect(busy, 4, 0), 0u);
    // A second service on the same object lets the conversation count of 2 differ from the count
    // of connected objects, which is 1.
    ASSERT_EQ(hlxCO_Connect(busy, 1, 0), 0u);
    struct Case {
        const char* what;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"the connected object's name; a small buffer 111",
         [] {
             char text[32];
             // The address has 9 characters and needs 10 bytes with its terminator. The refused
             // call stores that 10, which the next one uses as its capacity.
             uint32_t size = 9;
             EXPECT_EQ(hlxCO_GetConnectedSysName(text, &size, 0), 111u);
             EXPECT_EQ(size, 10u);
             ASSERT_EQ(hlxCO_GetConnectedSysName(text, &size, 0), 0u);
             EXPECT_STREQ(text, "127.0.0.1");
             char16_t wide[16];
             size = sizeof wide;
             ASSERT_EQ(hlxCO_GetConnectedSysNameW(wide, &size, 0), 0u);
             EXPECT_EQ(std::u16string(wide), u"127.0.0.1");
             ASSERT_EQ(hlxCO_GetConnectedSysNameA(text, &size, 0), 0u);
             // The index counts connected objects only. The first has index 0, so 1 is past the
             // end although two objects live.
             EXPECT_EQ(hlxCO_GetConnectedSysName(text, &size, 1), 6001u) << "the idle object is not connected";
         }},
        {"connected, and the conversations counted over the objects",
         [] {
             EXPECT_EQ(hlxCO_IsSystemConnected("127.0.0.1"), 1u);
             EXPECT_EQ(hlxCO_IsSystemConnectedA("127.0.0.1"), 1u);
             EXPECT_EQ(hlxCO_IsSystemConnectedW(u"127.0.0.1"), 1u);
             // Both come from the busy object; the idle one of the same name adds 0.
             EXPECT_EQ(hlxCO_GetActiveConversations("127.0.0.1"), 2u);
             EXPECT_EQ(hlxCO_GetActiveConversationsW(u"127.0.0.1"), 2u);
             EXPECT_EQ(hlxCO_GetActiveConversations("OTHER"), 0u);
         }},
        {"the user of the signed-on object",
         [] {
             char id[16];
             uint32_t size = sizeof id;
             // Source 1 gave 6004 for ALPHA, which had no signed-on object; here the connected
             // object supplies the answer.
             ASSERT_EQ(hlxCO_GetUserID("127.0.0.1", id, 1, &size), 0u);
             EXPECT_STREQ(id, "DEMO");
             char16_t wide[16];
             size = sizeof wide;
             ASSERT_EQ(hlxCO_GetUserIDW(u"127.0.0.1", wide, 1, &size), 0u);
             EXPECT_EQ(std::u16string(wide), u"DEMO");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
    // Every lookup gave its use count back: deleting the handles ends both objects.
    EXPECT_EQ(hlxCO_DeleteSystem(idle), 0u);
    EXPECT_EQ(hlxCO_DeleteSystem(busy), 0u);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 0u);
}

}  // namespace
