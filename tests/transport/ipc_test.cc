// Loopback IPC through the exported calls, as one table of cases. The peer of the cross-process cases
// is the helper program ipc_peer, started with posix_spawn; the others run their peer on a thread.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "hlx/hlxco.h"
#include "platform/handle_tables.h"
#include "support/environment_variables.h"
#include "support/test_root.h"
#include "transport/loopback_peer.h"
#include "transport/pi_co_ipc_connection.h"

namespace hlx::test {
namespace {

// Drives the IPC calls from both ends inside one process, or against a helper program. Start gives
// a port and a listener handle; Connect on the port and Wait on the listener then give each side
// its own connection handle, which serves Send and Receive until Disconnect. This guard starts a
// listener for a case and stops it on leaving, unless the case has stopped it already and set
// handle to 0. The cases are plain functions listed in kCases, and each row runs as a test of its
// own under LoopbackIpc.
struct Listener {
    uint32_t port = 0;
    uint32_t handle = 0;
    Listener() { EXPECT_EQ(hlxCO_IPCStart(&port, &handle), 0u); }
    ~Listener() {
        if (handle != 0) hlxCO_IPCStop(handle, 1);
    }
};

int socketFamily(hlx::os::Socket s) {
    sockaddr_storage address{};
    // The address starts zeroed, so a failed getsockname yields family 0, which matches neither
    // loopback family.
    socklen_t length = sizeof(address);
    ::getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&address), &length);
    return address.ss_family;
}

// Looks behind the exported calls: the handle is resolved in the library's own table and the
// family of each listening socket is collected. A handle that names nothing gives an empty set.
std::set<int> listenerFamilies(uint32_t listener) {
    std::set<int> families;
    PiCoIpcConnection* channel = ipcChannelHandles.get(listener);
    if (channel == nullptr) return families;
    for (uint32_t i = 0; i < channel->socket.listenCount(); ++i) families.insert(socketFamily(channel->socket.listenSocket(i)));
    return families;
}

void startedPortGivesOneHandleEachSideAndFiveBytesArriveUnchanged() {
    Listener listener;
    ASSERT_NE(listener.port, 0u);
    int peer = startHelper("ipc_peer", {"send", std::to_string(listener.port), "hello"});
    ASSERT_GT(peer, 0);
    uint32_t handle = 0;
    ASSERT_EQ(hlxCO_IPCWait(listener.handle, &handle, 10), 0u);
    EXPECT_NE(handle, 0u);
    uint8_t bytes[8] = {};
    // The length goes in as the count wanted and comes back as the count received.
    uint32_t length = 5;
    EXPECT_EQ(hlxCO_IPCReceive(handle, bytes, &length, 5), 0u);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), "hello");
    // The helper's exit code reports its own half of the exchange, so a failure there is not
    // mistaken for one on this side.
    EXPECT_EQ(waitHelper(peer), 0) << "the peer's connect, handle, send or disconnect failed";
    EXPECT_EQ(hlxCO_IPCDisconnect(handle, 0), 0u);
}

void waitWithoutClientTimesOut() {
    Listener listener;
    // 77 is a marker: a failed call must leave the caller's handle untouched.
    uint32_t handle = 77;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(hlxCO_IPCWait(listener.handle, &handle, 2), 8411u);
    auto waited = std::chrono::steady_clock::now() - start;
    // The wait of 2 is in seconds; the bound sits 100 ms below it to allow for timer rounding.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_EQ(handle, 77u);
}

void connectWhereNothingListensIsRefused() {
    uint32_t handle = 77;
    // The port was bound and released a moment ago, so it is a real port number with no listener
    // behind it. 10061 is Winsock's number for a refused connection.
    EXPECT_EQ(hlxCO_IPCConnect(LoopbackPeer::closedPort(), &handle, 5), 10061u);
    EXPECT_EQ(handle, 77u);
}

void handlesThatNameNothingGive4010() {
    uint8_t byte = 0;
    uint32_t length = 1;
    uint32_t out = 0;
    EXPECT_EQ(hlxCO_IPCSend(0, &byte, 1), 4010u);
    EXPECT_EQ(hlxCO_IPCReceive(0, &byte, &length, 1), 4010u);
    EXPECT_EQ(hlxCO_IPCDisconnect(0, 0), 4010u);
    EXPECT_EQ(hlxCO_IPCWait(0, &out, 1), 4010u);
    EXPECT_EQ(hlxCO_IPCStop(0, 0), 4010u);
    Listener listener;
    uint32_t handle = 0;
    // No Wait is needed for this to succeed: the system completes the connection in the listener's
    // queue.
    ASSERT_EQ(hlxCO_IPCConnect(listener.port, &handle, 5), 0u);
    ASSERT_EQ(hlxCO_IPCDisconnect(handle, 0), 0u);
    // From here the handle was valid once, so these calls check that Disconnect takes it out of
    // the table, not just that 0 is refused.
    EXPECT_EQ(hlxCO_IPCSend(handle, &byte, 1), 4010u);
    EXPECT_EQ(hlxCO_IPCReceive(handle, &byte, &length, 1), 4010u);
    EXPECT_EQ(hlxCO_IPCDisconnect(handle, 0), 4010u);
    EXPECT_EQ(hlxCO_IPCStop(listener.handle, 0), 0u);
    EXPECT_EQ(hlxCO_IPCWait(listener.handle, &out, 1), 4010u);
    // The listener is already stopped, so the guard's destructor must not stop it a second time.
    listener.handle = 0;
}

void nullOutPointersGive4014() {
    uint32_t port = 0;
    uint32_t handle = 0;
    // The null pointer must be reported in place of whatever connecting to this port would have
    // given.
    EXPECT_EQ(hlxCO_IPCConnect(1, nullptr, 1), 4014u);
    EXPECT_EQ(hlxCO_IPCStart(nullptr, &handle), 4014u);
    EXPECT_EQ(hlxCO_IPCStart(&port, nullptr), 4014u);
    Listener listener;
    EXPECT_EQ(hlxCO_IPCWait(listener.handle, nullptr, 1), 4014u);
    ASSERT_EQ(hlxCO_IPCConnect(listener.port, &handle, 5), 0u);
    uint8_t byte = 0;
    EXPECT_EQ(hlxCO_IPCReceive(handle, &byte, nullptr, 1), 4014u);
    EXPECT_EQ(hlxCO_IPCSend(handle, nullptr, 1), 4014u);
    EXPECT_EQ(hlxCO_IPCDisconnect(handle, 1), 0u);
}

void peerThatSendsFourAndClosesGives8405AndLengthZero() {
    Listener listener;
    int peer = startHelper("ipc_peer", {"send", std::to_string(listener.port), "abcd"});
    ASSERT_GT(peer, 0);
    uint32_t handle = 0;
    ASSERT_EQ(hlxCO_IPCWait(listener.handle, &handle, 10), 0u);
    // Waiting for the helper to exit first means its side is closed before the read begins, so the
    // receive meets the end of the stream and not a pause.
    EXPECT_EQ(waitHelper(peer), 0);
    uint8_t bytes[16] = {};
    uint32_t length = 10;
    EXPECT_EQ(hlxCO_IPCReceive(handle, bytes, &length, 16), 8405u);
    // Four of the ten wanted bytes were sent, yet the length is 0 and not 4: a broken receive does
    // not report a partial count.
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(hlxCO_IPCDisconnect(handle, 0), 0u);
}

void listenerBindsBothLoopbacksUnlessIpv6IsOff() {
    {
        // The inner block stops this listener before the environment changes, so each listener is
        // made under one setting.
        Listener listener;
        std::set<int> families = listenerFamilies(listener.handle);
        EXPECT_TRUE(families.count(AF_INET));
        // Linux has this entry only when the kernel offers IPv6; elsewhere the second family is
        // not demanded.
        if (::access("/proc/net/if_inet6", F_OK) == 0) {
            EXPECT_TRUE(families.count(AF_INET6));
        }
    }
    EnvironmentVariables environment;
    // The variable must be set before the listener is built, since its sockets are opened in the
    // constructor. The client connected below must follow the same setting.
    environment.set("HLX_IPC_NOIPV6SOCK", "1");
    Listener listener;
    EXPECT_EQ(listenerFamilies(listener.handle), std::set<int>{AF_INET});
    uint32_t handle = 0;
    ASSERT_EQ(hlxCO_IPCConnect(listener.port, &handle, 5), 0u);
    PiCoIpcConnection* client = ipcConnectionHandles.get(handle);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(socketFamily(client->socket.socketHandle()), AF_INET);
    EXPECT_EQ(hlxCO_IPCDisconnect(handle, 1), 0u);
}

void firstHundredConnectionsGrowTheTableAtTheHundredth() {
    // The helper runs in a fresh process because the check needs handles counted from 1, and other
    // cases in this process may have used some already.
    EXPECT_EQ(runHelper("ipc_peer", {"handles"}), 0)
        << "exit code n: connect n did not get handle n; 101: the table did not grow to 600 slots";
}

void stoppingTheListenerLeavesItsConnectionsOpen() {
    Listener listener;
    uint32_t client = 0;
    uint32_t server = 0;
    ASSERT_EQ(hlxCO_IPCConnect(listener.port, &client, 5), 0u);
    ASSERT_EQ(hlxCO_IPCWait(listener.handle, &server, 5), 0u);
    // Both ends are connected before the stop, so the traffic that follows shows that they do not
    // depend on the listener.
    EXPECT_EQ(hlxCO_IPCStop(listener.handle, 0), 0u);
    listener.handle = 0;
    const uint8_t ping[3] = {1, 2, 3};
    EXPECT_EQ(hlxCO_IPCSend(server, ping, 3), 0u);
    uint8_t got[3] = {};
    uint32_t length = 3;
    EXPECT_EQ(hlxCO_IPCReceive(client, got, &length, 3), 0u);
    EXPECT_EQ(std::memcmp(got, ping, 3), 0);
    EXPECT_EQ(hlxCO_IPCDisconnect(client, 0), 0u);
    EXPECT_EQ(hlxCO_IPCDisconnect(server, 0), 0u);
}

void twoThreadsDisconnectingOneHandleDestroyItOnce() {
    Listener listener;
    for (int round = 0; round < 20; ++round) {
        uint32_t handle = 0;
        ASSERT_EQ(hlxCO_IPCConnect(listener.port, &handle, 5), 0u);
        // Both threads spin until go changes, which brings their calls as close together as
        // possible; the rounds repeat the race to give an overlap more chances.
        std::atomic<int> go{0};
        // Each thread writes its own element, and both are read only after the joins, so the array
        // needs no lock.
        uint32_t results[2] = {};
        std::thread first([&] { while (go.load() == 0) {} results[0] = hlxCO_IPCDisconnect(handle, 1); });
        std::thread second([&] { while (go.load() == 0) {} results[1] = hlxCO_IPCDisconnect(handle, 1); });
        go = 1;
        first.join();
        second.join();
        // Either thread may win, so the results are compared without order: one 0 for the call
        // that destroyed the connection, one 4010 for the call that found no handle.
        EXPECT_EQ(std::multiset<uint32_t>({results[0], results[1]}), std::multiset<uint32_t>({0u, 4010u}));
    }
}

struct IpcCase {
    // Becomes part of the gtest name, so it must be unique in the table and use only letters,
    // digits and underscores.
    const char* name;
    std::function<void()> run;
};

// A case function runs only through its row here; a new one without a row is never called.
const IpcCase kCases[] = {
    {"StartedPortGivesOneHandleEachSideAndFiveBytesArriveUnchanged", startedPortGivesOneHandleEachSideAndFiveBytesArriveUnchanged},
    {"WaitWithoutClientTimesOutWith8411", waitWithoutClientTimesOut},
    {"ConnectWhereNothingListensIsRefused", connectWhereNothingListensIsRefused},
    {"HandlesThatNameNothingGive4010", handlesThatNameNothingGive4010},
    {"NullOutPointersGive4014", nullOutPointersGive4014},
    {"PeerThatSendsFourAndClosesGives8405AndLengthZero", peerThatSendsFourAndClosesGives8405AndLengthZero},
    {"ListenerBindsBothLoopbacksUnlessIpv6IsOff", listenerBindsBothLoopbacksUnlessIpv6IsOff},
    {"FirstHundredConnectionsGrowTheTableAtTheHundredth", firstHundredConnectionsGrowTheTableAtTheHundredth},
    {"StoppingTheListenerLeavesItsConnectionsOpen", stoppingTheListenerLeavesItsConnectionsOpen},
    {"TwoThreadsDisconnectingOneHandleDestroyItOnce", twoThreadsDisconnectingOneHandleDestroyItOnce},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of IpcCase.
// Failures then show the case's name instead of the raw bytes of the struct.
void PrintTo(const IpcCase& c, std::ostream* out) { *out << c.name; }

class LoopbackIpc : public TestRoot, public ::testing::WithParamInterface<IpcCase> {};

// A failed ASSERT inside a case returns only from that function. Nothing follows the call here, so
// it ends the test as well.
TEST_P(LoopbackIpc, Behaves) { GetParam().run(); }

INSTANTIATE_TEST_SUITE_P(Cases, LoopbackIpc, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<IpcCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hlx::test
