// The server object against loopback peers: connect counting and the end-of-connection
// datastream, forced and failed connects, work orders of both kinds with and without the receive
// thread, replies that match no order, disconnects that must not block, bounded replies, the
// per-connection cancel flag, the credential dumps, seeds and handles.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "service/comm_trace_on.h"
#include "support/echo_host.h"
#include "support/hex_bytes.h"
#include "support/security_link_stub.h"
#include "transport/generate_seed.h"
#include "transport/loopback_peer.h"
#include "transport/pi_co_server.h"
#include "transport/pi_co_ssl_socket.h"
#include "transport/pi_co_tcp_socket.h"
#include "transport/transport_fixture.h"
#include "transport/work_orders.h"

namespace {

using hlx::test::BufferOrder;
using hlx::test::datastream;
using hlx::test::LoopbackPeer;
using hlx::test::StreamOrder;
using namespace std::chrono_literals;

constexpr uint32_t kDataQueue = 6;  // the built-in service with a receive thread (and start-server)
constexpr uint32_t kTelnet = 13;    // no receive thread, no start-server exchange
constexpr uint32_t kSignon = 8;

// The start-server exchange of the tests: one raw datastream out, its answer of 20 bytes back.
class TestExchange : public hlx::test::SecurityLinkStub {
public:
    // Runs inside connect() on the caller's thread. With a non-zero result it returns before
    // touching the connection; otherwise it sends, flushes and then blocks for the 20 bytes of the
    // answer, so the peer's side must run on another thread. The first failing step ends it and
    // its code becomes the result.
    uint32_t flowStartServerSecurity(PiCoServer* server) override {
        calls.fetch_add(1);
        if (result != 0) return result;
        std::vector<uint8_t> request = datastream(0, "", 0x7004);
        // Overwrites bytes 8 to 11 of the header, so the length stays 20 and the peer can read the
        // request with a fixed size.
        std::memcpy(request.data() + 8, "CRED", 4);  // stands for the credentials: never dumped
        if (uint32_t rc = server->send(request.data(), static_cast<uint32_t>(request.size()))) return rc;
        if (uint32_t rc = server->flush()) return rc;
        uint8_t reply[20];
        return server->receive(reply, 20);
    }
    uint32_t result = 0;
    std::atomic<int> calls{0};
};

// A peer's side of the start-server exchange.
void answerExchange(LoopbackPeer& peer) { peer.write(peer.read(20)); }

// One datastream from the peer: its header and data.
std::string readDatastream(LoopbackPeer& peer) {
    // The length field is big-endian and counts the header itself: a total of 25 leaves 5 bytes to
    // read. A short header is returned as it is, so that no length is taken from incomplete bytes
    // and the caller's comparison fails.
    std::string header = peer.read(20);
    if (header.size() != 20) return header;
    uint32_t total = hlx::platform::get32be(reinterpret_cast<const uint8_t*>(header.data()));
    return header + peer.read(total - 20);
}

// How the peer's side of the connection ended: "fin", "rst" or "open".
std::string endSeen(int fd) {
    // Waits two seconds at most. A byte that arrives before the end gives "data", as does a
    // receive error other than a reset, so a check for "fin" or "rst" also shows that nothing was
    // left unread in front of the end.
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 2000) != 1) return "open";
    char byte;
    ssize_t got = ::recv(fd, &byte, 1, 0);
    if (got == 0) return "fin";
    return got < 0 && errno == ECONNRESET ? "rst" : "data";
}

class ServerObjectTest : public hlx::test::TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        exchange_.setSystemName(systemName_);
        attrs_.pSecurity = &exchange_;
        // Short slices keep the connect tests quick: with a timeout of 50 slices, a connect that
        // gets no answer gives up after about half a second.
        PiCoTcpSocket::setConnectSliceForTesting(10);
    }
    // Both settings belong to the classes and not to an object, so a value left behind would reach
    // the next test. They go back to 0 here whether or not the test changed them.
    void TearDown() override {
        PiCoServer::setUnmatchedReplyWaitForTesting(0);
        PiCoTcpSocket::setConnectSliceForTesting(0);
        TransportTest::TearDown();
    }
    // Gives a server that is not yet connected. The override must be set before connect(), since
    // the peer listens on a port of its own and not on the service's usual one.
    std::unique_ptr<PiCoServer> serverFor(uint32_t service, uint16_t port) {
        auto server = std::make_unique<PiCoServer>(service, &attrs_);
        server->parms().portOverride = port;
        return server;
    }
    // A connected server of the service and the peer's end of it (the exchange answered).
    std::unique_ptr<PiCoServer> connected(uint32_t service, LoopbackPeer& peer) {
        // The peer needs its own thread because connect() does not return until the exchange is
        // answered. Only services 2 and 6 run an exchange here, and with a non-zero result nothing
        // is sent, so answering then would wait for bytes that never come.
        auto server = serverFor(service, peer.port());
        std::thread host([&] {
            EXPECT_TRUE(peer.acceptOne());
            if ((service == kDataQueue || service == 2) && exchange_.result == 0) answerExchange(peer);
        });
        EXPECT_EQ(server->connect(), 0u);
        // Joined before the return: the thread uses this function's variables by reference, and
        // the caller goes on to read and write on the same peer.
        host.join();
        return server;
    }
    static void reply(LoopbackPeer& peer, uint32_t id, const std::string& data) {
        peer.write(hlx::test::asText(datastream(id, data)));
    }

    TestExchange exchange_;
};

TEST_F(ServerObjectTest, ConnectsAreCountedAndTheLastDisconnectSendsTheEndDatastream) {
    LoopbackPeer peer;
    auto server = connected(kSignon, peer);
    // A further connect on an open connection only raises the count, so the peer has nothing more
    // to accept or answer.
    EXPECT_EQ(server->connect(), 0u);
    EXPECT_EQ(server->connectCount(), 2);
    EXPECT_EQ(server->disconnect(false), 0u);
    EXPECT_EQ(server->connectCount(), 1);
    EXPECT_EQ(server->alive(), 0u);
    EXPECT_EQ(server->disconnect(false), 0u);
    EXPECT_EQ(server->connectCount(), 0);
    // Asks for one byte more than the datastream has. Getting exactly 20 shows that the connection
    // ended right after it and that nothing was sent twice.
    std::string end = peer.read(21);
    ASSERT_EQ(end.size(), 20u);
    // In big-endian order: the total length 0x14, which is 20, then the server identifier E009 at
    // offset 6 and the request identifier 7006 at offset 18.
    EXPECT_EQ(hlx::test::toHex(reinterpret_cast<const uint8_t*>(end.data()), 20),
              "00000014" "0000" "e009" "00000000" "00000000" "0000" "7006");
    EXPECT_EQ(server->disconnect(false), 0u);  // not below 0
    EXPECT_EQ(server->connectCount(), 0);
}

TEST_F(ServerObjectTest, AForcedDisconnectClosesAtOnceWithAResetAndAnOrderlyOneWithAnEnd) {
    for (bool force : {true, false}) {
        LoopbackPeer peer;
        auto server = connected(kTelnet, peer);
        server->connect();
        server->connect();
        ASSERT_EQ(server->connectCount(), 3);
        EXPECT_EQ(server->disconnect(force), 0u);
        // A forced disconnect drops all three users at once, from 3 to 0, while an orderly one
        // takes off a single user and leaves 2, with the connection still open.
        EXPECT_EQ(server->connectCount(), force ? 0 : 2);
        if (!force) {
            EXPECT_EQ(server->disconnect(false), 0u);
            EXPECT_EQ(server->disconnect(false), 0u);
        }
        // The "fin" also shows that this service sends no end datastream, since a byte before the
        // end would have given "data".
        EXPECT_EQ(endSeen(peer.connection()), force ? "rst" : "fin");
        EXPECT_EQ(server->send(reinterpret_cast<const uint8_t*>("x"), 1), 8409u);
    }
}

TEST_F(ServerObjectTest, AFailedStartServerExchangeClosesTheSocketAndALaterConnectStartsOver) {
    LoopbackPeer peer;
    exchange_.result = 8002;
    auto server = serverFor(kDataQueue, peer.port());
    // The exchange fails before it sends or waits for anything, so connect() can return although
    // the peer has not accepted yet; the finished TCP connection sits in the listen queue until
    // acceptOne() below.
    EXPECT_EQ(server->connect(), 8002u);
    EXPECT_EQ(server->connectCount(), 0);
    ASSERT_TRUE(peer.acceptOne());
    EXPECT_EQ(endSeen(peer.connection()), "rst");
    // The transport object stays after the failure, but without a socket, so a later connect() can
    // open a new one.
    EXPECT_EQ(server->transport()->socketHandle(), hlx::os::kInvalidSocket);

    exchange_.result = 0;
    std::thread host([&] {
        EXPECT_TRUE(peer.acceptOne());
        answerExchange(peer);
    });
    EXPECT_EQ(server->connect(), 0u);
    host.join();
    EXPECT_EQ(exchange_.calls.load(), 2);
    EXPECT_EQ(server->connectCount(), 1);
}

TEST_F(ServerObjectTest, AStartServerServiceWithoutASecurityLinkFailsBeforeAnyRequest) {
    LoopbackPeer peer;
    attrs_.pSecurity = nullptr;
    auto server = serverFor(2, peer.port());
    EXPECT_EQ(server->connect(), 8999u);
    EXPECT_EQ(server->connectCount(), 0);
    ASSERT_TRUE(peer.acceptOne());
    EXPECT_EQ(endSeen(peer.connection()), "rst");  // not a byte was sent
}

TEST_F(ServerObjectTest, ASecureSystemNeverGetsAPlainSocket) {
    LoopbackPeer peer;
    attrs_.sslEnabled = 1;
    auto server = serverFor(kTelnet, peer.port());
    // The toolkit is not installed in this root: the secure set-up fails after the TCP connect, and
    // nothing is ever sent in the clear.
    EXPECT_EQ(server->connect(), 8403u);
    EXPECT_EQ(server->connectCount(), 0);
    // The transport is still there after the failed connect, so its type can be checked. A plain
    // socket, or no transport at all, would give null here.
    EXPECT_NE(dynamic_cast<PiCoSslSocket*>(server->transport()), nullptr);
}

TEST_F(ServerObjectTest, WithoutAConnectionTheOperationsGive8409) {
    auto server = serverFor(kTelnet, LoopbackPeer::closedPort());
    BufferOrder order(1, "x", {20});
    order.flushAfterSend = 0;
    EXPECT_EQ(server->enq(&order), 8409u);
    // enq() sets flushAfterSend back to 1 even when it fails, so a caller that wants to hold back
    // the flush must clear it again before the next enq().
    EXPECT_EQ(order.flushAfterSend, 1);
    uint8_t byte = 0;
    uint32_t length = 1;
    uint16_t port = 7;
    char text[16] = "junk";
    const uint32_t codes[] = {server->send(&byte, 1), server->flush(), server->receive(&byte, &length, 1),
                              server->receive(&byte, 1), server->alive(), server->getRemotePort(&port),
                              server->getHostByAddr(text, sizeof(text)), server->deqWait(&order)};
    for (uint32_t code : codes) EXPECT_EQ(code, 8409u);
    uint32_t localPort = 99;
    // Unlike the calls above, this one succeeds without a connection and gives an empty address
    // and port 0. The text "junk" and the 99 show that both were really written.
    EXPECT_EQ(server->getLocalAddr(text, sizeof(text), &localPort), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(localPort, 0u);
}

TEST_F(ServerObjectTest, AReplyReadBeforeItsOrderIsListedIsDeliveredOnceItIs) {
    LoopbackPeer peer;
    auto server = connected(kDataQueue, peer);
    reply(peer, 41, "early reply");
    // The pause lets the receive thread read the header while no order 41 is listed. The wait for
    // unmatched replies has to outlast it, or the reply would be read past before enq() lists its
    // order.
    std::this_thread::sleep_for(100ms);  // the receive thread now waits for order 41
    BufferOrder order(41, "request", {20, 11});
    ASSERT_EQ(server->enq(&order), 0u);
    EXPECT_EQ(server->deqWait(&order), 0u);
    EXPECT_EQ(order.reply().substr(20), "early reply");
    // The header reaches the order with its total length in host order.
    uint32_t total = 0;
    // The peer sent the length as 00 00 00 1F. Copying it straight into an integer gives 31, 20 of
    // header and 11 of data, only because it was converted on the way.
    std::memcpy(&total, order.reply().data(), 4);
    EXPECT_EQ(total, 31u);
    EXPECT_EQ(readDatastream(peer), hlx::test::asText(datastream(41, "request")));
    EXPECT_EQ(server->disconnect(false), 0u);
}

TEST_F(ServerObjectTest, ClosingTheConnectionEndsEveryWaitWithTheReceiveFailure) {
    for (uint32_t service : {kDataQueue, kTelnet}) {
        LoopbackPeer peer;
        auto server = connected(service, peer);
        BufferOrder a(1, "a", {20}), b(2, "b", {20});
        ASSERT_EQ(server->enq(&a), 0u);
        ASSERT_EQ(server->enq(&b), 0u);
        uint32_t rcA = 0, rcB = 0;
        std::thread waitA([&] { rcA = server->deqWait(&a); });
        std::thread waitB([&] { rcB = server->deqWait(&b); });
        // Both requests are taken off the socket before the peer closes. With unread data left,
        // the close could reach the server as a reset instead of an orderly end, and the code
        // might not be 8405.
        readDatastream(peer);
        readDatastream(peer);
        // Gives both threads time to enter deqWait(), so that the close has to wake two waits that
        // are already under way.
        std::this_thread::sleep_for(50ms);
        peer.closeConnection();  // an orderly end: the receive fails with 8405
        waitA.join();
        waitB.join();
        EXPECT_EQ(rcA, 8405u) << service;
        EXPECT_EQ(rcB, 8405u) << service;
    }
}

TEST_F(ServerObjectTest, WithoutAReceiveThreadAWaitDeliversOtherRepliesAndReadsOn) {
    LoopbackPeer peer;
    auto server = connected(kTelnet, peer);
    BufferOrder a(1, "a", {26}), b(2, "b", {25});
    ASSERT_EQ(server->enq(&a), 0u);
    ASSERT_EQ(server->enq(&b), 0u);
    reply(peer, 2, "reply");
    reply(peer, 1, "replyA");
    // The reply to b comes first on the wire. The wait for a reads it, hands it to b and reads on
    // until its own arrives; the query on b below then finds it complete without any further
    // reading.
    EXPECT_EQ(server->deqWait(&a), 0u);
    EXPECT_EQ(a.reply().substr(20), "replyA");
    EXPECT_EQ(server->deqQuery(&b), 0u);
    EXPECT_EQ(b.reply().substr(20), "reply");
    EXPECT_EQ(server->deqWait(&b), 0u);  // already complete: returns at once
}

TEST_F(ServerObjectTest, ManyOrdersFromManyThreadsGetTheirOwnRepliesInAnyOrder) {
    hlx::test::EchoHost host(/*shuffle=*/true, 7);
    auto server = serverFor(kDataQueue, host.port());
    ASSERT_EQ(server->connect(), 0u);  // the host echoes the exchange's datastream too
    // Sixty orders a thread, four at a time, make 15 rounds. Eight threads send 480 orders in all,
    // and the exchange brings the host's count to 481.
    constexpr int kThreads = 8, kPerThread = 60, kOutstanding = 4;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kPerThread / kOutstanding; ++round) {
                // The server works with pointers to outstanding orders, so each order is allocated
                // on its own: its address stays the same while the vector grows. All four have
                // been waited for when the vector goes out of scope.
                std::vector<std::unique_ptr<BufferOrder>> orders;
                for (int k = 0; k < kOutstanding; ++k) {
                    std::string data = "t" + std::to_string(t) + "r" + std::to_string(round) + "k" + std::to_string(k);
                    // Sizes 8 and 12 split the 20 bytes of the header over two buffers, so the
                    // data begins exactly at the third.
                    orders.push_back(std::make_unique<BufferOrder>(server->nextCorrelationId(), data,
                                                                   std::vector<uint32_t>{8, 12, uint32_t(data.size())}));
                    if (server->enq(orders.back().get()) != 0) wrong.fetch_add(1);
                }
                // Waits in the reverse of the order in which they were sent, so replies to the
                // earlier orders can arrive, and must be kept, before anyone waits for them.
                for (int k = kOutstanding; k-- > 0;) {
                    std::string data = "t" + std::to_string(t) + "r" + std::to_string(round) + "k" + std::to_string(k);
                    if (server->deqWait(orders[k].get()) != 0 || orders[k]->reply().substr(20) != data) wrong.fetch_add(1);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(host.answered(), uint64_t{kThreads * kPerThread} + 1);  // and the exchange
    EXPECT_EQ(server->disconnect(false), 0u);
}

TEST_F(ServerObjectTest, ADisconnectReturnsWhileAReplyMatchesNoOrder) {
    // The long setting is what makes the limit of 5 s below telling: a disconnect that sat out the
    // wait for an unmatched reply would overrun it.
    PiCoServer::setUnmatchedReplyWaitForTesting(60000);
    LoopbackPeer peer;
    auto server = connected(kDataQueue, peer);
    reply(peer, 999, "nobody's");
    std::this_thread::sleep_for(50ms);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server->disconnect(false), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(ServerObjectTest, TheLateReplyOfAnAbortedOrderIsReadPastAtOnce) {
    PiCoServer::setUnmatchedReplyWaitForTesting(60000);
    LoopbackPeer peer;
    auto server = connected(kDataQueue, peer);
    BufferOrder aborted(5, "slow", {20, 4}), next(6, "next", {24});
    ASSERT_EQ(server->enq(&aborted), 0u);
    // 8404 says that the reply is not complete yet. The query returns at once and the order stays
    // outstanding, so it can still be aborted.
    EXPECT_EQ(server->deqQuery(&aborted), 8404u);
    EXPECT_EQ(server->deqAbort(&aborted), 0u);
    EXPECT_EQ(server->deqAbort(&aborted), 0u);  // not outstanding any more
    ASSERT_EQ(server->enq(&next), 0u);
    // The server has to remember that identifier 5 was given up. Treated as merely unmatched, this
    // reply would hold up the one behind it for the whole long wait, and the limit of 5 s would be
    // missed.
    reply(peer, 5, "late");
    reply(peer, 6, "mine");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server->deqWait(&next), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(next.reply().substr(20), "mine");
    // Nothing of the late reply may reach the aborted order, as its owner is free to release the
    // buffers once deqAbort() has returned.
    EXPECT_EQ(aborted.received(), 0u);
    EXPECT_EQ(server->disconnect(false), 0u);
}

TEST_F(ServerObjectTest, AReplyThatNoOrderEverTakesIsReadPastAfterTheBoundedWait) {
    PiCoServer::setUnmatchedReplyWaitForTesting(100);
    LoopbackPeer peer;
    auto server = connected(kDataQueue, peer);
    reply(peer, 77, "stray reply with data");
    // Longer than the wait of 100 set above, so the stray reply has been dropped by now. Its data
    // must go along with its header, or the next header would be read from the middle of that
    // data.
    std::this_thread::sleep_for(300ms);
    BufferOrder order(78, "x", {24});
    ASSERT_EQ(server->enq(&order), 0u);
    reply(peer, 78, "good");
    EXPECT_EQ(server->deqWait(&order), 0u);
    EXPECT_EQ(order.reply().substr(20), "good");
}

TEST_F(ServerObjectTest, AWaitAfterAQueryThatTookTheSignalReturns) {
    LoopbackPeer peer;
    auto server = connected(kDataQueue, peer);
    BufferOrder order(9, "q", {21});
    ASSERT_EQ(server->enq(&order), 0u);
    reply(peer, 9, "!");
    while (server->deqQuery(&order) != 0) std::this_thread::sleep_for(1ms);
    // The query has already seen the completion, so the wait must go by the order's state. Waiting
    // for a fresh signal would block for good, as no second one comes.
    EXPECT_EQ(server->deqWait(&order), 0u);
    EXPECT_EQ(order.reply().substr(20), "!");
}

TEST_F(ServerObjectTest, ReplyBuffersTakeTheHeaderFirstAndNeverMoreThanTheirOwnLength) {
    struct Case {
        const char* name;
        std::vector<uint32_t> sizes;
        uint32_t rc;
        std::string filled;  // what the buffers hold after the header
    };
    // The reply is 25 bytes, 20 of header and 5 of data. Buffers of 12 cannot hold the header, and
    // 20 + 10 ask for 30, so both give 8405. In 7 + 7 + 7 the header fills 20 of 21 bytes, which
    // leaves room for "1" alone. In 3 + 22 everything fits exactly.
    const Case cases[] = {
        {"fewer than 20 bytes", {12}, 8405, ""},
        {"longer than the reply", {20, 10}, 8405, ""},
        {"header across buffers", {7, 7, 7}, 0, "1"},  // the rest of the reply is read past
        {"exactly the reply", {3, 22}, 0, "12345"},
    };
    for (const Case& c : cases) {
        for (uint32_t service : {kDataQueue, kTelnet}) {
            LoopbackPeer peer;
            auto server = connected(service, peer);
            BufferOrder order(3, "r", c.sizes), after(4, "s", {22});
            ASSERT_EQ(server->enq(&order), 0u);
            reply(peer, 3, "12345");  // 25 bytes
            EXPECT_EQ(server->deqWait(&order), c.rc) << c.name;
            // Checked before the failing cases are left, so a refused reply must not have written
            // outside the buffers either.
            EXPECT_TRUE(order.guardsIntact()) << c.name;
            if (c.rc != 0) continue;
            std::string expected = hlx::test::asText(datastream(3, c.filled));
            // The order gets the length in host order, so the first four bytes of the expected
            // text, big-endian until here, are replaced by a native 25.
            uint32_t total = 25;
            std::memcpy(expected.data(), &total, 4);
            EXPECT_EQ(order.reply(), expected) << c.name;
            // The next reply is read from where it begins.
            ASSERT_EQ(server->enq(&after), 0u);
            reply(peer, 4, "ok");
            EXPECT_EQ(server->deqWait(&after), 0u) << c.name;
            EXPECT_EQ(after.reply().substr(20), "ok") << c.name;
        }
    }
}

TEST_F(ServerObjectTest, DatastreamOrdersSendTheirObjectsAndFillTheReplyObjectPieceByPiece) {
    for (uint32_t service : {kDataQueue, kTelnet}) {
        LoopbackPeer peer;
        auto server = connected(service, peer);
        // The sizes are the pieces that each reply object asks for. Order 11 takes 4 + 6, exactly
        // the ten bytes of its reply, while order 12 asks for 4 + 60 and gets only ten.
        StreamOrder order(11, "stream request", {4, 6}), greedy(12, "g", {4, 60}), picky(13, "p", {3});
        picky.wantsNothing = true;
        ASSERT_EQ(server->enq(&order), 0u);
        EXPECT_EQ(readDatastream(peer), hlx::test::asText(datastream(11, "stream request")));
        reply(peer, 11, "abcdefghij");
        EXPECT_EQ(server->deqWait(&order), 0u);
        EXPECT_EQ(order.reply.data(), "abcdefghij");
        EXPECT_EQ(order.reply.correlationId(), 11u);
        // The order is told once for the whole reply and not once for each piece.
        EXPECT_EQ(order.replyReceivedCalls, 1);
        // A reply object that asks for more than the reply holds fails the connection's orders.
        ASSERT_EQ(server->enq(&greedy), 0u);
        reply(peer, 12, "0123456789");
        EXPECT_EQ(server->deqWait(&greedy), 8405u) << service;
        EXPECT_TRUE(greedy.reply.guardsIntact());
        EXPECT_EQ(server->disconnect(true), 0u);
    }
}

TEST_F(ServerObjectTest, AnOrderThatWantsNoDataGives8405WithoutAReceiveThread) {
    LoopbackPeer peer;
    auto server = connected(kTelnet, peer);
    StreamOrder picky(13, "p", {3});
    picky.wantsNothing = true;
    BufferOrder after(14, "a", {21});
    ASSERT_EQ(server->enq(&picky), 0u);
    ASSERT_EQ(server->enq(&after), 0u);
    // The reply of 13 goes first, so that the wait for 14 has to deal with it. The 8405 then goes
    // to the caller that was reading, not to the order whose reply could not be placed.
    reply(peer, 13, "xyz");
    reply(peer, 14, "!");
    EXPECT_EQ(server->deqWait(&after), 8405u);  // the reply of 13 nobody takes
    EXPECT_EQ(server->deqWait(&after), 0u);     // read past it: the next one is whole
    EXPECT_EQ(after.reply().substr(20), "!");
    EXPECT_EQ(server->deqAbort(&picky), 0u);    // still outstanding: given up before it goes away
}

TEST_F(ServerObjectTest, ADisconnectCancelsOnlyItsOwnConnect) {
    LoopbackPeer hanging(AF_INET, 0);
    // No backlog and a filled queue leave a further connect without an answer, so it stays in its
    // slices until it times out or is cancelled.
    hanging.fillQueue();
    LoopbackPeer other;
    attrs_.timeout = 50;  // 50 slices of 10 ms
    auto file = connected(2, other);
    auto queue = serverFor(kDataQueue, hanging.port());
    // Message 1080 comes just before the connect waits in its slices.
    auto waitForConnecting = [&](size_t before) {
        for (int i = 0; i < 10000 && callback_.count(1080) == before; ++i) std::this_thread::sleep_for(1ms);
    };
    uint32_t rc = 0;
    // The count is taken before the thread starts. Taken afterwards, it could already include the
    // new message, and the helper would then look for one more until its tries ran out.
    size_t before = callback_.count(1080);
    std::thread connecting([&] { rc = queue->connect(); });
    waitForConnecting(before);
    EXPECT_EQ(file->disconnect(false), 0u);  // shares the system's callback with the connect
    connecting.join();
    // 8411 rather than 8013 shows that the disconnect of the other server did not cut this connect
    // short, although both report to the same callback.
    EXPECT_EQ(rc, 8411u);  // the connect ran to its time-out
    // The cancel flag in the shared callback stays untouched. Setting it would also stop connects
    // of other servers of the same system.
    EXPECT_EQ(callback_.cancel.load(), 0u);

    before = callback_.count(1080);
    std::thread again([&] { rc = queue->connect(); });
    waitForConnecting(before);
    queue->disconnect(false);
    again.join();
    EXPECT_EQ(rc, 8013u);  // its own disconnect cancels it
}

TEST_F(ServerObjectTest, CredentialsNeverReachTheTraceAndWorkOrderDataDoes) {
    LoopbackPeer peer;
    std::string dump;
    {
        // The trace is on only within this block, so its text has to be fetched before the block
        // ends.
        hlx::test::CommTraceOn on(path("comm.trc"));
        for (int round = 0; round < 2; ++round) {  // a new connection runs the exchange again
            auto server = connected(kDataQueue, peer);
            BufferOrder order(21, "VISIBLE-DATA", {20, 4});
            ASSERT_EQ(server->enq(&order), 0u);
            reply(peer, 21, "SEEN");
            EXPECT_EQ(server->deqWait(&order), 0u);
            EXPECT_EQ(server->disconnect(false), 0u);
        }
        dump = on.text();
    }
    EXPECT_EQ(dump.find(hlx::test::toHex(reinterpret_cast<const uint8_t*>("CRED"), 4)), std::string::npos);
    std::string upper = hlx::test::toHex(reinterpret_cast<const uint8_t*>("CRED"), 4);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(dump.find(upper), std::string::npos);
    // Finding this text also gives the search for the credentials its worth: an empty dump, or one
    // in another format, would pass that search but fail here. The hex has letters in it, such as
    // 4C for "L", so both cases are tried.
    std::string data = hlx::test::toHex(reinterpret_cast<const uint8_t*>("VISIBLE-DATA"), 12);
    for (char& ch : data) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(dump.find(data) != std::string::npos ||
                dump.find(hlx::test::toHex(reinterpret_cast<const uint8_t*>("VISIBLE-DATA"), 12)) != std::string::npos)
        << dump.substr(0, 4000);
    EXPECT_NE(dump.find("SVR:connect"), std::string::npos);
    EXPECT_NE(dump.find("SVR:rcvList:"), std::string::npos);
}

TEST_F(ServerObjectTest, SeedsAreRandomInTheHostsFormAndNewForEveryConnect) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        uint8_t seed[8];
        ASSERT_EQ(hlxCO_GenerateSeed(seed), 0u);
        // Bit 0x20 of the first byte and the top bit of each odd byte must be clear. That leaves
        // 59 of 64 bits free, so a repeat among 2000 random seeds is next to impossible.
        EXPECT_EQ(seed[0] & 0x20, 0);
        for (int b : {1, 3, 5, 7}) EXPECT_EQ(seed[b] & 0x80, 0);
        seen.insert(std::string(reinterpret_cast<char*>(seed), 8));
    }
    EXPECT_EQ(seen.size(), 2000u);
    EXPECT_EQ(hlxCO_GenerateSeed(nullptr), 4014u);
    LoopbackPeer peer;
    auto server = connected(kTelnet, peer);
    const uint8_t fromHost[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    server->setServerSeed(fromHost);
    // Copied into a string, because the next connect renews the client seed and the two have to be
    // compared afterwards.
    std::string first(reinterpret_cast<const char*>(server->clientSeed()), 8);
    server->disconnect(false);
    std::thread host([&] { EXPECT_TRUE(peer.acceptOne()); });
    ASSERT_EQ(server->connect(), 0u);  // within the same millisecond or not: another seed
    host.join();
    EXPECT_NE(std::string(reinterpret_cast<const char*>(server->clientSeed()), 8), first);
    // The new connect also clears the seed that was set for the previous connection, so an old
    // host seed cannot be combined with the new client seed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(server->serverSeed()), 8), std::string(8, '\0'));
}

TEST_F(ServerObjectTest, TheObjectKeepsAHandleAPrivateCopyOfItsDataAndCountsIdentifiers) {
    uint32_t handle = 0;
    {
        PiCoServer server(kTelnet, &attrs_);
        handle = server.handle();
        EXPECT_NE(handle, 0u);
        EXPECT_EQ(PiCoServer::fromHandle(handle), &server);
        PiCoServerWorkQueue queue(&server);
        uint8_t data[3] = {1, 2, 3};
        EXPECT_EQ(queue.setServerData(data, 3), 0u);
        // Changing the caller's array after the call shows that the queue kept a copy: the byte
        // read back is still 1.
        data[0] = 9;
        uint32_t length = 0;
        uint8_t* copy = queue.getServerData(&length);
        ASSERT_EQ(length, 3u);
        EXPECT_EQ(copy[0], 1);
        // A null pointer clears the stored data whatever length comes with it, so the 5 is not
        // used and the length reads back as 0.
        EXPECT_EQ(queue.setServerData(nullptr, 5), 0u);
        EXPECT_EQ(queue.getServerData(&length), nullptr);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(queue.getCorrelationId(), 1u);
        std::vector<std::thread> threads;
        // The four vectors exist before the threads start and each thread appends only to its own,
        // so they need no lock; the shared counter alone is under test.
        std::vector<std::vector<uint32_t>> ids(4);
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 1000; ++i) ids[t].push_back(server.nextCorrelationId());
            });
        }
        for (auto& t : threads) t.join();
        std::set<uint32_t> all;
        for (auto& v : ids) all.insert(v.begin(), v.end());
        // The queue took identifier 1 from the same counter. 4000 distinct values between 2 and
        // 4001 then mean that no identifier was given twice and none was left out.
        EXPECT_EQ(all.size(), 4000u);
        EXPECT_EQ(*all.begin(), 2u);
        EXPECT_EQ(*all.rbegin(), 4001u);
        queue.lock();
        queue.lock();  // re-entered, as a caller holding it around enq does
        queue.unlock();
        queue.unlock();
    }
    // The handle must stop resolving once the object is destroyed, so a late user of it gets null
    // and not a dangling pointer.
    EXPECT_EQ(PiCoServer::fromHandle(handle), nullptr);
}

TEST_F(ServerObjectTest, TheSignonLinkFacesOfTheConnection) {
    LoopbackPeer peer;
    auto server = connected(kSignon, peer);
    // From here on the calls through link go by the base interface, which is how code that knows
    // only a ServerLink uses the connection.
    hlx::transport::ServerLink& link = *server;
    EXPECT_EQ(link.serverId(), 0xE009u);
    EXPECT_STREQ(link.serviceName(), "vq-signon");
    EXPECT_EQ(link.progressCallback(), &callback_);
    char host[64];
    EXPECT_EQ(link.getHostByAddr(host, sizeof(host)), 0u);
    uint16_t port = 0;
    EXPECT_EQ(server->getRemotePort(&port), 0u);
    EXPECT_EQ(port, peer.port());
    char local[64];
    uint32_t localPort = 0;
    EXPECT_EQ(server->getLocalAddr(local, sizeof(local), &localPort), 0u);
    EXPECT_STREQ(local, "127.0.0.1");
    EXPECT_NE(localPort, 0u);
    // Ten raw bytes without a datastream header: receive() with a pointer and a count takes just
    // the bytes asked for and does not look for a length in them.
    peer.write("0123456789");
    uint8_t bytes[10];
    EXPECT_EQ(link.receive(bytes, 10), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 10), "0123456789");
    EXPECT_EQ(link.send(bytes, 4), 0u);
    // The flush comes before the peer reads, since bytes still held back by send() would leave
    // that read waiting.
    EXPECT_EQ(link.flush(), 0u);
    EXPECT_EQ(peer.read(4), "0123");
}

}  // namespace
