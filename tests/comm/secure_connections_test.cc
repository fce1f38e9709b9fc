// A system object that uses secure sockets against the host simulator's TLS listeners: the signon,
// every service of the verify set with its start-server exchange over TLS, and a verification of
// the set; the communications trace holds neither the password nor a substitute.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "comm/full_verify.h"
#include "comm/pi_co_system.h"
#include "security/signon_test_support.h"
#include "service/comm_trace_on.h"
#include "support/hex_bytes.h"
#include "support/simulated_tls_host.h"

namespace {

constexpr char kPassword[] = "Tls-Demo-2024";
const std::set<int> kVerifySet = {1, 2, 3, 4, 6, 7, 8, 9, 13};

class SecureConnections : public hlx::test::SimulatedTlsHostTest {
  protected:
    // Every service of the verify set over TLS, with the certificate of the address 127.0.0.1.
    void startHostOverTls() {
        std::string services;
        for (int s : kVerifySet) {
            if (!services.empty()) services += ", ";
            services += R"({"service": )" + std::to_string(s) + R"(, "mode": "strict"})";
        }
        startHost(R"({"users": [{"user": "DEMO", "password": ")" + std::string(kPassword) + R"("}], "tls": )" +
                  tls("ip") + R"(, "services": [)" + services + "]}");
    }
    PiCoSystem* secureSystem() {
        PiCoSystem* object = nullptr;
        EXPECT_EQ(PiCoSystem::create(&object, "127.0.0.1", nullptr), 0u);
        EXPECT_EQ(object->setPortLkupMode(0), 0u);
        EXPECT_EQ(object->setUseSecSoc(1), 0u);
        EXPECT_EQ(object->setPromptMode(2), 0u);
        EXPECT_EQ(object->setUserID("DEMO"), 0u);
        EXPECT_EQ(object->setPassword(kPassword), 0u);
        EXPECT_EQ(object->setConnectTimeout(10), 0u);
        return object;
    }
};

TEST_F(SecureConnections, ASecureSystemSignsOnAndConnectsTheVerifySetOverTls) {
    startHostOverTls();
    PiCoSystem* object = secureSystem();
    std::string dump;
    {
        hlx::test::CommTraceOn on(path("comm.trc"));
        ASSERT_EQ(object->signon(), 0u) << simulator_.errorOutput();
        for (int service : kVerifySet) {
            EXPECT_EQ(object->connect(static_cast<uint32_t>(service), nullptr), 0u) << service;
        }
        EXPECT_EQ(object->disconnect(101, 0), 0u);
        EXPECT_EQ(hlx::comm::fullVerify(object, 200, nullptr, 1, nullptr, 0), 0u);
        dump = on.text();
    }
    PiCoSystem::destroy(object);

    std::set<int> opened;
    size_t connections = 0;
    for (const auto& e : simulator_.events("open")) {
        ++connections;
        if (e["service"].integer() == 0) continue;  // the mapper
        opened.insert(static_cast<int>(e["service"].integer()));
        EXPECT_NE(e["listener"].text().find("-tls"), std::string::npos) << e["listener"].text();
    }
    EXPECT_EQ(opened, kVerifySet);
    size_t handshakes = 0;
    for (const auto& e : simulator_.events("tls")) {
        EXPECT_EQ(e["result"].text(), "ok") << e["reason"].text();
        ++handshakes;
    }
    EXPECT_EQ(handshakes + simulator_.events("mapper-request").size(), connections);

    // Each start-server request (and signon) came over TLS; none of the secrets reached the trace.
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(dump.find(kPassword), std::string::npos);
    EXPECT_FALSE(hlx::test::holdsHexInAnyForm(dump, hlx::test::hexOf(kPassword)));
    std::set<std::string> started;
    for (const auto& e : simulator_.events("received")) {
        const std::string id = e["header"]["requestId"].text();
        if (id != "7002" && id != "7004") continue;
        if (id == "7002") started.insert(e["header"]["serverId"].text());
        const std::string substitute = hlx::test::codePointData(e["hex"].text(), "1105", id == "7004" ? 42 : 44);
        ASSERT_FALSE(substitute.empty()) << id;
        EXPECT_FALSE(hlx::test::holdsHexInAnyForm(dump, substitute.substr(0, 16))) << id;
    }
    EXPECT_EQ(started, (std::set<std::string>{"E000", "E002", "E003", "E004", "E007", "E008"}));
}

}  // namespace
