// The SSL socket against a real TLS peer (OpenSSL, tests/support/tls_peer.h) on a loopback
// listener: the handshake through the toolkit's I/O routines, the echo of application data, the
// environment set up once per process, the host-name and chain verification against the client's
// key database, a server asking for a client certificate, and the socket's edge cases.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "os/module.h"
#include "os/registry.h"
#include "os/toolkit/tsq_toolkit.h"
#include "service/trace_stream.h"
#include "service/comm_trace_on.h"
#include "support/environment_variables.h"
#include "support/key_management.h"
#include "support/hex_bytes.h"
#include "support/secure_client.h"
#include "support/tls_peer.h"
#include "transport/fips_mode.h"
#include "transport/pi_co_parms.h"
#include "transport/pi_co_server.h"
#include "transport/pi_co_ssl_cfg.h"
#include "transport/pi_co_ssl_socket.h"
#include "transport/ssl_library.h"
#include "support/toolkit_install.h"
#include "config/installed_components.h"
#include "transport/transport_fixture.h"

namespace {

using hlx::test::Credential;
using hlx::test::makeCredential;
using hlx::test::TlsEchoServer;

// A loopback listener whose next connection is served by a TLS echo server.
class TlsListener {
public:
    // The address leaves the port at 0, so the system picks a free one and getsockname reads it
    // back into port_. Parallel runs therefore do not compete for a fixed port. The checks are
    // EXPECT because ASSERT returns from the function, which a constructor does not allow.
    TlsListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(listener_, 4), 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    // The acceptor thread uses listener_, so it is joined before the descriptor is closed.
    ~TlsListener() {
        finish();
        ::close(listener_);
    }
    // Serves the next connection with a TLS echo server of the certificate (asking for a client
    // certificate of `requestFrom` when given); the server of the connection before is finished first.
    void serveNext(const Credential& credential, const Credential* requestFrom = nullptr) {
        // Assigning to a std::thread that is still joinable ends the process, so the former
        // acceptor is joined first.
        finish();
        server_ = std::make_unique<TlsEchoServer>(credential, requestFrom);
        // Cleared before the thread starts; otherwise finish() could take the previous
        // connection's accept for this one and join a thread still blocked in accept.
        accepted_.store(false);
        // The accept runs on its own thread because the test's thread is about to block in
        // connect. It uses server_, which therefore has to be in place before the thread starts.
        acceptor_ = std::thread([this] {
            int fd = ::accept(listener_, nullptr, nullptr);
            accepted_.store(true);
            if (fd >= 0) server_->start(fd);
        });
    }
    // Waits for the accept and the server's thread; a connect that never came is woken by a
    // connection of our own.
    void finish() {
        if (acceptor_.joinable() && !accepted_.load()) {
            int poke = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port_);
            ::connect(poke, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            ::close(poke);
        }
        // Joined before the server is destroyed, since the acceptor may still be calling start()
        // on it.
        if (acceptor_.joinable()) acceptor_.join();
        server_.reset();
    }
    uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread acceptor_;
    std::unique_ptr<TlsEchoServer> server_;
    // Set by the acceptor thread and read by the test's thread in finish(), hence atomic.
    std::atomic<bool> accepted_{false};
};

// Gives each test a test authority, a "localhost" certificate issued by it, a client key database
// trusting that authority, and a listener. The secure library and the FIPS mode outlive a single
// socket, so both are reset before and after each test.
class SslSocketTest : public hlx::test::TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        sslLibraryUnload();  // each test sets the environment up from its own root
        fipsModeReset();
        fipsModeGetAndLock(2);  // FIPS mode off, whatever the settings say
        // The same name as in the server certificate below, so that the host-name check passes
        // unless a test presents another certificate.
        setSystemName("localhost");
        // No issuer is given, so this is the root; the server's certificate is then issued by it,
        // which fixes the order of the two calls.
        makeCredential(&ca_, "Test Root CA", nullptr, true);
        makeCredential(&server_, "localhost", &ca_, false);
        hlx::test::installBuildTreeToolkit();
        makeDatabase(ca_);
    }
    void TearDown() override {
        // Dropped before the base class tears its part down, so that the next test does not start
        // with this one's environment or FIPS mode.
        sslLibraryUnload();
        fipsModeReset();
        TransportTest::TearDown();
    }

    // The client's key database (in the test's root) trusting `trusted`, with its stash file.
    void makeDatabase(const Credential& trusted) {
        std::string why;
        // A failed ASSERT leaves only this helper; the calling test carries on and would fail
        // later at its connect.
        ASSERT_TRUE(hlx::test::makeClientKeyDatabase(path("client.kdb"), {trusted.der()}, &why)) << why;
    }

    std::unique_ptr<PiCoParms> parms() {
        // Set before the parameters are built from the attributes.
        attrs_.sslEnabled = 1;
        auto p = std::make_unique<PiCoParms>(13, &attrs_);
        // Sends the connect straight to the loopback listener, whose port is known from its
        // construction on.
        p->portOverride = listener_.port();
        return p;
    }

    Credential ca_;
    Credential server_;
    // Declared after the credentials and so destroyed before them: its thread and server are gone
    // while ca_ and server_ still exist.
    TlsListener listener_;
    TraceStream trace_{"Comm-Base", 0};
};

TEST_F(SslSocketTest, ConnectsEchoesAndSetsTheEnvironmentUpOnce) {
    auto p = parms();
    // Two rounds with a new socket and a new server but the same process-wide environment, which
    // is what the message counts after the loop tell apart.
    for (int connection = 0; connection < 2; ++connection) {
        listener_.serveNext(server_);
        PiCoSslSocket socket(&trace_, p.get());
        EXPECT_EQ(socket.socketState(), 900u);
        ASSERT_EQ(socket.connect(), 0u) << connection;
        EXPECT_NE(socket.secureHandle(), 0u);
        EXPECT_EQ(socket.socketState(), 901u);  // the toolkit's state after the handshake
        EXPECT_EQ(socket.send(reinterpret_cast<const uint8_t*>("hello\n"), 6), 0u);
        EXPECT_EQ(socket.flush(), 0u);  // after the handshake records wait for the owner's flush
        std::string echoed;
        // TLS delivers a byte stream, so the six bytes may come in several reads; the loop gathers
        // them, and a failing read ends the test.
        while (echoed.size() < 6) {
            uint8_t buffer[64];
            uint32_t got = 0;
            ASSERT_EQ(socket.receiveNow(buffer, &got, sizeof(buffer)), 0u);
            echoed.append(reinterpret_cast<char*>(buffer), got);
        }
        EXPECT_EQ(echoed, "hello\n");
        EXPECT_EQ(socket.send(nullptr, 0), 0u);             // nothing reaches the toolkit
        EXPECT_EQ(socket.receiveNow(nullptr, nullptr, 10), 0u);  // a null count reads nothing
        EXPECT_EQ(socket.disconnect(0), 0u);
        EXPECT_EQ(socket.secureHandle(), 0u);
        EXPECT_EQ(socket.disconnect(0), 0u);  // the second closes nothing
    }
    EXPECT_EQ(callback_.count(1129), 2u);
    EXPECT_EQ(callback_.count(1128), 2u);
    EXPECT_EQ(callback_.count(1132), 1u);  // the environment is set up by the first connect only
    EXPECT_EQ(callback_.count(1131), 2u);
    // A prefix of the protocol name, so that TLSv1.2 and TLSv1.3 both match.
    EXPECT_NE(callback_.textOf(1131).find("TLSv1"), std::string::npos) << callback_.textOf(1131);
    // Both sockets are disconnected by now, and the environment is still there: it belongs to the
    // library, not to a socket.
    EXPECT_NE(sslEnvironment(), 0u);
}

TEST_F(SslSocketTest, TheToolkitDirectoryJoinsPathOnceAcrossLoads) {
    hlx::test::EnvironmentVariables environment;
    environment.set("PATH", "/usr/bin");
    auto p = parms();
    for (int load = 0; load < 2; ++load) {
        // Forces the connect below to load the toolkit again; without it the second round would
        // not reach the code that extends PATH.
        sslLibraryUnload();
        listener_.serveNext(server_);
        PiCoSslSocket socket(&trace_, p.get());
        ASSERT_EQ(socket.connect(), 0u) << load;
        socket.disconnect(0);
        // The two literals join into one string. Had the second load appended the directory again,
        // it would stand there twice and the comparison would fail.
        EXPECT_STREQ(std::getenv("PATH"), "/usr/bin:" HLX_TOOLKIT_DIR) << load;
    }
}

TEST_F(SslSocketTest, AServerThatFailsVerificationEndsTheConnectWith25414) {
    struct Case {
        const char* what;
        bool otherHost;
    };
    // Each case breaks one thing only: the first has a trusted issuer but the wrong name, the
    // second the right name but an issuer absent from the client's database. Both end in the same
    // code.
    for (const Case& c : {Case{"another host name", true}, Case{"an untrusted authority", false}}) {
        Credential stranger;
        makeCredential(&stranger, "Stranger CA", nullptr, true);
        Credential certificate;
        if (c.otherHost) {
            makeCredential(&certificate, "elsewhere.test", &ca_, false);
        } else {
            makeCredential(&certificate, "localhost", &stranger, false);
        }
        listener_.serveNext(certificate);
        auto p = parms();
        PiCoSslSocket socket(&trace_, p.get());
        EXPECT_EQ(socket.connect(), 25414u) << c.what;
        EXPECT_EQ(socket.remotePort(), 0u) << c.what;
        EXPECT_TRUE(callback_.saw(1134)) << c.what;
        EXPECT_TRUE(callback_.saw(1155)) << c.what;
        socket.disconnect(0);
    }
}

TEST_F(SslSocketTest, AClientCertificateRequestEndsTheConnectWithoutOfferingOne) {
    // Passing ca_ makes the server ask for a client certificate and name that authority.
    listener_.serveNext(server_, &ca_);
    auto p = parms();
    PiCoSslSocket socket(&trace_, p.get());
    EXPECT_EQ(socket.connect(), 8408u);
    EXPECT_EQ(callback_.count(1160), 1u);
    EXPECT_EQ(callback_.count(1623), 1u);  // the one authority the server named
    socket.disconnect(0);
}

TEST_F(SslSocketTest, WithoutTheToolkitTheConnectGives8403AndMessage1143) {
    const std::u16string mark = std::u16string(hlx::config::kInstalledMarkRoot) + u"Secure Sockets Layer";
    // The toolkit's files stay where they are; removing the installed mark alone is enough for the
    // connect to give up. The ASSERT also proves that the mark was there to begin with.
    ASSERT_EQ(hlx::os::regDeleteKeyW(hlx::os::kHkeyLocalMachine, mark.c_str()), 0u);
    listener_.serveNext(server_);
    auto p = parms();
    PiCoSslSocket socket(&trace_, p.get());
    EXPECT_EQ(socket.disconnect(0), 0u);  // never opened: only the TCP side
    EXPECT_EQ(socket.connect(), 8403u);
    EXPECT_TRUE(callback_.saw(1143));
    EXPECT_EQ(sslToolkit().library, nullptr);
    socket.disconnect(0);
}

// The environment's cipher attributes as the toolkit holds them after the first secure connect.
std::string environmentText(int32_t id) {
    const void* data = nullptr;
    int32_t length = 0;
    // "-" keeps an attribute that could not be read, or has no data, apart from one that is
    // present but empty.
    if (sslToolkit().attributeGetBuffer(sslEnvironment(), id, &data, &length) != 0 || data == nullptr) return "-";
    // The detour through c_str() cuts the text at its first zero byte, so that padding or a
    // counted terminator does not upset the comparisons.
    return std::string(static_cast<const char*>(data), static_cast<size_t>(length)).c_str();
}

TEST_F(SslSocketTest, TheCipherVariableGoesToTheNonFipsAttributeAndLaterChangesAreIgnored) {
    struct Case {
        const char* value;  // null: unset
        std::string v3;
    };
    for (const Case& c : {Case{nullptr, ""}, Case{"13021301", "13021301"}}) {
        // The variable is read when the environment is set up, so the one left from SetUp or the
        // previous case has to go first.
        sslLibraryUnload();
        hlx::test::EnvironmentVariables environment;
        if (c.value != nullptr) {
            environment.set("HLXCO_TLS_CIPHER_SPECS", c.value);
        } else {
            // Removes a value the test run itself may have inherited, which would otherwise pass
            // for the unset case.
            environment.unset("HLXCO_TLS_CIPHER_SPECS");
        }
        auto p = parms();
        {
            listener_.serveNext(server_);
            PiCoSslSocket socket(&trace_, p.get());
            ASSERT_EQ(socket.connect(), 0u);
            socket.disconnect(0);
        }
        const std::string v3 = environmentText(TSQ_V3_CIPHER_SPECS);
        // With the variable unset, an empty attribute and an unreadable one are both accepted;
        // with it set, the text must match exactly.
        EXPECT_TRUE(v3 == c.v3 || (c.value == nullptr && v3 == "-")) << v3;
        const std::string fips = environmentText(TSQ_TLS_CIPHER_SPECS);
        EXPECT_TRUE(fips.empty() || fips == "-") << fips;
        // A new variable and a missing key database change nothing until the library is loaded anew.
        environment.set("HLXCO_TLS_CIPHER_SPECS", "ZZZZ");
        // With the file gone a new set-up could not open the database, so the second connect's 0
        // shows that the existing environment was used.
        std::remove(path("client.kdb").c_str());
        listener_.serveNext(server_);
        PiCoSslSocket second(&trace_, p.get());
        EXPECT_EQ(second.connect(), 0u);
        second.disconnect(0);
        EXPECT_EQ(environmentText(TSQ_V3_CIPHER_SPECS), v3);
        // The next case unloads the library and sets up anew, which needs the database removed
        // above.
        makeDatabase(ca_);
    }
}

TEST_F(SslSocketTest, FipsRefusedByTheToolkitMakesTheModeUnavailableForEveryLaterConnect) {
    // SetUp has locked mode 2, so that lock is undone before mode 1 is asked for.
    fipsModeReset();
    ASSERT_EQ(fipsModeGetAndLock(1), 1u);
    auto p = parms();
    {
        listener_.serveNext(server_);
        PiCoSslSocket socket(&trace_, p.get());
        EXPECT_EQ(socket.connect(), 25710u);  // this OpenSSL has no FIPS provider
        socket.disconnect(0);
    }
    EXPECT_EQ(callback_.count(1167), 1u);
    // The refusal has changed the mode from the 1 locked above to 2, and no environment is left
    // behind.
    EXPECT_EQ(fipsModeGet(), 2u);
    EXPECT_EQ(sslEnvironment(), 0u);
    // No server is prepared for this socket: its connect is refused with 8414 before TCP, so the
    // count of 1129 stays at the first connect's 1.
    PiCoSslSocket later(&trace_, p.get());
    EXPECT_EQ(later.connect(), 8414u);
    EXPECT_EQ(callback_.count(1129), 1u);  // no second TCP connect
}

TEST_F(SslSocketTest, AKeyDatabaseOrStashThatAnotherUserCouldHavePlantedIsRefused) {
    const std::string kdb = path("client.kdb");
    const std::string sth = path("client.sth");
    struct Case {
        const char* what;
        // std::function rather than a function pointer, because the lambdas capture the two paths.
        std::function<void()> plant;
        uint32_t rc;
    };
    // The code tells which file was refused: 25202 for the database, 25201 for the stash. In all
    // four cases the contents remain valid; only the permissions, the owner or the way the path
    // leads to the file differ.
    const Case cases[] = {
        {"a database others may write", [&] { ::chmod(kdb.c_str(), 0666); }, 25202},
        {"a stash the group may write", [&] { ::chmod(sth.c_str(), 0660); }, 25201},
        {"a database reached through a link",
         [&] {
             std::rename(kdb.c_str(), (kdb + ".real").c_str());
             // The link points to the very database that was just renamed, so the refusal is due
             // to the link and not to what it leads to.
             ASSERT_EQ(::symlink((kdb + ".real").c_str(), kdb.c_str()), 0);
         },
         25202},
        {"a database of another user", [&] { ASSERT_EQ(::chown(kdb.c_str(), 65534, 65534), 0); }, 25202},
    };
    for (const Case& c : cases) {
        // Giving a file to another user takes root's rights, so without them this case is skipped
        // rather than failed.
        if (std::string(c.what) == "a database of another user" && ::geteuid() != 0) continue;
        sslLibraryUnload();
        // Clears what the previous case left, including a link and its renamed target, so that its
        // permissions or owner do not carry over. The database is then made afresh before the new
        // change is applied to it.
        std::remove(kdb.c_str());
        std::remove((kdb + ".real").c_str());
        std::remove(sth.c_str());
        makeDatabase(ca_);
        c.plant();
        listener_.serveNext(server_);
        auto p = parms();
        PiCoSslSocket socket(&trace_, p.get());
        EXPECT_EQ(socket.connect(), c.rc) << c.what;
        // A refused file leaves no environment behind, so a later connect has to set it up again.
        EXPECT_EQ(sslEnvironment(), 0u) << c.what;
        socket.disconnect(0);
    }
}

TEST_F(SslSocketTest, AToolkitThatDoesNotKnowTheSocketMutexAttributeIsAccepted) {
    hlx::test::EnvironmentVariables environment;
    // Set before the connect, since that is when the environment is set up after SetUp's unload.
    environment.set("TSQ_TEST_UNKNOWN_SOC_MUTEX", "1");
    listener_.serveNext(server_);
    auto p = parms();
    PiCoSslSocket socket(&trace_, p.get());
    EXPECT_EQ(socket.connect(), 0u);
    EXPECT_FALSE(callback_.saw(1134));
    socket.disconnect(0);
}

TEST_F(SslSocketTest, AServerObjectOfASecureSystemTalksThroughTheSecureSocket) {
    listener_.serveNext(server_);
    attrs_.sslEnabled = 1;
    PiCoServer server(13, &attrs_);
    // The server object holds its own parameters, so the listener's port is set there and not
    // through parms().
    server.parms().portOverride = listener_.port();
    ASSERT_EQ(server.connect(), 0u);
    // Shows that sslEnabled alone made the server object choose the secure socket as its
    // transport.
    ASSERT_NE(dynamic_cast<PiCoSslSocket*>(server.transport()), nullptr);
    EXPECT_EQ(server.send(reinterpret_cast<const uint8_t*>("hello\n"), 6), 0u);
    // Without the flush the six bytes could stay in the send buffer, and the receive would wait
    // for an echo of data that had not been sent.
    EXPECT_EQ(server.flush(), 0u);
    uint8_t buffer[16] = {};
    uint32_t length = 6;
    ASSERT_EQ(server.receive(buffer, &length, 6), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "hello\n");
    EXPECT_TRUE(callback_.saw(1131));
    server.disconnect(false);
}

TEST_F(SslSocketTest, DataOfCredentialFlowsNeverReachesTheTraceInTheClear) {
    listener_.serveNext(server_);
    auto p = parms();
    PiCoSslSocket socket(&trace_, p.get());
    ASSERT_EQ(socket.connect(), 0u);
    // Switched on before the trace starts, so that no traced byte of the first exchange precedes
    // it.
    socket.setSensitiveData(true);
    std::string dump;
    {
        hlx::test::CommTraceOn on(path("comm.trc"));
        EXPECT_EQ(socket.send(reinterpret_cast<const uint8_t*>("SECRET-1"), 8), 0u);
        EXPECT_EQ(socket.flush(), 0u);
        std::string echoed;
        while (echoed.size() < 8) {
            uint8_t buffer[16];
            uint32_t got = 0;
            // Asks just for what is still missing, for example 3 bytes after 5 have come, so that
            // the read does not wait for more than the echo holds.
            ASSERT_EQ(socket.receiveNow(buffer, &got, 8 - static_cast<uint32_t>(echoed.size())), 0u);
            echoed.append(reinterpret_cast<char*>(buffer), got);
        }
        socket.setSensitiveData(false);
        // The counterpart: with the flag off the same call must show up in the trace. Without it,
        // a trace that recorded nothing would pass the check for SECRET as well.
        EXPECT_EQ(socket.send(reinterpret_cast<const uint8_t*>("PLAIN-03"), 8), 0u);
        // Taken while the trace object still exists; it ends with this block.
        dump = on.text();
    }
    // The search is for the hexadecimal form of the bytes, in upper or lower case digits: S, E, C
    // are 53, 45, 43. It covers the send and the echoed receive, since both took place under the
    // flag.
    EXPECT_FALSE(hlx::test::holdsEitherCase(dump, hlx::test::hexOf("SECRET")));
    EXPECT_TRUE(hlx::test::holdsEitherCase(dump, hlx::test::hexOf("PLAIN-03"))) << dump;
    socket.disconnect(0);
}

}  // namespace
