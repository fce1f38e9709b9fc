// IP addresses: numeric texts only, families, ports in network order, the texts and the dump, and
// the walk of a resolution's list.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/trace_seam.h"
#include "service/trace_stream.h"
#include "support/environment_variables.h"
#include "transport/ip_addr.h"
#include "transport/tcp_conversions.h"

namespace {

// Checks address values, the walk over a resolved list and the byte-order helpers against fixed
// texts and the system's own functions. An address is filled by set, from text or from a socket
// address, and then read back through its accessors. A refused text leaves it empty, which shows
// as family 0, length 0 and the text "*". The dump test swaps the process's trace sink for a
// collector and puts the former one back.
TEST(IpAddr, NumericTextsAreParsedAndNamesAreNot) {
    struct Row {
        const char* text;
        uint32_t rc;  // 0 or "fails" (any non-zero)
        uint32_t family;
        const char* shown;
    };
    // Families are the Winsock numbers, where IPv6 is 23, not Linux's 10. An rc of 1 stands for
    // any failure, while 0 and 87 must match exactly. The trailing space in one row shows that
    // text is not trimmed.
    const Row rows[] = {
        {"10.1.2.3", 0, 2, "10.1.2.3"}, {"::1", 0, 23, "::1"},      {"fe80::1:2", 0, 23, "fe80::1:2"},
        {"localhost", 1, 0, "*"},       {"myhost", 1, 0, "*"},      {"10.1.2.3 ", 1, 0, "*"},
        {"256.1.1.1", 1, 0, "*"},       {"", 87, 0, "*"},
    };
    for (const Row& row : rows) {
        IPAddr address;
        uint32_t rc = address.set(row.text);
        if (row.rc == 0 || row.rc == 87) {
            EXPECT_EQ(rc, row.rc) << row.text;
        } else {
            EXPECT_NE(rc, 0u) << row.text;
        }
        EXPECT_EQ(address.getFamily(), row.family) << row.text;
        EXPECT_STREQ(address.getAddrStr(), row.shown) << row.text;
        EXPECT_EQ(address.getPort(), 0) << row.text;
        EXPECT_STREQ(address.getPortStr(), "*") << row.text;
    }
    IPAddr address;
    EXPECT_EQ(address.set(static_cast<const char*>(nullptr)), 87u);
}

TEST(IpAddr, WithoutIpv6SocketsOnlyIpv4TextsAreTaken) {
    hlx::test::EnvironmentVariables variables;
    variables.set("HLX_IPC_NOIPV6SOCK", "1");
    IPAddr address;
    EXPECT_NE(address.set("::1"), 0u);
    EXPECT_EQ(address.getLength(), 0u);
    EXPECT_EQ(address.set("127.0.0.1"), 0u);
    EXPECT_TRUE(address.isIPv4());
}

TEST(IpAddr, SocketAddressesAreCopiedWithinTheirLimit) {
    // The buffer is far larger than a sockaddr_in, so a set that copies 127 bytes still reads
    // inside it.
    uint8_t raw[256] = {};
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(80);
    in.sin_addr.s_addr = htonl(0x7F000001);
    std::memcpy(raw, &in, sizeof(in));
    IPAddr address;
    EXPECT_EQ(address.set(reinterpret_cast<const sockaddr*>(raw), 128), 87u);
    EXPECT_EQ(address.set(reinterpret_cast<const sockaddr*>(raw), 0), 87u);
    EXPECT_EQ(address.set(static_cast<const sockaddr*>(nullptr), 16), 87u);
    EXPECT_EQ(address.set(reinterpret_cast<const sockaddr*>(raw), 127), 0u);
    // The length is kept as the caller gave it, not cut down to the 16 bytes of a sockaddr_in.
    EXPECT_EQ(address.getLength(), 127u);
    EXPECT_EQ(address.getPort(), 80);
    EXPECT_STREQ(address.getAddrStr(), "127.0.0.1");
}

TEST(IpAddr, ThePortIsKeptInNetworkOrderAndTheTextsFollowChanges) {
    for (const char* text : {"10.0.0.5", "::1"}) {
        IPAddr address;
        ASSERT_EQ(address.set(text), 0u);
        // The text is read before the port and address change, so a text kept from this call would
        // show up as stale further down.
        EXPECT_STREQ(address.getAddrStr(), text);
        address.setPort(449);
        EXPECT_EQ(address.getPort(), 449);
        // Both families hold the port at offset 2. Port 449 is 0x01C1, so network order puts 01
        // first and C1 second.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(address.getAddr());
        EXPECT_EQ(bytes[2], 0x01) << text;
        EXPECT_EQ(bytes[3], 0xC1) << text;
        EXPECT_STREQ(address.getPortStr(), "449");
        IPAddr copy = address;  // a value: copied whole
        ASSERT_EQ(address.set("10.9.9.9"), 0u);
        EXPECT_STREQ(address.getAddrStr(), "10.9.9.9");
        EXPECT_STREQ(copy.getAddrStr(), text);
        EXPECT_EQ(copy.getPort(), 449);
    }
}

TEST(IpAddr, HostTextsComeFromTheHostsFile) {
    IPAddr address;
    ASSERT_EQ(address.set("127.0.0.1"), 0u);
    // This needs a machine whose name lookup maps the IPv4 loopback address to localhost.
    EXPECT_STREQ(address.getHostStr(), "localhost");
    IPAddr empty;
    EXPECT_STREQ(empty.getHostStr(), "*");
}

// The sink is a plain function and cannot capture, so it finds its vector here. The pointer must
// be set before collect is installed, because collect does not test it.
std::vector<std::string>* gRecords = nullptr;
void collect(std::string_view, std::string_view record) { gRecords->emplace_back(record); }

TEST(IpAddr, TheDumpShowsLengthFamilyTextPortAndBytes) {
    std::vector<std::string> records;
    gRecords = &records;
    hlx::os::TraceSink previous = hlx::os::setTraceSink(collect);
    IPAddr empty;
    empty.dump(dTraceComm);
    IPAddr address;
    ASSERT_EQ(address.set("10.1.2.3"), 0u);
    address.setPort(449);
    address.dump(dTraceComm);
    // The former sink returns before the records are examined and before the vector that gRecords
    // points at goes out of scope.
    hlx::os::setTraceSink(previous);
    ASSERT_GE(records.size(), 2u);
    EXPECT_NE(records.front().find("IPAddr: empty"), std::string::npos);
    const std::string& line = records.back();
    EXPECT_NE(line.find("IPAddr:len=16 family=2 addrStr=10.1.2.3 port=449 bin=020001c10a010203"), std::string::npos)
        << line;
}

TEST(IpAddrList, HandsOutEachAddressOnceAndLeavesTheTargetAtTheEnd) {
    addrinfo hints{};
    // Without a socket type getaddrinfo returns one entry for each type, and the next call below
    // would find a second one.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* result = nullptr;
    ASSERT_EQ(getaddrinfo("127.0.0.2", nullptr, &hints, &result), 0);
    IPAddrList list;
    EXPECT_FALSE(list.set(nullptr, nullptr));
    IPAddr first;
    ASSERT_TRUE(list.set(result, &first));  // owned by the list from here
    EXPECT_STREQ(first.getAddrStr(), "127.0.0.2");
    IPAddr out;
    ASSERT_EQ(out.set("10.0.0.1"), 0u);
    // The only entry was already handed out by set, so next fails and must leave out as it was.
    EXPECT_FALSE(list.next(out));
    EXPECT_STREQ(out.getAddrStr(), "10.0.0.1");
    list.free();
    EXPECT_FALSE(list.next(out));
}

}  // namespace

namespace {

TEST(TcpConversions, AgreeWithTheSystemsOwn) {
    for (const char* text : {"127.0.0.1", "10.1.2.3", "255.255.255.255", "1", "0x7f.1", "nonsense", ""}) {
        EXPECT_EQ(tcpInetAddr(text), static_cast<uint32_t>(inet_addr(text))) << text;
    }
    char buffer[16];
    EXPECT_EQ(tcpInetNtoa(htonl(0x0A010203), buffer), 8u);
    EXPECT_STREQ(buffer, "10.1.2.3");
    EXPECT_EQ(tcpInetNtoa(0, nullptr), 0u);
    for (uint32_t value : {0u, 1u, 0x12345678u, 0xFFFFFFFFu}) {
        EXPECT_EQ(tcpHtonl(value), htonl(value));
        EXPECT_EQ(tcpNtohl(value), ntohl(value));
        EXPECT_EQ(tcpHtons(static_cast<uint16_t>(value)), htons(static_cast<uint16_t>(value)));
        EXPECT_EQ(tcpNtohs(static_cast<uint16_t>(value)), ntohs(static_cast<uint16_t>(value)));
    }
    char name[256];
    EXPECT_EQ(tcpGetHostName(name, sizeof(name)), 0u);
    char expected[256];
    ASSERT_EQ(gethostname(expected, sizeof(expected)), 0);
    EXPECT_STREQ(name, expected);
    EXPECT_EQ(tcpGetHostName(nullptr, 10), 87u);
}

}  // namespace
