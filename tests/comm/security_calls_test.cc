// The hlxSY_ security interface through its C calls: the frame's codes and messages on handles that
// name nothing, a record without a system, the system name's limit and its replacement, the settings
// calls, and the text forms; then, against the host simulator in strict mode, signons, the password
// cache, a refused signon and a password change with characters outside ASCII.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "comm/pi_co_system.h"
#include "comm/security_obj.h"
#include "config/pi_co_comm_cfg.h"
#include "config/pi_co_scfg.h"
#include "config/registry_values.h"
#include "hlx/hlxsv.h"
#include "hlx/hlxsy.h"
#include "os/desktop.h"
#include "os/trace_seam.h"
#include "platform/handle_tables.h"
#include "security/security_messages.h"
#include "security/signon_ui.h"
#include "support/code_page_scope.h"
#include "support/message_catalogue.h"
#include "support/simulated_host_test.h"
#include "support/test_root.h"

namespace {

constexpr uint32_t kNeverMade = 0x7FFFFFF0u;  // a security handle never handed out

const std::u16string kRestrictions = u"Software\\Policies\\VYR\\Velmora Quenda\\Restrictions\\Communications";

// The error handle of one test and the texts of the messages it holds.
class ErrorHandle {
  public:
    ErrorHandle() { EXPECT_EQ(hlxSV_CreateErrHandle(&handle_), 0u); }
    ~ErrorHandle() { hlxSV_DeleteErrHandle(handle_); }
    ErrorHandle(const ErrorHandle&) = delete;
    ErrorHandle& operator=(const ErrorHandle&) = delete;
    operator uint32_t() const { return handle_; }

    std::vector<std::string> texts() const {
        uint32_t count = 0;
        EXPECT_EQ(hlxSV_GetErrCount(handle_, &count), 0u);
        std::vector<std::string> out;
        for (uint32_t i = 1; i <= count; ++i) {
            char text[512];
            uint32_t needed = 0;
            EXPECT_EQ(hlxSV_GetErrTextIndexed(handle_, i, text, sizeof text, &needed), 0u);
            out.emplace_back(text);
        }
        return out;
    }

  private:
    hlxSV_ErrHandle handle_ = 0;
};

// The system object behind a security handle (null when it has none).
PiCoSystem* systemOf(uint32_t handle) {
    SecurityObj* record = securityObjHandles.get(handle);
    return record != nullptr ? record->system : nullptr;
}

// Saves a system into the active environment's configuration, reached through the server mapper.
void configureSystem(const char* name) {
    PiCoSystem* object = nullptr;
    ASSERT_EQ(PiCoSystem::create(&object, name, nullptr), 0u);
    ASSERT_EQ(object->setPortLkupMode(0), 0u);
    ASSERT_EQ(PiCoSCfg().save(object, 1, nullptr), 0u);
    PiCoSystem::destroy(object);
}

std::vector<std::string> securityRecords;
void keepSecurityRecord(std::string_view component, std::string_view record) {
    if (component == "Security") securityRecords.emplace_back(record);
}

class SecurityCalls : public hlx::test::TestRoot {
  protected:
    void SetUp() override {
        TestRoot::SetUp();
        hlx::test::installShippedCatalogues();
    }
    uint32_t create() {
        uint32_t handle = 0;
        EXPECT_EQ(hlxSY_CreateSecurityObj(&handle), 0u);
        return handle;
    }

    hlx::test::CodePageScope codePages_{1252, 437};
};

TEST_F(SecurityCalls, CreationAndDeletionHandOutAndTakeBackHandles) {
    EXPECT_EQ(hlxSY_CreateSecurityObj(nullptr), 4014u);
    const uint32_t first = create(), second = create();
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(hlxSY_DeleteSecurityObj(first), 0u);
    EXPECT_EQ(hlxSY_DeleteSecurityObj(first), 6u);
    EXPECT_EQ(hlxSY_DeleteSecurityObj(0), 6u);
    EXPECT_EQ(hlxSY_DeleteSecurityObj(second), 0u);
}

// Of two threads deleting one handle, one deletes the record and its system object, the other gets 6.
TEST_F(SecurityCalls, TwoThreadsDeletingOneHandleDeleteItOnce) {
    for (int round = 0; round < 50; ++round) {
        const uint32_t handle = create();
        ASSERT_EQ(hlxSY_SetSys(handle, "RACE"), 0u);
        std::atomic<int> ready{0};
        uint32_t results[2] = {};
        auto del = [&](int i) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            results[i] = hlxSY_DeleteSecurityObj(handle);
        };
        std::thread a(del, 0), b(del, 1);
        a.join();
        b.join();
        EXPECT_EQ(results[0] + results[1], 6u) << results[0] << " " << results[1];
        EXPECT_EQ(PiCoSystem::liveObjectCount(), 0u);
    }
}

// Each call on a handle never made (6) and on a fresh record without a system, with the messages that
// the calls with an error handle leave in it.
TEST_F(SecurityCalls, EveryCallOnAnUnknownHandleOrWithoutASystemGivesTheFramesCode) {
    struct Case {
        const char* name;
        std::function<uint32_t(uint32_t handle, uint32_t errors)> call;
        uint32_t withoutSystem;  // the code on a fresh record
        bool takesErrorHandle;
    };
    static uint8_t date[8];
    static uint32_t count;
    static char userId[11];
    const Case cases[] = {
        {"hlxSY_ChangePwd", [](uint32_t h, uint32_t e) { return hlxSY_ChangePwd(h, "U", "A", "B", e); }, 4019,
         true},
        {"hlxSY_VerifyUserIDPwd",
         [](uint32_t h, uint32_t e) { return hlxSY_VerifyUserIDPwd(h, "U", "A", e); }, 4019, true},
        {"hlxSY_LogonUser", [](uint32_t h, uint32_t e) { return hlxSY_LogonUser(h, "U", "A", e); }, 4019,
         true},
        {"hlxSY_Logon", [](uint32_t h, uint32_t) { return hlxSY_Logon(h); }, 4019, false},
        {"hlxSY_GetDateTimeLastSignon",
         [](uint32_t h, uint32_t) { return hlxSY_GetDateTimeLastSignon(h, date); }, 6026, false},
        {"hlxSY_GetDateTimeCurrentSignon",
         [](uint32_t h, uint32_t) { return hlxSY_GetDateTimeCurrentSignon(h, date); }, 6026, false},
        {"hlxSY_GetDateTimePwdExpires",
         [](uint32_t h, uint32_t) { return hlxSY_GetDateTimePwdExpires(h, date); }, 6026, false},
        {"hlxSY_GetFailedAttempts", [](uint32_t h, uint32_t) { return hlxSY_GetFailedAttempts(h, &count); },
         6026, false},
        // A null out-pointer of a getter is the operation's to refuse: the missing system comes first.
        {"hlxSY_GetFailedAttempts(null)",
         [](uint32_t h, uint32_t) { return hlxSY_GetFailedAttempts(h, nullptr); }, 6026, false},
        // GetUserID looks at the live system objects, not at its own: no object of the name.
        {"hlxSY_GetUserID", [](uint32_t h, uint32_t) { return hlxSY_GetUserID(h, "NOWHERE", userId); }, 6025,
         false},
        {"hlxSY_ChangePwdA", [](uint32_t h, uint32_t e) { return hlxSY_ChangePwdA(h, "U", "A", "B", e); },
         4019, true},
        {"hlxSY_ChangePwdW", [](uint32_t h, uint32_t e) { return hlxSY_ChangePwdW(h, u"U", u"A", u"B", e); },
         4019, true},
    };
    const uint32_t fresh = create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorHandle errors;
        EXPECT_EQ(c.call(kNeverMade, errors), 6u);
        if (c.takesErrorHandle) {
            // The A and W forms hand their error handle to the plain form, which names itself.
            std::string plain(c.name);
            if (plain.back() == 'A' || plain.back() == 'W') plain.pop_back();
            const std::vector<std::string> texts = errors.texts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], "HLX4010 - The value of parameter securityHandle passed to " + plain +
                                    " is not a valid handle.");
        }
        EXPECT_EQ(c.call(fresh, errors), c.withoutSystem);
        if (c.takesErrorHandle) {
            const std::vector<std::string> texts = errors.texts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], "HLX4019 - The request failed.");
        }
    }
    EXPECT_EQ(hlxSY_DeleteSecurityObj(fresh), 0u);
}

TEST_F(SecurityCalls, SetSysTakesAtMost255BytesAndReplacesTheSystemItHeld) {
    const uint32_t handle = create();
    EXPECT_EQ(hlxSY_SetSys(handle, nullptr), 4014u);
    EXPECT_EQ(hlxSY_SetSys(handle, std::string(256, 'S').c_str()), 87u);
    EXPECT_EQ(systemOf(handle), nullptr);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 0u);

    EXPECT_EQ(hlxSY_SetSys(handle, std::string(255, 'S').c_str()), 0u);
    ASSERT_NE(systemOf(handle), nullptr);
    EXPECT_EQ(std::strlen(systemOf(handle)->getSystemName()), 255u);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 1u);

    // The second system replaces the first, whose use count is given back.
    EXPECT_EQ(hlxSY_SetSys(handle, "SECOND"), 0u);
    EXPECT_STREQ(systemOf(handle)->getSystemName(), "SECOND");
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 1u);
    // A name the security object refuses leaves the record without a system.
    EXPECT_NE(hlxSY_SetSys(handle, "TWO WORDS"), 0u);
    EXPECT_EQ(systemOf(handle), nullptr);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 0u);

    EXPECT_EQ(hlxSY_SetSys(handle, "THIRD"), 0u);
    EXPECT_EQ(hlxSY_DeleteSecurityObj(handle), 0u);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 0u);
}

TEST_F(SecurityCalls, GetUserIDLooksForALiveObjectOfTheNameNotTheConfiguration) {
    configureSystem("CONFSYS");
    const uint32_t handle = create();
    char userId[11] = "unchanged";
    EXPECT_EQ(hlxSY_GetUserID(handle, nullptr, userId), 4014u);
    EXPECT_EQ(hlxSY_GetUserID(handle, "CONFSYS", nullptr), 4014u);
    EXPECT_EQ(hlxSY_GetUserID(handle, std::string(256, 'C').c_str(), userId), 87u);
    EXPECT_EQ(hlxSY_GetUserID(handle, "CONFSYS", userId), 6025u);
    // A live object that has not signed on has no user ID to give.
    PiCoSystem* live = nullptr;
    ASSERT_EQ(PiCoSystem::create(&live, "CONFSYS", nullptr), 0u);
    EXPECT_EQ(hlxSY_GetUserID(handle, "confsys", userId), 6022u);
    EXPECT_STREQ(userId, "unchanged");
    PiCoSystem::destroy(live);
    EXPECT_EQ(hlxSY_DeleteSecurityObj(handle), 0u);
}

TEST_F(SecurityCalls, TheSettingsCallsReadAndChangeTheSecuritySettings) {
    uint32_t days = 0;
    EXPECT_EQ(hlxSY_GetWarningDays(nullptr), 4014u);
    struct Step {
        const char* what;
        std::function<uint32_t()> call;
        uint32_t result;
    };
    const Step steps[] = {
        {"SetWarningDays(500)", [] { return hlxSY_SetWarningDays(500); }, 0},
        {"GetWarningDays", [&] { return hlxSY_GetWarningDays(&days) == 0 ? days : 9999u; }, 366},
        {"SetWarningDays(30)", [] { return hlxSY_SetWarningDays(30); }, 0},
        {"GetWarningDays", [&] { return hlxSY_GetWarningDays(&days) == 0 ? days : 9999u; }, 30},
        {"IsPasswordCacheEnabled (default)", hlxSY_IsPasswordCacheEnabled, 1},
        {"DisablePasswordCache", hlxSY_DisablePasswordCache, 0},
        {"IsPasswordCacheEnabled", hlxSY_IsPasswordCacheEnabled, 0},
        {"EnablePasswordCache", hlxSY_EnablePasswordCache, 0},
        {"IsPasswordCacheEnabled", hlxSY_IsPasswordCacheEnabled, 1},
        {"IsIRCAllowed (default)", hlxSY_IsIRCAllowed, 0},
        {"AllowIRC", hlxSY_AllowIRC, 0},
        {"IsIRCAllowed", hlxSY_IsIRCAllowed, 1},
        {"DisallowIRC", hlxSY_DisallowIRC, 0},
        {"IsIRCAllowed", hlxSY_IsIRCAllowed, 0},
        {"CanModifyIRCSetting", hlxSY_CanModifyIRCSetting, 1},
        {"CanModifyWarningDays", hlxSY_CanModifyWarningDays, 1},
        {"CanModifyPasswordCacheSetting", hlxSY_CanModifyPasswordCacheSetting, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.call(), s.result);
    }
    const uint32_t mode = hlxSY_GetAndLockFIPSMode();
    EXPECT_LE(mode, 2u);
    EXPECT_EQ(hlxSY_GetAndLockFIPSMode(), mode);
    EXPECT_EQ(hlxSY_SetFIPSUnavailable(), mode == 1 ? 2u : mode);
}

// The settings calls trace under the operation's name, an answer as true or false; the FIPS calls
// write no record.
TEST_F(SecurityCalls, TheSettingsCallsTraceTheirResultAndTheFipsCallsNothing) {
    struct Case {
        const char* what;
        uint32_t (*call)();
        const char* exitRecord;  // null: no record at all
    };
    const Case cases[] = {
        {"IsIRCAllowed", hlxSY_IsIRCAllowed, "IsIRCAllowed Exit rc=false"},
        {"CanModifyWarningDays", hlxSY_CanModifyWarningDays, "CanModifyWarningDays Exit rc=true"},
        {"DisallowIRC", hlxSY_DisallowIRC, "DisallowIRC Exit rc=0"},
        {"GetAndLockFIPSMode", hlxSY_GetAndLockFIPSMode, nullptr},
        {"SetFIPSUnavailable", hlxSY_SetFIPSUnavailable, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        securityRecords.clear();
        hlx::os::setTraceSink(&keepSecurityRecord);
        c.call();
        hlx::os::setTraceSink(nullptr);
        bool found = false;
        for (const std::string& r : securityRecords) {
            if (c.exitRecord != nullptr && r.find(c.exitRecord) != std::string::npos) found = true;
        }
        if (c.exitRecord != nullptr) {
            EXPECT_TRUE(found);
        } else {
            EXPECT_TRUE(securityRecords.empty());
        }
    }
}

// The A and W forms convert every text into the client's code page (437 here) before the plain form
// runs; a character that page lacks ends the call at once, so the unknown handle is never looked at.
TEST_F(SecurityCalls, ATextTheClientsCodePageCannotHoldEndsTheCallBeforeThePlainForm) {
    struct Case {
        const char* what;
        std::function<uint32_t(uint32_t errors)> call;
        uint32_t rc;
    };
    const Case cases[] = {
        {"ChangePwdW new password",
         [](uint32_t e) { return hlxSY_ChangePwdW(kNeverMade, u"U", u"A", u"\u0100", e); }, 4027},
        {"ChangePwdW user ID",
         [](uint32_t e) { return hlxSY_ChangePwdW(kNeverMade, u"\u20AC", u"A", u"B", e); }, 4027},
        {"LogonUserW password", [](uint32_t e) { return hlxSY_LogonUserW(kNeverMade, u"U", u"\u0100", e); },
         4027},
        {"VerifyUserIDPwdA password (euro sign)",
         [](uint32_t e) { return hlxSY_VerifyUserIDPwdA(kNeverMade, "U", "\x80", e); }, 4027},
        {"SetSysW", [](uint32_t) { return hlxSY_SetSysW(kNeverMade, u"\u0100"); }, 4027},
        {"ChangePwdW in code page 437",
         [](uint32_t e) { return hlxSY_ChangePwdW(kNeverMade, u"U", u"\u00E4", u"B", e); }, 6},
        {"ChangePwdA in code page 437",
         [](uint32_t e) { return hlxSY_ChangePwdA(kNeverMade, "U", "\xE4", "B", e); }, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorHandle errors;
        EXPECT_EQ(c.call(errors), c.rc);
    }
}

TEST_F(SecurityCalls, ChangePasswordPromptForASystemThatMayNotBeMadeGives8500) {
    hlx::test::putDword(hlx::test::kLocalMachine, kRestrictions, u"Prevent non-persistent list connections",
                        1);
    EXPECT_EQ(hlxSY_ChangePasswordPromptW(0, u"NOTCONFIGURED", u"DEMO"), 8500u);
    EXPECT_EQ(hlxSY_ChangePasswordPrompt(0, "NOTCONFIGURED", "DEMO"), 8500u);
    EXPECT_EQ(hlxSY_ChangePasswordPromptW(0, nullptr, u"DEMO"), 4014u);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), 0u);
}

// What the change-password dialog of the prompt calls was shown with.
struct PromptSeen {
    uint32_t owner = 0;
    std::u16string system, user;
} promptSeen;

uint32_t cancelledDialog(hlx::os::ui::Hwnd owner, const char16_t* systemName, const char16_t* userID, uint32_t,
                         hlx::security::ChangePasswordProc, void*) {
    promptSeen = {owner, systemName, userID != nullptr ? userID : u"(none)"};
    return 8013;  // the user cancelled
}

// The prompt makes a system object for the dialog alone and gives its code back as it is.
TEST_F(SecurityCalls, ChangePasswordPromptShowsTheDialogForANewObjectAndPassesItsCodeOn) {
    hlx::security::SignonUi table = hlx::security::standInSignonUi();
    table.changePasswordDialogW = &cancelledDialog;
    const hlx::security::SignonUi* previous = hlx::security::setSignonUi(&table);
    ASSERT_NE(hlx::security::mapSecurityRC(8013), 8013u);
    struct Case {
        const char* what;
        std::function<uint32_t()> call;
        std::u16string system, user;
    };
    const Case cases[] = {
        {"W", [] { return hlxSY_ChangePasswordPromptW(77, u"K\u00D6LN", u"DEMO"); }, u"K\u00D6LN", u"DEMO"},
        {"ANSI", [] { return hlxSY_ChangePasswordPrompt(77, "K\xD6LN", nullptr); }, u"K\u00D6LN", u"(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        promptSeen = {};
        EXPECT_EQ(c.call(), 8013u);
        EXPECT_EQ(promptSeen.owner, 77u);
        EXPECT_EQ(promptSeen.system, c.system);
        EXPECT_EQ(promptSeen.user, c.user);
        EXPECT_EQ(PiCoSystem::liveObjectCount(), 0u);
    }
    hlx::security::setSignonUi(previous);
}

// ---- Against the host simulator ----

class SecurityCallsOnHost : public hlx::test::SimulatedHostTest {
  protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        if (IsSkipped()) return;
        startHost(
            R"({"users": [{"user": "DEMO", "password": "Demo2024"}, {"user": "UMLAUT", "password": "P\u00e4ss1"}],
            "services": [{"service": 8, "mode": "strict"}]})");
        configureSystem("127.0.0.1");
    }
    // A security object bound to the simulator's system.
    uint32_t bound() {
        uint32_t handle = 0;
        EXPECT_EQ(hlxSY_CreateSecurityObj(&handle), 0u);
        EXPECT_EQ(hlxSY_SetSys(handle, "127.0.0.1"), 0u);
        return handle;
    }
    // The strict checks of the simulator since `from`, as "<check>:<result>".
    std::vector<std::string> checksSince(size_t from) const {
        std::vector<std::string> out;
        for (const hlx::test::JsonValue& e : simulator_.events("check"))
            out.push_back(e["check"].text() + ":" + e["result"].text());
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(from, out.size())));
        return out;
    }
    size_t checkCount() const { return simulator_.events("check").size(); }
    static bool cached(const char* user) {
        char password[300] = {};
        uint32_t time = 0;
        return PiCoCommCfg().getCachedPassword("127.0.0.1", user, password, &time) == 0 && password[0] != 0;
    }
};

TEST_F(SecurityCallsOnHost, LogonUserSignsOnWithoutPromptingAndCachesOnlyAnAcceptedPassword) {
    struct Case {
        const char* password;
        uint32_t rc;
        bool cached;
    };
    const Case cases[] = {{"wrong", 6002, false}, {"Demo2024", 0, true}};
    // With a desktop the call's own prompt mode Never is what keeps the signon from asking.
    const hlx::os::DesktopProbe previous = hlx::os::setDesktopProbe([] { return true; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const uint32_t handle = bound();
        ErrorHandle errors;
        EXPECT_EQ(hlxSY_LogonUser(handle, "DEMO", c.password, errors), c.rc);
        ASSERT_NE(systemOf(handle), nullptr);
        EXPECT_EQ(systemOf(handle)->getPromptMode(), 0u);
        EXPECT_EQ(systemOf(handle)->isValidated(), c.rc == 0 ? 1u : 0u);
        EXPECT_EQ(cached("DEMO"), c.cached);
        // The failure's messages are in the error handle; a success leaves it empty.
        EXPECT_EQ(errors.texts().empty(), c.rc == 0);
        EXPECT_EQ(hlxSY_DeleteSecurityObj(handle), 0u);
    }
    hlx::os::setDesktopProbe(previous);
}

TEST_F(SecurityCallsOnHost, ASignedOnObjectGivesItsUserIDAndSignonValuesInEachForm) {
    const uint32_t handle = bound();
    const uint32_t other = bound();
    uint8_t date[8] = {};
    char userId[11] = {};
    EXPECT_EQ(hlxSY_GetUserID(other, "127.0.0.1", userId), 6022u);
    ASSERT_EQ(hlxSY_LogonUserW(handle, u"demo", u"Demo2024", 0), 0u);
    EXPECT_EQ(hlxSY_GetDateTimeCurrentSignon(handle, date), 0u);
    uint32_t failed = 99;
    EXPECT_EQ(hlxSY_GetFailedAttempts(handle, &failed), 0u);
    EXPECT_EQ(failed, 0u);
    // Any security object finds the signed-on object of the name.
    EXPECT_EQ(hlxSY_GetUserID(other, "127.0.0.1", userId), 0u);
    EXPECT_STREQ(userId, "DEMO");
    std::memset(userId, 0, sizeof userId);
    EXPECT_EQ(hlxSY_GetUserIDA(other, "127.0.0.1", userId), 0u);
    EXPECT_STREQ(userId, "DEMO");
    char16_t wide[11] = {};
    EXPECT_EQ(hlxSY_GetUserIDW(other, u"127.0.0.1", wide), 0u);
    EXPECT_EQ(std::u16string(wide), u"DEMO");
    // The validated object is frozen: a second logon cannot set its user ID.
    EXPECT_EQ(hlxSY_VerifyUserIDPwd(other, "DEMO", "Demo2024", 0), 0u);
    EXPECT_EQ(hlxSY_DeleteSecurityObj(handle), 0u);
    EXPECT_EQ(hlxSY_DeleteSecurityObj(other), 0u);
}

// The host recomputes the protected passwords from its own copy of "Päss1": the change is accepted
// only when the old password arrived as typed, and the new one verifies afterwards through another form.
TEST_F(SecurityCallsOnHost, APasswordOutsideAsciiReachesTheHostUnchangedThroughEachForm) {
    const uint32_t handle = bound();
    ErrorHandle errors;
    size_t from = checkCount();
    ASSERT_EQ(hlxSY_ChangePwdA(handle, "umlaut", "P\xE4ss1", "Gr\xFCn2025", errors), 0u);
    EXPECT_EQ(checksSince(from).back(), "change:accepted");
    from = checkCount();
    EXPECT_EQ(hlxSY_VerifyUserIDPwdW(handle, u"UMLAUT", u"Gr\u00FCn2025", errors), 0u);
    EXPECT_EQ(hlxSY_VerifyUserIDPwdW(handle, u"UMLAUT", u"Grun2025", errors), 6002u);
    EXPECT_FALSE(errors.texts().empty());
    // The plain form takes the client's code page, 437, where "ü" is 0x81.
    EXPECT_EQ(hlxSY_ChangePwd(handle, "UMLAUT", "Gr\x81n2025", "\x84nd2026", errors), 0u);
    EXPECT_EQ(hlxSY_VerifyUserIDPwdA(handle, "UMLAUT", "\xE4nd2026", errors), 0u);
    EXPECT_EQ(hlxSY_DeleteSecurityObj(handle), 0u);
}

// The scope trace shows the security object's own code, the caller gets the public one; the password
// is in no record.
TEST_F(SecurityCallsOnHost, TheTraceShowsTheCodeBeforeItIsFoldedAndNeverThePassword) {
    const uint32_t handle = bound();
    securityRecords.clear();
    hlx::os::setTraceSink(&keepSecurityRecord);
    EXPECT_EQ(hlxSY_LogonUserA(handle, "DEMO", "Xq7-never-seen", 0), 6002u);
    hlx::os::setTraceSink(nullptr);
    bool exit = false;
    for (const std::string& r : securityRecords) {
        if (r.find("LogonUser Exit") != std::string::npos && r.find("rc=8002") != std::string::npos)
            exit = true;
        EXPECT_EQ(r.find("Xq7-never-seen"), std::string::npos) << r;
    }
    EXPECT_TRUE(exit);
    EXPECT_EQ(hlxSY_DeleteSecurityObj(handle), 0u);
}

// With a client code page of several bytes a character (UTF-8), a wide password of three-byte
// characters needs more than two bytes a unit: the copy is measured, and the host sees the password.
TEST_F(SecurityCallsOnHost, AWidePasswordIsMeasuredInTheClientsCodePage) {
    hlx::test::CodePageScope utf8(1252, 65001);
    const uint32_t handle = bound();
    ErrorHandle errors;
    ASSERT_EQ(hlxSY_ChangePwdW(handle, u"UMLAUT", u"P\u00E4ss1", u"\u20AC\u20AC\u20AC\u20AC9", errors), 0u);
    EXPECT_EQ(hlxSY_VerifyUserIDPwdW(handle, u"UMLAUT", u"\u20AC\u20AC\u20AC\u20AC9", errors), 0u);
    EXPECT_EQ(hlxSY_VerifyUserIDPwd(handle, "UMLAUT",
                                    "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
                                    "9",
                                    errors),
              0u);
    EXPECT_EQ(hlxSY_DeleteSecurityObj(handle), 0u);
}

}  // namespace
