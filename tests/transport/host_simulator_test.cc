// The host simulator fixture with the library's TCP socket: it starts and names its ports, its
// server mapper answers the library's port lookup, a seed exchange runs over a real connection, and
// its faults (a mapper that closes, a listener that never accepts, a refused configuration) reach the
// client as a host's would.
#include <gtest/gtest.h>

#include <string>

#include "service/trace_stream.h"
#include "support/hex_bytes.h"
#include "support/host_simulator.h"
#include "transport/pi_co_parms.h"
#include "transport/pi_co_tcp_socket.h"
#include "transport/server_mapper.h"
#include "transport/transport_fixture.h"

namespace {

using hlx::test::HostSimulator;
using hlx::test::JsonValue;

// Runs the library's socket against a separately started simulator and checks both ends of each
// exchange. A test starts a simulator, reads a listener's port by name and steers the socket
// there, through the redirected mapper or through portOverride. It then compares the socket's
// return codes with the events the simulator reports. The mapper port and connect slice overrides
// are shared by the process, so the fixture clears them after each test. The last test checks the
// JSON reader behind those events by itself.
constexpr const char* kConfiguration = R"({
  "host": {"passwordLevel": 2},
  "users": [{"user": "TESTER", "password": "not-a-real-one"}],
  "services": [{"service": 8}, {"service": 4}, {"hanging": true, "name": "hang"}]
})";

class HostSimulatorTest : public hlx::test::TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        // A skip raised in SetUp keeps the test body from running, while TearDown still runs, so a
        // machine that cannot host the simulator reports a skip and not a failure.
        std::string reason = HostSimulator::unavailableReason();
        if (!reason.empty()) GTEST_SKIP() << reason;
    }
    void TearDown() override {
        hlx::transport::setServerMapperPortForTesting(0);
        PiCoTcpSocket::setConnectSliceForTesting(0);
        TransportTest::TearDown();
    }
    void start(HostSimulator& simulator, const std::string& configuration = kConfiguration) {
        std::string why;
        ASSERT_TRUE(simulator.start(configuration, &why)) << why;
    }
};

TEST_F(HostSimulatorTest, StartsOutsideTheRootAndNamesItsListeners) {
    HostSimulator simulator;
    start(simulator);
    EXPECT_GT(simulator.pid(), 0);
    EXPECT_NE(simulator.port("service-8"), 0);
    EXPECT_NE(simulator.port("service-4"), 0);
    EXPECT_NE(simulator.port("hang"), 0);
    EXPECT_NE(simulator.mapperPort(), 0);
    EXPECT_TRUE(simulator.unbound().empty());
    for (const HostSimulator::Listener& l : simulator.listeners()) EXPECT_EQ(l.address, "127.0.0.1") << l.name;
    // Index 0 relies on service 8 being the first entry of kConfiguration; reordering the services
    // breaks this line.
    EXPECT_EQ(simulator.listeners()[0].serviceName, "vq-signon");
    // The configuration holds clear passwords: it lives beside the root, never inside it.
    EXPECT_NE(simulator.directory().rfind(root(), 0), 0u) << simulator.directory();
    EXPECT_EQ(simulator.stop(), 0);
    EXPECT_EQ(simulator.events("stop").at(0)["reason"].text(), "SIGTERM");
}

TEST_F(HostSimulatorTest, TheMapperAnswersThePortLookupOfTheLibrary) {
    HostSimulator simulator;
    start(simulator);
    hlx::transport::setServerMapperPortForTesting(simulator.mapperPort());
    attrs_.portLookupMode = 0;
    PiCoParms parms(8, &attrs_);
    PiCoTcpSocket socket(nullptr, &parms, hlx::os::kInvalidSocket, IPAddr(), 0);
    // The address is set by hand because getHostPort is called here without a connect before it.
    ASSERT_EQ(socket.remoteAddress().set("127.0.0.1"), 0u);
    ASSERT_EQ(socket.getHostPort(), 0u);
    EXPECT_EQ(socket.remotePort(), simulator.port("service-8"));
    JsonValue request = simulator.waitForEvent("mapper-request");
    // Ten bytes are the nine characters of the name plus the NUL written out in the literal: the
    // request carries its terminator.
    EXPECT_EQ(request["hex"].text(), hlx::test::toHex(reinterpret_cast<const uint8_t*>("vq-signon\0"), 10));
}

TEST_F(HostSimulatorTest, ASeedExchangeOverTheLibrarysSocket) {
    HostSimulator simulator;
    start(simulator);
    PiCoParms parms(4, &attrs_);
    parms.portOverride = simulator.port("service-4");
    TraceStream trace("Comm-Base", 0);
    PiCoTcpSocket socket(&trace, &parms, hlx::os::kInvalidSocket, IPAddr(), 0);
    ASSERT_EQ(socket.connect(), 0u);
    // The first four bytes give the total length, 28, high byte first. Bytes 18 and 19 are the
    // request id 7001 that the end event repeats, and the last eight are the client seed, read
    // back as 0102030405060708.
    const uint8_t seedRequest[28] = {0, 0, 0, 28, 2, 0, 0xE0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x70, 0x01,
                                     1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(socket.send(seedRequest, sizeof seedRequest), 0u);
    ASSERT_EQ(socket.flush(), 0u);
    uint8_t reply[32] = {};
    uint32_t length = sizeof reply;
    ASSERT_EQ(socket.receive(reply, &length, sizeof reply), 0u);
    ASSERT_EQ(length, 32u);
    EXPECT_EQ(reply[3], 32);
    EXPECT_EQ(reply[5], 2);  // the password level
    EXPECT_EQ(reply[19], 0x01);
    JsonValue seeds = simulator.waitForEvent("seeds");
    EXPECT_EQ(seeds["clientSeed"].text(), "0102030405060708");
    // The server seed is the tail of the 32-byte reply, bytes 24 to 31.
    EXPECT_EQ(seeds["serverSeed"].text(), hlx::test::toHex(reply + 24, 8));
    EXPECT_EQ(socket.disconnect(0), 0u);
    // The simulator notices the close in its own time, so the test waits for the event instead of
    // reading the list at once.
    JsonValue end = simulator.waitForEvent("end", "\"fin\"");
    ASSERT_FALSE(end.isNull());
    EXPECT_EQ(end["lastDatastream"]["requestId"].text(), "7001");
}

TEST_F(HostSimulatorTest, FaultsReachTheClientAsAHostsWould) {
    HostSimulator simulator;
    start(simulator, R"({"mapper": {"close": true}, "services": [{"service": 8}, {"hanging": true, "name": "hang"}]})");
    hlx::transport::setServerMapperPortForTesting(simulator.mapperPort());
    attrs_.portLookupMode = 0;
    {
        // The block ends this socket and its parms before attrs_, which they were given by
        // pointer, changes for the second fault.
        PiCoParms parms(8, &attrs_);
        PiCoTcpSocket socket(nullptr, &parms, hlx::os::kInvalidSocket, IPAddr(), 0);
        ASSERT_EQ(socket.remoteAddress().set("127.0.0.1"), 0u);
        EXPECT_EQ(socket.getHostPort(), 8405u);  // closed without an answer
    }
    attrs_.portLookupMode = 2;
    attrs_.timeout = 3;
    PiCoTcpSocket::setConnectSliceForTesting(10);
    // No service 13 is configured; the connect reaches the hanging listener through portOverride.
    PiCoParms parms(13, &attrs_);
    parms.portOverride = simulator.port("hang");
    PiCoTcpSocket socket(nullptr, &parms, hlx::os::kInvalidSocket, IPAddr(), 0);
    EXPECT_EQ(socket.connect(), 8411u);  // the listener's queue is full: the connect times out

    HostSimulator refused;
    std::string why;
    EXPECT_FALSE(refused.start(R"({"address": "192.0.2.1"})", &why));
    EXPECT_NE(why.find("not a loopback address"), std::string::npos) << why;
    // The same object is started again after a refusal, and why must now hold the new reason.
    EXPECT_FALSE(refused.start("{\"services\": [", &why));
    EXPECT_NE(why.find("not valid JSON"), std::string::npos) << why;
}

TEST(JsonValue, ReadsTheFormsOfTheSimulatorsLines) {
    JsonValue v;
    ASSERT_TRUE(JsonValue::parse(R"({"a": [1, -2.5e1, true, null], "b": {"c": "x\"\u00e9\ud83d\ude00"}})", &v));
    EXPECT_EQ(v["a"].size(), 4u);
    EXPECT_EQ(v["a"][1].number(), -25.0);
    EXPECT_TRUE(v["a"][2].boolean());
    EXPECT_TRUE(v["a"][3].isNull());
    // The escape 00e9 becomes the two UTF-8 bytes c3 a9. The surrogate pair d83d de00 joins into
    // the single code point 1F600, four bytes in UTF-8.
    EXPECT_EQ(v["b"]["c"].text(), "x\"\xc3\xa9\xf0\x9f\x98\x80");
    // A missing key yields a null value that can itself be indexed, so chained lookups need no
    // check at each step.
    EXPECT_TRUE(v["missing"]["deeper"].isNull());
    for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "\"\\x\"", "tru", "{} extra"}) {
        EXPECT_FALSE(JsonValue::parse(bad, &v)) << bad;
    }
}

}  // namespace
