// The exported calls on a system object, driven through the C interface alone: the frame's order of
// checks over every call, the three text forms, deletion racing itself, and the connect of a system
// object to the host simulator with its failure's messages in the error handle.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/pi_config_key.h"
#include "config/registry_values.h"
#include "hlx/hlxco.h"
#include "hlx/hlxsv.h"
#include "service/sv_message.h"
#include "support/code_page_scope.h"
#include "support/simulated_host_test.h"
#include "support/test_root.h"

namespace {

constexpr uint32_t kStale = 0x7FFFFFF0u;  // a handle of no live system object

// Sets no code pages. The tests whose result depends on them open their own CodePageScope.
class SystemCalls : public hlx::test::TestRoot {};

// Each call of the table on a handle, with a null out-pointer where it has one.
struct HandleCall {
    // Shown when a check fails, and also matched by its start: a row beginning with
    // "CreateSystemLike" makes a new object that the loop has to delete.
    const char* name;
    bool outFirst;  // a null out-pointer gives 4014 before the handle is looked up
    // nullOut matters only to the rows with outFirst set; the others ignore it.
    std::function<uint32_t(uint32_t handle, bool nullOut)> call;
};

// The word the calls write their number or handle to.
uint32_t handleCallsWord;

// Builds the table from four small makers for the common signatures and from lambdas for the rest.
// The calls run after this function has returned, so everything they write to is static.
std::vector<HandleCall> handleCalls() {
    static uint32_t& word = handleCallsWord;
    static uint16_t half;
    static uint8_t date[8];
    static char text[300];
    static char16_t wide[300];
    static uint32_t size;
    auto u = [](bool nullOut) { return nullOut ? nullptr : &word; };
    // The function pointer and u are copied into the stored call. A reference to either would
    // dangle once handleCalls() returns.
    auto number = [&](const char* name, uint32_t (*f)(uint32_t, uint32_t*)) {
        return HandleCall{name, true, [f, u](uint32_t h, bool n) { return f(h, u(n)); }};
    };
    // A setter has no out-pointer, so its row carries a fixed value and only the handle is varied.
    auto setter = [](const char* name, uint32_t (*f)(uint32_t, uint32_t), uint32_t value) {
        return HandleCall{name, false, [f, value](uint32_t h, bool) { return f(h, value); }};
    };
    auto narrow = [](const char* name, uint32_t (*f)(uint32_t, char*, uint32_t*)) {
        return HandleCall{name, false, [f](uint32_t h, bool) {
                              // Set again on each run, because the call may replace it with the
                              // length it needed or wrote.
                              size = sizeof text;
                              return f(h, text, &size);
                          }};
    };
    auto wideOut = [](const char* name, uint32_t (*f)(uint32_t, char16_t*, uint32_t*)) {
        return HandleCall{name, false, [f](uint32_t h, bool) {
                              // The wide calls take their size in bytes, not characters: 600 for
                              // these 300 elements.
                              size = sizeof wide;
                              return f(h, wide, &size);
                          }};
    };
    // The rows run in this order on one live object, so a setter's change is seen by the rows
    // after it. GetHostVRM gets null pointers although outFirst is false: for this call they are
    // no error of the frame.
    return {
        number("GetPersistenceMode", hlxCO_GetPersistenceMode),
        number("GetValidateMode", hlxCO_GetValidateMode),
        number("GetDefaultUserMode", hlxCO_GetDefaultUserMode),
        number("GetPromptMode", hlxCO_GetPromptMode),
        number("GetWindowHandle", hlxCO_GetWindowHandle),
        number("IsSecureSockets", hlxCO_IsSecureSockets),
        number("GetIPAddressLookupMode", hlxCO_GetIPAddressLookupMode),
        number("GetPortLookupMode", hlxCO_GetPortLookupMode),
        number("CanModifyDefaultUserMode", hlxCO_CanModifyDefaultUserMode),
        number("CanModifyIPAddressLookupMode", hlxCO_CanModifyIPAddressLookupMode),
        number("CanModifyPortLookupMode", hlxCO_CanModifyPortLookupMode),
        number("CanModifyPersistenceMode", hlxCO_CanModifyPersistenceMode),
        number("CanModifyUseSecureSockets", hlxCO_CanModifyUseSecureSockets),
        number("CanModifyIPAddress", hlxCO_CanModifyIPAddress),
        number("HasSignedOn", hlxCO_HasSignedOn),
        number("GetConnectTimeout", hlxCO_GetConnectTimeout),
        {"CreateSystemLike", true, [](uint32_t h, bool n) { return hlxCO_CreateSystemLike(h, nullptr, n ? nullptr : &word); }},
        {"CreateSystemLikeA", true, [](uint32_t h, bool n) { return hlxCO_CreateSystemLikeA(h, nullptr, n ? nullptr : &word); }},
        {"CreateSystemLikeW", true, [](uint32_t h, bool n) { return hlxCO_CreateSystemLikeW(h, nullptr, n ? nullptr : &word); }},
        setter("SetPersistenceMode", hlxCO_SetPersistenceMode, 1),
        setter("SetValidateMode", hlxCO_SetValidateMode, 1),
        setter("SetDefaultUserMode", hlxCO_SetDefaultUserMode, 1),
        setter("SetPromptMode", hlxCO_SetPromptMode, 2),
        setter("SetWindowHandle", hlxCO_SetWindowHandle, 0),
        setter("UseSecureSockets", hlxCO_UseSecureSockets, 0),
        setter("SetIPAddressLookupMode", hlxCO_SetIPAddressLookupMode, 0),
        setter("SetPortLookupMode", hlxCO_SetPortLookupMode, 0),
        setter("SetConnectTimeout", hlxCO_SetConnectTimeout, 30),
        {"IsConnected", false, [](uint32_t h, bool) { return hlxCO_IsConnected(h, 4, &word); }},
        {"Disconnect", false, [](uint32_t h, bool) { return hlxCO_Disconnect(h, 4, 0); }},
        {"SetUserIDEx", false, [](uint32_t h, bool) { return hlxCO_SetUserIDEx(h, "DEMO"); }},
        {"SetUserIDExA", false, [](uint32_t h, bool) { return hlxCO_SetUserIDExA(h, "DEMO"); }},
        {"SetUserIDExW", false, [](uint32_t h, bool) { return hlxCO_SetUserIDExW(h, u"DEMO"); }},
        {"SetPassword", false, [](uint32_t h, bool) { return hlxCO_SetPassword(h, "pw"); }},
        {"SetPasswordA", false, [](uint32_t h, bool) { return hlxCO_SetPasswordA(h, "pw"); }},
        {"SetPasswordW", false, [](uint32_t h, bool) { return hlxCO_SetPasswordW(h, u"pw"); }},
        narrow("GetUserIDEx", hlxCO_GetUserIDEx),
        narrow("GetUserIDExA", hlxCO_GetUserIDExA),
        wideOut("GetUserIDExW", hlxCO_GetUserIDExW),
        narrow("GetSystemName", hlxCO_GetSystemName),
        narrow("GetSystemNameA", hlxCO_GetSystemNameA),
        wideOut("GetSystemNameW", hlxCO_GetSystemNameW),
        narrow("GetDescription", hlxCO_GetDescription),
        narrow("GetDescriptionA", hlxCO_GetDescriptionA),
        wideOut("GetDescriptionW", hlxCO_GetDescriptionW),
        {"SetIPAddress", false, [](uint32_t h, bool) { return hlxCO_SetIPAddress(h, "127.0.0.1"); }},
        {"SetIPAddressA", false, [](uint32_t h, bool) { return hlxCO_SetIPAddressA(h, "127.0.0.1"); }},
        {"SetIPAddressW", false, [](uint32_t h, bool) { return hlxCO_SetIPAddressW(h, u"127.0.0.1"); }},
        {"GetSignonDate", false, [](uint32_t h, bool) { return hlxCO_GetSignonDate(h, date); }},
        {"GetPrevSignonDate", false, [](uint32_t h, bool) { return hlxCO_GetPrevSignonDate(h, date); }},
        {"GetPasswordExpireDate", false, [](uint32_t h, bool) { return hlxCO_GetPasswordExpireDate(h, date); }},
        {"GetFailedSignons", false, [](uint32_t h, bool) { return hlxCO_GetFailedSignons(h, &half); }},
        {"GetHostCCSID", false, [](uint32_t h, bool) { return hlxCO_GetHostCCSID(h, &word); }},
        {"GetHostVRM", false, [](uint32_t h, bool) { return hlxCO_GetHostVRM(h, nullptr, nullptr, nullptr); }},
    };
}

// Each row runs with a handle of no object, with 0 and on a live object. The first two must give
// the frame's own codes, while the live one may succeed or fail in any other way, since most
// operations here lack a sign-on or connection.
TEST_F(SystemCalls, EveryCallChecksItsOutPointerAndHandleInTheFramesOrder) {
    uint32_t live = 0;
    ASSERT_EQ(hlxCO_CreateSystem("127.0.0.1", &live), 0u);
    for (const HandleCall& c : handleCalls()) {
        SCOPED_TRACE(c.name);
        if (c.outFirst) {
            // Handle and pointer are both wrong, so the code shows which is checked first.
            EXPECT_EQ(c.call(kStale, true), 4014u);
        }
        EXPECT_EQ(c.call(kStale, false), 4010u);
        EXPECT_EQ(c.call(0, false), 4010u);
        const uint32_t onLive = c.call(live, false);
        // A live object answers with the operation's own code, never the frame's.
        EXPECT_NE(onLive, 4010u);
        EXPECT_NE(onLive, 4014u);
        // A copy made on the live object is the test's to delete.
        if (onLive == 0 && std::string_view(c.name).starts_with("CreateSystemLike")) {
            // The shared word still holds the copy's handle at this point; a later row's call
            // overwrites it.
            EXPECT_EQ(hlxCO_DeleteSystem(handleCallsWord), 0u);
        }
    }
    EXPECT_EQ(hlxCO_DeleteSystem(live), 0u);
}

// Covers the null out-pointer in the three create forms, a copy under a new name, a buffer that is
// too small and the use of a handle after its delete.
TEST_F(SystemCalls, CreateAndDeleteTheirEdges) {
    EXPECT_EQ(hlxCO_CreateSystem("S1", nullptr), 4014u);
    EXPECT_EQ(hlxCO_CreateSystemA("S1", nullptr), 4014u);
    EXPECT_EQ(hlxCO_CreateSystemW(u"S1", nullptr), 4014u);
    uint32_t h = 0;
    ASSERT_EQ(hlxCO_CreateSystem("S1", &h), 0u);
    uint32_t like = 0;
    // The copy takes the name passed here, not the one of the object it was made from.
    ASSERT_EQ(hlxCO_CreateSystemLike(h, "S2", &like), 0u);
    char name[16];
    uint32_t size = sizeof name;
    ASSERT_EQ(hlxCO_GetSystemName(like, name, &size), 0u);
    EXPECT_STREQ(name, "S2");
    size = 0;
    // With no room the call gives 111 and reports the size it needs: two characters and the
    // terminator make 3.
    EXPECT_EQ(hlxCO_GetSystemName(h, name, &size), 111u);
    EXPECT_EQ(size, 3u);
    char16_t wide[8];
    size = sizeof wide;
    ASSERT_EQ(hlxCO_GetSystemNameW(h, wide, &size), 0u);
    EXPECT_EQ(std::u16string(wide), u"S1");
    EXPECT_EQ(hlxCO_DeleteSystem(like), 0u);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
    // A deleted handle is simply unknown, so the second delete gives the same code as a handle
    // that was never issued.
    EXPECT_EQ(hlxCO_DeleteSystem(h), 4010u);
    uint32_t mode = 0;
    EXPECT_EQ(hlxCO_GetPromptMode(h, &mode), 4010u);
    // The pointer check comes before the lookup, so a dead handle with a null pointer gives 4014
    // and not 4010.
    EXPECT_EQ(hlxCO_GetPromptMode(h, nullptr), 4014u);
}

// The winner gets 0 and the loser 4010. Which thread wins is left open, so only the sum is
// checked: two successes would give 0 and two refusals 8020.
TEST_F(SystemCalls, TwoThreadsDeletingOneHandleGiveOneSuccess) {
    // A single round could easily run the two deletes one after the other, so the race is
    // repeated.
    for (int round = 0; round < 50; ++round) {
        uint32_t h = 0;
        ASSERT_EQ(hlxCO_CreateSystem("RACE", &h), 0u);
        std::atomic<int> ready{0};
        uint32_t results[2] = {};
        auto del = [&](int i) {
            ready.fetch_add(1);
            // Each thread waits until the other has arrived, which brings the two deletes as close
            // together as possible.
            while (ready.load() < 2) {
            }
            // Each thread writes only its own element, and the sum is read after both joins, so
            // the array needs no lock. The joins also keep the captured locals alive long enough.
            results[i] = hlxCO_DeleteSystem(h);
        };
        std::thread a(del, 0), b(del, 1);
        a.join();
        b.join();
        EXPECT_EQ(results[0] + results[1], 4010u) << results[0] << " " << results[1];
    }
}

// Creates the same name once in each text form and reads every object back in all three, so each
// conversion is checked in both directions.
TEST_F(SystemCalls, TheThreeTextFormsOfANonAsciiName) {
    struct Case {
        uint32_t oem;
        const char* oemName;  // "KÖLN" in that OEM code page
    };
    // The letter Ö is 0x99 in both OEM pages and 0xD6 in 1252. A hex escape takes every hex digit
    // that follows it, but the L after it is none, so the escape ends there.
    const Case cases[] = {{437, "K\x99LN"}, {850, "K\x99LN"}};
    const char* ansiName = "K\xD6LN";  // in code page 1252
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oem);
        // Lives for one round. The objects of the round are deleted inside it, so none is read
        // under the next page.
        hlx::test::CodePageScope pages(1252, c.oem);
        uint32_t a = 0, p = 0, w = 0;
        ASSERT_EQ(hlxCO_CreateSystemA(ansiName, &a), 0u);
        ASSERT_EQ(hlxCO_CreateSystem(c.oemName, &p), 0u);
        ASSERT_EQ(hlxCO_CreateSystemW(u"K\u00D6LN", &w), 0u);
        for (uint32_t h : {a, p, w}) {
            char buffer[16];
            uint32_t size = sizeof buffer;
            ASSERT_EQ(hlxCO_GetSystemNameA(h, buffer, &size), 0u);
            EXPECT_STREQ(buffer, ansiName);
            size = sizeof buffer;
            ASSERT_EQ(hlxCO_GetSystemName(h, buffer, &size), 0u);
            EXPECT_STREQ(buffer, c.oemName);
            char16_t wide[16];
            size = sizeof wide;
            ASSERT_EQ(hlxCO_GetSystemNameW(h, wide, &size), 0u);
            EXPECT_EQ(std::u16string(wide), u"K\u00D6LN");
            uint32_t like = 0;
            // The name goes in as ANSI and is read back as OEM, so its 0xD6 has to come out as
            // 0x99.
            ASSERT_EQ(hlxCO_CreateSystemLikeA(h, ansiName, &like), 0u);
            size = sizeof buffer;
            ASSERT_EQ(hlxCO_GetSystemName(like, buffer, &size), 0u);
            EXPECT_STREQ(buffer, c.oemName);
            EXPECT_EQ(hlxCO_DeleteSystem(like), 0u);
            EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
        }
    }
}

TEST_F(SystemCalls, TheAddressCallsKeepTheLookupModeOfARefusedAddress) {
    hlx::test::CodePageScope pages(1252, 437);
    uint32_t h = 0;
    ASSERT_EQ(hlxCO_CreateSystem("ADDR", &h), 0u);
    // Starts from a mode that an accepted address changes, so a refused address that changed it
    // too would show.
    ASSERT_EQ(hlxCO_SetIPAddressLookupMode(h, 0), 0u);
    uint32_t mode = 9;
    // A host name is not an address: it is refused with 87 and the mode read next is still 0.
    EXPECT_EQ(hlxCO_SetIPAddress(h, "host.example"), 87u);
    ASSERT_EQ(hlxCO_GetIPAddressLookupMode(h, &mode), 0u);
    EXPECT_EQ(mode, 0u);
    // A character that code page 1252 lacks: the plain form is not called.
    EXPECT_EQ(hlxCO_SetIPAddressW(h, u"10.1.1.\u0100"), 4027u);
    ASSERT_EQ(hlxCO_SetIPAddressW(h, u"10.11.12.131"), 0u);
    ASSERT_EQ(hlxCO_GetIPAddressLookupMode(h, &mode), 0u);
    // The accepted address switched the lookup mode from 0 to 4 without a separate call.
    EXPECT_EQ(mode, 4u);
    char16_t wide[16];
    // The address has 12 characters, so with the terminator it needs 13 times 2, or 26 bytes.
    // Twenty are too few, and exactly 26 are enough.
    uint32_t size = 20;
    EXPECT_EQ(hlxCO_GetIPAddressW(h, wide, &size), 111u);
    EXPECT_EQ(size, 26u);
    size = 26;
    ASSERT_EQ(hlxCO_GetIPAddressW(h, wide, &size), 0u);
    EXPECT_EQ(size, 26u);
    EXPECT_EQ(std::u16string(wide), u"10.11.12.131");
    char narrow[47];
    size = sizeof narrow;
    ASSERT_EQ(hlxCO_GetIPAddressA(h, narrow, &size), 0u);
    EXPECT_STREQ(narrow, "10.11.12.131");
    uint32_t count = 7;
    // The count pointer may be null. When it is given, the count is written even though the call
    // returns 8409: the 7 becomes 0.
    EXPECT_EQ(hlxCO_IsConnected(h, 4, nullptr), 8409u);
    EXPECT_EQ(hlxCO_IsConnected(h, 4, &count), 8409u);
    EXPECT_EQ(count, 0u);
    uint32_t version = 0, release = 0;
    // The missing pointer is reported before the missing connection. GetHostVRM accepts a null
    // pointer and answers the same state with 6004.
    EXPECT_EQ(hlxCO_GetHostVersionEx(h, &version, nullptr), 4014u);
    EXPECT_EQ(hlxCO_GetHostVersionEx(h, &version, &release), 8409u);
    EXPECT_EQ(hlxCO_GetHostVRM(h, &version, &release, nullptr), 6004u);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
}

// A mandate fixes the flag at 1. The setter still accepts a value that means the same and refuses
// only one that would change it.
TEST_F(SystemCalls, AMandatedFlagTakesAnyNonZeroFlagAsItsValue) {
    // The key object only builds the registry path, with the current environment's name in it, so
    // that the value lands where the mandates for system "SSL" are kept.
    PiConfigKey key(u"", u"Communication", 0, 0, 1);
    const std::u16string mandates = key.buildKeyPathW(0, kPathEnvironmentSystemKey, nullptr, nullptr, u"SSL",
                                                      key.resolveEnvironmentNameW(nullptr).c_str(), kLocationMandates, 1);
    // Written before the object is created, so that the object is made with the mandate already in
    // place.
    hlx::test::putDword(hlx::test::kCurrentUser, mandates, u"Secure Sockets Layer", 1);
    uint32_t h = 0;
    ASSERT_EQ(hlxCO_CreateSystem("SSL", &h), 0u);
    uint32_t flag = 7;
    ASSERT_EQ(hlxCO_CanModifyUseSecureSockets(h, &flag), 0u);
    // 0 means that the caller may not change the setting; the 7 shows that the call wrote the
    // answer.
    EXPECT_EQ(flag, 0u);
    // 5 counts as on and agrees with the mandate, while 0 would turn it off and gives 8500. The
    // value read back is 1, not 5.
    EXPECT_EQ(hlxCO_UseSecureSockets(h, 5), 0u);
    EXPECT_EQ(hlxCO_UseSecureSockets(h, 0), 8500u);
    ASSERT_EQ(hlxCO_IsSecureSockets(h, &flag), 0u);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
}

// Runs the calls against the host simulator, which knows one user. Each test makes its own object
// with system() and deletes it.
class SystemCallsOnHost : public hlx::test::SimulatedHostTest {
  protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the host
        // would be started for a test that is not going to run.
        if (IsSkipped()) return;
        startHost(R"({"users": [{"user": "DEMO", "password": "Demo2024"}], "services": [
            {"service": 8, "mode": "strict"}, {"service": 1, "mode": "strict"}, {"service": 4, "mode": "strict"}]})");
    }
    // The password is a parameter so that a test can sign on with a wrong one. The checks are
    // EXPECTs because ASSERT cannot be used in a function that returns a value.
    uint32_t system(const char* password) {
        uint32_t h = 0;
        EXPECT_EQ(hlxCO_CreateSystem("127.0.0.1", &h), 0u);
        EXPECT_EQ(hlxCO_SetPortLookupMode(h, 0), 0u);
        EXPECT_EQ(hlxCO_SetPromptMode(h, 2), 0u);
        EXPECT_EQ(hlxCO_SetUserIDEx(h, "DEMO"), 0u);
        EXPECT_EQ(hlxCO_SetPassword(h, password), 0u);
        return h;
    }
};

// Reads the same flag before and after the sign-on: 1 while the address can still be changed, 0
// from then on.
TEST_F(SystemCallsOnHost, ASignedOnObjectIsFrozenAndDisconnectAllForcesEveryServiceDown) {
    const uint32_t h = system("Demo2024");
    uint32_t flag = 7;
    ASSERT_EQ(hlxCO_CanModifyIPAddress(h, &flag), 0u);
    EXPECT_EQ(flag, 1u);
    ASSERT_EQ(hlxCO_Signon(h, 0), 0u);
    ASSERT_EQ(hlxCO_CanModifyIPAddress(h, &flag), 0u);
    EXPECT_EQ(flag, 0u);
    ASSERT_EQ(hlxCO_HasSignedOn(h, &flag), 0u);
    EXPECT_EQ(flag, 1u);
    ASSERT_EQ(hlxCO_Connect(h, 4, 0), 0u);
    // Service 4 is connected twice and service 1 once, so one plain disconnect for each service
    // would not be enough. The single call with 101 has to end them all, and the query with 100
    // then finds none.
    ASSERT_EQ(hlxCO_Connect(h, 4, 0), 0u);
    ASSERT_EQ(hlxCO_Connect(h, 1, 0), 0u);
    EXPECT_EQ(hlxCO_IsConnected(h, 4, nullptr), 0u);
    EXPECT_EQ(hlxCO_Disconnect(h, 101, 0), 0u);
    EXPECT_EQ(hlxCO_IsConnected(h, 100, nullptr), 8409u);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
}

// Makes the same connect fail twice, first with an error handle and then without one.
TEST_F(SystemCallsOnHost, AFailedConnectLeavesItsMessagesInTheErrorHandleOnly) {
    // quiet is never passed to a call. It has to stay empty, which shows that a failure without a
    // handle does not end up in some other one.
    hlxSV_ErrHandle errors = 0, quiet = 0;
    ASSERT_EQ(hlxSV_CreateErrHandle(&errors), 0u);
    ASSERT_EQ(hlxSV_CreateErrHandle(&quiet), 0u);
    const uint32_t h = system("wrong");
    // The call empties the process-wide list first and copies what the failure left in it.
    SvMessage("Velmora", "Test", "HLX9999 - a message before the call", 2).log(0);
    EXPECT_EQ(hlxCO_Connect(h, 4, errors), 8002u);
    uint32_t count = 0;
    ASSERT_EQ(hlxSV_GetErrCount(errors, &count), 0u);
    // The list is shared by the whole process, so its size is read under its lock. The lock is
    // released before the comparison.
    SvMessage::lockMessageList();
    const size_t listed = SvMessage::messageList.size();
    SvMessage::unlockMessageList();
    // The handle got a copy, so the list still has its messages after the connect and the two
    // counts have to agree.
    EXPECT_EQ(count, listed);
    EXPECT_EQ(hlxCO_Connect(h, 4, 0), 8002u);
    ASSERT_EQ(hlxSV_GetErrCount(quiet, &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
    hlxSV_DeleteErrHandle(errors);
    hlxSV_DeleteErrHandle(quiet);
}

}  // namespace
