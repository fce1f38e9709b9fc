// The further calls on system objects through the C interface: stored objects handed between
// threads and processes, clones, the host values of a signon, the user ID and password read back,
// explicit use counts, path lists and the provider.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comm/pi_co_system.h"
#include "config/pi_co_comm_cfg.h"
#include "hlx/hlxco.h"
#include "os/environment.h"
#include "platform/path_list.h"
#include "support/code_page_scope.h"
#include "support/host_simulator.h"
#include "support/shipped_tables.h"
#include "support/test_root.h"
#include "transport/server_mapper.h"

namespace {

// Systems are built through the C calls, their settings are read back through getters, and each
// handle is deleted at the end so that live object counts can be compared exactly. A stored object
// passes through a record whose name the store call writes; the first load uses the record up,
// whichever process does it. The code pages are fixed at 1252 and 437 because the expected bytes
// of accented text depend on them. The signon test also points the server mapper at a simulator's
// port and has to set it back to 0.
class FurtherSystemCalls : public hlx::test::TestRoot {
  protected:
    hlx::test::CodePageScope codePages_{1252, 437};
};

// Sets the user, prompt mode and timeout that expectSameObject later compares. It uses EXPECT
// because the fatal ASSERT forms cannot be used in a function that returns a value. The caller
// must delete the handle.
uint32_t makeSystem(const char* name) {
    uint32_t h = 0;
    EXPECT_EQ(hlxCO_CreateSystem(name, &h), 0u);
    EXPECT_EQ(hlxCO_SetUserIDEx(h, "ALICE"), 0u);
    EXPECT_EQ(hlxCO_SetPromptMode(h, 2), 0u);
    EXPECT_EQ(hlxCO_SetConnectTimeout(h, 45), 0u);
    return h;
}

// Compares name, user, prompt mode and connect timeout through the getters. A failed ASSERT leaves
// only this helper; the calling test goes on.
void expectSameObject(uint32_t a, uint32_t b) {
    char na[64], nb[64], ua[16], ub[16];
    // The size is passed by pointer and may be changed by the call, so it is set again before
    // every read.
    uint32_t size = sizeof na;
    ASSERT_EQ(hlxCO_GetSystemName(a, na, &size), 0u);
    size = sizeof nb;
    ASSERT_EQ(hlxCO_GetSystemName(b, nb, &size), 0u);
    EXPECT_STREQ(na, nb);
    size = sizeof ua;
    ASSERT_EQ(hlxCO_GetUserIDEx(a, ua, &size), 0u);
    size = sizeof ub;
    ASSERT_EQ(hlxCO_GetUserIDEx(b, ub, &size), 0u);
    EXPECT_STREQ(ua, ub);
    uint32_t ma = 0, mb = 0;
    ASSERT_EQ(hlxCO_GetPromptMode(a, &ma), 0u);
    ASSERT_EQ(hlxCO_GetPromptMode(b, &mb), 0u);
    EXPECT_EQ(ma, mb);
    ASSERT_EQ(hlxCO_GetConnectTimeout(a, &ma), 0u);
    ASSERT_EQ(hlxCO_GetConnectTimeout(b, &mb), 0u);
    EXPECT_EQ(ma, mb);
    // Equal settings are not enough: the handles must differ, or a call that returned the original
    // handle would pass as a copy.
    EXPECT_NE(a, b);
}

TEST_F(FurtherSystemCalls, AStoredObjectLoadsOnceAndItsKeyGoes) {
    const uint32_t h = makeSystem("STORED");
    // Room for the longest name allowed below, 32 characters, and its terminator.
    char name[34];
    EXPECT_EQ(hlxCO_StoreSystemObject(h, nullptr), 4014u);
    EXPECT_EQ(hlxCO_StoreSystemObject(0x7FFFFFF0u, name), 4010u);
    ASSERT_EQ(hlxCO_StoreSystemObject(h, name), 0u);
    EXPECT_NE(std::strchr(name, '-'), nullptr);
    EXPECT_LE(std::strlen(name), 32u);
    uint32_t loaded = 0;
    // These refused calls must not use up the record, since the same name still loads two lines
    // further on.
    EXPECT_EQ(hlxCO_LoadSystemObject(nullptr, &loaded), 4014u);
    EXPECT_EQ(hlxCO_LoadSystemObject(name, nullptr), 4014u);
    ASSERT_EQ(hlxCO_LoadSystemObject(name, &loaded), 0u);
    expectSameObject(h, loaded);
    uint32_t again = 0;
    // The first successful load removed the record, so the second finds nothing, answers 87 and
    // leaves the handle at 0.
    EXPECT_EQ(hlxCO_LoadSystemObject(name, &again), 87u);
    EXPECT_EQ(again, 0u);
    uint32_t clone = 0;
    // A clone is made straight from the live object, so it works although the stored record is
    // already gone.
    ASSERT_EQ(hlxCO_CloneSystemObject(h, &clone), 0u);
    expectSameObject(h, clone);
    EXPECT_EQ(hlxCO_CloneSystemObject(h, nullptr), 4014u);
    for (uint32_t x : {h, loaded, clone}) EXPECT_EQ(hlxCO_DeleteSystem(x), 0u);
}

TEST_F(FurtherSystemCalls, ARecordOfTheWrongSizeLoadsNothingAndIsDeleted) {
    PiCoCommCfg store;
    // 100 bytes of filler stand in for a record whose length does not fit a stored system. It is
    // written directly to the store, past the call that would write a proper one.
    const std::vector<unsigned char> block(100, 0x41);
    ASSERT_EQ(store.storeBuffer("1-2-3", block.data(), 100), 0u);
    uint32_t handle = 0;
    EXPECT_EQ(hlxCO_LoadSystemObject("1-2-3", &handle), 87u);
    EXPECT_EQ(handle, 0u);
    // The refused load must not leave a half-built object behind.
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 0u);
    std::vector<unsigned char> out(100);
    EXPECT_EQ(store.loadBuffer("1-2-3", out.data(), 100), 87u);  // the key went with the first load
}

TEST_F(FurtherSystemCalls, StoresWithinOneTickOfOneThreadGetTwoNames) {
    const uint32_t h = makeSystem("TWICE");
    std::vector<std::string> names;
    // The loop stores the same object from the same thread without a pause, so names that rested
    // on time and thread alone could repeat.
    for (int i = 0; i < 5; ++i) {
        char name[34];
        ASSERT_EQ(hlxCO_StoreSystemObject(h, name), 0u);
        names.emplace_back(name);
    }
    // Five names give ten pairs, and each pair must differ.
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(names[i], names[j]);
    // Loading every name shows that no store overwrote an earlier one.
    for (const std::string& name : names) {
        uint32_t loaded = 0;
        ASSERT_EQ(hlxCO_LoadSystemObject(name.c_str(), &loaded), 0u) << name;
        EXPECT_EQ(hlxCO_DeleteSystem(loaded), 0u);
    }
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
}

TEST_F(FurtherSystemCalls, AnObjectStoredInOneProcessLoadsInAnother) {
    const uint32_t h = makeSystem("ACROSS");
    char name[34];
    ASSERT_EQ(hlxCO_StoreSystemObject(h, name), 0u);
    std::string output;
    // The helper prints the load's return code, the system name and the user. Its exit code is 0
    // even when the load fails, so the outcome has to be read from the output.
    ASSERT_EQ(hlx::test::runHelper("system_object_loader", {name}, &output), 0);
    EXPECT_EQ(output, "0 ACROSS ALICE\n");
    std::string second;
    ASSERT_EQ(hlx::test::runHelper("system_object_loader", {name}, &second), 0);
    // The record was used up by the first helper process, so a second process gets 87 and dashes
    // in place of the two names.
    EXPECT_EQ(second, "87 - -\n");
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
}

TEST_F(FurtherSystemCalls, TheUserIDAndPasswordComeBackWith8022BeforeASignon) {
    const uint32_t h = makeSystem("CREDS");
    ASSERT_EQ(hlxCO_SetPassword(h, "Secret1"), 0u);
    // Room for 10 characters of user ID and 256 of password, each with a terminator. These calls
    // take no size, so the buffers must be large enough.
    char user[11] = {}, password[257] = {};
    // 8022 does not mean the buffers are empty here: both values are filled in, and the code is
    // the same when both pointers are null.
    EXPECT_EQ(hlxCO_GetUserIDPassword(h, user, password), 8022u);
    EXPECT_STREQ(user, "ALICE");
    EXPECT_STREQ(password, "Secret1");
    EXPECT_EQ(hlxCO_GetUserIDPassword(h, nullptr, nullptr), 8022u);
    char16_t wideUser[11] = {}, widePassword[257] = {};
    EXPECT_EQ(hlxCO_GetUserIDPasswordW(h, wideUser, widePassword), 8022u);
    EXPECT_EQ(std::u16string(wideUser), u"ALICE");
    EXPECT_EQ(std::u16string(widePassword), u"Secret1");
    // Starts at 7 so that the 0 read afterwards must have been written by the call.
    uint32_t flag = 7;
    EXPECT_EQ(hlxCO_IsSignedOn(h, nullptr), 4014u);
    ASSERT_EQ(hlxCO_IsSignedOn(h, &flag), 0u);
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
}

TEST_F(FurtherSystemCalls, AnAddedCountKeepsADeletedObjectUntilItsRelease) {
    const uint32_t h = makeSystem("COUNTED");
    // The creator holds one count and this adds a second. The delete takes one away, so the object
    // stays alive until the release takes the last.
    ASSERT_EQ(hlxCO_AddSysRef(h), 0u);
    ASSERT_EQ(hlxCO_DeleteSystem(h), 0u);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 1u);
    uint32_t mode = 0;
    EXPECT_EQ(hlxCO_GetPromptMode(h, &mode), 4010u);  // the handle ends at once for every other call
    // The release still accepts the handle although other calls now refuse it. Once the last count
    // is gone, it answers 4010 as well.
    ASSERT_EQ(hlxCO_ReleaseSysRef(h), 0u);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 0u);
    EXPECT_EQ(hlxCO_ReleaseSysRef(h), 4010u);
    const uint32_t g = makeSystem("COUNTED");
    // The opposite order: the count goes from 1 to 2 and back to 1, so the release must not
    // destroy the object.
    ASSERT_EQ(hlxCO_AddSysRef(g), 0u);
    ASSERT_EQ(hlxCO_ReleaseSysRef(g), 0u);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 1u);  // g lives on its creator's count
    EXPECT_EQ(hlxCO_DeleteSystem(g), 0u);
    EXPECT_EQ(hlxCO_AddSysRef(0x7FFFFFF0u), 4010u);
}

TEST_F(FurtherSystemCalls, SmallCallsAnswerTheirDefinedValues) {
    uint32_t provider = 0;
    // A null output is accepted here, unlike in calls such as the default user ID read below,
    // which answers 4014.
    EXPECT_EQ(hlxCO_GetCommProviderEx("ANY", nullptr, 0), 0u);
    EXPECT_EQ(hlxCO_GetCommProviderExA("ANY", &provider, 0), 0u);
    EXPECT_EQ(provider, 10u);
    provider = 0;
    EXPECT_EQ(hlxCO_GetCommProviderExW(u"ANY", &provider, 0), 0u);
    EXPECT_EQ(provider, 10u);
    uint16_t port = 0;
    EXPECT_EQ(hlxCO_ServerRemotePort(0, &port), 4010u);
    EXPECT_EQ(hlxCO_ServerRemotePort(0x7FFFFFF0u, &port), 4010u);
    const uint32_t h = makeSystem("SMALL");
    char user[11] = "x";
    EXPECT_EQ(hlxCO_GetDefaultUserID(h, nullptr), 4014u);
    EXPECT_EQ(hlxCO_SetDefaultUserID(h, "BOB"), 0u);
    ASSERT_EQ(hlxCO_GetDefaultUserIDA(h, user), 0u);
    EXPECT_STREQ(user, "BOB");
    // E9 is the accented letter in code page 1252. The A form reads the text as 1252 and the plain
    // getter answers in 437, where the same letter is 82.
    EXPECT_EQ(hlxCO_SetDescriptionA(h, "Caf\xE9"), 0u);
    char text[16];
    uint32_t size = sizeof text;
    ASSERT_EQ(hlxCO_GetDescription(h, text, &size), 0u);
    EXPECT_STREQ(text, "Caf\x82");  // OEM 437
    uint32_t flag = 7;
    ASSERT_EQ(hlxCO_CanModifyDescription(h, &flag), 0u);
    EXPECT_EQ(flag, 1u);
    // A text of 261 characters is too long and is refused with 87.
    EXPECT_EQ(hlxCO_SetResourceText(h, 1, std::string(261, 'r').c_str()), 87u);
    EXPECT_EQ(hlxCO_SetResourceTextW(h, 1, u"resource"), 0u);
    EXPECT_EQ(hlxCO_IsSystemMandatedEnv(nullptr, nullptr, &flag), 4014u);
    EXPECT_EQ(hlxCO_IsActiveEnvironmentMandated(nullptr), 4014u);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
}

TEST_F(FurtherSystemCalls, APathListGainsAWholeEntryOnce) {
    struct Row {
        const char* before;  // null: unset
        const char* directory;
        const char* after;
    };
    // The rows cover a plain append, an entry already last or first, an unset and an empty
    // variable, and a directory that is only the tail of an entry. With "/a/B" and "B" the text
    // matches but the entry does not, so "B" is added. An empty value gains no leading colon.
    const Row rows[] = {
        {"/w", "/t", "/w:/t"}, {"/w:/t", "/t", "/w:/t"}, {nullptr, "/t", "/t"},
        {"/a/B", "B", "/a/B:B"}, {"/t:/w", "/t", "/t:/w"}, {"", "/t", "/t"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.before ? row.before : "(unset)");
        if (row.before) ::setenv("HLX_TEST_PATHLIST", row.before, 1);
        else ::unsetenv("HLX_TEST_PATHLIST");
        ASSERT_EQ(hlxCO_UpdateEnvVarPath("HLX_TEST_PATHLIST", row.directory, 0), 0u);
        // A missing variable reads as "(unset)", so it cannot be mistaken for an empty one.
        EXPECT_EQ(hlx::os::environmentVariable("HLX_TEST_PATHLIST").value_or("(unset)"), row.after);
    }
    ::setenv("HLX_TEST_PATHLIST", "/w", 1);
    // The W form turns "/w" into "/w:/t"; the A form then finds "/t" present and changes nothing.
    ASSERT_EQ(hlxCO_UpdateEnvVarPathW(u"HLX_TEST_PATHLIST", u"/t", 0), 0u);
    ASSERT_EQ(hlxCO_UpdateEnvVarPathA("HLX_TEST_PATHLIST", "/t", 0), 0u);
    EXPECT_EQ(hlx::os::environmentVariable("HLX_TEST_PATHLIST").value_or(""), "/w:/t");
    ::unsetenv("HLX_TEST_PATHLIST");
}

TEST_F(FurtherSystemCalls, TheHostsVersionComesFromTheSignon) {
    std::string reason = hlx::test::HostSimulator::unavailableReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    hlx::test::installShippedTables();
    hlx::test::HostSimulator simulator;
    std::string why;
    // The host's version is packed in one number: 328704 is 0x00050400, which reads as version 5,
    // release 4, modification 0.
    ASSERT_TRUE(simulator.start(R"({"host": {"vrm": 328704}, "users": [{"user": "DEMO", "password": "Demo2024"}],
        "services": [{"service": 8, "mode": "strict"}]})",
                                &why))
        << why;
    // Port lookups must go to the simulator's mapper instead of the usual port before the signon
    // starts.
    hlx::transport::setServerMapperPortForTesting(simulator.mapperPort());
    uint32_t h = 0;
    ASSERT_EQ(hlxCO_CreateSystem("127.0.0.1", &h), 0u);
    ASSERT_EQ(hlxCO_SetPortLookupMode(h, 0), 0u);
    ASSERT_EQ(hlxCO_SetPromptMode(h, 2), 0u);
    ASSERT_EQ(hlxCO_SetUserIDEx(h, "DEMO"), 0u);
    ASSERT_EQ(hlxCO_SetPassword(h, "Demo2024"), 0u);
    uint32_t v = 9, r = 9, m = 9;
    // Before a signon the version is unknown: the call answers 6004 and leaves the starting 9 in
    // place.
    EXPECT_EQ(hlxCO_GetHostVRM(h, &v, &r, &m), 6004u);
    EXPECT_EQ(v, 9u);
    ASSERT_EQ(hlxCO_Signon(h, 0), 0u);
    ASSERT_EQ(hlxCO_GetHostVRM(h, &v, &r, &m), 0u);
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(r, 4u);
    EXPECT_EQ(m, 0u);
    // Each output may be null once the values are known.
    EXPECT_EQ(hlxCO_GetHostVRM(h, nullptr, nullptr, nullptr), 0u);
    ASSERT_EQ(hlxCO_GetHostVersionEx(h, &v, &r), 0u);
    EXPECT_EQ(v, 5u);
    char user[11], password[257];
    // After the signon the same call answers 0 instead of 8022.
    EXPECT_EQ(hlxCO_GetUserIDPassword(h, user, password), 0u);
    std::memset(password, 0, sizeof password);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
    hlx::transport::setServerMapperPortForTesting(0);
}

}  // namespace
