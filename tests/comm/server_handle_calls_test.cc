// The server-handle calls through the C interface: a handle taken before the connect, buffered sends
// on the simulator's wire, and handles that were released, never issued or belong to a deleted system.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "comm/pi_co_system.h"
#include "hlx/hlxco.h"
#include "support/code_page_scope.h"
#include "support/json_value.h"
#include "support/simulated_host_test.h"
#include "support/test_root.h"

namespace {

using hlx::test::JsonValue;

class ServerHandles : public hlx::test::TestRoot {
  protected:
    hlx::test::CodePageScope codePages_{1252, 437};
};

uint32_t makeSystem(const char* name) {
    uint32_t h = 0;
    EXPECT_EQ(hlxCO_CreateSystem(name, &h), 0u);
    EXPECT_EQ(hlxCO_SetPromptMode(h, 2), 0u);
    return h;
}

TEST_F(ServerHandles, AServiceWithoutServerGivesNoHandleAndKeepsNoCount) {
    const uint32_t h = makeSystem("NOSERVER");
    const uint32_t before = PiCoSystem::liveObjectCount();
    EXPECT_EQ(hlxCO_GetSrvHandle(h, 19), 0u);
    EXPECT_EQ(hlxCO_GetSrvHandle(h, 1000), 0u);
    EXPECT_EQ(hlxCO_GetSrvHandle(0, 4), 0u);
    EXPECT_EQ(hlxCO_GetSrvHandle(h + 7777, 4), 0u);
    // No count was kept: the delete ends the object at once.
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), before - 1);
}

TEST_F(ServerHandles, UnknownReleasedAndForeignHandlesFindNothing) {
    const uint32_t h = makeSystem("HANDLES");
    const uint32_t other = makeSystem("OTHER");
    const uint32_t server = hlxCO_GetSrvHandle(h, 4);
    ASSERT_NE(server, 0u);
    // Two handles of one service are one id with two counts.
    EXPECT_EQ(hlxCO_GetSrvHandle(h, 4), server);
    EXPECT_NE(hlxCO_GetSrvHandle(h, 5), server);

    const uint8_t bytes[4] = {1, 2, 3, 4};
    uint8_t received[4] = {};
    uint32_t length = 4;
    // Issued, but the service is not connected.
    EXPECT_EQ(hlxCO_ServerSend(server, bytes, 4), HLXCO_NOT_CONNECTED);
    EXPECT_EQ(hlxCO_ServerFlush(server), HLXCO_NOT_CONNECTED);
    EXPECT_EQ(hlxCO_ServerReceive(server, received, &length, 4), HLXCO_NOT_CONNECTED);
    EXPECT_EQ(hlxCO_ServerIsAlive(server), HLXCO_NOT_CONNECTED);
    char local[32] = "x";
    EXPECT_EQ(hlxCO_GetLocalName(server, local, sizeof local), local);
    EXPECT_STREQ(local, "");

    // Another system's handle releases nothing.
    EXPECT_EQ(hlxCO_ReleaseSrvHandle(other, server), HLXCO_NO_SUCH_OBJECT);
    EXPECT_EQ(hlxCO_ReleaseSrvHandle(h, server), 0u);
    EXPECT_EQ(hlxCO_ServerIsAlive(server), HLXCO_NOT_CONNECTED);  // one count is still kept
    EXPECT_EQ(hlxCO_ReleaseSrvHandle(h, server), 0u);

    // Released, never issued, and null: nothing is found, nothing is written.
    for (uint32_t stale : {server, server + 100000u, 0u}) {
        SCOPED_TRACE(stale);
        EXPECT_EQ(hlxCO_ServerSend(stale, bytes, 4), HLXCO_NO_SUCH_OBJECT);
        EXPECT_EQ(hlxCO_ServerFlush(stale), HLXCO_NO_SUCH_OBJECT);
        length = 4;
        EXPECT_EQ(hlxCO_ServerReceive(stale, received, &length, 4), HLXCO_NO_SUCH_OBJECT);
        EXPECT_EQ(length, 4u);
        EXPECT_EQ(hlxCO_ServerIsAlive(stale), HLXCO_NO_SUCH_OBJECT);
        uint8_t client[8], host[8];
        std::memset(client, 0xAB, 8);
        std::memset(host, 0xAB, 8);
        EXPECT_EQ(hlxCO_GetServerSeeds(stale, client, host), nullptr);
        EXPECT_EQ(client[0], 0xAB);
        EXPECT_EQ(host[7], 0xAB);
        std::strcpy(local, "x");
        EXPECT_EQ(hlxCO_GetLocalName(stale, local, sizeof local), local);
        EXPECT_STREQ(local, "");
        EXPECT_EQ(hlxCO_ReleaseSrvHandle(h, stale), HLXCO_INVALID_HANDLE);
    }
    EXPECT_EQ(hlxCO_DeleteSystem(other), 0u);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
}

TEST_F(ServerHandles, AHandleKeepsADeletedSystemUntilItsRelease) {
    const uint32_t before = PiCoSystem::liveObjectCount();
    const uint32_t h = makeSystem("KEPT");
    const uint32_t server = hlxCO_GetSrvHandle(h, 4);
    ASSERT_NE(server, 0u);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), before + 1);
    EXPECT_EQ(hlxCO_ServerFlush(server), HLXCO_NOT_CONNECTED);
    EXPECT_EQ(hlxCO_ReleaseSrvHandle(h, server), 0u);
    EXPECT_EQ(PiCoSystem::liveObjectCount(), before);
    // The server ended with its system: the id finds nothing and touches no freed memory.
    EXPECT_EQ(hlxCO_ServerFlush(server), HLXCO_NO_SUCH_OBJECT);
    EXPECT_EQ(hlxCO_ReleaseSrvHandle(h, server), HLXCO_INVALID_HANDLE);
}

class ServerHandlesOnHost : public hlx::test::SimulatedHostTest {
  protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        if (IsSkipped()) return;
        startHost(R"({"users": [{"user": "DEMO", "password": "Demo2024"}], "services": [
            {"service": 8, "mode": "strict"}, {"service": 4, "mode": "strict"}]})");
    }
    uint32_t system() {
        uint32_t h = 0;
        EXPECT_EQ(hlxCO_CreateSystem("127.0.0.1", &h), 0u);
        EXPECT_EQ(hlxCO_SetPortLookupMode(h, 0), 0u);
        EXPECT_EQ(hlxCO_SetPromptMode(h, 2), 0u);
        EXPECT_EQ(hlxCO_SetUserIDEx(h, "DEMO"), 0u);
        EXPECT_EQ(hlxCO_SetPassword(h, "Demo2024"), 0u);
        return h;
    }
    // Whether the simulator's service 4 has received a datastream of exactly these bytes.
    bool onTheWire(const std::string& hex) const {
        for (const JsonValue& e : simulator_.events("received")) {
            if (e["listener"].text() == "service-4" && e["hex"].text() == hex) return true;
        }
        return false;
    }
};

// A work-order request of 24 bytes: header (total 24, template length 4, request 0x1234) and template.
constexpr uint8_t kRequest[24] = {0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0xE0, 0x04, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x07, 0x00, 0x04, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00};
constexpr char kRequestHex[] = "00000018 0000e004 00000000 00000007 00041234 00000000";

std::string compact(const char* spaced) {
    std::string hex;
    for (const char* p = spaced; *p != '\0'; ++p) {
        if (*p != ' ') hex += *p;
    }
    return hex;
}

TEST_F(ServerHandlesOnHost, ASendBeforeTheConnectFailsAndAfterItWaitsForTheFlush) {
    const uint32_t h = system();
    const uint32_t server = hlxCO_GetSrvHandle(h, 4);
    ASSERT_NE(server, 0u);
    EXPECT_EQ(hlxCO_ServerSend(server, kRequest, sizeof kRequest), HLXCO_NOT_CONNECTED);

    ASSERT_EQ(hlxCO_Connect(h, 4, 0), 0u);
    EXPECT_EQ(hlxCO_ServerIsAlive(server), 0u);
    const std::string hex = compact(kRequestHex);
    ASSERT_EQ(hlxCO_ServerSend(server, kRequest, sizeof kRequest), 0u);
    EXPECT_FALSE(onTheWire(hex));  // only buffered
    ASSERT_EQ(hlxCO_ServerFlush(server), 0u);
    // The reply comes after the simulator has recorded the request.
    uint8_t reply[64] = {};
    uint32_t length = 24;
    ASSERT_EQ(hlxCO_ServerReceive(server, reply, &length, sizeof reply), 0u);
    ASSERT_GE(length, 20u);
    EXPECT_EQ(reply[18], 0x92);
    EXPECT_EQ(reply[19], 0x34);
    EXPECT_EQ(reply[15], 0x07);  // the request's correlation
    EXPECT_TRUE(onTheWire(hex));

    // The seeds of the connection: the client's from the seed generator, the host's from its reply.
    uint8_t client[8] = {}, host[8] = {};
    EXPECT_EQ(hlxCO_GetServerSeeds(server, client, host), host);
    bool seeds = false;
    for (const JsonValue& e : simulator_.events("seeds")) {
        if (e["listener"].text() != "service-4") continue;
        char clientHex[17], hostHex[17];
        for (int i = 0; i < 8; ++i) {
            std::snprintf(clientHex + 2 * i, 3, "%02x", client[i]);
            std::snprintf(hostHex + 2 * i, 3, "%02x", host[i]);
        }
        seeds = e["clientSeed"].text() == clientHex && e["serverSeed"].text() == hostHex;
    }
    EXPECT_TRUE(seeds);
    char local[64] = {};
    EXPECT_EQ(hlxCO_GetLocalName(server, local, sizeof local), local);
    EXPECT_STREQ(local, "127.0.0.1");
    char16_t wide[32] = {};
    EXPECT_EQ(hlxCO_GetLocalNameW(server, wide, sizeof wide), wide);
    EXPECT_EQ(std::u16string(wide), u"127.0.0.1");
    EXPECT_EQ(hlxCO_GetLocalNameW(server, wide, 18), nullptr);  // 20 bytes needed

    EXPECT_EQ(hlxCO_ReleaseSrvHandle(h, server), 0u);
    EXPECT_EQ(hlxCO_ServerSend(server, kRequest, sizeof kRequest), HLXCO_NO_SUCH_OBJECT);
    EXPECT_EQ(hlxCO_ReleaseSrvHandle(h, server), HLXCO_INVALID_HANDLE);
    EXPECT_EQ(hlxCO_Disconnect(h, 101, 0), 0u);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
}

}  // namespace
