// Verifying a system against the host simulator: which services are tried, how each outcome is
// counted and summed up, what a callback sees and in which order, a cancel, and that the temporary
// copy never outlives the verification.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "comm/full_verify.h"
#include "comm/pi_co_system.h"
#include "config/pi_config_key.h"
#include "config/registry_values.h"
#include "hlx/hlxco.h"
#include "service/sv_message.h"
#include "support/simulated_host_test.h"
#include "transport/pi_co_callback.h"

namespace {

// Records every call as a line: "steps 45", "message <step> <id>", "done <step> <id or ->", "step".
class RecordingCallback : public PiCoCallback {
  public:
    // Records the count and then hands it to the base class, so the base still sees the step
    // total. step() below records too but answers 0 without calling the base.
    uint32_t setSteps(uint32_t count) override {
        calls.push_back("steps " + std::to_string(count));
        return PiCoCallback::setSteps(count);
    }
    uint32_t step() override {
        calls.push_back("step");
        return 0;
    }
    // Every answer is the current cancel word, so a cancel set here reaches the caller as this
    // call's return value. A null message counts as a connect line, not as a verification line,
    // and is not recorded.
    uint32_t message(uint32_t step, SvMessage* message) override {
        // The connection's own progress lines come here too; the verification's are kept. A cancel
        // asked for a group arrives while its connect runs, as the dialog's Cancel does.
        if (!isVerifyLine(message)) {
            // groups has already been raised by the "done 1" that opens a service, so with
            // cancelAtGroup = 3 the cancel falls inside the connect of the third service.
            if (groups == cancelAtGroup) cancel = 8013;
            return cancel.load();
        }
        calls.push_back("message " + std::to_string(step) + " " + idOf(message));
        texts.push_back(message != nullptr ? PiWString(message->getText()).toNarrow() : std::string());
        return cancel.load();
    }
    uint32_t stepDone(uint32_t step, SvMessage* message) override {
        calls.push_back("done " + std::to_string(step) + " " + idOf(message));
        // A "done 1" comes before each service's connect, so groups is the number of services
        // begun, not the number finished.
        if (step == 1) ++groups;
        // The cancel is set after "done 1" is counted but before the connect runs. The default of
        // 0 never matches here, since groups is at least 1 by this point.
        if (step == 1 && groups == cancelBeforeGroup) cancel = 8013;
        return cancel.load();
    }
    // Tells the verification's own lines from those of the connect by message ID. A verification
    // message whose ID is missing from this set would be dropped from calls and treated as connect
    // progress.
    static bool isVerifyLine(SvMessage* message) {
        static const std::set<std::string> ids = {"HLX1060", "HLX1063", "HLX1008", "HLX1062",
                                                  "HLX1015", "HLX1016", "HLX1017"};
        return message != nullptr && ids.count(idOf(message)) != 0;
    }
    static std::string idOf(SvMessage* message) {
        return message != nullptr ? PiWString(message->getMessageId()).toNarrow() : "-";
    }
    std::vector<std::string> calls;
    std::vector<std::string> texts;
    int groups = 0;
    int cancelAtGroup = 0;
    int cancelBeforeGroup = 0;  // a cancel asked between two services, before the next connect starts
};

class FullVerify : public hlx::test::SimulatedHostTest {
  protected:
    // A simulator with the services given up (the others have no listener).
    void startHost(const std::vector<int>& up) {
        std::string services;
        for (int s : up) {
            if (!services.empty()) services += ", ";
            services += R"({"service": )" + std::to_string(s) + R"(, "mode": "strict"})";
        }
        SimulatedHostTest::startHost(R"({"users": [{"user": "DEMO", "password": "Demo2024"}], "services": [)" +
                                     services + "]}");
    }
    // The user and password must match the one user that startHost gives the simulator, or strict
    // services would refuse the signon. The caller owns the object and has to destroy it.
    PiCoSystem* system() {
        PiCoSystem* object = nullptr;
        EXPECT_EQ(PiCoSystem::create(&object, "127.0.0.1", nullptr), 0u);
        EXPECT_EQ(object->setPortLkupMode(0), 0u);
        EXPECT_EQ(object->setUserID("DEMO"), 0u);
        EXPECT_EQ(object->setPassword("Demo2024"), 0u);
        EXPECT_EQ(object->setConnectTimeout(5), 0u);
        return object;
    }
    // The set drops repeats and order, so it tells which services were opened but not how often or
    // in what sequence. Open events with service 0 are left out.
    std::set<int> servicesOpened() const {
        std::set<int> out;
        for (const auto& e : simulator_.events("open"))
            if (e["service"].integer() != 0) out.insert(static_cast<int>(e["service"].integer()));
        return out;
    }
};

TEST_F(FullVerify, TheVerifySetIsTriedInOrderAndAllReachedGivesZero) {
    startHost({1, 2, 3, 4, 6, 7, 8, 9, 13});
    PiCoSystem* object = system();
    RecordingCallback callback;
    // Taken after the system exists, so the count includes it. An equal count afterwards means
    // that whatever the verification created for itself is gone again.
    const uint32_t before = PiCoSystem::liveObjectCount();
    EXPECT_EQ(hlx::comm::fullVerify(object, 200, &callback, 1, nullptr, 0), 0u);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), before);
    EXPECT_EQ(servicesOpened(), (std::set<int>{1, 2, 3, 4, 6, 7, 8, 9, 13}));
    // The step total is five for each service, so the nine services give 45.
    std::vector<std::string> expected = {"steps 45", "message 0 HLX1060"};
    // Each service adds one "done 1" before its connect and one result line after it.
    for (int i = 0; i < 9; ++i) {
        expected.push_back("done 1 -");
        expected.push_back("message 0 HLX1063");
    }
    // A "done 0" closes the last service, then come the summary, another "done 0" and a single
    // "step". The tests that look three places from the end for the summary depend on this tail.
    expected.insert(expected.end(), {"done 0 -", "message 0 HLX1062", "done 0 -", "step"});
    EXPECT_EQ(callback.calls, expected);
    // The shared message list is read only under its lock. It must be empty, because results go to
    // the callback and are not left in the list.
    SvMessage::lockMessageList();
    EXPECT_TRUE(SvMessage::messageList.empty());
    SvMessage::unlockMessageList();
    PiCoSystem::destroy(object);
}

TEST_F(FullVerify, SomeOrNoneReachedAreCountedAndSummed) {
    struct Case {
        std::vector<int> up;
        uint32_t rc;
        const char* summary;
    };
    // Three of the nine services up gives 8408 and HLX1015; none up gives 4019 and HLX1016. A
    // partial success is therefore still a nonzero result.
    const Case cases[] = {{{1, 4, 8}, 8408, "HLX1015"}, {{}, 4019, "HLX1016"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rc);
        startHost(c.up);
        PiCoSystem* object = system();
        RecordingCallback callback;
        EXPECT_EQ(hlx::comm::fullVerify(object, 200, &callback, 1, nullptr, 0), c.rc);
        // The summary is third from the end because "done 0 -" and "step" follow it.
        EXPECT_EQ(callback.calls[callback.calls.size() - 3], std::string("message 0 ") + c.summary);
        size_t reached = 0;
        // HLX1063 is the line of a reached service, so its count must equal the number of services
        // started: 3 in the first case, 0 in the second.
        for (const std::string& call : callback.calls) reached += call == "message 0 HLX1063" ? 1 : 0;
        EXPECT_EQ(reached, c.up.size());
        PiCoSystem::destroy(object);
    }
}

TEST_F(FullVerify, ACancelDuringTheThirdServiceLeavesItWithoutALine) {
    startHost({1, 2, 3, 4, 6, 7, 8, 9, 13});
    PiCoSystem* object = system();
    RecordingCallback callback;
    // The cancel arrives from a progress line of the third connect, so that service has already
    // been announced with "done 1".
    callback.cancelAtGroup = 3;
    EXPECT_EQ(hlx::comm::fullVerify(object, 200, &callback, 1, nullptr, 0), 8013u);
    // Three "done 1" entries stand against two HLX1063 lines: the interrupted service gets no
    // result of its own. The closing lines still come, with HLX1017 as the summary, so a dialog
    // can finish normally.
    const std::vector<std::string> expected = {
        "steps 45",         "message 0 HLX1060", "done 1 -",          "message 0 HLX1063", "done 1 -",
        "message 0 HLX1063", "done 1 -",         "done 0 -",          "message 0 HLX1017", "done 0 -",
        "step"};
    EXPECT_EQ(callback.calls, expected);
    PiCoSystem::destroy(object);
}

TEST_F(FullVerify, ACancelBetweenTwoServicesIsNotLostToTheNextConnect) {
    // A new connection clears the cancel word as it starts; a cancel that arrives before it (Ctrl-C
    // while a line is printed) must still end the verification there.
    startHost({1, 2, 3, 4, 6, 7, 8, 9, 13});
    PiCoSystem* object = system();
    RecordingCallback callback;
    callback.cancelBeforeGroup = 3;
    EXPECT_EQ(hlx::comm::fullVerify(object, 200, &callback, 1, nullptr, 0), 8013u);
    // The third service was announced but its connect never began, so the host saw only services 1
    // and 2.
    EXPECT_EQ(servicesOpened(), (std::set<int>{1, 2}));
    EXPECT_EQ(callback.calls[callback.calls.size() - 3], "message 0 HLX1017");
    PiCoSystem::destroy(object);
}

TEST_F(FullVerify, SelectorsOutsideTheTableTryNothing) {
    startHost({8});
    PiCoSystem* object = system();
    // Emptied first so that the check after the loop sees only what these calls may have added.
    SvMessage::clearMessageList();
    // 100, 102 and 201 lie next to the accepted selectors 101 and 200. Each must fail with 8406
    // before setSteps, which is why no call at all is recorded.
    for (uint32_t selector : {100u, 19u, 102u, 201u}) {
        SCOPED_TRACE(selector);
        RecordingCallback callback;
        EXPECT_EQ(hlx::comm::fullVerify(object, selector, &callback, 1, nullptr, 0), 8406u);
        EXPECT_TRUE(callback.calls.empty());
    }
    SvMessage::lockMessageList();
    EXPECT_TRUE(SvMessage::messageList.empty());
    SvMessage::unlockMessageList();
    EXPECT_TRUE(servicesOpened().empty());
    // Service 13 belongs to the set tried by selector 200 and service 5 does not, in line with the
    // list in the first test.
    EXPECT_EQ(hlx::comm::isVerifyService(13), 1u);
    EXPECT_EQ(hlx::comm::isVerifyService(5), 0u);
    RecordingCallback all;
    hlx::comm::fullVerify(object, 101, &all, 1, nullptr, 0);
    EXPECT_EQ(all.calls.front(), "steps 85");  // 17 services
    PiCoSystem::destroy(object);
}

TEST_F(FullVerify, ServicesByNameOrPortAreLabelledSo) {
    startHost({1});
    PiCoSystem* object = system();
    RecordingCallback named;
    // Selector 0 takes the service from the name or, in the second call, from the port. The return
    // codes are not checked, since only the label in the text matters here.
    hlx::comm::fullVerify(object, 0, &named, 1, "vq-central", 0);
    ASSERT_GE(named.texts.size(), 2u);
    // texts[0] is the opening line, so texts[1] is the first service's line; the size check above
    // guards the index.
    EXPECT_NE(named.texts[1].find("vq-central"), std::string::npos) << named.texts[1];
    RecordingCallback byPort;
    hlx::comm::fullVerify(object, 0, &byPort, 1, nullptr, 1);
    ASSERT_GE(byPort.texts.size(), 2u);
    EXPECT_NE(byPort.texts[1].find("#1"), std::string::npos) << byPort.texts[1];
    PiCoSystem::destroy(object);
}

TEST_F(FullVerify, AnUnpromptedSignonWithoutTheObjectsCredentialsCountsAsReached) {
    startHost({8});
    PiCoSystem* object = nullptr;
    ASSERT_EQ(PiCoSystem::create(&object, "127.0.0.1", nullptr), 0u);
    ASSERT_EQ(object->setPortLkupMode(0), 0u);
    RecordingCallback callback;
    // The fourth argument is 0 here and 1 in the other direct calls. No user or password was set
    // on the object, yet the service must count as reached and give 0.
    const uint32_t rc = hlx::comm::fullVerify(object, 8, &callback, 0, nullptr, 0);
    ASSERT_GE(callback.texts.size(), 2u);
    // Reports the whole line when it carries 8015. The failure is not fatal, so the return code is
    // still checked afterwards.
    if (callback.texts[1].find("8015") != std::string::npos) ADD_FAILURE() << callback.texts[1];
    EXPECT_EQ(rc, 0u) << callback.texts[1];
    PiCoSystem::destroy(object);
}

TEST_F(FullVerify, AMandatedPersistenceEndsItWithNoObjectLeft) {
    startHost({8});
    PiConfigKey key(u"", u"Communication", 0, 0, 1);
    // The path names the same system as system() uses, under the active environment and the
    // mandates location, so the value applies to the object verified below.
    const std::u16string mandates = key.buildKeyPathW(0, kPathEnvironmentSystemKey, nullptr, nullptr, u"127.0.0.1",
                                                      key.resolveEnvironmentNameW(nullptr).c_str(), kLocationMandates, 1);
    hlx::test::putDword(hlx::test::kCurrentUser, mandates, u"Persistence Mode", 0);
    PiCoSystem* object = system();
    const uint32_t before = PiCoSystem::liveObjectCount();
    RecordingCallback callback;
    // The verification stops with 8500 before it announces its steps: no callback call, no service
    // opened and no extra object left alive.
    EXPECT_EQ(hlx::comm::fullVerify(object, 200, &callback, 1, nullptr, 0), 8500u);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), before);
    EXPECT_TRUE(callback.calls.empty());
    EXPECT_TRUE(servicesOpened().empty());
    PiCoSystem::destroy(object);
}

TEST_F(FullVerify, TheVerifyCallRunsItWithoutACallback) {
    startHost({8});
    uint32_t h = 0;
    ASSERT_EQ(hlxCO_CreateSystem("127.0.0.1", &h), 0u);
    ASSERT_EQ(hlxCO_SetPortLookupMode(h, 0), 0u);
    // An unknown selector gives the same 8406 as the direct call, while a handle that was never
    // created gives 4010. Neither case needs a callback.
    EXPECT_EQ(hlxCO_Verify(h, 19, 0), 8406u);
    EXPECT_EQ(hlxCO_Verify(0x7FFFFFF0u, 8, 0), 4010u);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
}

}  // namespace
