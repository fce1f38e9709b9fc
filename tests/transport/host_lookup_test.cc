// Host address and port lookup: the numeric system name, the override, the address cache by lookup
// mode (with a clock the test sets), names from the hosts file, the local services database, the
// built-in table and the server mapper (a loopback peer standing in for it).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "os/clock.h"
#include "transport/loopback_peer.h"
#include "transport/pi_co_parms.h"
#include "transport/pi_co_tcp_socket.h"
#include "transport/server_mapper.h"
#include "transport/transport_fixture.h"

namespace {

using hlx::test::LoopbackPeer;

// Seconds that testClock reports; a test moves time by assigning to it.
uint32_t gNow = 0;
hlx::os::WallTime testClock() { return {gNow, 0}; }

class HostLookupTest : public hlx::test::TransportTest {
protected:
    // The clock and the mapper port are settings of the process, so both go back to their defaults
    // here, even for tests that never changed them.
    void TearDown() override {
        hlx::os::setWallClockForTesting(nullptr);
        hlx::transport::setServerMapperPortForTesting(0);
        TransportTest::TearDown();
    }
    // The address that gethostipaddress fixes for service 8, or the error code as text.
    std::string resolve(uint32_t* rc = nullptr) {
        // Built anew for each call, so the result depends on the current properties and the cache
        // and not on an address held by an earlier socket.
        PiCoParms parms(8, &attrs_);
        PiCoTcpSocket socket(nullptr, &parms, hlx::os::kInvalidSocket, IPAddr(), 0);
        // A marker: a call that succeeds without writing an address fails the comparison instead
        // of passing on stack contents.
        char text[47] = "unchanged";
        uint32_t result = socket.gethostipaddress(text, sizeof(text), nullptr);
        if (rc != nullptr) *rc = result;
        return result == 0 ? std::string(text) : "rc=" + std::to_string(result);
    }
    // Caches the address for the system; returns the time of caching.
    uint32_t cache(const char* address, bool lookupDone = false) {
        uint32_t when = 0;
        // Passing a time pointer also marks the lookup done for this boot, which mode 5 depends
        // on. Without lookupDone the pointer is null and the time is read back separately, so that
        // the mark is not set as a side effect.
        EXPECT_EQ(attrs_.config->setIPAddress(address, systemName_.c_str(), nullptr, lookupDone ? &when : nullptr), 0u);
        if (!lookupDone) {
            char text[47];
            uint32_t mode = 1;
            attrs_.config->getIPAddress(text, systemName_.c_str(), nullptr, &when, nullptr, &mode);
        }
        return when;
    }
    std::string cached() {
        // Zeroed, so an empty cache gives an empty string.
        char text[47] = {};
        uint32_t when = 0;
        uint32_t mode = attrs_.ipAddressLookupMode;
        attrs_.config->getIPAddress(text, systemName_.c_str(), nullptr, &when, nullptr, &mode);
        return text;
    }
};

// A numeric system name is taken as the address itself, ahead of the override. For "HOSTX" the
// override decides. A malformed override is an error and does not fall back on looking up the
// name.
TEST_F(HostLookupTest, ANumericSystemNameGoesBeforeTheOverride) {
    setSystemName("10.0.0.5");
    std::strcpy(attrs_.ipAddrOverride, "10.0.0.9");
    EXPECT_EQ(resolve(), "10.0.0.5");
    EXPECT_TRUE(callback_.saw(1100));
    setSystemName("HOSTX");
    EXPECT_EQ(resolve(), "10.0.0.9");
    std::strcpy(attrs_.ipAddrOverride, "not-an-address");
    uint32_t rc = 0;
    resolve(&rc);
    EXPECT_NE(rc, 0u);
    EXPECT_TRUE(callback_.saw(1004));
}

TEST_F(HostLookupTest, TheCacheIsUsedOrRefreshedByTheLookupModeAndItsAge) {
    setSystemName("localhost");
    configureSystem();
    hlx::os::setWallClockForTesting(testClock);
    struct Case {
        uint32_t mode;
        int64_t ageSeconds;  // negative: the cache lies in the future
        const char* expected;
    };
    const Case cases[] = {
        {1, 3000, "127.0.0.9"},  {1, 4000, "127.0.0.1"},    {2, 80000, "127.0.0.9"}, {2, 90000, "127.0.0.1"},
        {3, 600000, "127.0.0.9"}, {3, -10, "127.0.0.1"},     {0, 0, "127.0.0.1"},     {4, 99999999, "127.0.0.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " age " << c.ageSeconds);
        attrs_.ipAddressLookupMode = c.mode;
        uint32_t when = cache("127.0.0.9");
        // The age is added to the reported caching time and not to zero, because gNow still holds
        // what the case before left in it.
        gNow = static_cast<uint32_t>(when + c.ageSeconds);
        EXPECT_EQ(resolve(), c.expected);
        // A lookup rewrites the cache.
        EXPECT_EQ(cached(), c.expected);
    }
}

// Mode 4 does not fall back on a name lookup when the cache is empty: the call fails with 87,
// although "localhost" would resolve.
TEST_F(HostLookupTest, NeverLookingUpWithAnEmptyCacheGivesNoAddress) {
    setSystemName("localhost");
    configureSystem();
    attrs_.ipAddressLookupMode = 4;
    uint32_t rc = 0;
    resolve(&rc);
    EXPECT_EQ(rc, 87u);
    EXPECT_FALSE(callback_.saw(1145));  // no name lookup
}

TEST_F(HostLookupTest, ModeFiveLooksUpUntilTheLookupIsMarkedDone) {
    setSystemName("localhost");
    configureSystem();
    attrs_.ipAddressLookupMode = 5;
    EXPECT_EQ(resolve(), "127.0.0.1");  // nothing cached: looked up
    cache("127.0.0.9", true);           // caching marks the lookup done for this boot
    EXPECT_EQ(resolve(), "127.0.0.9");
    std::u16string environment = PiConfigKey().getActiveEnvironmentW();
    hlx::test::putDword(hlx::test::kCurrentUser,
                        u"Software\\VYR\\Velmora Quenda\\CurrentVersion\\Volatile\\Environments\\" + environment +
                            u"\\localhost\\Communication",
                        u"IP address lookup done", 0);
    EXPECT_EQ(resolve(), "127.0.0.1");
}

// Short buffers are filled and terminated, not refused: 5 bytes hold "127." and the null, 4 bytes
// hold "loc" and the null. An empty host name is an error, 87.
TEST_F(HostLookupTest, NamesAndAddressesResolveThroughTheHostsFile) {
    PiCoParms parms(8, &attrs_);
    PiCoTcpSocket socket(nullptr, &parms, hlx::os::kInvalidSocket, IPAddr(), 0);
    char text[47];
    IPAddrList list;
    EXPECT_EQ(socket.getHostByName("localhost", text, sizeof(text), &list), 0u);
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(socket.getHostByName("localhost", text, 5, nullptr), 0u);
    EXPECT_STREQ(text, "127.");  // cut and terminated
    EXPECT_EQ(socket.getHostByName("", text, sizeof(text), nullptr), 87u);
    char name[64];
    EXPECT_EQ(socket.getHostByAddr("127.0.0.1", name, sizeof(name)), 0u);
    EXPECT_STREQ(name, "localhost");
    EXPECT_EQ(socket.getHostByAddr(nullptr, name, 4), 0u);  // the name of the address held
    EXPECT_STREQ(name, "loc");
}

// Mode 2 reads the built-in table and mode 1 the services database. Both give 23 for service 13,
// so the override of 1 is there to show that mode 1 ignores it. A name the database lacks fails
// with 10109 and does not fall back on the table's port.
TEST_F(HostLookupTest, PortsComeFromTheTableOrTheLocalServicesDatabase) {
    PiCoParms parms(13, &attrs_);
    PiCoTcpSocket socket(nullptr, &parms, hlx::os::kInvalidSocket, IPAddr(), 0);
    attrs_.portLookupMode = 2;
    EXPECT_EQ(socket.getHostPort(), 0u);
    EXPECT_EQ(socket.remotePort(), 23u);
    attrs_.portLookupMode = 1;  // "telnet" is in the services database
    PiCoParms bySystem(13, &attrs_);
    bySystem.portOverride = 1;  // not consulted by this mode
    PiCoTcpSocket local(nullptr, &bySystem, hlx::os::kInvalidSocket, IPAddr(), 0);
    EXPECT_EQ(local.getHostPort(), 0u);
    EXPECT_EQ(local.remotePort(), 23u);
    PiCoParms missing(8, &attrs_);  // "vq-signon" is not
    PiCoTcpSocket unknown(nullptr, &missing, hlx::os::kInvalidSocket, IPAddr(), 0);
    EXPECT_EQ(unknown.getHostPort(), 10109u);
    EXPECT_NE(callback_.textOf(1003).find("getservbyname()"), std::string::npos) << callback_.textOf(1003);
    EXPECT_TRUE(callback_.saw(1011));
}

// The server mapper on a loopback port: what it received and what it answers.
class MapperTest : public HostLookupTest {
protected:
    // Does one port lookup against a peer that plays the mapper. getHostPort blocks until it is
    // answered, so the peer runs on a thread of its own: it reads the service name with its null,
    // sends the reply and closes. An empty reply closes the connection without an answer.
    uint32_t askFor(uint32_t service, const std::string& reply, std::string* request, uint32_t* port) {
        LoopbackPeer mapper;
        hlx::transport::setServerMapperPortForTesting(mapper.port());
        attrs_.portLookupMode = 0;
        PiCoParms parms(service, &attrs_);
        PiCoTcpSocket socket(nullptr, &parms, hlx::os::kInvalidSocket, IPAddr(), 0);
        // The port lookup is called on its own here, without the address lookup before it, so the
        // address is given directly.
        EXPECT_EQ(socket.remoteAddress().set("127.0.0.1"), 0u);
        std::thread server([&] {
            if (!mapper.acceptOne()) return;
            *request = mapper.read(parms.getServiceNameLength());
            if (!reply.empty()) mapper.write(reply);
            mapper.closeConnection();
        });
        uint32_t rc = socket.getHostPort();
        // The thread writes *request, so the caller may read it once this has returned.
        server.join();
        *port = socket.remotePort();
        EXPECT_EQ(socket.socketHandle(), hlx::os::kInvalidSocket);  // the mapper's socket is closed
        return rc;
    }
};

// A reply is one status byte and a four-byte big-endian port: '+' with 00 00 21 14 gives 0x2114 =
// 8468. With '-' the same port bytes are ignored and the lookup fails with 8407. 00 01 00 00 is
// 65536, one above the highest port. A reply of 2 bytes instead of 5 counts as a failed
// connection, 8405.
TEST_F(MapperTest, AKnownServiceGivesItsPortAndAnUnknownOneIsRefused) {
    std::string request;
    uint32_t port = 0;
    // The length is passed because the text contains null bytes, which would end a plain literal
    // early.
    EXPECT_EQ(askFor(8, std::string("+\x00\x00\x21\x14", 5), &request, &port), 0u);
    EXPECT_EQ(request, std::string("vq-signon\0", 10));
    EXPECT_EQ(port, 8468u);
    EXPECT_TRUE(callback_.saw(1064));
    EXPECT_TRUE(callback_.saw(1022));

    // A new callback, because callback_ keeps the messages of the successful lookup; the checks
    // for a missing 1006 need an empty record.
    hlx::test::RecordingCallback fresh;
    fresh.setSteps(1);
    attrs_.callback = &fresh;
    EXPECT_EQ(askFor(8, std::string("-\x00\x00\x21\x14", 5), &request, &port), 8407u);
    EXPECT_TRUE(fresh.saw(1011));
    EXPECT_FALSE(fresh.saw(1006));  // the mapper answered: only the port lookup failed
    // A port no connection can use, and a reply cut short, are refused too.
    EXPECT_EQ(askFor(8, std::string("+\x00\x01\x00\x00", 5), &request, &port), 8407u);
    EXPECT_EQ(askFor(8, std::string("+\x00", 2), &request, &port), 8405u);
    EXPECT_TRUE(fresh.saw(1006));
    // fresh ends with this function, while attrs_ is still there during TearDown.
    attrs_.callback = &callback_;
}

TEST_F(MapperTest, AMapperThatDoesNotAnswerTimesOutWith8413AndTellsTheCaller1011) {
    LoopbackPeer mapper;
    hlx::transport::setServerMapperPortForTesting(mapper.port());
    attrs_.portLookupMode = 0;
    PiCoParms parms(8, &attrs_);
    // Bounds the wait for the reply; the peer holds the connection open, so it is this timeout
    // that ends the call.
    parms.tuning.recvTimeout = 30;
    PiCoTcpSocket socket(nullptr, &parms, hlx::os::kInvalidSocket, IPAddr(), 0);
    ASSERT_EQ(socket.remoteAddress().set("127.0.0.1"), 0u);
    std::thread server([&] {
        if (!mapper.acceptOne()) return;
        mapper.read(parms.getServiceNameLength());
        mapper.read(1);  // no answer: waits until the client gives up and closes
        mapper.closeConnection();
    });
    EXPECT_EQ(socket.getHostPort(), 8413u);
    server.join();
    EXPECT_TRUE(callback_.saw(1011));
    EXPECT_FALSE(callback_.saw(1006));
    EXPECT_EQ(socket.socketHandle(), hlx::os::kInvalidSocket);
}

// With secure sockets on, service 10 has an empty name, so there is nothing to send to a mapper.
// The lookup succeeds with the table's port, which is 0 for this row; 1130 is reported, and 1064,
// seen when a mapper was asked, is not.
TEST_F(MapperTest, AServiceWithoutANameTakesTheBuiltInPortWithoutAsking) {
    attrs_.sslEnabled = 1;
    attrs_.portLookupMode = 0;
    PiCoParms parms(10, &attrs_);
    PiCoTcpSocket socket(nullptr, &parms, hlx::os::kInvalidSocket, IPAddr(), 0);
    EXPECT_EQ(socket.getHostPort(), 0u);
    EXPECT_EQ(socket.remotePort(), 0u);
    EXPECT_TRUE(callback_.saw(1130));
    EXPECT_FALSE(callback_.saw(1064));
}

// connect looks up the port first, so the refused connection (10061) is the one to the mapper.
// Message 1154 therefore has to name vq-svrmap and not the signon service the caller wanted.
TEST_F(MapperTest, AnUnreachableMapperFailsTheConnectWithItsMessages) {
    hlx::transport::setServerMapperPortForTesting(LoopbackPeer::closedPort());
    attrs_.portLookupMode = 0;
    PiCoParms parms(8, &attrs_);
    PiCoTcpSocket socket(nullptr, &parms, hlx::os::kInvalidSocket, IPAddr(), 0);
    EXPECT_EQ(socket.connect(), 10061u);
    EXPECT_TRUE(callback_.saw(1006));
    EXPECT_TRUE(callback_.saw(1011));
    EXPECT_NE(callback_.textOf(1154).find("(vq-svrmap)"), std::string::npos) << callback_.textOf(1154);
}

TEST_F(MapperTest, AConnectAsksTheMapperThenConnectsToThePortItGave) {
    LoopbackPeer mapper;
    LoopbackPeer host;
    hlx::transport::setServerMapperPortForTesting(mapper.port());
    attrs_.portLookupMode = 0;
    PiCoParms parms(1, &attrs_);
    PiCoTcpSocket socket(nullptr, &parms, hlx::os::kInvalidSocket, IPAddr(), 0);
    std::thread server([&] {
        if (!mapper.acceptOne()) return;
        // "vq-central" has 10 characters, and the null makes 11.
        mapper.read(11);
        uint16_t p = host.port();
        // The two high bytes are zero and the port follows high byte first: 40000 is 0x9C40 and
        // goes out as 9C 40.
        mapper.write(std::string("+\x00\x00", 3) + static_cast<char>(p >> 8) + static_cast<char>(p & 0xFF));
        mapper.closeConnection();
    });
    EXPECT_EQ(socket.connect(), 0u);
    server.join();
    EXPECT_EQ(socket.remotePort(), host.port());
    // Accepted after connect has returned: the finished connection waits in the listen queue, so
    // the host needs no thread, unlike the mapper, which has to answer while connect runs.
    ASSERT_TRUE(host.acceptOne());
    EXPECT_EQ(socket.sendNow(reinterpret_cast<const uint8_t*>("hi"), 2), 0u);
    EXPECT_EQ(host.read(2), "hi");
}

}  // namespace
