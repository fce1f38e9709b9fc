// The signon client's exchanges through real server objects against the host simulator in strict
// mode: each exchange's requests and answers as the transcript shows them (the level-0 retry, the
// refusals before anything is sent, the substitutes the strict host recomputes), every connection
// ended in order, the start-server exchange on a connection that opens, the central server's CCSID,
// a validation by a ticket the flow fetched itself, and no secret in any trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nls/pi_nl_cfg.h"
#include "security/pi_sy_sec.h"
#include "security/sock.h"
#include "service/comm_trace_on.h"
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

constexpr const char* kUsers = R"("users": [
    {"user": "TESTER", "password": "Secret-42"},
    {"user": "DIGITS", "password": "12345"},
    {"user": "\u00fdves", "password": "p\u00fdss"},
    {"user": "CHANGER", "password": "old1"}])";

// Each test runs real client code against its own simulator and then reads the simulator's events,
// so the checks rest on what went over the wire and not on what the client says it did.
class SignonExchanges : public hlx::test::TransportTest {
  public:
    void SetUp() override {
        TransportTest::SetUp();
        std::string reason = HostSimulator::unavailableReason();
        // The skip leaves SetUp here and the test's body doesn't run, but TearDown still does, so
        // TearDown may not rely on anything set below.
        if (!reason.empty()) GTEST_SKIP() << reason;
        hlx::test::installShippedTables();  // the SHA-1 form's user IDs convert through the 37 table
        attrs_.portLookupMode = 0;
        // The connections that open with a start-server exchange run it through a security object
        // holding the test user.
        startServer_.setSystemName("127.0.0.1");
        startServer_.setUserIDW(u"TESTER");
        startServer_.setPasswordW(u"Secret-42");
        attrs_.pSecurity = &startServer_;
    }
    void TearDown() override {
        // The mapper port is a setting outside this fixture. It is put back so that later tests
        // don't look for a simulator that has gone.
        hlx::transport::setServerMapperPortForTesting(0);
        TransportTest::TearDown();
    }
    // Takes the inside of the "host" object as JSON text and starts strict listeners for services
    // 8, 1 and 4. The mapper port is set after the start, so lookups made from then on reach this
    // simulator. A failed ASSERT leaves only this helper, not the test that called it.
    void start(const std::string& host) {
        std::string configuration = "{\"host\": {" + host + "}, " + kUsers +
                                    ", \"services\": [{\"service\": 8, \"mode\": \"strict\"}, {\"service\": 1, "
                                    "\"mode\": \"strict\"}, {\"service\": 4, \"mode\": \"strict\"}]}";
        std::string why;
        ASSERT_TRUE(simulator_->start(configuration, &why)) << why << "\n" << configuration;
        hlx::transport::setServerMapperPortForTesting(simulator_->mapperPort());
    }
    // The request identifiers the simulator received, in order, without the end-of-connection
    // datastreams (signon 7006, database 1FFF, central 1400).
    std::vector<std::string> received() const {
        // With the end datastreams left out, an expected list names just the requests of the
        // exchanges, whichever services were used.
        std::vector<std::string> ids;
        for (const JsonValue& e : simulator_->events("received")) {
            const std::string id = e["header"]["requestId"].text();
            if (id != "7006" && id != "1FFF" && id != "1400") ids.push_back(id);
        }
        return ids;
    }
    // The hex of the n-th received request with the identifier.
    std::string requestHex(const std::string& id, size_t n = 0) const {
        for (const JsonValue& e : simulator_->events("received")) {
            // The count goes down only for requests with the right identifier, since && stops
            // before n-- for the others. With n = 1 the first match takes n to 0 and the second is
            // returned. Too few matches give an empty string, which the tests read as "not sent".
            if (e["header"]["requestId"].text() == id && n-- == 0) return e["hex"].text();
        }
        return {};
    }
    // Every connection opened has ended: in order (the client's FIN, after its end datastream where
    // the service has one), or with `how` (a connect that failed is closed abortively).
    void expectEveryConnectionEndedInOrder(const char* how = "fin") {
        // The simulator may report an end a little after the client has closed, so this waits up
        // to 100 times 20 ms, about two seconds, before it compares. Connections to the mapper
        // must end with "fin" even when the caller expects another ending for the service.
        const size_t opened = simulator_->events("open").size();
        for (int i = 0; i < 100 && simulator_->events("end").size() < opened; ++i) usleep(20000);
        const std::vector<JsonValue> ends = simulator_->events("end");
        EXPECT_EQ(ends.size(), opened);
        for (const JsonValue& end : ends) {
            const std::string listener = end["listener"].text();
            EXPECT_EQ(end["how"].text(), listener == "mapper" ? "fin" : how) << listener;
        }
    }

    hlx::test::CodePageScope codePages_{1252, 437};
    std::unique_ptr<HostSimulator> simulator_ = std::make_unique<HostSimulator>();
    PiSySec startServer_;
    sock sock_;
};

// The client level of a 0x7003 request (its hex).
std::string clientLevel(const std::string& hex) {
    // The pattern is the code point's length, 8, and its code 1102: twelve hex digits. The two
    // data bytes after it are the next four digits, such as 0002. An empty result means the
    // request had no such code point.
    const size_t at = hex.find("000000081102");
    return at == std::string::npos ? "" : hex.substr(at + 12, 4);
}

TEST_F(SignonExchanges, EachExchangeAsTheHostSeesIt) {
    // One exchange: the host it meets, the call to make, the code it must return, and an optional
    // check of the transcript. A null check means that the return code and the orderly ending are
    // enough.
    struct Case {
        const char* name;
        std::string host;
        std::string faults;  // the signon listener's "faults" object, or empty
        std::function<uint32_t(sock&, const PiCoSystemAttrs&)> run;
        uint32_t rc;
        std::function<void(SignonExchanges&, sock&)> check;
    };
    const Case cases[] = {
        {"one 1/10, then accepted; a later change asks for level 2", "\"passwordLevel\": 2",
         R"({"7003": {"downlevel": 1}})",
         [](sock& s, const PiCoSystemAttrs& a) {
             // The host refuses the first 7003 with 1/10, and the client repeats it at level 0
             // within this same call, so the caller sees plain success.
             uint32_t rc = s.validateSignonInfoW(a, u"tester", u"Secret-42", nullptr);
             if (rc != 0) return rc;
             return s.changePasswordW(a, u"CHANGER", u"old1", u"new2", nullptr);
         },
         0,
         [](SignonExchanges& t, sock&) {
             // Three 7003 requests are expected: the refused one at level 2, its repetition at
             // level 0, and the one of the password change, which starts at level 2 again.
             EXPECT_EQ(clientLevel(t.requestHex("7003", 0)), "0002");
             EXPECT_EQ(clientLevel(t.requestHex("7003", 1)), "0000");
             // The change's own connection: the flag was spent, level 2 again.
             EXPECT_EQ(clientLevel(t.requestHex("7003", 2)), "0002");
             EXPECT_FALSE(t.requestHex("7005").empty());
         }},
        {"two 1/10 give 8006 and the next exchange starts at level 0", "\"passwordLevel\": 2",
         R"({"7003": {"downlevel": 2}})",
         [](sock& s, const PiCoSystemAttrs& a) {
             // The single retry is refused too, so the call fails, and the retry flag is still set
             // afterwards. The extra exchange is made just to show the level it starts with; its
             // own result is dropped and the first code is returned.
             uint32_t rc = s.validateSignonInfoW(a, u"TESTER", u"Secret-42", nullptr);
             EXPECT_TRUE(s.isDownlevelRetry());
             s.exchangeAttrSignon(a, nullptr);
             return rc;
         },
         8006,
         [](SignonExchanges& t, sock&) {
             EXPECT_EQ(clientLevel(t.requestHex("7003", 0)), "0002");
             EXPECT_EQ(clientLevel(t.requestHex("7003", 1)), "0000");
             EXPECT_EQ(clientLevel(t.requestHex("7003", 2)), "0000");
             // No signon information is sent after the second refusal.
             EXPECT_TRUE(t.requestHex("7004").empty());
         }},
        {"password 12345 at level 1 enters as Q12345", "\"passwordLevel\": 1", "",
         [](sock& s, const PiCoSystemAttrs& a) { return s.validateSignonInfoW(a, u"digits", u"12345", nullptr); }, 0,
         [](SignonExchanges& t, sock&) {
             // The header is 20 bytes, or 40 hex digits, so these two digits are the first byte of
             // the template, which names the form of the password.
             EXPECT_EQ(t.requestHex("7004").substr(40, 2), "01");  // the DES form
         }},
        {"an 11-character new password at level 0", "\"passwordLevel\": 0", "",
         [](sock& s, const PiCoSystemAttrs& a) {
             // The new password has eleven characters. The client learns the host's password level
             // from the 7003 exchange and then refuses with 8257, so the 7005 request is not sent.
             return s.changePasswordW(a, u"CHANGER", u"old1", u"elevenchars", nullptr);
         },
         8257, [](SignonExchanges& t, sock&) { EXPECT_EQ(t.received(), std::vector<std::string>{"7003"}); }},
        {"a profile token at server level 1", "\"serverLevel\": 1", "",
         [](sock& s, const PiCoSystemAttrs& a) {
             // The server level also comes from the 7003 reply. At level 1 the call ends with 50
             // and no 7007 follows; the next case makes the same call at level 5, where the token
             // is granted.
             uint8_t token[32];
             return s.generateProfileTokenW(a, u"TESTER", u"Secret-42", 1, 3600, nullptr, token, nullptr);
         },
         50, [](SignonExchanges& t, sock&) { EXPECT_EQ(t.received(), std::vector<std::string>{"7003"}); }},
        {"a profile token at server level 5", "\"serverLevel\": 5", "",
         [](sock& s, const PiCoSystemAttrs& a) {
             uint8_t token[32] = {};
             uint32_t rc = s.generateProfileTokenW(a, u"TESTER", u"Secret-42", 1, 3600, nullptr, token, nullptr);
             // The token handed to the caller must be the one the client keeps. It is compared
             // here because the buffer is gone once this function returns.
             EXPECT_EQ(std::memcmp(token, s.profileToken(), 32), 0);
             return rc;
         },
         0, [](SignonExchanges& t, sock&) { EXPECT_FALSE(t.requestHex("7007").empty()); }},
        {"Kerberos at a host of V5R1", "\"vrm\": \"0x00050100\"", "",
         [](sock& s, const PiCoSystemAttrs& a) {
             // Kerberos has to be chosen before the call. User and password may then be null, and
             // the refusal comes after the exchange has told the client the host's version.
             s.setKerberos(1);
             return s.validateSignonInfoW(a, nullptr, nullptr, nullptr);
         },
         8054, [](SignonExchanges& t, sock&) { EXPECT_EQ(t.received(), std::vector<std::string>{"7003"}); }},
        {"'\u00fd' in a user ID and a DES password (the strict host expects '\u00dd')", "\"passwordLevel\": 0", "",
         [](sock& s, const PiCoSystemAttrs& a) { return s.validateSignonInfoW(a, u"\u00fdves", u"p\u00fdss", nullptr); },
         0, nullptr},
        {"a successful reply without its verify token", "\"passwordLevel\": 2", R"({"7004": {"verifyToken": "missing"}})",
         [](sock& s, const PiCoSystemAttrs& a) { return s.validateSignonInfoW(a, u"TESTER", u"Secret-42", nullptr); },
         8019, nullptr},
        {"a change reply with the other form's token", "\"passwordLevel\": 2",
         R"({"7005": {"verifyToken": "other-form"}})",
         [](sock& s, const PiCoSystemAttrs& a) { return s.changePasswordW(a, u"CHANGER", u"old1", u"new2", nullptr); },
         8019, nullptr},
        {"a wrong password", "\"passwordLevel\": 3", "",
         [](sock& s, const PiCoSystemAttrs& a) { return s.validateSignonInfoW(a, u"TESTER", u"wrong", nullptr); },
         8002, nullptr},
        {"the central server's CCSID", "\"passwordLevel\": 2", "",
         [](sock& s, const PiCoSystemAttrs& a) { return s.exchangeAttrCentral(a, nullptr); }, 0,
         [](SignonExchanges& t, sock& s) {
             // The value is the one configured for the central server, 1140. The list below shows
             // the order: the start-server exchange, 7001 and 7002, has to finish before the 1301
             // request goes out.
             uint32_t ccsid = 0;
             EXPECT_EQ(s.getServerCCSID(&ccsid), 0u);
             EXPECT_EQ(ccsid, 1140u);
             EXPECT_EQ(t.received(), (std::vector<std::string>{"7001", "7002", "1301"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string extra = c.faults.empty() ? "" : ", \"faults\": " + c.faults;
        // The faults belong to the signon listener: the first service of the list.
        std::string configuration = "{\"host\": {" + c.host + "}, " + kUsers +
                                    ", \"central\": {\"ccsid\": 1140}, \"services\": [{\"service\": 8, \"mode\": "
                                    "\"strict\"" + extra + "}, {\"service\": 1, \"mode\": \"strict\"}]}";
        // A new simulator for each case begins with an empty transcript, so request number 0 in a
        // check is the first one of that case.
        simulator_ = std::make_unique<HostSimulator>();
        std::string why;
        ASSERT_TRUE(simulator_->start(configuration, &why)) << why;
        hlx::transport::setServerMapperPortForTesting(simulator_->mapperPort());
        // A new client too, so that state such as the downlevel flag isn't carried from one case
        // into the next.
        sock client;
        EXPECT_EQ(c.run(client, attrs_), c.rc);
        // The client must have let go of its server object, whether the exchange succeeded or
        // failed.
        EXPECT_EQ(client.getServer(), nullptr);
        if (c.check) c.check(*this, client);
        // Checked while the client still exists, so the endings come from the exchange itself and
        // not from the client's destruction.
        expectEveryConnectionEndedInOrder();
    }
}

// Connecting is all the test asks for; the exchange runs inside connect, with the user and
// password of the security object in the attributes.
TEST_F(SignonExchanges, TheStartServerExchangeRunsWhenAConnectionOpens) {
    start("\"passwordLevel\": 3");
    PiCoServer database(4, &attrs_);
    ASSERT_EQ(database.connect(), 0u);
    EXPECT_TRUE(callback_.saw(1150));
    // Ended before the transcript is read, so that the check of the endings at the bottom finds
    // this connection closed.
    database.disconnect(false);
    // The strict host recomputed the substitute of the start-server request.
    bool accepted = false;
    // Looks through all the checks for one that is a substitute, in a 7002 request, for TESTER,
    // and accepted. A single match is enough, and the order of the events doesn't matter.
    for (const JsonValue& e : simulator_->events("check"))
        accepted |= e["check"].text() == "substitute" && e["request"].text() == "7002" &&
                    e["user"].text() == "TESTER" && e["result"].text() == "accepted";
    EXPECT_TRUE(accepted);
    EXPECT_EQ(received(), (std::vector<std::string>{"7001", "7002"}));
    expectEveryConnectionEndedInOrder();
}

// The first reply names password level 4, and the client stops there with 8007. The connection
// never came into use, so its ending is "rst", while the one to the mapper still ends with "fin".
TEST_F(SignonExchanges, AtPasswordLevelFourNoStartServerRequestIsSent) {
    start("\"passwordLevel\": 4");
    PiCoServer database(4, &attrs_);
    EXPECT_EQ(database.connect(), 8007u);
    EXPECT_EQ(received(), std::vector<std::string>{"7001"});
    expectEveryConnectionEndedInOrder("rst");
}

TEST_F(SignonExchanges, ASubstituteThatCannotBeComputedSendsNothing) {
    // The client's ANSI code page by the national-language setting (65000) has no conversion to the
    // host's Unicode, so the password has no form to compute a substitute from.
    theNlCfg.setAnsiCodepage("65000");
    start("\"passwordLevel\": 2");
    const uint32_t rc = sock_.validateSignonInfoW(attrs_, u"TESTER", u"\u00fc", nullptr);
    // Undone before the results are checked, because the setting is global and would otherwise
    // stay in force for the code that follows. The return code was saved for this reason.
    theNlCfg.setAnsiCodepage("");
    EXPECT_EQ(rc, 8007u);
    // The exchange that tells the password level did take place; the 7004 that would carry the
    // substitute did not.
    EXPECT_EQ(received(), std::vector<std::string>{"7003"});
    expectEveryConnectionEndedInOrder();
}

TEST_F(SignonExchanges, NoSecretReachesATraceOrTheCommunicationsTraceFile) {
    start("\"passwordLevel\": 2");
    // Declared outside the block because the text is still searched after tracing has been
    // switched off.
    std::string dump;
    {
        hlx::test::CommTraceOn on(path("comm.trc"));
        ASSERT_EQ(sock_.validateSignonInfoW(attrs_, u"TESTER", u"Secret-42", nullptr), 0u);
        uint8_t token[32];
        ASSERT_EQ(sock_.generateProfileTokenW(attrs_, u"TESTER", u"Secret-42", 1, 600, nullptr, token, nullptr), 0u);
        // The database connection adds a 7002 request, so that all three request kinds checked
        // below are sent while the trace is on.
        PiCoServer database(4, &attrs_);
        ASSERT_EQ(database.connect(), 0u);
        database.disconnect(false);
        dump = on.text();
        // The first 16 digits, eight bytes, are searched for rather than the whole token, so a
        // partial dump of it would be noticed as well.
        EXPECT_FALSE(hlx::test::holdsHexInAnyForm(dump, hlx::test::toHex(token, 32).substr(0, 16))) << "profile token";
    }
    // This and the next check keep the test from passing on nothing: a trace that recorded no
    // exchange would hold no secret either.
    ASSERT_FALSE(dump.empty());
    EXPECT_NE(dump.find("sock::getSignonInfo send"), std::string::npos);
    EXPECT_EQ(dump.find("Secret-42"), std::string::npos);
    for (const char* id : {"7004", "7007", "7002"}) {
        const std::string hex = requestHex(id);
        ASSERT_FALSE(hex.empty()) << id;
        // After the 20-byte header and the template's bytes: the substitute's code point.
        const std::string substitute = hlx::test::codePointData(hex, "1105", id == std::string("7004") ? 42 : 44);
        // Forty digits are 20 bytes, the size of a SHA-1 digest. This also makes sure the code
        // point was found before its bytes are searched for.
        ASSERT_EQ(substitute.size(), 40u) << id;
        EXPECT_FALSE(hlx::test::holdsHexInAnyForm(dump, substitute.substr(0, 16))) << id;
    }
}

TEST_F(SignonExchanges, AValidationByATicketTheFlowFetchedItself) {
    const std::string missing = hlx::test::KerberosRealm::missingTools();
    if (!missing.empty()) GTEST_SKIP() << "the Kerberos KDC programs are not installed: " << missing;
    hlx::test::KerberosRealm realm;
    std::string hostName, why;
    // The realm supplies the host name, and the simulator is given the same name along with the
    // realm's key table, so that the ticket the client fetches is one the simulator can accept.
    ASSERT_TRUE(hlx::test::startRealmForLoopback(realm, &hostName, &why)) << why;
    std::string configuration = std::string("{\"host\": {\"vrm\": \"0x00050300\"}, ") + kUsers +
                                ", \"services\": [{\"service\": 8, \"mode\": \"strict\"}], \"kerberos\": {\"keytab\": \"" +
                                realm.path("service.keytab") + "\", \"hostName\": \"" + hostName + "\"}}";
    ASSERT_TRUE(simulator_->start(configuration, &why)) << why;
    hlx::transport::setServerMapperPortForTesting(simulator_->mapperPort());
    sock_.setKerberos(1);
    std::string dump;
    {
        hlx::test::CommTraceOn on(path("comm.trc"));
        // No user or password is passed: the client has to fetch the ticket during this call. The
        // host is V5R3, so it doesn't meet the 8054 refusal that V5R1 gets.
        ASSERT_EQ(sock_.validateSignonInfoW(attrs_, nullptr, nullptr, nullptr), 0u) << simulator_->errorOutput();
        dump = on.text();
    }
    // Room for ten characters and the terminating null. The client was given no name, so ALICE can
    // only have come out of the exchange.
    char user[11];
    EXPECT_EQ(sock_.getUserID(user), 0u);
    EXPECT_STREQ(user, "ALICE");
    const std::string request = requestHex("7004");
    EXPECT_EQ(request.substr(40, 2), "05");  // the ticket's scheme
    // The ticket's bytes (past its first 32, the token's fixed head) never reach the trace file.
    const std::string ticket = hlx::test::codePointData(request, "1115", 42);
    // The search below takes 32 digits from position 64, so it needs 96. With a shorter ticket it
    // would look for less than the intended 16 bytes.
    ASSERT_GT(ticket.size(), 96u);
    EXPECT_FALSE(hlx::test::holdsHexInAnyForm(dump, ticket.substr(64, 32)));
    expectEveryConnectionEndedInOrder();
}

}  // namespace
