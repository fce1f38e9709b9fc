// The SSL socket against the host simulator's TLS listeners (Python's ssl): the port from the server
// mapper's TLS service name, the cipher settings in FIPS mode, settings changed after the first
// secure connect, client-certificate requests naming two authorities or none, servers that fail
// verification or speak only TLS 1.0, a certificate for an IP address, an end without close_notify,
// and a server object against `openssl s_server -rev`.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "os/toolkit/tsq_toolkit.h"
#include "service/trace_stream.h"
#include "support/environment_variables.h"
#include "support/openssl_server.h"
#include "support/simulated_tls_host.h"
#include "transport/pi_co_parms.h"
#include "transport/pi_co_server.h"
#include "transport/pi_co_ssl_socket.h"
#include "transport/ssl_library.h"
#include "transport/transport_fixture.h"

namespace {

constexpr uint32_t kTelnet = 13;  // held by the simulator: no start-server exchange

class SslSimulatorTest : public hlx::test::SimulatedTlsHostTest {
  protected:
    void SetUp() override {
        SimulatedTlsHostTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        callback_.setSteps(1);
        attrs_.callback = &callback_;
        attrs_.portLookupMode = 0;  // the server mapper
        attrs_.ipAddressLookupMode = 4;
        std::snprintf(attrs_.ipAddrOverride, sizeof(attrs_.ipAddrOverride), "127.0.0.1");
        attrs_.sslEnabled = 1;
        attrs_.timeout = 10;
        setSystemName("localhost");
    }
    void setSystemName(const char* name) {
        systemName_ = name;
        attrs_.systemName = systemName_.c_str();
    }
    // A simulator whose telnet listener speaks TLS with the knobs.
    void serve(const std::string& tlsKnobs) {
        startHost(R"({"services": [{"service": 13, "tls": )" + tlsKnobs + "}]}");
    }
    std::unique_ptr<PiCoParms> parms() { return std::make_unique<PiCoParms>(kTelnet, &attrs_); }
    // One secure connect (the socket disconnected afterwards); its code.
    uint32_t connectOnce() {
        auto p = parms();
        PiCoSslSocket socket(&trace_, p.get());
        const uint32_t rc = socket.connect();
        socket.disconnect(0);
        return rc;
    }

    PiCoSystemAttrs attrs_;
    hlx::test::RecordingCallback callback_;
    std::string systemName_;
    TraceStream trace_{"Comm-Base", 0};
};

// An environment attribute as the toolkit holds it; "-" when it cannot be read.
std::string environmentText(int32_t id) {
    const void* data = nullptr;
    int32_t length = 0;
    if (sslToolkit().attributeGetBuffer(sslEnvironment(), id, &data, &length) != 0 || data == nullptr) return "-";
    return std::string(static_cast<const char*>(data), static_cast<size_t>(length));
}

TEST_F(SslSimulatorTest, TheMapperGivesTheTlsPortAndTheSocketWaitsForTheOwnersFlush) {
    serve(tls("host"));
    auto p = parms();
    p->tuning.sendCacheSize = 4096;  // small sends gathered until a flush, as for the host servers
    p->tuning.sendThreshHold = 2048;
    p->tuning.sendMaxCount = 100;
    PiCoSslSocket socket(&trace_, p.get());
    ASSERT_EQ(socket.connect(), 0u);
    EXPECT_EQ(socket.remotePort(), simulator_.port("service-13-tls"));
    EXPECT_EQ(socket.socketState(), 901u);
    EXPECT_EQ(simulator_.events("mapper-request").at(0)["name"].text(), "telnet-ssl");
    EXPECT_EQ(socket.send(reinterpret_cast<const uint8_t*>("ping"), 4), 0u);
    EXPECT_TRUE(simulator_.waitForEvent("received-bytes", "", 300).isNull());  // still in the send buffer
    EXPECT_EQ(socket.flush(), 0u);
    EXPECT_FALSE(simulator_.waitForEvent("received-bytes", "70696e67").isNull());
    socket.disconnect(0);
}

TEST_F(SslSimulatorTest, InFipsModeTheCipherVariableGoesToTheFipsAttributeOnly) {
    hlx::test::EnvironmentVariables environment;
    environment.set("HLXCO_TLS_CIPHER_SPECS", "13011302");
    environment.set("TSQ_TEST_FIPS_PROVIDER", "default");  // stands in for a FIPS provider
    fipsModeReset();
    ASSERT_EQ(fipsModeGetAndLock(1), 1u);
    serve(tls("host"));
    EXPECT_EQ(connectOnce(), 0u);
    EXPECT_EQ(environmentText(TSQ_TLS_CIPHER_SPECS), "13011302");
    EXPECT_EQ(environmentText(TSQ_V3_CIPHER_SPECS), "");
    EXPECT_EQ(callback_.count(1163), 1u);
    EXPECT_EQ(callback_.count(1167), 0u);
}

TEST_F(SslSimulatorTest, StashAndFipsChangesAfterTheFirstConnectChangeNothing) {
    serve(tls("host"));
    ASSERT_EQ(connectOnce(), 0u);
    std::remove(path("client.sth").c_str());
    fipsModeReset();
    ASSERT_EQ(fipsModeGetAndLock(1), 1u);  // no FIPS provider here: a new set-up would fail
    EXPECT_EQ(connectOnce(), 0u);
    EXPECT_EQ(callback_.count(1132), 1u);
    EXPECT_EQ(callback_.count(1167), 0u);
    EXPECT_EQ(callback_.count(1163), 1u);  // the mode read by the second connect
}

TEST_F(SslSimulatorTest, AClientCertificateRequestEndsTheConnectWithItsAuthorities) {
    struct Case {
        std::string authorities;  // JSON list of PEM files
        uint32_t rc;
        size_t listed;
    };
    const Case cases[] = {
        {"[\"" + pem("ca") + "\", \"" + pem("ca2") + "\"]", 8408, 2},
        {"[]", 20105, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rc);
        hlx::test::RecordingCallback callback;
        callback.setSteps(1);
        attrs_.callback = &callback;
        serve(tls("host", "\"requestFrom\": " + c.authorities));
        EXPECT_EQ(connectOnce(), c.rc);
        EXPECT_EQ(callback.count(1160), 1u);
        EXPECT_EQ(callback.count(1623), c.listed);
        if (c.listed != 0) {
            EXPECT_NE(callback.textOf(1623).find("Simulator"), std::string::npos) << callback.textOf(1623);
        }
        EXPECT_FALSE(callback.saw(1134));  // the callback's result, not the handshake's
    }
    attrs_.callback = &callback_;
}

TEST_F(SslSimulatorTest, ServersThatFailVerificationOrSpeakOnlyTls10AreRefused) {
    struct Case {
        const char* what;
        std::string knobs;
        const char* systemName;
        uint32_t rc;
    };
    const Case cases[] = {
        {"a certificate for another host", tls("other-host"), "localhost", 25414},
        {"an untrusted authority", tls("untrusted"), "localhost", 25414},
        {"TLS 1.0 only", tls("host", R"("version": "1.0")"), "localhost", 25404},
        {"a host name against an address certificate", tls("ip"), "localhost", 25414},
        {"an address against a host-name certificate", tls("host"), "127.0.0.1", 25414},
        {"an address against its certificate", tls("ip"), "127.0.0.1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hlx::test::RecordingCallback callback;
        callback.setSteps(1);
        attrs_.callback = &callback;
        setSystemName(c.systemName);
        serve(c.knobs);
        auto p = parms();
        PiCoSslSocket socket(&trace_, p.get());
        EXPECT_EQ(socket.connect(), c.rc);
        EXPECT_EQ(callback.saw(1134), c.rc != 0);
        EXPECT_EQ(callback.count(1155), c.rc != 0 ? 1u : 0u);
        if (c.rc != 0) {
            EXPECT_EQ(socket.remotePort(), 0u);
        }
        socket.disconnect(0);
    }
    attrs_.callback = &callback_;
}

// The end reaches the toolkit as a failed read of its I/O routine (the TCP receive's 8405), so the
// toolkit's I/O failure (406), not its closed-by-peer code.
TEST_F(SslSimulatorTest, AnEndWithoutCloseNotifyFailsTheReceiveAndDisconnects) {
    serve(tls("host", R"("closeNoNotify": true)"));
    auto p = parms();
    PiCoSslSocket socket(&trace_, p.get());
    ASSERT_EQ(socket.connect(), 0u);
    uint8_t buffer[64];
    uint32_t got = 1;
    EXPECT_EQ(socket.receiveNow(buffer, &got, sizeof(buffer)), 25406u);
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(callback_.saw(1134));
    EXPECT_EQ(socket.secureHandle(), 0u);
    EXPECT_EQ(socket.disconnect(0), 0u);
}

TEST_F(SslSimulatorTest, AServerObjectTalksToOpensslsReversingServer) {
    hlx::test::OpenSslServer peer;
    std::string why;
    ASSERT_TRUE(peer.start({"-rev", "-naccept", "1", "-cert", pem("host"), "-key", certificates_ + "/host.key"}, &why))
        << why;
    // The mapper answers the TLS name of the telnet service with the peer's port.
    startHost(R"({"mapper": {"ports": {"telnet-ssl": )" + std::to_string(peer.port()) + "}}}");
    PiCoServer server(kTelnet, &attrs_);
    ASSERT_EQ(server.connect(), 0u) << peer.output();
    ASSERT_NE(dynamic_cast<PiCoSslSocket*>(server.transport()), nullptr);
    EXPECT_EQ(server.send(reinterpret_cast<const uint8_t*>("hello\n"), 6), 0u);
    EXPECT_EQ(server.flush(), 0u);
    uint8_t buffer[16] = {};
    uint32_t length = 6;
    ASSERT_EQ(server.receive(buffer, &length, sizeof(buffer)), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "olleh\n");
    EXPECT_EQ(callback_.count(1131), 1u);
    server.disconnect(false);
}

}  // namespace
