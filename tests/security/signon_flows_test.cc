// The security object's signon, validation, password change, profile token and start-server security
// against the host simulator in strict mode, with a scripted user for the dialogs and boxes: which
// pair a signon uses and whether the host is asked (the transcript shows every request), the wait
// dialog of a threaded validation, the answers to a failure box, what a verification and a change
// leave, the central server's connection that follows a reply without the host CCSID, Kerberos by
// the default-user mode, and no secret in any file under the test's root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/pi_co_comm_cfg.h"
#include "config/registry_values.h"
#include "os/clock.h"
#include "os/desktop.h"
#include "os/process_identity.h"
#include "security/pi_sy_sec.h"
#include "security/signon_ui_script.h"
#include "support/code_page_scope.h"
#include "support/hex_bytes.h"
#include "support/host_simulator.h"
#include "security/signon_test_support.h"
#include "support/kerberos_realm.h"
#include "support/shipped_tables.h"
#include "transport/pi_co_server.h"
#include "transport/server_mapper.h"
#include "transport/transport_fixture.h"

namespace {

using hlx::test::HostSimulator;
using hlx::test::JsonValue;
using hlx::test::SignonUiScript;

// The array is left open on purpose: start() may append one more user and then writes the closing
// bracket itself. A new entry here therefore ends without a trailing comma or bracket. Its
// password also belongs in kSecrets, and its user ID in the list that clears the cache after each
// signon case.
constexpr const char* kUsers = R"("users": [
    {"user": "TESTER", "password": "Secret-42"},
    {"user": "CACHED", "password": "Cached-7"},
    {"user": "OTHER", "password": "Other-9"},
    {"user": "EXPIRED", "password": "Old-pass1", "expired": true},
    {"user": "SOON", "password": "Soon-pass1",
     "dates": {"current": "2024-05-02 09:30:00", "expires": "2024-05-05 00:00:00"}},
    {"user": "CHANGER", "password": "Before-1"},
    {"user": "DFLT", "password": "Dflt-pass2"})";

// Every password of the configuration and the new ones the tests choose.
const char* const kSecrets[] = {"Secret-42", "Cached-7",  "Other-9",   "Old-pass1", "Soon-pass1",
                                "Before-1",  "Dflt-pass2", "After-22", "New-pass3", "Fresh-44", "Logon-pw5"};

// The process user, as the Windows logon names it (empty when it is longer than a user ID).
std::string logonUser() {
    // The 10-character limit is the one the signon itself keeps, so a longer name could not sign
    // on anyway. With an empty result start() leaves the process user out of the simulator's
    // users.
    std::string name = hlx::os::currentUserName();
    return name.size() <= 10 ? name : std::string();
}

// Seconds added to the real time, held at namespace scope because the clock hook takes a plain
// function with no state of its own. Whoever sets it has to put it back to 0; the case loop and
// TearDown both do.
int64_t clockShift = 0;
hlx::os::WallTime shiftedClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return {now.tv_sec + clockShift, static_cast<uint32_t>(now.tv_nsec)};
}

// Each test calls start() for a host, builds a SignonUiScript for the dialogs, and then takes an
// object from makeSecurity(). The helpers below read either the simulator's event transcript or
// the cache through the live security object, so they need those steps done first.
class SignonFlows : public hlx::test::TransportTest {
  public:
    // A skip returns before the desktop probe and the dialog delay are replaced, but googletest
    // still runs TearDown. The initial values of previousProbe_ and previousDelay_ are what gets
    // restored then.
    void SetUp() override {
        TransportTest::SetUp();
        std::string reason = HostSimulator::unavailableReason();
        if (!reason.empty()) GTEST_SKIP() << reason;
        hlx::test::installShippedTables();
        attrs_.portLookupMode = 0;
        previousProbe_ = hlx::os::setDesktopProbe(&noDesktop);
        // The 300 has to stay well above the time an undelayed local reply takes and well below
        // the 1200 ms of the delayed replies. The cases with and without a wait dialog both depend
        // on that gap.
        previousDelay_ = PiSySec::setWaitDialogDelayForTesting(300);
    }
    // The security object goes first, while the attributes it is bound to and the hooks it ran
    // under are still in place. The hooks are process-wide, so one left set would reach into later
    // tests; the base class comes last.
    void TearDown() override {
        security_.reset();
        hlx::os::setDesktopProbe(previousProbe_);
        PiSySec::setWaitDialogDelayForTesting(previousDelay_);
        hlx::os::setWallClockForTesting(nullptr);
        clockShift = 0;
        hlx::config::setLogonUserNameForTesting(nullptr);
        hlx::transport::setServerMapperPortForTesting(0);
        attrs_.pSecurity = nullptr;
        TransportTest::TearDown();
    }

    static bool noDesktop() { return false; }
    static bool desktop() { return true; }

    // A simulator with the users, a signon listener with the faults, and the central and database
    // servers, all strict.
    void start(const std::string& faults = "", const std::string& host = "\"passwordLevel\": 2",
               const std::string& extra = "") {
        // A new simulator means an empty transcript, so counts and checks cover only what happened
        // since the latest start(). Its changed passwords do not carry over to the next start()
        // either, whereas the stored configuration does.
        simulator_ = std::make_unique<HostSimulator>();
        // With faults of {"7004": {"delayMs": 1200}} the entry becomes {"service": 8, "mode":
        // "strict", "faults": {"7004": {"delayMs": 1200}}}; without faults the key is left out
        // altogether.
        std::string signon = "{\"service\": 8, \"mode\": \"strict\"" + (faults.empty() ? "" : ", \"faults\": " + faults) + "}";
        std::string users = kUsers;
        if (!logonUser().empty()) users += ", {\"user\": \"" + logonUser() + "\", \"password\": \"Logon-pw5\"}";
        // The bracket after the users closes the array that kUsers opened. The extra text lands
        // right behind the services array, so it must bring its own leading comma, as the Kerberos
        // test does.
        std::string configuration = "{\"host\": {" + host + "}, " + users + "], \"central\": {\"ccsid\": 1140}, " +
                                    "\"services\": [" + signon +
                                    ", {\"service\": 1, \"mode\": \"strict\"}, {\"service\": 4, \"mode\": \"strict\"}]" +
                                    extra + "}";
        std::string why;
        ASSERT_TRUE(simulator_->start(configuration, &why)) << why << "\n" << configuration;
        // The port belongs to this simulator, so it has to be set again after every start and
        // before the first connection.
        hlx::transport::setServerMapperPortForTesting(simulator_->mapperPort());
    }
    // A new security object bound to the attributes, with the desktop as given.
    PiSySec& makeSecurity(bool withDesktop = false) {
        // The probe is in place before the object is built, so construction and signon see the
        // same answer. The desktop decides whether boxes and the wait dialog can appear at all.
        hlx::os::setDesktopProbe(withDesktop ? &desktop : &noDesktop);
        // The old object is destroyed before the new one exists, which also ends every reference
        // an earlier makeSecurity() returned. A test that calls this twice may go on only with the
        // second reference.
        security_.reset();
        security_ = std::make_unique<PiSySec>();
        security_->setSysObjID(&attrs_);
        EXPECT_EQ(security_->setSystemName("127.0.0.1"), 0u);
        // A PiCoServer in these tests is given nothing but the attributes, so this pointer is how
        // its connect reaches the signed-on user. It has to follow each replacement of the object.
        attrs_.pSecurity = security_.get();
        return *security_;
    }
    // The requests the simulator received with the identifier.
    size_t count(const std::string& id) const {
        // The identifier is compared as the transcript's text, so "7004" must be spelled exactly
        // so. In these tests 7004 is seen for a validated pair, 7005 for a password change, 7007
        // for a profile token and 1301 on the central server's connection.
        size_t n = 0;
        for (const JsonValue& e : simulator_->events("received")) n += e["header"]["requestId"].text() == id ? 1 : 0;
        return n;
    }
    // The strict checks of the substitutes, as "<request>:<user>:<result>".
    std::vector<std::string> substituteChecks() const {
        // The order is that of the events, which lets a test compare the whole list and so prove
        // that no other check took place. An accepted signon of TESTER reads
        // "7004:TESTER:accepted".
        std::vector<std::string> out;
        for (const JsonValue& e : simulator_->events("check"))
            if (e["check"].text() == "substitute")
                out.push_back(e["request"].text() + ":" + e["user"].text() + ":" + e["result"].text());
        return out;
    }
    // For tests in which other checks are also expected: it asks for one exact entry and ignores
    // its place and the rest.
    bool hasCheck(const std::string& check) const {
        for (const std::string& c : substituteChecks())
            if (c == check) return true;
        return false;
    }
    std::u16string cached(const char16_t* user) {
        // The buffer starts zeroed and the return code is dropped, so a user with nothing cached
        // comes back as an empty string. Tests compare with u"" to show that nothing was stored.
        char16_t password[PiSySec::kPasswordUnits] = {};
        uint32_t stamp = 0;
        security_->getCachedPwd(user, password, &stamp);
        return password;
    }
    // Stores a cached password with the stamp as now and signon data for the user, as an earlier
    // signon of this system would have.
    void seedCache(const char16_t* user, const char16_t* password) {
        // The system name must be the one makeSecurity() sets, or the object would look elsewhere.
        // The stamp follows the clock in force at this call, so a case chooses the stamp's age by
        // shifting the clock either before or after seeding.
        PiCoCommCfg cfg;
        ASSERT_EQ(cfg.setCachedPasswordW(u"127.0.0.1", user, password, 1), 0u);
        const uint8_t date[8] = {0xE8, 0x07, 5, 2, 9, 30, 0, 0};
        ASSERT_EQ(cfg.setCurrentSignonTimestampW(u"127.0.0.1", user, date), 0u);
    }

    hlx::test::CodePageScope codePages_{1252, 437};
    std::unique_ptr<HostSimulator> simulator_;
    std::unique_ptr<PiSySec> security_;
    hlx::os::DesktopProbe previousProbe_ = nullptr;
    uint32_t previousDelay_ = 3000;
};

TEST_F(SignonFlows, SignonDecidesWhichPairAndWhetherTheHostIsAsked) {
    // The lambdas capture nothing, so the fixture, the object and the script are passed in.
    // prepare runs after the object is built and just before signon(), and may be null; rc is the
    // expected result of that signon, and check looks at what it left behind.
    struct Case {
        const char* name;
        std::string faults;
        bool withDesktop;
        std::function<void(SignonFlows&, PiSySec&, SignonUiScript&)> prepare;
        uint32_t rc;
        std::function<void(SignonFlows&, PiSySec&, SignonUiScript&)> check;
    };
    const Case cases[] = {
        {"validate mode Never signs on at once and leaves the object not validated", "", false,
         [](SignonFlows&, PiSySec& s, SignonUiScript&) {
             // With mode 101 the signon succeeds although no password is set, because nothing is
             // sent that could be refused. The validate state of 0 keeps that apart from a real
             // validation.
             s.setValidateMode(101);
             s.setUserIDW(u"TESTER");
         },
         0,
         [](SignonFlows& t, PiSySec& s, SignonUiScript&) {
             EXPECT_EQ(s.getValidateState(), 0u);
             EXPECT_EQ(t.count("7004"), 0u);
         }},
        {"a second signon asks nothing; after forceValidate the host is asked again", "", false,
         [](SignonFlows&, PiSySec& s, SignonUiScript&) {
             s.setUserIDW(u"TESTER");
             s.setPasswordW(u"Secret-42");
         },
         0,
         [](SignonFlows& t, PiSySec& s, SignonUiScript&) {
             EXPECT_EQ(s.getValidateState(), 1u);
             EXPECT_EQ(t.count("7004"), 1u);
             EXPECT_EQ(s.signon(), 0u);
             EXPECT_EQ(t.count("7004"), 1u);
             // The count goes 1, 1, 2: the first signon validates, the second relies on the
             // validated state, and the forced one asks again. The successful signon also clears
             // the force flag, so a further signon would not be forced.
             s.forceValidate();
             EXPECT_EQ(s.signon(), 0u);
             EXPECT_EQ(t.count("7004"), 2u);
             EXPECT_EQ(s.getForceValidation(), 0u);
             EXPECT_EQ(t.cached(u"TESTER"), u"Secret-42");
         }},
        {"a fresh cache with signon data and a known VRM signs on without the host", "", false,
         [](SignonFlows& t, PiSySec& s, SignonUiScript&) {
             // The shortcut needs a fresh cached password that matches, signon data and a nonzero
             // VRM. The cases that follow take away or spoil one of these at a time and expect a
             // request to the host.
             t.seedCache(u"CACHED", u"Cached-7");
             s.setHostVRM(0x00050300);
             s.setUserIDW(u"CACHED");
             s.setPasswordW(u"Cached-7");
         },
         0,
         [](SignonFlows& t, PiSySec& s, SignonUiScript&) {
             EXPECT_EQ(t.count("7003"), 0u);
             EXPECT_EQ(s.getValidateState(), 1u);
             EXPECT_EQ(std::u16string(s.signonUserIDW()), u"CACHED");
         }},
        {"the same with no password set takes the cached one", "", false,
         [](SignonFlows& t, PiSySec& s, SignonUiScript&) {
             t.seedCache(u"CACHED", u"Cached-7");
             s.setHostVRM(0x00050300);
             s.setUserIDW(u"CACHED");
         },
         0,
         [](SignonFlows& t, PiSySec& s, SignonUiScript&) {
             // No 7003 shows that no exchange was even begun, and the password read back shows
             // that the held pair was filled from the cache.
             EXPECT_EQ(t.count("7003"), 0u);
             char16_t password[PiSySec::kPasswordUnits];
             s.getPasswordW(password);
             EXPECT_EQ(std::u16string(password), u"Cached-7");
         }},
        {"a cached password in another case asks the host", "", false,
         [](SignonFlows& t, PiSySec& s, SignonUiScript&) {
             t.seedCache(u"CACHED", u"Cached-7");
             s.setHostVRM(0x00050300);
             s.setUserIDW(u"CACHED");
             // Stamp, signon data and VRM would all allow the shortcut here. The comparison is
             // case-sensitive, though, so CACHED-7 does not match Cached-7 and the host is asked.
             s.setPasswordW(u"CACHED-7");
         },
         0,
         [](SignonFlows& t, PiSySec&, SignonUiScript&) {
             // The cached (correct) password is the one validated.
             EXPECT_EQ(t.substituteChecks(), std::vector<std::string>{"7004:CACHED:accepted"});
         }},
        {"a stamp 86,401 seconds old asks the host", "", false,
         [](SignonFlows& t, PiSySec& s, SignonUiScript&) {
             t.seedCache(u"CACHED", u"Cached-7");
             // Seeding comes first, under the real clock, and the clock moves afterwards. 86,401
             // is 24 × 3,600 + 1, one second past a day, and time spent in the test can only make
             // the stamp older.
             clockShift = 86401;
             hlx::os::setWallClockForTesting(&shiftedClock);
             s.setHostVRM(0x00050300);
             s.setUserIDW(u"CACHED");
             s.setPasswordW(u"Cached-7");
         },
         0, [](SignonFlows& t, PiSySec&, SignonUiScript&) { EXPECT_EQ(t.count("7004"), 1u); }},
        {"a stamp in the future asks the host", "", false,
         [](SignonFlows& t, PiSySec& s, SignonUiScript&) {
             // Here the order is reversed: the stamp is written with the clock 600 seconds ahead,
             // and then the real time returns. The stamp lies ten minutes in the future at signon,
             // which must not count as fresh.
             clockShift = 600;
             hlx::os::setWallClockForTesting(&shiftedClock);
             t.seedCache(u"CACHED", u"Cached-7");
             hlx::os::setWallClockForTesting(nullptr);
             s.setHostVRM(0x00050300);
             s.setUserIDW(u"CACHED");
             s.setPasswordW(u"Cached-7");
         },
         0, [](SignonFlows& t, PiSySec&, SignonUiScript&) { EXPECT_EQ(t.count("7004"), 1u); }},
        {"a VRM of 0 asks the host", "", false,
         [](SignonFlows& t, PiSySec& s, SignonUiScript&) {
             t.seedCache(u"CACHED", u"Cached-7");
             s.setUserIDW(u"CACHED");
             s.setPasswordW(u"Cached-7");
         },
         0, [](SignonFlows& t, PiSySec&, SignonUiScript&) { EXPECT_EQ(t.count("7004"), 1u); }},
        {"a set password that differs from the cached one validates the cached one", "", false,
         [](SignonFlows& t, PiSySec& s, SignonUiScript&) {
             t.seedCache(u"CACHED", u"Cached-7");
             s.setUserIDW(u"CACHED");
             // Wrong-1 is never sent: the host's only check accepts CACHED, which it could do only
             // for Cached-7. The next case differs in a single call, setPasswordExW, after which
             // the set password wins over the cache and is refused.
             s.setPasswordW(u"Wrong-1");
         },
         0,
         [](SignonFlows& t, PiSySec&, SignonUiScript&) {
             EXPECT_EQ(t.substituteChecks(), std::vector<std::string>{"7004:CACHED:accepted"});
         }},
        {"... unless it was set through setPasswordEx", "", false,
         [](SignonFlows& t, PiSySec& s, SignonUiScript&) {
             t.seedCache(u"CACHED", u"Cached-7");
             s.setUserIDW(u"CACHED");
             s.setPasswordExW(u"Wrong-1");
         },
         8002,
         [](SignonFlows& t, PiSySec& s, SignonUiScript&) {
             EXPECT_EQ(t.substituteChecks(), std::vector<std::string>{"7004:CACHED:refused"});
             EXPECT_EQ(s.getValidateState(), 0u);
             EXPECT_STREQ(s.messageUserID(), "CACHED");  // from the failing reply
         }},
        {"no user ID, nothing stored, prompt mode Never: 8015 without a dialog", "", false, nullptr, 8015,
         [](SignonFlows& t, PiSySec&, SignonUiScript& ui) {
             // Both dialog counters are added because either dialog would break the rule. The
             // signon gives up before any exchange, yet the code is still reported.
             EXPECT_EQ(ui.defaultUserDialogs + ui.signonDialogs, 0);
             EXPECT_TRUE(ui.reported(8015));
             EXPECT_EQ(t.count("7003"), 0u);
         }},
        {"a validation under the delay shows no wait dialog", "", true,
         [](SignonFlows&, PiSySec& s, SignonUiScript&) {
             s.setUserIDW(u"TESTER");
             s.setPasswordW(u"Secret-42");
         },
         0,
         [](SignonFlows&, PiSySec& s, SignonUiScript& ui) {
             EXPECT_EQ(ui.waitDialogs, 0);
             EXPECT_EQ(s.getValidateState(), 1u);
             // The named mutex has no owner once signon() has returned, also when a worker thread
             // ran the exchange.
             EXPECT_EQ(s.mutexOwner(), 0u);
         }},
        {"a slower one shows it, and Cancel gives 8013 once the exchange has stopped",
         R"({"7004": {"delayMs": 1200}})", true,
         [](SignonFlows&, PiSySec& s, SignonUiScript& ui) {
             // The reply is held for 1200 ms, so the dialog opens after 300 and is cancelled while
             // the worker is still busy. watched names the object whose mutex owner is looked at
             // during the wait.
             ui.wait = SignonUiScript::Wait::Cancel;
             ui.watched = &s;
             s.setUserIDW(u"TESTER");
             s.setPasswordW(u"Secret-42");
         },
         8013,
         [](SignonFlows&, PiSySec& s, SignonUiScript& ui) {
             EXPECT_EQ(ui.waitDialogs, 1);
             // While the worker ran, its thread owned the mutex for the waiting caller; the caller
             // owns it again afterwards (and has released it).
             EXPECT_NE(ui.ownerDuringWait, 0u);
             EXPECT_NE(ui.ownerDuringWait, ui.waitingThread);
             EXPECT_EQ(s.mutexOwner(), 0u);
             EXPECT_EQ(s.getValidateState(), 0u);
             EXPECT_TRUE(ui.popups.empty());
         }},
        {"a wait dialog that cannot be shown: 8999, and the worker has ended", R"({"7004": {"delayMs": 1200}})",
         true,
         [](SignonFlows&, PiSySec& s, SignonUiScript& ui) {
             ui.wait = SignonUiScript::Wait::CannotShow;
             s.setUserIDW(u"TESTER");
             s.setPasswordW(u"Secret-42");
         },
         8999,
         [](SignonFlows& t, PiSySec& s, SignonUiScript&) {
             // What the worker keeps after the delayed reply is already there.
             EXPECT_EQ(t.cached(u"TESTER"), u"Secret-42");
             // The host accepted the pair, so the worker cached the password, but the signon as a
             // whole failed with 8999 and the object stays not validated.
             EXPECT_EQ(s.getValidateState(), 0u);
         }},
        {"8005 answered No signs on", "", true,
         [](SignonFlows&, PiSySec& s, SignonUiScript& ui) {
             // Popup answers are the Windows message box results, 6 for Yes and 7 for No.
             ui.popupAnswers = {7};
             s.setUserIDW(u"SOON");
             s.setPasswordW(u"Soon-pass1");
         },
         0,
         [](SignonFlows& t, PiSySec& s, SignonUiScript& ui) {
             EXPECT_EQ(ui.popups, std::vector<uint32_t>{8005});
             EXPECT_EQ(s.getValidateState(), 1u);
             // The configured dates run from 2024-05-02 09:30 to 2024-05-05 00:00, which is under
             // three days and so within the 14.
             EXPECT_LE(s.daysToExpiry(), 14u);
             // Within the day, while the password stays cached, the warning is not raised again.
             s.forceValidate();
             EXPECT_EQ(s.signon(), 0u);
             // The forced signon does reach the host a second time, so the single popup shows that
             // the warning was held back and not that the exchange was skipped.
             EXPECT_EQ(t.count("7004"), 2u);
             EXPECT_EQ(ui.popups.size(), 1u);
         }},
        {"8005 answered Yes opens the change dialog, whose Cancel also signs on", "", true,
         [](SignonFlows&, PiSySec& s, SignonUiScript& ui) {
             ui.popupAnswers = {6};
             s.setUserIDW(u"SOON");
             s.setPasswordW(u"Soon-pass1");
         },
         0,
         [](SignonFlows&, PiSySec& s, SignonUiScript& ui) {
             EXPECT_EQ(ui.changeDialogs, 1);
             // 1 means the user ID cannot be edited, since this dialog was opened by a signon for
             // that user. A dialog a caller asks for gives 0, as the password change test shows.
             EXPECT_EQ(ui.changeUserIDFixed, std::vector<uint32_t>{1});
             EXPECT_EQ(s.getValidateState(), 1u);
         }},
        {"an 8003 whose change is cancelled stays 8003", "", true,
         [](SignonFlows&, PiSySec& s, SignonUiScript& ui) {
             ui.popupAnswers = {6};
             s.setUserIDW(u"EXPIRED");
             s.setPasswordW(u"Old-pass1");
         },
         8003,
         [](SignonFlows& t, PiSySec& s, SignonUiScript& ui) {
             EXPECT_EQ(ui.changeDialogs, 1);
             EXPECT_EQ(s.getValidateState(), 0u);
             // An expiry warning lets the signon go on after Cancel, but an expired password does
             // not. No 7005 shows that a cancelled dialog sends no change.
             EXPECT_EQ(t.count("7005"), 0u);
         }},
        {"an 8003 changed in the dialog validates the new pair and saves its signon data", "", true,
         [](SignonFlows&, PiSySec& s, SignonUiScript& ui) {
             ui.popupAnswers = {6};
             // An answer holds the dialog's result, the old password and the new one. A result of
             // 0 stands for OK, and 8013 for Cancel.
             ui.changeAnswers = {{0, u"Old-pass1", u"New-pass3"}};
             s.setUserIDW(u"EXPIRED");
             s.setPasswordW(u"Old-pass1");
         },
         0,
         [](SignonFlows& t, PiSySec& s, SignonUiScript& ui) {
             EXPECT_EQ(ui.changeResults, std::vector<uint32_t>{0});
             EXPECT_EQ(s.getValidateState(), 1u);
             EXPECT_TRUE(t.hasCheck("7004:EXPIRED:accepted"));
             EXPECT_EQ(t.count("7004"), 2u);  // the expired one, then the new pair
             char16_t password[PiSySec::kPasswordUnits];
             s.getPasswordW(password);
             EXPECT_EQ(std::u16string(password), u"New-pass3");
             // The new password moves into the held pair and the cache, and its separate field is
             // emptied so that it does not linger there.
             EXPECT_EQ(std::u16string(s.newPassword()), u"");
             EXPECT_EQ(t.cached(u"EXPIRED"), u"New-pass3");
             EXPECT_EQ(s.isSignonDataCached(u"EXPIRED"), 1u);
         }},
        {"a wrong password answered Yes prompts again with the same user ID", "", true,
         [](SignonFlows&, PiSySec& s, SignonUiScript& ui) {
             ui.popupAnswers = {6};
             // The scripted user types another user ID in lower case. The signon goes on with that
             // pair, and the object holds the ID in upper case.
             ui.signonAnswers = {{0, u"other", u"Other-9"}};
             s.setUserIDW(u"TESTER");
             s.setPasswordExW(u"Wrong-1");
         },
         0,
         [](SignonFlows&, PiSySec& s, SignonUiScript& ui) {
             EXPECT_EQ(ui.popups, std::vector<uint32_t>{8002});
             EXPECT_EQ(ui.signonDialogs, 1);
             EXPECT_EQ(std::u16string(s.userIDW()), u"OTHER");
             // The origin is 1 for a user ID set or typed for this signon. Other cases give 2 for
             // the default user and 3 for the Windows logon, and the Kerberos test gives 4.
             EXPECT_EQ(s.getUserIDOrigin(), 1u);
         }},
        {"a headless process with an expired password gets the host's code inline, and no box", "", false,
         [](SignonFlows&, PiSySec& s, SignonUiScript&) {
             s.setUserIDW(u"EXPIRED");
             s.setPasswordW(u"Old-pass1");
         },
         8003,
         [](SignonFlows&, PiSySec& s, SignonUiScript& ui) {
             // Without a desktop nobody could answer a box, so the code is only reported and
             // returned, and no password change is offered.
             EXPECT_TRUE(ui.popups.empty());
             EXPECT_TRUE(ui.reported(8003));
             EXPECT_EQ(s.getValidateState(), 0u);
         }},
        {"the Windows-logon mode with an 11-character name and prompt mode Never: 8001", "", false,
         [](SignonFlows&, PiSySec& s, SignonUiScript&) {
             // The name has 11 characters, one more than a user ID may have. A logon password is
             // stored for it, so the name itself is what fails and not a missing password.
             hlx::config::setLogonUserNameForTesting(u"elevenchars");
             PiCoCommCfg cfg;
             EXPECT_EQ(cfg.setWindowsLogonW(u"elevenchars", u"Logon-pw5"), 0u);
             s.setDefaultUserMode(3);
         },
         8001,
         [](SignonFlows& t, PiSySec& s, SignonUiScript& ui) {
             // The override is process-wide and the loop does not undo it, so it ends here; the
             // next cases need the real process user.
             hlx::config::setLogonUserNameForTesting(nullptr);
             EXPECT_TRUE(ui.reported(8001));
             EXPECT_TRUE(ui.popups.empty());
             EXPECT_EQ(t.count("7003"), 0u);
             EXPECT_EQ(s.getUserIDOrigin(), 3u);
         }},
        {"the Windows-logon mode without a stored logon password, prompt mode Never: its code", "", false,
         [](SignonFlows&, PiSySec& s, SignonUiScript&) { s.setDefaultUserMode(3); }, 8018,
         [](SignonFlows& t, PiSySec&, SignonUiScript& ui) {
             // This relies on the order of the table. The case before stored a logon password only
             // for elevenchars, and the case after stores one for the process user. The loop's
             // clean-up has no call for stored logon passwords, so moving this case below that one
             // would change its result.
             EXPECT_TRUE(ui.reported(8018));
             EXPECT_EQ(t.count("7003"), 0u);
         }},
        {"the Windows-logon mode validates the process user's logon pair", "", false,
         [](SignonFlows&, PiSySec& s, SignonUiScript&) {
             PiCoCommCfg cfg;
             const std::string name = logonUser();
             // The name is widened character by character, which holds for ASCII names. The
             // password is the one start() gave the simulator for this user.
             EXPECT_EQ(cfg.setWindowsLogonW(std::u16string(name.begin(), name.end()).c_str(), u"Logon-pw5"), 0u);
             s.setDefaultUserMode(3);
         },
         0,
         [](SignonFlows& t, PiSySec& s, SignonUiScript&) {
             std::string upper = logonUser();
             // The host receives the user ID in upper case, so the expected name is raised as
             // well. The cast to unsigned char keeps toupper defined for characters with a
             // negative value.
             for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             EXPECT_TRUE(t.hasCheck("7004:" + upper + ":accepted"));
             EXPECT_EQ(s.getUserIDOrigin(), 3u);
             EXPECT_EQ(std::u16string(s.userIDW()), std::u16string(upper.begin(), upper.end()));
         }},
        {"the default-user dialog's choice is applied and stored", "", true,
         [](SignonFlows&, PiSySec&, SignonUiScript& ui) {
             // Two dialogs follow each other: the first returns mode 1 with a default user, the
             // second asks for that user's password.
             ui.defaultUserAnswers = {{1, u"dflt"}};
             ui.signonAnswers = {{0, u"DFLT", u"Dflt-pass2"}};
         },
         0,
         [](SignonFlows&, PiSySec& s, SignonUiScript& ui) {
             EXPECT_EQ(ui.defaultUserDialogs, 1);
             EXPECT_EQ(s.getDefaultUserMode(), 1u);
             // The object holds the name in upper case, while the configuration keeps the text as
             // typed: DFLT here, dflt in the stored value below.
             EXPECT_EQ(std::u16string(s.defaultUserIDW()), u"DFLT");
             EXPECT_EQ(s.getUserIDOrigin(), 2u);
             PiCoCommCfg cfg;
             uint32_t mode = 0;
             char16_t user[PiCoCommCfg::kTextCapacity] = {};
             EXPECT_EQ(cfg.getDefaultUserModeW(u"127.0.0.1", &mode), 0u);
             EXPECT_EQ(mode, 1u);
             EXPECT_EQ(cfg.getDefaultUserIDW(u"127.0.0.1", user), 0u);
             EXPECT_EQ(std::u16string(user), u"dflt");  // as entered
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.faults);
        // The script is not handed to the security object, so it only has to exist before the
        // signon. It is declared inside the loop so that its counters, answers and reports start
        // afresh for each case.
        SignonUiScript ui;
        PiSySec& security = makeSecurity(c.withDesktop);
        if (c.prepare) c.prepare(*this, security, ui);
        EXPECT_EQ(security.signon(), c.rc);
        // The real clock returns whatever the signon gave, since both the hook and the shift would
        // otherwise carry over into the check and the next case.
        hlx::os::setWallClockForTesting(nullptr);
        clockShift = 0;
        if (c.check) c.check(*this, security, ui);
        // Holds for successes and failures alike: code that makes another sock current for a
        // report has to put the embedded one back.
        EXPECT_EQ(security.currentSock(), &security.getSock());
        security_.reset();
        // The next case starts with nothing cached for the system.
        PiCoCommCfg cfg;
        // Passwords outlive the object because they are in the configuration, so each user of
        // kUsers is overwritten with an empty one. A user missing from this list could sign on
        // from the cache in a later case.
        for (const char16_t* user : {u"TESTER", u"CACHED", u"OTHER", u"EXPIRED", u"SOON", u"CHANGER", u"DFLT"})
            cfg.setCachedPasswordW(u"127.0.0.1", user, u"", 1);
        // The default-user mode is stored per system too, and a leftover choice would keep later
        // signons from asking for it.
        uint32_t none = 0;
        cfg.setDefaultUserModeW(u"127.0.0.1", &none);
    }
}

// A reply without the host CCSID: the central server's connection follows, and its start-server
// request carries the pair just validated, which the strict host checks.
TEST_F(SignonFlows, AReplyWithoutTheHostCCSIDIsFollowedByTheCentralServer) {
    struct Case {
        const char* name;
        bool withDesktop;
        std::function<uint32_t(PiSySec&)> run;
    };
    const Case cases[] = {
        {"inline", false,
         [](PiSySec& s) {
             s.setUserIDW(u"TESTER");
             s.setPasswordW(u"Secret-42");
             return s.signon();
         }},
        {"threaded", true,
         [](PiSySec& s) {
             s.setUserIDW(u"TESTER");
             s.setPasswordW(u"Secret-42");
             return s.signon();
         }},
        {"a verification", false,
         [](PiSySec& s) {
             // The held user is OTHER while TESTER is verified. The checks below therefore also
             // show that the central server's connection uses the pair just verified and not the
             // held one.
             s.setUserIDW(u"OTHER");
             return s.verifyUserIDPasswordW(u"TESTER", u"Secret-42");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(R"({"7004": {"omit": ["1114"]}})");
        SignonUiScript ui;
        PiSySec& security = makeSecurity(c.withDesktop);
        ASSERT_EQ(c.run(security), 0u);
        EXPECT_EQ(count("1301"), 1u);
        // Comparing the whole list fixes the order: first the signon's own check under 7004, then
        // the start-server check under 7002 for the same user. A third check or another user would
        // fail.
        EXPECT_EQ(substituteChecks(), (std::vector<std::string>{"7004:TESTER:accepted", "7002:TESTER:accepted"}));
        uint32_t ccsid = 0;
        EXPECT_EQ(security.getHostCCSID(&ccsid), 0u);
        // 1140 can only come from the central entry that start() writes, since the signon reply
        // leaves out its CCSID. It is kept both in the object and in the configuration, there
        // under the validated user.
        EXPECT_EQ(ccsid, 1140u);
        PiCoCommCfg cfg;
        uint32_t stored = 0;
        EXPECT_EQ(cfg.getHostCCSIDW(u"127.0.0.1", u"TESTER", &stored), 0u);
        EXPECT_EQ(stored, 1140u);
    }
}

TEST_F(SignonFlows, AVerificationLeavesTheHeldPairAndStoresSignonData) {
    start();
    SignonUiScript ui;
    PiSySec& security = makeSecurity();
    security.setUserIDW(u"OTHER");
    security.setPasswordW(u"Other-9");
    ASSERT_EQ(security.signon(), 0u);
    ASSERT_EQ(security.verifyUserIDPasswordW(u"TESTER", u"Secret-42"), 0u);
    EXPECT_EQ(std::u16string(security.userIDW()), u"OTHER");
    char16_t password[PiSySec::kPasswordUnits];
    security.getPasswordW(password);
    EXPECT_EQ(std::u16string(password), u"Other-9");
    EXPECT_EQ(security.getValidateState(), 1u);
    EXPECT_EQ(std::u16string(security.signonUserIDW()), u"TESTER");
    EXPECT_EQ(security.isSignonDataCached(u"TESTER"), 1u);
    EXPECT_EQ(cached(u"TESTER"), u"");  // a verification caches nothing
    // Only the wrong password reaches the host. The 11-character user ID and the 257-unit password
    // are turned down locally, so the final count is 3: the signon, the good verification and this
    // one.
    EXPECT_EQ(security.verifyUserIDPasswordW(u"TESTER", u"wrong"), 8002u);
    EXPECT_EQ(security.verifyUserIDPasswordW(u"ELEVENCHARS", u"x"), 8015u);
    EXPECT_EQ(security.verifyUserIDPasswordW(u"TESTER", std::u16string(257, u'p').c_str()), 8004u);
    EXPECT_EQ(count("7004"), 3u);
}

TEST_F(SignonFlows, PasswordChangesThroughTheHost) {
    start();
    SignonUiScript ui;
    PiSySec& security = makeSecurity();
    security.setUserIDW(u"TESTER");
    security.setPasswordW(u"Secret-42");
    ASSERT_EQ(security.signon(), 0u);
    // The signon above has already sent its own 7003, so the refused texts are measured against
    // this number and not against zero.
    const size_t before = count("7003");

    EXPECT_EQ(security.changePasswordW(u"CHANGER", u"Before-1", nullptr), 4014u);
    EXPECT_EQ(security.changePasswordW(u"CHANGER", u"Before-1", std::u16string(257, u'n').c_str()), 8004u);
    EXPECT_EQ(security.changePasswordW(u"CHANGER", std::u16string(257, u'o').c_str(), u"x"), 8004u);
    EXPECT_EQ(security.changePasswordW(u"ELEVENCHARS", u"a", u"b"), 8015u);
    EXPECT_EQ(count("7003"), before) << "nothing is sent for a refused text";

    // Restricted: 8500 before any text is looked at.
    hlx::test::putDword(hlx::test::kLocalMachine, u"Software\\Policies\\VYR\\Velmora Quenda\\Restrictions\\Passwords",
             u"Prevent password changes", 1);
    EXPECT_EQ(security.changePasswordW(u"ELEVENCHARS", nullptr, nullptr), 8500u);
    // The policy is switched off again, or every change below would end with 8500.
    hlx::test::putDword(hlx::test::kLocalMachine, u"Software\\Policies\\VYR\\Velmora Quenda\\Restrictions\\Passwords",
             u"Prevent password changes", 0);

    // Through the API: the cache is updated, the held pair and the validate state stay, no validation.
    ASSERT_EQ(security.changePasswordW(u"CHANGER", u"Before-1", u"After-22"), 0u);
    EXPECT_EQ(count("7005"), 1u);
    // The single 7004 is still that of TESTER's signon: a change made through the API is not
    // followed by a validation of the new pair.
    EXPECT_EQ(count("7004"), 1u);
    EXPECT_EQ(cached(u"CHANGER"), u"After-22");
    EXPECT_EQ(std::u16string(security.userIDW()), u"TESTER");
    char16_t password[PiSySec::kPasswordUnits];
    security.getPasswordW(password);
    EXPECT_EQ(std::u16string(password), u"Secret-42");
    EXPECT_EQ(security.getValidateState(), 1u);
    EXPECT_EQ(std::u16string(security.newPassword()), u"");
    EXPECT_EQ(security.getApiPasswordChange(), 0u);

    // A failed change names its user for the messages.
    EXPECT_EQ(security.changePasswordW(u"CHANGER", u"Before-1", u"Fresh-44"), 8002u);
    // The change above made After-22 the valid password, so Before-1 is refused now although it
    // worked a moment ago.
    EXPECT_STREQ(security.messageUserID(), "CHANGER");

    // A password that came through the API is never cached.
    PiSySec& own = makeSecurity();
    // The text x takes no part in the change, which brings its own old and new password. It only
    // marks the object as one whose password came through the API. From here on the object behind
    // security is gone.
    own.setPasswordExW(u"x");
    ASSERT_EQ(own.changePasswordW(u"CHANGER", u"After-22", u"Fresh-44"), 0u);
    // The host now has Fresh-44 while the cache still holds the value from the first change, which
    // shows that the cache was not written.
    EXPECT_EQ(cached(u"CHANGER"), u"After-22");

    // The dialog asked for by a caller lets the user edit the user ID.
    ui.changeAnswers = {{8013, u"", u""}};
    EXPECT_EQ(own.changePasswordPromptW(u"CHANGER"), 8013u);
    EXPECT_EQ(ui.changeUserIDFixed, std::vector<uint32_t>{0});
}

TEST_F(SignonFlows, ProfileTokens) {
    start();
    SignonUiScript ui;
    PiSySec& security = makeSecurity();
    uint8_t token[32] = {};
    security.setUserIDW(u"TESTER");
    security.setPasswordW(u"Secret-42");
    // Without a signon and without a token to renew there is nothing to vouch for the user, so the
    // call fails with 8022 before anything is sent.
    EXPECT_EQ(security.generateProfileToken(0xF1, 600, nullptr, token), 8022u);
    EXPECT_EQ(count("7003"), 0u);
    ASSERT_EQ(security.signon(), 0u);
    ASSERT_EQ(security.generateProfileToken(0xF1, 600, nullptr, token), 0u);
    EXPECT_EQ(security.getValidateState(), 1u);

    // An object not signed on may renew a token it is given.
    PiSySec& other = makeSecurity();
    uint8_t renewed[32] = {};
    ASSERT_EQ(other.generateProfileToken(0xF2, 600, token, renewed), 0u);
    // The host must give out a new token and not echo the one passed in.
    EXPECT_NE(std::memcmp(token, renewed, 32), 0);
    EXPECT_EQ(other.getValidateState(), 0u);
    // Two requests in all: the first token and the renewal. The 8022 call above sent none, and the
    // transcript spans both security objects because the simulator stayed the same.
    EXPECT_EQ(count("7007"), 2u);

    // A refused one is reported with its own sock current; the embedded one is current again after.
    uint8_t bogus[32] = {1, 2, 3};
    EXPECT_EQ(other.generateProfileToken(0xF2, 600, bogus, renewed), 8002u);
    ASSERT_FALSE(ui.reports().empty());
    EXPECT_FALSE(ui.reports().back().embeddedSock);
    EXPECT_EQ(other.currentSock(), &other.getSock());
}

TEST_F(SignonFlows, ConnectionsStartWithTheSignedOnUser) {
    start();
    SignonUiScript ui;
    PiSySec& security = makeSecurity();
    security.setUserIDW(u"TESTER");
    security.setPasswordW(u"Secret-42");
    ASSERT_EQ(security.signon(), 0u);
    {
        PiCoServer database(4, &attrs_);
        ASSERT_EQ(database.connect(), 0u);
        database.disconnect(false);
    }
    EXPECT_TRUE(hasCheck("7002:TESTER:accepted"));
    EXPECT_TRUE(ui.reports().empty());

    // A wrong password: 8002, reported with the failed server set and its own sock current.
    security.setPasswordW(u"Wrong-1");
    // The object is still validated from the earlier signon, so connect() does not notice the
    // changed password itself. It sends the held pair, and the refusal comes from the host's own
    // check in the start-server exchange.
    PiCoServer database(4, &attrs_);
    EXPECT_EQ(database.connect(), 8002u);
    const std::vector<SignonUiScript::Report> reports = ui.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 8002u);
    EXPECT_EQ(reports[0].failedServer, &database);
    EXPECT_FALSE(reports[0].embeddedSock);
    // The failed server is set only while the report runs, so nothing keeps pointing at a server
    // that may be destroyed next.
    EXPECT_EQ(security.failedServer(), nullptr);
    EXPECT_EQ(security.currentSock(), &security.getSock());
    EXPECT_TRUE(hasCheck("7002:TESTER:refused"));
}

// A signon on one thread while connects on another run the start-server exchange: the pair is read
// whole under the object's credentials lock, never the named mutex (the connect does not wait).
TEST_F(SignonFlows, ConnectsRunWhileASignonSetsThePair) {
    start();
    SignonUiScript ui;
    PiSySec& security = makeSecurity();
    security.setUserIDW(u"TESTER");
    security.setPasswordW(u"Secret-42");
    ASSERT_EQ(security.signon(), 0u);
    std::atomic<bool> stop{false};
    // The thread works on locals by reference, so it has to be joined before they go. Forcing the
    // validation in each round keeps the signon going to the host, and the same pair is set again
    // each time, so any whole pair a connect reads is valid.
    std::thread signer([&] {
        while (!stop.load()) {
            security.forceValidate();
            security.setUserIDW(u"TESTER");
            security.setPasswordW(u"Secret-42");
            EXPECT_EQ(security.signon(), 0u);
        }
    });
    // EXPECT and not ASSERT: an early return would destroy a thread that is still joinable, and
    // that ends the process.
    for (int i = 0; i < 4; ++i) {
        PiCoServer database(4, &attrs_);
        EXPECT_EQ(database.connect(), 0u);
        database.disconnect(false);
    }
    stop.store(true);
    signer.join();
    // A pair read half-written would give a substitute the host refuses. Looking at every check,
    // from both threads, catches that even if a result code hid it.
    for (const std::string& check : substituteChecks()) EXPECT_NE(check.find(":accepted"), std::string::npos) << check;
}

TEST_F(SignonFlows, KerberosByTheDefaultUserMode) {
    const std::string missing = hlx::test::KerberosRealm::missingTools();
    if (!missing.empty()) GTEST_SKIP() << "the Kerberos KDC programs are not installed: " << missing;
    hlx::test::KerberosRealm realm;
    std::string hostName, why;
    ASSERT_TRUE(hlx::test::startRealmForLoopback(realm, &hostName, &why)) << why;
    // Neither a user ID nor a password is set in this test; the simulator gets the realm's keytab
    // and host name to check the ticket with. The host settings replace the default ones of
    // start(), so the VRM comes from the host.
    start("", "\"vrm\": \"0x00050300\"",
          ", \"kerberos\": {\"keytab\": \"" + realm.path("service.keytab") + "\", \"hostName\": \"" + hostName + "\"}");
    SignonUiScript ui;
    PiSySec& security = makeSecurity();
    ASSERT_EQ(security.setDefaultUserMode(4), 0u);
    ASSERT_EQ(security.signon(), 0u) << simulator_->errorOutput();
    EXPECT_EQ(std::u16string(security.userIDW()), u"ALICE");
    EXPECT_EQ(security.getUserIDOrigin(), 4u);
    EXPECT_EQ(security.getValidateState(), 1u);
    ASSERT_TRUE(ui.reported(8059));
    // The user ID the host found for the ticket is also the text of the 8059 report.
    EXPECT_EQ(ui.reports().back().text, u"ALICE");
    // A forced validation empties the user ID, so the next signon goes by the mode again.
    security.forceValidate();
    EXPECT_EQ(std::u16string(security.userIDW()), u"");
}

// After the flows, no password, substitute or ticket is found in any file under the root.
TEST_F(SignonFlows, NoSecretIsLeftInAnyFileUnderTheRoot) {
    // Leaving out the CCSID adds the central server's connection, so its start-server exchange is
    // among the traffic that must leave no trace.
    start(R"({"7004": {"omit": ["1114"]}})");
    {
        // The block ends the script, the server and the security object before the files are read,
        // so whatever they write on their way out is searched as well.
        SignonUiScript ui;
        PiSySec& security = makeSecurity();
        security.setUserIDW(u"TESTER");
        security.setPasswordW(u"Secret-42");
        ASSERT_EQ(security.signon(), 0u);
        ASSERT_EQ(security.changePasswordW(u"CHANGER", u"Before-1", u"After-22"), 0u);
        uint8_t token[32];
        ASSERT_EQ(security.generateProfileToken(0xF1, 600, nullptr, token), 0u);
        PiCoServer database(4, &attrs_);
        ASSERT_EQ(database.connect(), 0u);
        database.disconnect(false);
        security_.reset();
    }
    std::vector<std::string> needles;
    for (const char* secret : kSecrets) {
        needles.emplace_back(secret);
        std::string wide;
        // This builds the UTF-16 little-endian form, in which After-22 begins 41 00 66 00. The
        // zero is added as a counted string, because a "\0" literal would append nothing.
        for (const char* p = secret; *p != 0; ++p) wide += std::string(1, *p) + std::string(1, '\0');
        needles.push_back(wide);
    }
    // The substitutes the host received (code point 0x1105 after a template of one or two bytes).
    for (const JsonValue& e : simulator_->events("received")) {
        const std::string hex = e["hex"].text();
        // The offsets count hex digits, two for each byte, so 42 and 44 are bytes 21 and 22. Both
        // are tried because the template's length depends on the request.
        for (size_t from : {42u, 44u}) {
            const std::string substitute = hlx::test::codePointData(hex, "1105", from);
            // 16 hex digits are 8 bytes. The limit also drops an empty result for requests without
            // a substitute: an empty needle is found in every file and would fail the test each
            // time.
            if (substitute.size() >= 16) {
                const std::vector<uint8_t> bytes = hlx::test::fromHex(substitute);
                // A substitute may hold zero bytes, so the needle is built from a range, and
                // find() compares its full length.
                needles.emplace_back(bytes.begin(), bytes.end());
            }
        }
    }
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // Binary mode and a full read keep zero bytes and line ends as they are, so the wide and
        // raw needles can match.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::string& needle : needles)
            EXPECT_EQ(content.find(needle), std::string::npos) << entry.path() << " holds a secret";
    }
    // Without this, an empty or wrong root would let the test pass with nothing searched.
    EXPECT_GT(files, 0u);
}

}  // namespace
