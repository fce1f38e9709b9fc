// The TCP socket against a loopback peer: connect over IPv4 and IPv6, exact receives, the send
// buffer's rules, the failures of a refused, hanging or cancelled connect, time-outs, and the
// listener.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "entry/library_entry.h"
#include "os/trace_seam.h"
#include "os/winsock.h"
#include "service/comm_trace_file.h"
#include "service/comm_trace_on.h"
#include "service/trace_file_reader.h"
#include "service/trace_stream.h"
#include "support/environment_variables.h"
#include "support/hex_bytes.h"
#include "transport/loopback_peer.h"
#include "transport/pi_co_parms.h"
#include "transport/pi_co_tcp_socket.h"
#include "transport/transport_fixture.h"

namespace {

using hlx::test::LoopbackPeer;

// Runs PiCoTcpSocket against a LoopbackPeer and checks return codes, the bytes the peer reads, the
// messages recorded by callback_ and, in two tests, the trace text. Most tests create the peer,
// aim the parameters at it with parmsFor, build the socket with socketFor, connect, and call
// acceptOne before data flows. The socket works with the caller's PiCoParms and not a copy:
// changes to its tuning after the connect govern later sends, so the parameters must outlive the
// socket. The listener tests turn the roles round and let the socket accept.
class TcpSocketTest : public hlx::test::TransportTest {
protected:
    void TearDown() override {
        // The slice is a static setting shared by all sockets. Putting it back here works even
        // when a test ends early at a failed assertion.
        PiCoTcpSocket::setConnectSliceForTesting(0);
        TransportTest::TearDown();
    }
    // Parameters of `service` that reach the peer through the port override.
    std::unique_ptr<PiCoParms> parmsFor(uint32_t service, const LoopbackPeer& peer) {
        // The peer's host goes in before the parameters are built from attrs_, so they never start
        // out with an earlier system name.
        setSystemName(peer.host());
        auto parms = std::make_unique<PiCoParms>(service, &attrs_);
        parms->portOverride = peer.port();
        return parms;
    }
    // Starts without a connection: an invalid handle and an empty address. The listener test
    // passes a real handle and address instead to take over an accepted connection.
    std::unique_ptr<PiCoTcpSocket> socketFor(PiCoParms& parms) {
        return std::make_unique<PiCoTcpSocket>(&trace_, &parms, hlx::os::kInvalidSocket, IPAddr(), 0);
    }
    // The pointer leads into the string given. A temporary lives until the end of the full
    // expression, so it may be passed straight to a send but the result must not be stored.
    const uint8_t* bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

    TraceStream trace_{"Comm-Base", 0};
};

TEST_F(TcpSocketTest, ConnectsOverIpv4AndIpv6AndReceivesExactLengths) {
    for (int family : {AF_INET, AF_INET6}) {
        LoopbackPeer peer(family);
        auto parms = parmsFor(13, peer);  // no send buffer
        auto socket = socketFor(*parms);
        ASSERT_EQ(socket->connect(), 0u) << peer.host();
        ASSERT_TRUE(peer.acceptOne());
        EXPECT_TRUE(socket->remoteAddress().isIPv6() == (family == AF_INET6));
        // Looks only for the presence of these messages during the connect, not for their order or
        // number.
        for (uint32_t number : {1129u, 1009u, 1100u, 1022u, 1061u, 1080u, 1149u, 1026u}) {
            EXPECT_TRUE(callback_.saw(number)) << number;
        }
        EXPECT_NE(callback_.textOf(1026).find(peer.host()), std::string::npos);

        EXPECT_EQ(socket->send(bytes("hello"), 5), 0u);
        EXPECT_EQ(peer.read(5), "hello");
        EXPECT_EQ(socket->alive(), 0u);

        // The 20 bytes asked for arrive as 7 and 13 with a pause between, so receive has to go on
        // reading after a short piece. "tail" comes in the same write as the 13 and must be left
        // for the next receive.
        std::thread writer([&] {
            peer.write(std::string(7, 'a'));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            peer.write(std::string(13, 'b') + "tail");
        });
        uint8_t buffer[64];
        uint32_t length = 20;
        EXPECT_EQ(socket->receive(buffer, &length, 20), 0u);
        EXPECT_EQ(length, 20u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 20), std::string(7, 'a') + std::string(13, 'b'));
        writer.join();
        length = 4;
        // The length of 4 decides here, not the limit of 64: receive returns without waiting for
        // more.
        EXPECT_EQ(socket->receive(buffer, &length, 64), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "tail");

        peer.closeConnection();
        length = 1;
        // When the peer closes, the receive gives 8405 and sets the length to 0, so the caller
        // cannot take old buffer contents for data.
        EXPECT_EQ(socket->receive(buffer, &length, 64), 8405u);
        EXPECT_EQ(length, 0u);
        EXPECT_TRUE(callback_.saw(1152));
        EXPECT_EQ(socket->disconnect(0), 0u);
        EXPECT_EQ(socket->socketHandle(), hlx::os::kInvalidSocket);
    }
}

TEST_F(TcpSocketTest, AReceiveNeverFillsMoreThanItsLimit) {
    // Asked for more bytes than the limit allows: the limit wins, so a buffer of exactly the limit
    // (on the heap, where the sanitizer sees an overrun) is never written past.
    LoopbackPeer peer;
    auto parms = parmsFor(13, peer);
    auto socket = socketFor(*parms);
    ASSERT_EQ(socket->connect(), 0u);
    ASSERT_TRUE(peer.acceptOne());
    peer.write("0123456789abcdef");
    auto buffer = std::make_unique<uint8_t[]>(8);
    uint32_t length = 100;
    // 100 bytes are asked for with a limit of 8; the call succeeds and lowers the length to the 8
    // delivered.
    ASSERT_EQ(socket->receive(buffer.get(), &length, 8), 0u);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), 8), "01234567");
    length = 8;
    // The 8 bytes beyond the first limit were not dropped and come with the next receive.
    ASSERT_EQ(socket->receive(buffer.get(), &length, 8), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), length), "89abcdef");
    EXPECT_EQ(socket->disconnect(1), 0u);
}

TEST_F(TcpSocketTest, SmallSendsWaitInTheBufferUntilAFlushTheThresholdOrTheCount) {
    LoopbackPeer peer;
    auto parms = parmsFor(2, peer);  // 8192 bytes, threshold 8192, count 999
    auto socket = socketFor(*parms);
    ASSERT_EQ(socket->connect(), 0u);
    ASSERT_TRUE(peer.acceptOne());
    // An unbuffered marker overtakes what the buffer holds back.
    auto marker = [&] { ASSERT_EQ(socket->sendNow(bytes("!"), 1), 0u); };

    // TCP keeps the order of what is sent, so a marker that arrives before the 100 bytes proves
    // that they were still held back. The string is a temporary, so the buffer has to hold a copy.
    EXPECT_EQ(socket->send(bytes(std::string(100, 'x')), 100), 0u);
    marker();
    EXPECT_EQ(peer.read(1), "!");
    EXPECT_EQ(socket->flush(), 0u);
    EXPECT_EQ(peer.read(100), std::string(100, 'x'));

    // Crossing 8191 buffered bytes sends the buffer with the new data as one piece.
    EXPECT_EQ(socket->send(bytes(std::string(8000, 'y')), 8000), 0u);
    // 8000 and 192 make 8192, which reaches the threshold. The marker then comes last, as byte
    // 8193.
    EXPECT_EQ(socket->send(bytes(std::string(192, 'z')), 192), 0u);
    marker();
    EXPECT_EQ(peer.read(8193), std::string(8000, 'y') + std::string(192, 'z') + "!");

    // The count limit.
    parms->tuning.sendMaxCount = 3;
    // Nine bytes are far below the threshold, so only the third send reaching the count of 3 can
    // have emptied the buffer.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(socket->send(bytes("abc"), 3), 0u);
    marker();
    EXPECT_EQ(peer.read(10), "abcabcabc!");

    // What does not fit: the buffer goes first, then the small rest is buffered (flushSendsAll clear)...
    parms->tuning.flags = 0;
    // 8000 and 500 exceed the 8192 bytes of the buffer. The 8000 leave and the 500 take their
    // place, so the marker follows the 8000 directly. The count of 3 set above still applies, but
    // two sends do not reach it.
    EXPECT_EQ(socket->send(bytes(std::string(8000, 'p')), 8000), 0u);
    EXPECT_EQ(socket->send(bytes(std::string(500, 'q')), 500), 0u);
    marker();
    EXPECT_EQ(peer.read(8001), std::string(8000, 'p') + "!");
    EXPECT_EQ(socket->flush(), 0u);
    EXPECT_EQ(peer.read(500), std::string(500, 'q'));
    // ...or sent at once with flushSendsAll.
    parms->tuning.flags = hlx::tuning::kFlushSendsAll;
    EXPECT_EQ(socket->send(bytes(std::string(8000, 'p')), 8000), 0u);
    EXPECT_EQ(socket->send(bytes(std::string(500, 'q')), 500), 0u);
    marker();
    // Both pieces precede the marker this time: 8000 + 500 + 1 = 8501 bytes.
    EXPECT_EQ(peer.read(8501), std::string(8000, 'p') + std::string(500, 'q') + "!");
}

TEST_F(TcpSocketTest, ASendLargerThanAnEmptyBufferGoesOutAtOnce) {
    LoopbackPeer peer;
    auto parms = parmsFor(2, peer);
    parms->setSendBufSizeAndThold(1024, 1024);
    auto socket = socketFor(*parms);
    ASSERT_EQ(socket->connect(), 0u);
    ASSERT_TRUE(peer.acceptOne());
    // 2000 bytes do not fit into 1024. The marker arriving after all of them shows that no rest,
    // such as the 976 bytes beyond one buffer, was kept back.
    EXPECT_EQ(socket->send(bytes(std::string(2000, 'w')), 2000), 0u);
    EXPECT_EQ(socket->sendNow(bytes("!"), 1), 0u);
    EXPECT_EQ(peer.read(2001), std::string(2000, 'w') + "!");
}

TEST_F(TcpSocketTest, ARefusedConnectReportsTheServiceAndLeavesNoSocket) {
    setSystemName("127.0.0.1");
    PiCoParms parms(8, &attrs_);
    // Nothing listens on this port, so the connect is refused at once instead of running into a
    // time-out.
    parms.portOverride = LoopbackPeer::closedPort();
    auto socket = socketFor(parms);
    EXPECT_EQ(socket->connect(), 10061u);
    EXPECT_EQ(socket->socketHandle(), hlx::os::kInvalidSocket);
    // Message 1003 names the failing call and the error code, while 1154 names the service in
    // words, "Signon" for service 8.
    EXPECT_NE(callback_.textOf(1003).find("connect()"), std::string::npos) << callback_.textOf(1003);
    EXPECT_NE(callback_.textOf(1003).find("10061"), std::string::npos);
    EXPECT_NE(callback_.textOf(1154).find("(Signon)"), std::string::npos) << callback_.textOf(1154);
}

TEST_F(TcpSocketTest, AHangingConnectEndsAtTheTimeOutOrTheCancelWord) {
    LoopbackPeer peer(AF_INET, 0);
    // With the queue full and nobody accepting, a further connect is neither completed nor
    // refused.
    peer.fillQueue();
    // The time-out is counted in slices, so a short slice shortens the wait while the count below
    // stays at three.
    PiCoTcpSocket::setConnectSliceForTesting(10);
    {
        attrs_.timeout = 3;  // three slices
        auto parms = parmsFor(13, peer);
        auto socket = socketFor(*parms);
        EXPECT_EQ(socket->connect(), 8411u);
        EXPECT_TRUE(callback_.saw(1003));
        EXPECT_TRUE(callback_.saw(1156));
        EXPECT_EQ(socket->socketHandle(), hlx::os::kInvalidSocket);
    }
    {
        attrs_.timeout = 0;  // no limit: only the cancel word ends it
        // Sets the cancel word to 8013 when message 1080 arrives. The connect returns that very
        // value and does not report 1003, so a cancel is not treated as a failed call.
        hlx::test::RecordingCallback cancelling;
        cancelling.setSteps(1);
        cancelling.cancelAt = 1080;
        cancelling.cancelWith = 8013;
        attrs_.callback = &cancelling;
        auto parms = parmsFor(13, peer);
        auto socket = socketFor(*parms);
        EXPECT_EQ(socket->connect(), 8013u);
        EXPECT_FALSE(cancelling.saw(1003));
        // The callback is local to this block, and attrs_ belongs to the fixture; without this
        // line attrs_ would keep a pointer to a destroyed object.
        attrs_.callback = &callback_;
    }
}

TEST_F(TcpSocketTest, AReceiveOrSendTimeOutGives8413AndClosesTheSocket) {
    for (bool receiving : {true, false}) {
        SCOPED_TRACE(receiving ? "receive" : "send");
        LoopbackPeer peer;
        auto parms = parmsFor(13, peer);
        (receiving ? parms->tuning.recvTimeout : parms->tuning.sendTimeout) = 30;
        auto socket = socketFor(*parms);
        ASSERT_EQ(socket->connect(), 0u);
        ASSERT_TRUE(peer.acceptOne());
        if (receiving) {
            // The peer writes nothing, so the receive can end only at its time-out. That is
            // reported with 1159, whereas a send that times out reports 1003.
            uint8_t buffer[8];
            uint32_t got = 0;
            EXPECT_EQ(socket->receiveNow(buffer, &got, sizeof(buffer)), 8413u);
            EXPECT_EQ(got, 0u);
            EXPECT_TRUE(callback_.saw(1159));
        } else {
            // The peer reads nothing: once both sides' buffers are full the send waits out its
            // time-out.
            std::string lots(64 * 1024 * 1024, 'x');
            EXPECT_EQ(socket->sendNow(bytes(lots), static_cast<uint32_t>(lots.size())), 8413u);
            EXPECT_TRUE(callback_.saw(1003));
        }
        // The socket is closed in both directions. For the send, part of the data has already
        // left, so the stream could not be resumed at a known place.
        EXPECT_EQ(socket->socketHandle(), hlx::os::kInvalidSocket);
    }
}

TEST_F(TcpSocketTest, AConnectWhoseAddressIsInUseIsTriedAgainUpToTenTimes) {
    // The first `failures` connect attempts fail with `code`; after them attempts reach the peer,
    // which is listening. One attempt too many would therefore return 0: an eleventh in the second
    // row, or a second in the third row.
    struct Case {
        uint32_t failures;
        uint32_t code;
        uint32_t expected;
    };
    const Case cases[] = {
        {9, 10048, 0},       // the tenth attempt connects
        {10, 10048, 10048},  // every attempt finds the address in use
        {1, 10061, 10061},   // another failure is not tried again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.failures << " x " << c.code);
        LoopbackPeer peer;
        auto parms = parmsFor(13, peer);
        auto socket = socketFor(*parms);
        hlx::os::failConnectsForTesting(c.failures, c.code);
        EXPECT_EQ(socket->connect(), c.expected);
        // Switched off before any assertion can leave the test, since the injected failures are
        // not tied to one socket and would reach later connects.
        hlx::os::failConnectsForTesting(0, 0);
        if (c.expected == 0) {
            ASSERT_TRUE(peer.acceptOne());
            EXPECT_EQ(socket->send(bytes("after"), 5), 0u);
            EXPECT_EQ(peer.read(5), "after");
        } else {
            EXPECT_EQ(socket->socketHandle(), hlx::os::kInvalidSocket);
        }
    }
}

TEST_F(TcpSocketTest, RecordBit4ShutsTheSendingSideDownBeforeTheClose) {
    // Service 15's record has bit 4, service 18's has not. The host has reset the connection, so a
    // shutdown of the sending side fails and says so in the trace (1003 for "shutdown()"; a
    // disconnect reports to the caller no more): only bit 4 tries it.
    hlx::test::CommTraceOn on(path("comm.trc"));
    for (uint32_t service : {15u, 18u}) {
        SCOPED_TRACE(service);
        LoopbackPeer peer;
        auto parms = parmsFor(service, peer);
        auto socket = socketFor(*parms);
        ASSERT_EQ(socket->connect(), 0u);
        ASSERT_TRUE(peer.acceptOne());
        peer.resetConnection();
        usleep(50000);  // the reset arrives
        // Taken after the connect, so that only the text added by the disconnect is searched.
        const size_t before = on.text().size();
        socket->disconnect(0);
        const std::string dump = on.text().substr(before);
        // Shows that the disconnect was traced at all. Without it, finding no "shutdown()" for
        // service 18 could merely mean an empty dump.
        EXPECT_NE(dump.find("discType:0"), std::string::npos) << dump;
        EXPECT_EQ(dump.find("shutdown()") != std::string::npos, service == 15u) << dump;
    }
}

TEST_F(TcpSocketTest, TheListenerTakesAChosenPortAndAcceptsLoopbackConnections) {
    for (bool ipv4Only : {false, true}) {
        hlx::test::EnvironmentVariables variables;
        if (ipv4Only) variables.set("HLX_IPC_NOIPV6SOCK", "1");
        PiCoParms parms(0, &attrs_);
        auto listener = socketFor(parms);
        // Port 0 leaves the choice to the system, and listen writes the chosen port back for the
        // client to use.
        uint32_t port = 0;
        ASSERT_EQ(listener->listen(&port, 1), 0u);
        EXPECT_NE(port, 0u);
        // The listener holds one socket for each address family, or a single one when the variable
        // rules out IPv6.
        EXPECT_EQ(listener->listenCount(), ipv4Only ? 1u : 2u);

        // The client is a plain platform socket. The system completes its connect from the listen
        // queue before accept is called, so one thread can play both sides.
        int client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        hlx::os::Socket accepted = hlx::os::kInvalidSocket;
        IPAddr peer;
        ASSERT_EQ(listener->accept(&accepted, &peer, 0, 5), 0u);
        // The address is reported in plain IPv4 form, also in the round where the IPv6 socket is
        // open.
        EXPECT_STREQ(peer.getAddrStr(), "127.0.0.1");
        // The accepted connection is a socket of its own.
        PiCoTcpSocket connection(nullptr, &parms, accepted, peer, 0);
        ASSERT_EQ(::send(client, "ping", 4, 0), 4);
        uint8_t buffer[4];
        uint32_t length = 4;
        EXPECT_EQ(connection.receive(buffer, &length, 4), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "ping");
        ::close(client);
        // One disconnect closes all the listening sockets, so the count falls to 0 from either 1
        // or 2.
        EXPECT_EQ(listener->disconnect(0), 0u);
        EXPECT_EQ(listener->listenCount(), 0u);
    }
}

TEST_F(TcpSocketTest, AnAcceptWithNothingPendingEndsAtItsTimeOut) {
    PiCoParms parms(0, &attrs_);
    auto listener = socketFor(parms);
    uint32_t port = 0;
    ASSERT_EQ(listener->listen(&port, 1), 0u);
    // Starts at 0 so that the check below sees accept itself write kInvalidSocket on failure.
    hlx::os::Socket accepted = 0;
    IPAddr peer;
    // An accept that runs out of time gives the same code and message, 8411 and 1156, as a hanging
    // connect.
    EXPECT_EQ(listener->accept(&accepted, &peer, 0, 1), 8411u);
    EXPECT_EQ(accepted, hlx::os::kInvalidSocket);
    EXPECT_TRUE(callback_.saw(1156));
}

}  // namespace

namespace {

using hlx::test::hexOf;
using hlx::test::holdsEitherCase;

TEST_F(TcpSocketTest, DataOfCredentialFlowsNeverReachesTheTrace) {
    LoopbackPeer peer;
    auto parms = parmsFor(8, peer);  // the signon service
    auto socket = socketFor(*parms);
    ASSERT_EQ(socket->connect(), 0u);
    ASSERT_TRUE(peer.acceptOne());
    std::string dump;
    {
        hlx::test::CommTraceOn on(path("comm.trc"));
        // The signon service has its data marked as sensitive from the start; the test never
        // switches this on, only off further down.
        EXPECT_EQ(socket->sendNow(bytes("SECRET-1"), 8), 0u);
        peer.write("SECRET-2");
        uint8_t buffer[8];
        uint32_t length = 8;
        EXPECT_EQ(socket->receive(buffer, &length, 8), 0u);
        socket->setSensitiveData(false);
        EXPECT_EQ(socket->sendNow(bytes("PLAIN-03"), 8), 0u);
        dump = on.text();
    }
    // Only the trace leaves the data out. The peer receives both sends unchanged, 8 + 8 = 16
    // bytes.
    EXPECT_EQ(peer.read(16), "SECRET-1PLAIN-03");
    // The lengths are still traced for sensitive data, so a trace shows that the transfers took
    // place.
    EXPECT_NE(dump.find("send:8"), std::string::npos);
    EXPECT_NE(dump.find("received:8"), std::string::npos);
    EXPECT_FALSE(holdsEitherCase(dump, hexOf("SECRET")));
    // Finding the plain text in hex proves that the search above looks for the form in which the
    // trace writes data.
    EXPECT_TRUE(holdsEitherCase(dump, hexOf("PLAIN-03"))) << dump;
}

}  // namespace
