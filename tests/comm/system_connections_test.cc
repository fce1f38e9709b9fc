// A system object's connections against the host simulator: signon and connect of each service,
// the retry after security failures (counted by the host), connections by name and port, the
// connected state of one, any and all services, disconnect, work queues, the connection options,
// and lookups that never wait on a connect in progress.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "comm/comm_providers.h"
#include "comm/pi_co_system.h"
#include "comm/security_flows.h"
#include "comm/server_slots.h"
#include "nls/convert/nl_convert_providers.h"
#include "nls/convert/pi_nl_conversion_table.h"
#include "os/ui_host.h"
#include "platform/wiped_bytes.h"
#include "security/pi_sy_sec.h"
#include "security/sock.h"
#include "service/sv_message.h"
#include "support/code_page_scope.h"
#include "support/host_simulator.h"
#include "support/message_catalogue.h"
#include "support/security_link_stub.h"
#include "support/shipped_tables.h"
#include "support/test_root.h"
#include "transport/pi_co_server.h"
#include "transport/server_mapper.h"

namespace {

using hlx::test::HostSimulator;
using hlx::test::JsonValue;

// A JSON member without outer braces, spliced into a configuration by start() and by the test that
// runs simulators of its own. make() signs on with the same user and default password, so a change
// here has to be made there too.
constexpr const char* kUsers = R"("users": [{"user": "DEMO", "password": "Demo2024"}])";

// A process with a desktop, so that the prompt mode is the object's own (a headless one is Never).
class DesktopHost : public hlx::os::ui::UiHost {
  public:
    bool hasDesktop() override { return true; }
    // Both dialogs answer at once without opening anything, so a prompt raised during a retry
    // can't leave a test waiting for a user.
    int32_t messageBox(const hlx::os::ui::MessageBoxRequest&) override { return 1; }
    intptr_t runDialog(hlx::os::ui::Hwnd) override { return -1; }
};

// The signon of these tests: a validation of the object's user ID and password with the signon
// server unless validated and not forced; counts the signons and forced validations.
struct HostSignon {
    // Static because the flows are installed as plain function pointers with no object to carry
    // state, and atomic because one test connects on a second thread. SetUp() resets the three, as
    // they outlive a test.
    static std::atomic<int> signons;
    static std::atomic<int> forced;
    static std::atomic<uint32_t> refuseWith;  // a signon that fails with this code (0: none)

    // Counts first, so a refused signon still counts. A refusal through refuseWith returns before
    // the force flag is read and leaves a pending force in place.
    static uint32_t signon(PiSySec& sec) {
        ++signons;
        if (refuseWith != 0) return refuseWith.load();
        const bool again = sec.getForceValidation() != 0;
        // The force is used up before the exchange, so one forceValidate() buys one exchange with
        // the signon server even when that exchange fails.
        sec.setForceValidation(0);
        if (sec.getValidateState() != 0 && !again) return 0;
        // Sized in bytes, two for each char16_t unit of the password.
        hlx::platform::WipedBytes<2 * PiSySec::kPasswordUnits> password;
        char16_t* text = reinterpret_cast<char16_t*>(password.bytes);
        sec.getPasswordW(text);
        const uint32_t rc = sec.signonClient().validateSignonInfoW(*sec.getSystemAttrs(), sec.userIDW(), text, nullptr);
        // Set only on success. After a failure the state stays as it was, so an object that was
        // never validated asks the signon server again next time.
        if (rc == 0) sec.setValidateState(1);
        return rc;
    }
    // Sends nothing itself: it raises the flag that the next signon() reads and clears. A connect
    // of five attempts therefore shows five signons and four forced validations.
    static void forceValidate(PiSySec& sec) {
        ++forced;
        sec.setForceValidation(1);
    }
};
std::atomic<int> HostSignon::signons{0};
std::atomic<int> HostSignon::forced{0};
std::atomic<uint32_t> HostSignon::refuseWith{0};

// The initializer is positional: the signon comes first, the forced validation second, and the
// other flows are left null. It is installed by address, so it has to outlive the objects that use
// it.
const hlx::comm::SecurityFlows kHostSignon{&HostSignon::signon, &HostSignon::forceValidate, nullptr,
                                           nullptr, nullptr, nullptr};

// The start-server exchange of the object's connections: the signon client's seed exchange and
// start-server request with the object's user ID and password. `script` makes attempts fail with its
// codes first, without an exchange (0 in it: the real exchange).
class StartServer : public hlx::test::SecurityLinkStub {
  public:
    // Keeps a plain pointer to the object whose credentials it sends. The fixture owns both and
    // destroys the object first.
    explicit StartServer(PiCoSystem* system) : system_(system) {}
    uint32_t flowStartServerSecurity(PiCoServer* server) override {
        ++attempts;
        // The position runs on across connects and isn't reset when a new script is assigned, so a
        // test that wants a script from its start needs a fresh object. With {8000, 8299} the
        // third attempt finds the script used up and does the real exchange.
        if (next_ < script.size()) {
            const uint32_t code = script[next_++];
            // A 0 uses up its entry and falls through to the real exchange, which allows a success
            // or a real refusal between scripted failures.
            if (code != 0) return code;
        }
        hlx::platform::WipedBytes<2 * PiSySec::kPasswordUnits> password;
        char16_t* text = reinterpret_cast<char16_t*>(password.bytes);
        system_->security().getPasswordW(text);
        sock client;
        // The result goes back unchanged, so a refusal by the host meets the same retry decision
        // as a scripted code.
        return client.exchangeSeedandUidPwdW(server, system_->security().userIDW(), text);
    }
    std::vector<uint32_t> script;
    int attempts = 0;

  private:
    PiCoSystem* system_;
    size_t next_ = 0;
};

// Holds what the tests share: the simulator, the objects under test and their start-server links.
// A test that connects calls start() before make() and connect(), because start() sets the server
// mapper port through which the objects find their services.
class SystemConnections : public hlx::test::TestRoot {
  protected:
    void SetUp() override {
        TestRoot::SetUp();
        std::string reason = HostSimulator::unavailableReason();
        // The skip returns from SetUp() here, but TearDown() still runs, which is why it checks
        // previousHost_ before putting it back.
        if (!reason.empty()) GTEST_SKIP() << reason;
        hlx::test::installShippedTables();
        previousHost_ = hlx::os::ui::setUiHost(std::make_shared<DesktopHost>());
        hlx::comm::setSecurityFlows(&kHostSignon);
        HostSignon::signons = 0;
        HostSignon::forced = 0;
        HostSignon::refuseWith = 0;
    }
    void TearDown() override {
        // The objects go first, while their links still exist: each object was given a bare
        // pointer to its link, and clear() then frees the links.
        for (auto& [object, link] : objects_) {
            if (object != nullptr) PiCoSystem::destroy(object);
        }
        objects_.clear();
        hlx::comm::setSecurityFlows(nullptr);
        // The option test replaces these operations. Resetting them here covers a run in which a
        // failed assertion left that test early.
        hlx::comm::setServerSlotOps(nullptr);
        hlx::transport::setServerMapperPortForTesting(0);
        if (previousHost_) hlx::os::ui::setUiHost(previousHost_);
        TestRoot::TearDown();
    }
    // `services` is the inside of a JSON array, entries separated by commas. `extra` is appended
    // after the array and must begin with its own comma when it isn't empty.
    void start(const std::string& services, const std::string& extra = "") {
        std::string configuration = "{" + std::string(kUsers) + ", \"services\": [" + services + "]" + extra + "}";
        std::string why;
        // A fatal assertion in a helper leaves the helper only; the calling test goes on, with its
        // failure already recorded.
        ASSERT_TRUE(simulator_.start(configuration, &why)) << why << "\n" << configuration;
        // Must follow a successful start, since the simulator's mapper port is asked for here.
        // Objects with port lookup mode 0 then find the simulator's services through it.
        hlx::transport::setServerMapperPortForTesting(simulator_.mapperPort());
    }
    // An object for the simulator's address, signing on as the demo user, prompt mode If_Necessary.
    PiCoSystem* make(const char* password = "Demo2024") {
        PiCoSystem* object = nullptr;
        // Non-fatal checks, because the fatal ones can't be used in a function that returns a
        // value. Callers assert on the returned pointer instead.
        EXPECT_EQ(PiCoSystem::create(&object, "127.0.0.1", nullptr), 0u);
        if (object == nullptr) return nullptr;
        auto link = std::make_unique<StartServer>(object);
        // The object gets a bare pointer; ownership moves into objects_ below. Moving the
        // unique_ptr leaves the link's address unchanged, so the pointer stays good.
        hlx::comm::testing::setSecurityLink(*object, link.get());
        EXPECT_EQ(object->setPortLkupMode(0), 0u);  // through the server mapper
        EXPECT_EQ(object->setUserID("DEMO"), 0u);
        EXPECT_EQ(object->setPassword(password), 0u);
        EXPECT_EQ(object->setPromptMode(0), 0u);
        EXPECT_EQ(object->getPromptMode(), 0u);
        EXPECT_EQ(object->setConnectTimeout(5), 0u);
        objects_.emplace_back(object, std::move(link));
        return object;
    }
    // A linear search over the few objects of a test. An object that make() didn't create throws,
    // which googletest reports as a failure of the test.
    StartServer& linkOf(PiCoSystem* object) {
        for (auto& [o, link] : objects_) {
            if (o == object) return *link;
        }
        throw std::logic_error("no such object");
    }
    // Counts the simulator's recorded events of one kind on one listener. An empty requestId
    // matches any request; otherwise it is compared as text, so "7002" and not a number. It reads
    // simulator_, so it doesn't see a simulator that a test creates itself.
    size_t eventsOn(const std::string& event, const std::string& listener, const std::string& requestId = "") {
        size_t n = 0;
        for (const JsonValue& e : simulator_.events(event)) {
            if (e["listener"].text() != listener) continue;
            if (!requestId.empty() && e["header"]["requestId"].text() != requestId) continue;
            ++n;
        }
        return n;
    }

    // A member, so that the code pages hold from before SetUp() until after TearDown().
    hlx::test::CodePageScope codePages_{1252, 437};
    HostSimulator simulator_;
    std::shared_ptr<hlx::os::ui::UiHost> previousHost_;
    // The object pointers are freed by PiCoSystem::destroy() in TearDown(), not by the vector; the
    // links are owned here.
    std::vector<std::pair<PiCoSystem*, std::unique_ptr<StartServer>>> objects_;
};

// Makes one entry for start(): strict(4) gives {"service": 4, "mode": "strict"}. The tests then
// find that listener under the name "service-4".
std::string strict(int service) { return "{\"service\": " + std::to_string(service) + ", \"mode\": \"strict\"}"; }

TEST_F(SystemConnections, EachServiceOfTheVerifySetConnectsToAStrictHostAndDisconnectsWithItsDatastream) {
    // Service 8, the signon server, is left out of the list because signing on reaches it; it is
    // added to the listeners separately. The counts below rest on these six.
    const std::vector<uint32_t> services{1, 2, 3, 4, 6, 7};
    std::string listeners = strict(8);
    for (uint32_t s : services) listeners += ", " + strict(static_cast<int>(s));
    start(listeners);
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    for (uint32_t s : services) {
        SCOPED_TRACE(s);
        PiCoServer* server = nullptr;
        ASSERT_EQ(object->connect(s, &server), 0u);
        ASSERT_NE(server, nullptr);
        EXPECT_EQ(server->connectCount(), 1);
        // Starts at a value that can't be the answer, so the check on 1 proves that isConnected()
        // wrote it.
        uint32_t count = 7;
        EXPECT_EQ(object->isConnected(s, &count), 0u);
        EXPECT_EQ(count, 1u);
        // The host checked the start-server request's substitute with the connection's seeds.
        EXPECT_EQ(eventsOn("received", "service-" + std::to_string(s), "7002"), 1u);
    }
    // Each connect runs the signon flow, six in all, but after the first one the validated state
    // answers without an exchange, so the signon server sees a single validation.
    EXPECT_EQ(HostSignon::signons.load(), static_cast<int>(services.size()));
    EXPECT_EQ(eventsOn("received", "service-8", "7004"), 1u);  // validated once, then signed on already
    EXPECT_EQ(object->isValidated(), 1u);
    uint32_t count = 0;
    // 101 asks about all services and 100 about any. The six connected here aren't all the
    // services there are, so the code is 8409 while the count still reports six.
    EXPECT_EQ(object->isConnected(101, &count), 8409u);
    EXPECT_EQ(count, services.size());

    // Unforced, yet it closes everything, because each server was connected once and its count
    // falls from 1 to 0.
    EXPECT_EQ(object->disconnect(101, 0), 0u);
    EXPECT_EQ(object->isConnected(100, &count), 8409u);
    EXPECT_EQ(count, 0u);
    for (uint32_t s : services) {
        const std::string listener = "service-" + std::to_string(s);
        // The host notices the close in its own time, so the test waits for the event instead of
        // reading the list at once.
        JsonValue end = simulator_.waitForEvent("end", "\"listener\": \"" + listener + "\"");
        ASSERT_FALSE(end.isNull()) << listener;
        EXPECT_EQ(end["how"].text(), "fin") << listener;
        PiCoServer* server = nullptr;
        ASSERT_EQ(object->getServer(s, &server, 3), 0u);
        // The expectation comes from the service's own record: a service with no end request just
        // closes, and the host must then have seen the close without a datastream.
        const bool hasEndDatastream = server->parms().serviceRecord->endRequestLength != 0;
        EXPECT_EQ(end["endDatastream"].boolean(), hasEndDatastream) << listener;
        EXPECT_EQ(server->connectCount(), 0);
    }
    // A sweep over the checks the host made during the whole conversation, so a violation that
    // didn't fail a call is still reported.
    for (const JsonValue& check : simulator_.events("check")) {
        EXPECT_NE(check["result"].text(), "fail") << check["check"].text();
    }
}

// Scripted start-server results drive the retry. Codes 8000 to 8299 are retried after a forced
// validation, up to five attempts, unless the prompt mode is 2; other codes end the connect at
// once.
TEST_F(SystemConnections, AConnectRetriesSecurityFailuresUpToFiveAttemptsUnlessPromptingIsNever) {
    struct Case {
        const char* name;
        uint32_t promptMode;
        std::vector<uint32_t> script;  // the start-server results before the real exchange
        uint32_t rc;
        int attempts;
    };
    const Case cases[] = {
        {"never: the first security failure", 2, {8011}, 8011, 1},
        {"if necessary: five attempts, the fifth code", 0, {8001, 8002, 8003, 8004, 8005, 8006}, 8005, 5},
        {"always prompts too", 1, {8000, 8299, 8100, 8200, 8250}, 8250, 5},
        {"below the security codes", 0, {7999}, 7999, 1},
        {"above the security codes", 0, {8300}, 8300, 1},
        {"the range is inclusive", 0, {8000, 8299}, 0, 3},
        {"success after two failures", 0, {8011, 8011}, 0, 3},
    };
    start(strict(8) + ", " + strict(4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each case, since both the script position and the validated state
        // would carry over.
        PiCoSystem* object = make();
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->setPromptMode(c.promptMode), 0u);
        StartServer& link = linkOf(object);
        link.script = c.script;
        HostSignon::signons = 0;
        HostSignon::forced = 0;
        // Deliberately not null and never dereferenced: it shows that a failed connect clears the
        // caller's pointer.
        PiCoServer* server = reinterpret_cast<PiCoServer*>(0x1);
        EXPECT_EQ(object->connect(4, &server), c.rc);
        EXPECT_EQ(link.attempts, c.attempts);
        EXPECT_EQ(HostSignon::signons.load(), c.attempts);
        // A validation is forced between attempts and not after the last: five attempts force
        // four, a single attempt none.
        EXPECT_EQ(HostSignon::forced.load(), c.attempts - 1);
        uint32_t count = 0;
        EXPECT_EQ(object->isConnected(4, &count), c.rc == 0 ? 0u : 8409u);
        if (c.rc == 0) {
            EXPECT_NE(server, nullptr);
        } else {
            EXPECT_EQ(server, nullptr);
            PiCoServer* made = nullptr;
            EXPECT_EQ(object->getServer(4, &made, 3), 0u);  // the server stays in its slot
        }
        object->disconnect(101, 1);
    }
}

// The same retry with refusals that come from the host. Each case needs a simulator of its own,
// because failFirst counts refusals from the simulator's start.
TEST_F(SystemConnections, TheHostRefusingTheStartServerIsRetriedAndCounted) {
    struct Case {
        int failures;
        uint32_t promptMode;
        int attempts;
        bool connects;
    };
    // Five refusals use up all attempts. After two, the third attempt connects. With prompt mode 2
    // the first refusal is final, though the host would refuse twice more.
    const Case cases[] = {{5, 0, 5, false}, {2, 0, 3, true}, {3, 2, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        HostSimulator simulator;
        std::string configuration = std::string("{") + kUsers + ", \"services\": [" + strict(8) +
                                    ", {\"service\": 4, \"mode\": \"strict\", \"failFirst\": {\"count\": " +
                                    std::to_string(c.failures) + ", \"codes\": [3, 11]}}]}";
        std::string why;
        ASSERT_TRUE(simulator.start(configuration, &why)) << why;
        // Points the mapper lookup at this case's simulator, which has to happen before the object
        // connects.
        hlx::transport::setServerMapperPortForTesting(simulator.mapperPort());
        PiCoSystem* object = make();
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->setPromptMode(c.promptMode), 0u);
        const uint32_t rc = object->connect(4, nullptr);
        // Counted by hand because eventsOn() looks at the fixture's simulator, which isn't started
        // in this test.
        size_t requests = 0;
        for (const JsonValue& e : simulator.events("received")) {
            requests += e["listener"].text() == "service-4" && e["header"]["requestId"].text() == "7002" ? 1 : 0;
        }
        EXPECT_EQ(requests, static_cast<size_t>(c.attempts));
        if (c.connects) {
            EXPECT_EQ(rc, 0u);
        } else {
            // Checks the range that makes a code retryable, not the exact code.
            EXPECT_GE(rc, 8000u);
            EXPECT_LE(rc, 8299u);
        }
        // Each forced validation asked the signon server again.
        size_t validations = 0;
        for (const JsonValue& e : simulator.events("received")) {
            validations += e["listener"].text() == "service-8" && e["header"]["requestId"].text() == "7004" ? 1 : 0;
        }
        // The first attempt validates because the object is new, the later ones because they are
        // forced, so three attempts mean three validations at the signon server.
        EXPECT_EQ(validations, static_cast<size_t>(c.attempts));
        object->disconnect(101, 0);
    }
}

TEST_F(SystemConnections, ASignonThatFailsEndsTheConnectWithoutAnAttempt) {
    start(strict(8) + ", " + strict(4));
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    // 8015 lies in the range that is retried when the start-server exchange returns it. Coming
    // from the signon it ends the connect: one signon, no attempt.
    HostSignon::refuseWith = 8015;
    EXPECT_EQ(object->connect(4, nullptr), 8015u);
    EXPECT_EQ(linkOf(object).attempts, 0);
    EXPECT_EQ(HostSignon::signons.load(), 1);
    HostSignon::refuseWith = 0;
    // A wrong password: the signon server refuses, nothing is retried.
    PiCoSystem* wrong = make("Wrong1");
    ASSERT_NE(wrong, nullptr);
    const uint32_t rc = wrong->connect(4, nullptr);
    EXPECT_NE(rc, 0u);
    // The link was never asked, so the refusal came before any start-server exchange.
    EXPECT_EQ(linkOf(wrong).attempts, 0);
    EXPECT_EQ(wrong->isValidated(), 0u);
    EXPECT_EQ(object->connect(0, nullptr), 8406u);  // slot 0 is only for connections by name
}

// Runs connectByName() through its argument checks and both ways to a port. A given port switches
// the object to port lookup mode 2, and the mode stays that way afterwards; a name is looked up in
// mode 0 and leaves the mode alone.
TEST_F(SystemConnections, ConnectionsByNameAndPortUseSlotZero) {
    start(strict(8) + ", " + strict(4));
    struct Case {
        const char* name;
        const char* serviceName;
        bool port;
        uint32_t portMode;
        uint32_t rc;
        uint32_t portModeAfter;
    };
    const Case cases[] = {
        {"neither name nor port", nullptr, false, 0, 8406, 0},
        {"an empty name", "", false, 0, 8406, 0},
        {"a name while the port comes from the override", "vq-database", false, 2, 8407, 2},
        {"a port and no name", nullptr, true, 0, 0, 2},
        {"a name through the server mapper", "vq-database", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PiCoSystem* object = make();
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->setPortLkupMode(c.portMode), 0u);
        // The listener's actual port from the simulator; 0 stands for no port given.
        const uint32_t port = c.port ? simulator_.port("service-4") : 0;
        // Signed on first: with port lookup mode 2 the signon server, too, would be sought at its
        // table port.
        if (c.port) ASSERT_EQ(object->signon(), 0u);
        PiCoServer* server = nullptr;
        EXPECT_EQ(object->connectByName(c.serviceName, port, &server), c.rc);
        EXPECT_EQ(object->getPortLkupMode(), c.portModeAfter);
        if (c.rc == 0) {
            ASSERT_NE(server, nullptr);
            PiCoServer* slot0 = nullptr;
            EXPECT_EQ(object->getServer(0, &slot0, 2), 0u);
            EXPECT_EQ(slot0, server);
            uint16_t remote = 0;
            EXPECT_EQ(server->getRemotePort(&remote), 0u);
            // Both successful cases must end at the same listener, whether the port was given or
            // found through the mapper.
            EXPECT_EQ(remote, simulator_.port("service-4"));
            EXPECT_EQ(object->disconnect(0, 0), 0u);
        }
    }
    PiCoSystem* wide = make();
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->connectByNameW(u"vq-database", 0, nullptr), 0u);
    uint32_t count = 0;
    EXPECT_EQ(wide->isConnected(0, &count), 0u);
    EXPECT_EQ(count, 1u);
}

TEST_F(SystemConnections, ConnectedStateDisconnectAndWorkQueuesOfOneAnyAndAllServices) {
    start(strict(8) + ", " + strict(4));
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    // With nothing connected, disconnecting all services succeeds, while a single service without
    // a server gives 8409 and a number that isn't a service 8406.
    EXPECT_EQ(object->disconnect(101, 0), 0u);  // nothing ever connected
    EXPECT_EQ(object->disconnect(3, 0), 8409u);
    EXPECT_EQ(object->disconnect(19, 0), 8406u);
    // A rejected service number still sets the count, so the 9 has to become 0.
    uint32_t count = 9;
    EXPECT_EQ(object->isConnected(99, &count), 8406u);
    EXPECT_EQ(count, 0u);
    PiCoServerWorkQueue* queue = nullptr;
    EXPECT_EQ(object->getServerWorkQueue(4, nullptr), 4014u);
    EXPECT_EQ(object->getServerWorkQueue(4, &queue), 8409u);
    EXPECT_EQ(object->getServerWorkQueueValue(4), nullptr);
    EXPECT_EQ(object->getServer(4, nullptr, 0), 8999u);
    PiCoServer* server = nullptr;
    EXPECT_EQ(object->getServer(19, &server, 0), 8406u);

    ASSERT_EQ(object->connect(4, nullptr), 0u);
    ASSERT_EQ(object->connect(4, &server), 0u);  // a second user of the same connection
    EXPECT_EQ(server->connectCount(), 2);
    EXPECT_EQ(object->isConnected(100, &count), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(object->isConnected(101, &count), 8409u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(object->isConnected(4, nullptr), 0u);
    // Lookup mode 1 refuses a connected server with 8401 and clears the pointer, which until here
    // held the server from the connect above.
    EXPECT_EQ(object->getServer(4, &server, 1), 8401u);
    EXPECT_EQ(server, nullptr);
    // The same call gave 8409 before the connect: the work queue can be had only once the service
    // is connected.
    ASSERT_EQ(object->getServerWorkQueue(4, &queue), 0u);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(object->getServerWorkQueueValue(4), queue);
    EXPECT_NE(queue->getCorrelationId(), 0u);

    EXPECT_EQ(object->disconnect(4, 0), 0u);  // one count back: still connected
    EXPECT_EQ(object->isConnected(4, &count), 0u);
    EXPECT_EQ(object->disconnect(4, 0), 0u);
    EXPECT_EQ(object->isConnected(4, &count), 8409u);
    EXPECT_EQ(count, 0u);
    // Unlike service 3 at the start of the test, service 4 still has its server in the slot, so a
    // surplus disconnect succeeds instead of giving 8409.
    EXPECT_EQ(object->disconnect(4, 0), 0u);  // a server without users counts nothing down
    ASSERT_EQ(object->connect(4, nullptr), 0u);
    ASSERT_EQ(object->connect(4, nullptr), 0u);
    EXPECT_EQ(object->disconnect(4, 1), 0u);  // forced: closed whatever the count
    EXPECT_EQ(object->isConnected(4, &count), 8409u);
}

TEST_F(SystemConnections, ALookupByNameReturnsWhileAConnectWaitsForAHostThatNeverAnswers) {
    // The hanging listener has a name but no service number, so the test reaches it by its port.
    start(strict(8) + ", {\"hanging\": true, \"name\": \"hang\"}");
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    const uint32_t port = simulator_.port("hang");
    ASSERT_NE(port, 0u);
    ASSERT_EQ(object->signon(), 0u);  // the port mode of the connect would apply to the signon server too
    // The waits below are fitted to these two seconds: 500 ms before the lookups and one second
    // after them, about 1.5 s in all if the lookups are quick. Longer waits would run into the
    // time-out and break the check that the connect is still pending.
    ASSERT_EQ(object->setConnectTimeout(2), 0u);
    // The future of std::async waits in its destructor, so even a failed assertion below can't end
    // the test, and destroy the object, while the connect is still using it.
    auto connecting = std::async(std::launch::async, [&] { return object->connectByName(nullptr, port, nullptr); });
    ASSERT_EQ(connecting.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    const auto begin = std::chrono::steady_clock::now();
    PiCoSystem* found = nullptr;
    EXPECT_EQ(PiCoSystem::getObjectByName(nullptr, &found, 2, 1), 8504u);  // none connected yet
    // The third argument makes the difference: with 2 the search wants a connected object and
    // gives 8504, with 1 it accepts this one in the middle of its connect.
    EXPECT_EQ(PiCoSystem::getObjectByName("127.0.0.1", &found, 1, 1), 0u);
    EXPECT_EQ(found, object);
    PiCoSystem::releaseObject(found);
    uint32_t count = 0;
    // Slot 0 is being connected right now, and the answer is 8409 at once instead of a wait for
    // the outcome. The time limit below covers this call as well.
    EXPECT_EQ(object->isConnected(0, &count), 8409u);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    EXPECT_EQ(connecting.wait_for(std::chrono::seconds(1)), std::future_status::timeout);  // still connecting
    EXPECT_NE(connecting.get(), 0u);  // the connect time-out ends it
}

TEST_F(SystemConnections, AConversionTableDownloadConnectsTheCentralServerUnattended) {
    start(strict(8) + ", " + strict(1));
    // Has to come before the central connection is opened, as it registers the providers that do
    // the opening.
    registerCommProviders();
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    {
        // The inner block ends this connection's life, and its destruction gives back the connect
        // count that is checked after the block.
        std::unique_ptr<NlCentralConnection> central = hlx::nls::providedOpenCentral(object, "13488 to 37");
        ASSERT_NE(central, nullptr);
        EXPECT_TRUE(central->hasServerHandle());
        EXPECT_EQ(central->systemName(), "127.0.0.1");
        EXPECT_EQ(object->getResourceSignon(), 1u);
        EXPECT_STREQ(object->getResourceText(), "13488 to 37");
        EXPECT_EQ(object->security().getUseWaitDialog(), 0u);
        EXPECT_EQ(object->isConnected(1, nullptr), 0u);
        EXPECT_NE(central->nextCorrelationId(), 0u);
        EXPECT_EQ(central->serverDataLength(), 0u);
        const uint8_t data[3] = {1, 2, 3};
        central->setServerData(data, 3);
        EXPECT_EQ(central->serverDataLength(), 3u);
    }
    EXPECT_EQ(object->isConnected(1, nullptr), 8409u);  // one count back when the download ends
    PiCoSystem* other = make("Wrong1");
    ASSERT_NE(other, nullptr);
    std::unique_ptr<NlCentralConnection> refused = hlx::nls::providedOpenCentral(other, "text");
    // A refused signon still returns a connection object, so callers have to ask hasServerHandle()
    // and not test the pointer.
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->hasServerHandle());
    EXPECT_EQ(refused->systemName(), "127.0.0.1");
}

TEST_F(SystemConnections, AMissingTableIsDownloadedThroughTheApplicationsObjectWhichKeepsItsSettings) {
    start(strict(8) + ", " + strict(1),
          R"(, "central": {"tables": ")" + std::string(HLX_BINARY_DIR) + R"(/nltables"})");
    registerCommProviders();
    hlx::test::installShippedCatalogues();
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    // The application holds its own central-server connection and its own resource text.
    PiCoServer* own = nullptr;
    // Brings the connect count to 1 before the download, so that the check at the end can tell
    // whether the download gave back exactly what it took.
    ASSERT_EQ(object->connect(1, &own), 0u);
    ASSERT_EQ(object->setResourceText("the application's own"), 0u);
    // A common directory of the test's own, and no copy to fall back on: the table can only come from
    // the host.
    static std::string common;
    common = path("common");
    ASSERT_EQ(mkdir(common.c_str(), 0700), 0);
    const NlPathsProvider previous = nlSetPathsProvider({[] { return common; }, [] { return std::string(); }});
    // The two code pages in hexadecimal, four digits each: 273 is 0111 and 13488 is 34b0.
    const std::string name = "011134b0.tbl";
    const std::string saved = common + "/" + name;

    // Emptied first, so that the messages gathered below belong to this lookup. They and the
    // host's faults explain a missing table in the assertion's output.
    SvMessage::clearMessageList();
    const PiNlConversionTable* table = nlTableCacheGet(273, 13488, object);
    std::string messages;
    // The message list is shared by the process and has to be locked while it is walked.
    SvMessage::lockMessageList();
    for (const SvMessage& message : SvMessage::messageList) messages += PiWString(message.getText()).toNarrow() + "\n";
    SvMessage::unlockMessageList();
    for (const auto& fault : simulator_.events("fault")) messages += fault["reason"].text() + "\n";
    ASSERT_NE(table->tableData(), nullptr) << messages;
    EXPECT_EQ(simulator_.events("table-request").size(), 1u);
    std::ifstream made(saved, std::ios::binary), generated(std::string(HLX_BINARY_DIR) + "/nltables/Shared/" + name,
                                                            std::ios::binary);
    // Compares the saved copy byte for byte with the table file the simulator served.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(made), {}),
              std::string(std::istreambuf_iterator<char>(generated), {}));
    // The object is as the application left it, its connection still open.
    EXPECT_EQ(object->getResourceSignon(), 0u);
    EXPECT_STREQ(object->getResourceText(), "the application's own");
    // The wait dialog is off while a download holds its connection and must be on again
    // afterwards.
    EXPECT_EQ(object->security().getUseWaitDialog(), 1u);
    EXPECT_EQ(object->isConnected(1, nullptr), 0u);
    EXPECT_EQ(own->connectCount(), 1);
    EXPECT_TRUE(simulator_.events("fault").empty());
    nlSetPathsProvider(previous);
}

// A server counts as connected for these tests whenever it exists.
bool alwaysConnected(PiCoServer*) { return true; }
// Replaces only the connected test; the other operation is left null. With it the option test can
// make a server count as up without a host.
const hlx::comm::ServerSlotOps kConnectedServers{nullptr, &alwaysConnected};

// Starts no simulator, as nothing here connects. Each option is set, read back through its getter
// and also read from the server's tuning, then set again while the server counts as connected.
TEST_F(SystemConnections, TheOptionsOfAServiceChangeOnlyWhileItIsDown) {
    struct Option {
        const char* name;
        std::function<uint32_t(PiCoSystem&, uint32_t value, uint32_t service)> set;
        std::function<uint32_t(PiCoSystem&, uint32_t service)> get;
        std::function<uint32_t(const PiCoTuning&)> field;
        uint32_t value;     // set, then read back as `stored`
        uint32_t stored;
        uint32_t fallback;  // what the getter answers when no server can be had
    };
    // The value and the stored result differ where a setter normalizes: switches turn 7 or 3 into
    // 1, a 0 for the send maximum or the sends threshold becomes 2147483647, and a send buffer of
    // 70000 is cut to 65536.
    const Option options[] = {
        {"nagling", [](PiCoSystem& o, uint32_t v, uint32_t s) { return o.setNagling(v, s); },
         [](PiCoSystem& o, uint32_t s) { return o.getNagling(s); },
         [](const PiCoTuning& t) { return t.nagleEnabled() ? 1u : 0u; }, 7, 1, 0},
        {"keep-alive", [](PiCoSystem& o, uint32_t v, uint32_t s) { return o.setKeepAlive(v, s); },
         [](PiCoSystem& o, uint32_t s) { return o.getKeepAlive(s); },
         [](const PiCoTuning& t) { return t.keepAlivesEnabled() ? 1u : 0u; }, 3, 1, 0},
        {"flush sends all", [](PiCoSystem& o, uint32_t v, uint32_t s) { return o.setFlushSendsAll(v, s); },
         [](PiCoSystem& o, uint32_t s) { return o.getFlushSendsAll(s); },
         [](const PiCoTuning& t) { return t.flushSendsAll() ? 1u : 0u; }, 0, 0, 1},
        {"send max size", [](PiCoSystem& o, uint32_t v, uint32_t s) { return o.setSendMaxSize(v, s); },
         [](PiCoSystem& o, uint32_t s) { return o.getSendMaxSize(s); },
         [](const PiCoTuning& t) { return t.sendMaxSize; }, 0, 2147483647, 2147483647},
        {"sends threshold", [](PiCoSystem& o, uint32_t v, uint32_t s) { return o.setSendNSendsThold(v, s); },
         [](PiCoSystem& o, uint32_t s) { return o.getSendNSendsThold(s); },
         [](const PiCoTuning& t) { return t.sendMaxCount; }, 0, 2147483647, 0},
        {"receive buffer", [](PiCoSystem& o, uint32_t v, uint32_t s) { return o.setReceiveBufSize(v, s); },
         [](PiCoSystem& o, uint32_t s) { return o.getReceiveBufSize(s); },
         [](const PiCoTuning& t) { return t.recvCacheSize; }, 12345, 12345, 0},
        {"send time-out", [](PiCoSystem& o, uint32_t v, uint32_t s) { return o.setSendTimeout(v, s); },
         [](PiCoSystem& o, uint32_t s) { return o.getSendTimeout(s); },
         [](const PiCoTuning& t) { return t.sendTimeout; }, 30, 30, 0},
        {"receive time-out", [](PiCoSystem& o, uint32_t v, uint32_t s) { return o.setReceiveTimeout(v, s); },
         [](PiCoSystem& o, uint32_t s) { return o.getReceiveTimeout(s); },
         [](const PiCoTuning& t) { return t.recvTimeout; }, 40, 40, 0},
        {"socket send buffer", [](PiCoSystem& o, uint32_t v, uint32_t s) { return o.setWSSendBufferSize(v, s); },
         [](PiCoSystem& o, uint32_t s) { return o.getWSSendBufferSize(s); },
         [](const PiCoTuning& t) { return t.wsSendBufferSize; }, 8192, 8192, 0xFFFFFFFF},
        {"socket receive buffer", [](PiCoSystem& o, uint32_t v, uint32_t s) { return o.setWSRecvBufferSize(v, s); },
         [](PiCoSystem& o, uint32_t s) { return o.getWSRecvBufferSize(s); },
         [](const PiCoTuning& t) { return t.wsRecvBufferSize; }, 4096, 4096, 0xFFFFFFFF},
        {"send buffer and threshold",
         [](PiCoSystem& o, uint32_t v, uint32_t s) { return o.setSendBufSizeAndThold(v, v / 2, s); },
         [](PiCoSystem& o, uint32_t s) { return o.getSendBufSize(s); },
         [](const PiCoTuning& t) { return t.sendCacheSize; }, 70000, 65536, 0},
    };
    for (const Option& option : options) {
        SCOPED_TRACE(option.name);
        PiCoSystem* object = make();
        ASSERT_NE(object, nullptr);
        // A getter on a fresh object makes the server and answers the service's default.
        PiCoServer reference(4, nullptr);
        EXPECT_EQ(option.get(*object, 4), option.field(reference.parms().tuning));
        PiCoServer* server = nullptr;
        // Mode 3 hands out the server while it is down, which gives direct access to the tuning
        // the setter is about to change.
        EXPECT_EQ(object->getServer(4, &server, 3), 0u);
        EXPECT_EQ(option.set(*object, option.value, 4), 0u);
        EXPECT_EQ(option.get(*object, 4), option.stored);
        EXPECT_EQ(option.field(server->parms().tuning), option.stored);
        // Without a server (service 19) the getter answers its fallback and the setter the code.
        EXPECT_EQ(option.get(*object, 19), option.fallback);
        EXPECT_EQ(option.set(*object, option.value, 19), 8406u);
        hlx::comm::setServerSlotOps(&kConnectedServers);
        const PiCoTuning before = server->parms().tuning;
        // Sends 1 for the option stored as 0 and 0 for the rest; the answer must be 8401 whatever
        // the value.
        EXPECT_EQ(option.set(*object, option.stored == 0 ? 1 : 0, 4), 8401u);
        // Compares the whole tuning, so a refused setter may not have touched a neighbouring field
        // either.
        EXPECT_EQ(std::memcmp(&before, &server->parms().tuning, sizeof(before)), 0);
        // Put back before the next round, whose new server must count as down again for its setter
        // to work.
        hlx::comm::setServerSlotOps(nullptr);
    }
    PiCoSystem* object = make();
    ASSERT_NE(object, nullptr);
    // 1024 is below the threshold of 4096, so both getters answer 4096.
    ASSERT_EQ(object->setSendBufSizeAndThold(1024, 4096, 2), 0u);  // the size raised to the threshold
    EXPECT_EQ(object->getSendBufSize(2), 4096u);
    EXPECT_EQ(object->getSendNBytesThold(2), 4096u);
    ASSERT_EQ(object->setNagling(1, 2), 0u);  // nagling on: no send buffering
    EXPECT_EQ(object->getSendBufSize(2), 0u);
    EXPECT_EQ(object->getSendNBytesThold(2), 0u);
}

}  // namespace
