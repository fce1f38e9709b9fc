// The server object against the host simulator: the start-server exchange as the host records and
// checks it (headers, seeds, refusals on demand), a work order through the receive thread, and how
// connections end on the host's side (the service's end-of-connection datastream after the last
// orderly disconnect, a reset after a forced one).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_order.h"
#include "support/hex_bytes.h"
#include "support/host_simulator.h"
#include "support/security_link_stub.h"
#include "transport/pi_co_server.h"
#include "transport/pi_co_tcp_socket.h"
#include "transport/transport_fixture.h"
#include "transport/work_orders.h"

namespace {

using hlx::test::HostSimulator;
using hlx::test::JsonValue;
using hlx::test::toHex;

constexpr uint32_t kFile = 2;
constexpr uint32_t kDatabase = 4;
constexpr uint32_t kDataQueue = 6;  // start-server exchange and receive thread
constexpr uint32_t kSignon = 8;
constexpr uint32_t kRefusedByHost = 9001;  // what the test's exchange gives for refused codes
constexpr uint32_t kLongestReply = 4096;

using Bytes = std::vector<uint8_t>;

// A host-server request: the 20-byte header (header identifier 0x0200), the template and the data.
Bytes request(uint16_t serverId, uint16_t requestId, const Bytes& templ, const Bytes& data = {}) {
    Bytes bytes(20);
    hlx::platform::put32be(bytes.data(), static_cast<uint32_t>(20 + templ.size() + data.size()));
    hlx::platform::put16be(bytes.data() + 4, 0x0200);
    hlx::platform::put16be(bytes.data() + 6, serverId);
    hlx::platform::put16be(bytes.data() + 16, static_cast<uint16_t>(templ.size()));
    hlx::platform::put16be(bytes.data() + 18, requestId);
    bytes.insert(bytes.end(), templ.begin(), templ.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

void appendCodePoint(Bytes& out, uint16_t code, const Bytes& value) {
    uint8_t head[6];
    hlx::platform::put32be(head, static_cast<uint32_t>(6 + value.size()));
    hlx::platform::put16be(head + 4, code);
    out.insert(out.end(), head, head + 6);
    out.insert(out.end(), value.begin(), value.end());
}

// The start-server exchange of these tests, with raw bytes over the server's own connection: the
// seed exchange with the connection's client seed, then the start-server request of a user whose
// substitute a trusting host does not check. It keeps what it sent and the codes it got.
class RawStartServer : public hlx::test::SecurityLinkStub {
public:
    uint32_t flowStartServerSecurity(PiCoServer* server) override {
        const uint8_t* seed = server->clientSeed();
        Bytes reply;
        uint32_t rc = exchange(server, request(server->serverId(), 0x7001, Bytes(seed, seed + 8)), &reply);
        if (rc != 0) return rc;
        if (reply.size() != 32) return kRefusedByHost;
        server->setServerSeed(reply.data() + 24);
        Bytes points;
        appendCodePoint(points, 0x1104, {0xE3, 0xC5, 0xE2, 0xE3, 0xC5, 0xD9});  // "TESTER" in EBCDIC
        appendCodePoint(points, 0x1105, Bytes(20, 0x5A));
        rc = exchange(server, request(server->serverId(), 0x7002, {0x03, 0x01}, points), &reply);
        if (rc != 0) return rc;
        if (reply.size() < 24) return kRefusedByHost;
        codes.emplace_back(hlx::platform::get16be(reply.data() + 20), hlx::platform::get16be(reply.data() + 22));
        return codes.back() == std::pair<uint16_t, uint16_t>(0, 0) ? 0 : kRefusedByHost;
    }

    std::vector<std::string> sent;  // hex of each request
    std::vector<std::pair<uint16_t, uint16_t>> codes;

private:
    uint32_t exchange(PiCoServer* server, const Bytes& out, Bytes* reply) {
        sent.push_back(toHex(out.data(), out.size()));
        if (uint32_t rc = server->send(out.data(), static_cast<uint32_t>(out.size()))) return rc;
        if (uint32_t rc = server->flush()) return rc;
        reply->assign(20, 0);
        if (uint32_t rc = server->receive(reply->data(), 20)) return rc;
        uint32_t total = hlx::platform::get32be(reply->data());
        if (total < 20 || total > kLongestReply) return kRefusedByHost;
        reply->resize(total);
        return total == 20 ? 0 : server->receive(reply->data() + 20, total - 20);
    }
};

class ServerSimulatorTest : public hlx::test::TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        std::string reason = HostSimulator::unavailableReason();
        if (!reason.empty()) GTEST_SKIP() << reason;
        exchange_.setSystemName(systemName_);
        attrs_.pSecurity = &exchange_;
    }
    void start(const std::string& configuration) {
        std::string why;
        ASSERT_TRUE(simulator_.start(configuration, &why)) << why;
    }
    std::unique_ptr<PiCoServer> serverFor(uint32_t service) {
        auto server = std::make_unique<PiCoServer>(service, &attrs_);
        server->parms().portOverride = simulator_.port("service-" + std::to_string(service));
        return server;
    }
    // The transcript's events of a kind on the listener of a service, in order.
    std::vector<JsonValue> eventsOf(const std::string& event, uint32_t service) const {
        std::vector<JsonValue> out;
        for (JsonValue& e : simulator_.events(event)) {
            if (e["listener"].text() == "service-" + std::to_string(service)) out.push_back(std::move(e));
        }
        return out;
    }
    // The end record of the listener's connection with the number (waits for it).
    JsonValue endOf(uint32_t service, int64_t connection) const {
        std::string tag = "\"connection\": " + std::to_string(connection) + ",";
        JsonValue end = simulator_.waitForEvent("end", tag);
        EXPECT_FALSE(end.isNull()) << "service " << service << " connection " << connection;
        return end;
    }

    HostSimulator simulator_;
    RawStartServer exchange_;
};

std::string serviceLine(uint32_t service) {
    return "{\"service\": " + std::to_string(service) + ", \"mode\": \"trust\"}";
}

TEST_F(ServerSimulatorTest, TheStartServerExchangeCarriesTheHeadersAndSeedsTheHostChecks) {
    start("{\"services\": [" + serviceLine(kDataQueue) + "]}");
    auto server = serverFor(kDataQueue);
    ASSERT_EQ(server->connect(), 0u);
    ASSERT_EQ(exchange_.sent.size(), 2u);

    // The simulator decodes each header with struct '>IHHIIHH'; its fields and bytes are ours.
    struct Expected {
        const char* requestId;
        int64_t total;
        int64_t templateLength;
    };
    const Expected expected[] = {{"7001", 28, 8}, {"7002", 20 + 2 + 12 + 26, 2}};
    std::vector<JsonValue> received = eventsOf("received", kDataQueue);
    ASSERT_EQ(received.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].requestId);
        const JsonValue& header = received[i]["header"];
        EXPECT_EQ(header["requestId"].text(), expected[i].requestId);
        EXPECT_EQ(header["total"].integer(), expected[i].total);
        EXPECT_EQ(header["templateLength"].integer(), expected[i].templateLength);
        EXPECT_EQ(header["headerId"].text(), "0200");
        EXPECT_EQ(header["serverId"].text(), "E007");
        EXPECT_EQ(header["instance"].integer(), 0);
        EXPECT_EQ(header["correlation"].text(), "00000000");
        EXPECT_EQ(received[i]["hex"].text(), exchange_.sent[i]);
    }
    // The seed the host received is the connection's, and the server seed it chose is kept.
    std::vector<JsonValue> seeds = eventsOf("seeds", kDataQueue);
    ASSERT_EQ(seeds.size(), 1u);
    EXPECT_EQ(seeds[0]["clientSeed"].text(), toHex(server->clientSeed(), 8));
    EXPECT_EQ(seeds[0]["serverSeed"].text(), toHex(server->serverSeed(), 8));
    EXPECT_NE(toHex(server->serverSeed(), 8), "0000000000000000");
    EXPECT_EQ(exchange_.codes, (std::vector<std::pair<uint16_t, uint16_t>>{{0, 0}}));
    EXPECT_TRUE(simulator_.events("fault").empty()) << simulator_.events("fault")[0]["reason"].text();

    // After the exchange, a work order through the receive thread gets the host's reply to its
    // correlation identifier (the request identifier with bit 15 set, a template of four bytes).
    hlx::test::BufferOrder order(server->nextCorrelationId(), "ping", {24});
    ASSERT_EQ(server->enq(&order), 0u);
    ASSERT_EQ(server->deqWait(&order), 0u);
    EXPECT_EQ(hlx::platform::get32be(order.lastHeader + 12), 1u);
    EXPECT_EQ(hlx::platform::get16be(order.lastHeader + 18), 0x9234);
    EXPECT_TRUE(order.guardsIntact());
    EXPECT_EQ(server->disconnect(false), 0u);
}

TEST_F(ServerSimulatorTest, RefusedStartServerRequestsCloseTheConnectionAndTheNextConnectStartsOver) {
    start(R"({"services": [{"service": 6, "mode": "trust", "failFirst": {"count": 2, "codes": [3, 11]}}]})");
    auto server = serverFor(kDataQueue);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(server->connect(), kRefusedByHost);
        EXPECT_EQ(server->connectCount(), 0);
        ASSERT_NE(server->transport(), nullptr);
        EXPECT_EQ(server->transport()->socketHandle(), hlx::os::kInvalidSocket);
        EXPECT_EQ(server->send(reinterpret_cast<const uint8_t*>("x"), 1), 8409u);
    }
    EXPECT_EQ(server->connect(), 0u);
    EXPECT_EQ(server->connectCount(), 1);
    using Codes = std::vector<std::pair<uint16_t, uint16_t>>;
    EXPECT_EQ(exchange_.codes, (Codes{{3, 11}, {3, 11}, {0, 0}}));

    // Each connect opened a connection of its own and ran the whole exchange on it.
    EXPECT_EQ(eventsOf("open", kDataQueue).size(), 3u);
    EXPECT_EQ(eventsOf("seeds", kDataQueue).size(), 3u);
    std::vector<JsonValue> refusals;
    for (JsonValue& check : eventsOf("check", kDataQueue)) {
        if (check["check"].text() == "fail first requests") refusals.push_back(std::move(check));
    }
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[1]["primary"].integer(), 3);
    EXPECT_EQ(refusals[1]["secondary"].integer(), 11);
    EXPECT_EQ(server->disconnect(false), 0u);
}

TEST_F(ServerSimulatorTest, AForcedDisconnectReachesTheHostAsAResetAndAnOrderlyOneAsAnEnd) {
    start("{\"services\": [" + serviceLine(kDataQueue) + "]}");
    struct Case {
        bool force;
        const char* how;
    };
    int64_t connection = 0;
    for (const Case& c : {Case{true, "rst"}, Case{false, "fin"}}) {
        SCOPED_TRACE(c.how);
        auto server = serverFor(kDataQueue);
        ASSERT_EQ(server->connect(), 0u);
        server->connect();
        server->connect();
        ASSERT_EQ(server->connectCount(), 3);
        EXPECT_EQ(server->disconnect(c.force), 0u);
        if (!c.force) {
            EXPECT_EQ(server->connectCount(), 2);
            server->disconnect(false);
            server->disconnect(false);
        }
        EXPECT_EQ(server->connectCount(), 0);
        std::vector<JsonValue> opens = eventsOf("open", kDataQueue);
        ASSERT_FALSE(opens.empty());
        connection = opens.back()["connection"].integer();
        JsonValue end = endOf(kDataQueue, connection);
        EXPECT_EQ(end["how"].text(), c.how);
        EXPECT_FALSE(end["endDatastream"].boolean());  // the service has none
        EXPECT_EQ(end["lastDatastream"]["requestId"].text(), "7002");
    }
}

TEST_F(ServerSimulatorTest, TheLastOrderlyDisconnectSendsTheServicesEndDatastream) {
    start("{\"services\": [" + serviceLine(kFile) + ", " + serviceLine(kDatabase) + ", " + serviceLine(kSignon) +
          "]}");
    struct Case {
        uint32_t service;
        const char* serverId;
        const char* requestId;
        int64_t total;
        size_t exchangeFrames;  // the start-server exchange's requests before it
    };
    const Case cases[] = {
        {kSignon, "E009", "7006", 20, 0},
        {kFile, "E002", "0000", 20, 2},
        {kDatabase, "E004", "1FFF", 40, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        auto server = serverFor(c.service);
        ASSERT_EQ(server->connect(), 0u);
        ASSERT_EQ(server->connect(), 0u);
        EXPECT_EQ(server->disconnect(false), 0u);
        EXPECT_EQ(server->connectCount(), 1);
        EXPECT_EQ(server->alive(), 0u);  // one user left: still open
        EXPECT_EQ(server->disconnect(false), 0u);
        EXPECT_EQ(server->connectCount(), 0);

        std::vector<JsonValue> opens = eventsOf("open", c.service);
        ASSERT_EQ(opens.size(), 1u);
        JsonValue end = endOf(c.service, opens[0]["connection"].integer());
        EXPECT_EQ(end["how"].text(), "fin");
        EXPECT_TRUE(end["endDatastream"].boolean());
        EXPECT_EQ(end["lastDatastream"]["requestId"].text(), c.requestId);
        // The end datastream is the one thing sent after the exchange, once.
        std::vector<JsonValue> received = eventsOf("received", c.service);
        ASSERT_EQ(received.size(), c.exchangeFrames + 1);
        const JsonValue& header = received.back()["header"];
        EXPECT_EQ(header["total"].integer(), c.total);
        EXPECT_EQ(header["serverId"].text(), c.serverId);
        EXPECT_EQ(header["headerId"].text(), "0000");
        EXPECT_EQ(header["correlation"].text(), "00000000");
        EXPECT_EQ(header["templateLength"].integer(), c.total - 20);
        EXPECT_EQ(eventsOf("end-datastream", c.service).size(), 1u);
    }
}

}  // namespace
