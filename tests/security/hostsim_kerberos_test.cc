// The host simulator's Kerberos acceptor with a ticket of a throw-away realm: the signon server
// accepts it once, names its initiator in the reply, and refuses its replay and a ticket for another
// service principal. Plain sockets carry the datastreams, so only the simulator is under test here.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "security/kerb.h"
#include "support/host_simulator.h"
#include "support/kerberos_realm.h"
#include "support/test_root.h"

namespace {

using hlx::test::HostSimulator;
using hlx::test::KerberosRealm;

// Speaks the signon protocol byte by byte: codePoint wraps a value in a 6-byte header, datastream
// puts a 20-byte header before a template and such values, and Peer carries the result over one
// connection. All numbers are big-endian, and each length counts its own header, so 4 bytes of
// data give a code point of length 10. signOnWith strings these together into two requests, of
// which the second carries the ticket, and returns the reply's codes and user ID. The test feeds
// it tickets issued by a temporary realm.
std::vector<uint8_t> codePoint(uint16_t cp, const std::vector<uint8_t>& data) {
    uint32_t ll = static_cast<uint32_t>(data.size() + 6);
    std::vector<uint8_t> out = {uint8_t(ll >> 24), uint8_t(ll >> 16), uint8_t(ll >> 8), uint8_t(ll), uint8_t(cp >> 8),
                                uint8_t(cp)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The total counts everything: the first request has no template and code points of 10, 8 and 14
// bytes, so it states 20 + 32 = 52. The template length has a single byte here, which limits a
// template to 255 bytes.
std::vector<uint8_t> datastream(uint16_t requestId, const std::vector<uint8_t>& template_,
                                const std::vector<uint8_t>& points) {
    uint32_t total = static_cast<uint32_t>(20 + template_.size() + points.size());
    std::vector<uint8_t> out = {uint8_t(total >> 24), uint8_t(total >> 16), uint8_t(total >> 8), uint8_t(total),
                                0, 0, 0xE0, 0x09, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, uint8_t(template_.size()), uint8_t(requestId >> 8), uint8_t(requestId)};
    out.insert(out.end(), template_.begin(), template_.end());
    out.insert(out.end(), points.begin(), points.end());
    return out;
}

// A blocking loopback connection to the simulator.
class Peer {
public:
    explicit Peer(uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect is not reported here; it is remembered, and send then returns false.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Peer() { close(fd_); }
    bool send(const std::vector<uint8_t>& bytes) {
        // MSG_NOSIGNAL turns a connection closed by the simulator into an error return, where a
        // SIGPIPE would end the whole test process. A partial send counts as a failure.
        return connected_ && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // One reply datastream, empty when the connection ended first.
    std::vector<uint8_t> reply() {
        std::vector<uint8_t> out(20);
        if (!read(out.data(), 20)) return {};
        uint32_t total = uint32_t(out[0]) << 24 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 8 | out[3];
        // Checked before it is used: a total below 20 would make the unsigned total - 20 wrap
        // around to a huge count, and the upper bound limits what a wrong length can allocate.
        if (total < 20 || total > 65536) return {};
        out.resize(total);
        if (!read(out.data() + 20, total - 20)) return {};
        return out;
    }

private:
    bool read(uint8_t* to, size_t n) {
        while (n > 0) {
            // recv may deliver fewer bytes than asked for, so the loop goes on until n is used up.
            // 0 means that the other side closed, a negative value an error; both end the read.
            ssize_t got = recv(fd_, to, n, 0);
            if (got <= 0) return false;
            to += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }
    int fd_ = -1;
    bool connected_ = false;
};

// The codes of a get-signon-information request with the ticket, and the reply's user ID (EBCDIC).
std::pair<uint32_t, std::vector<uint8_t>> signOnWith(uint16_t port, const std::vector<uint8_t>& ticket) {
    // Each ticket gets its own connection, so a refused replay cannot be put down to the state of
    // the earlier conversation.
    Peer peer(port);
    std::vector<uint8_t> attributes = codePoint(0x1101, {0, 0, 0, 1});
    for (auto part : {codePoint(0x1102, {0, 2}), codePoint(0x1103, {1, 2, 3, 4, 5, 6, 7, 8})}) {
        attributes.insert(attributes.end(), part.begin(), part.end());
    }
    // The reply has to be read before the ticket is sent. 24 bytes are the header and the 4 bytes
    // of codes; 0xFFFFFFFF stands for a conversation that broke off.
    if (!peer.send(datastream(0x7003, {}, attributes)) || peer.reply().size() < 24) return {0xFFFFFFFF, {}};
    if (!peer.send(datastream(0x7004, {5}, codePoint(0x1115, ticket)))) return {0xFFFFFFFF, {}};
    std::vector<uint8_t> reply = peer.reply();
    if (reply.size() < 24) return {0xFFFFFFFF, {}};
    // Two 16-bit codes read as one number: the configured refusal [2, 1] arrives as 0x00020001.
    uint32_t codes = uint32_t(reply[20]) << 24 | uint32_t(reply[21]) << 16 | uint32_t(reply[22]) << 8 | reply[23];
    std::vector<uint8_t> user;
    // Walks the code points after the codes. The user ID starts 10 bytes into its code point, so
    // for ALICE, with a length of 15 at offset 24, bytes 34 to 38 are taken.
    for (size_t at = 24; at + 6 <= reply.size();) {
        uint32_t ll = uint32_t(reply[at]) << 24 | uint32_t(reply[at + 1]) << 16 | uint32_t(reply[at + 2]) << 8 |
                      reply[at + 3];
        // A length below 6 could keep the loop in place for ever, and one past the end would read
        // outside the reply.
        if (ll < 6 || at + ll > reply.size()) break;
        if (reply[at + 4] == 0x11 && reply[at + 5] == 0x04 && ll >= 10) {
            user.assign(reply.begin() + long(at) + 10, reply.begin() + long(at + ll));
        }
        at += ll;
    }
    return {codes, user};
}

class HostSimulatorKerberos : public hlx::test::TestRoot {
protected:
    // A skip in SetUp keeps the test body from running, so a machine without the simulator or the
    // KDC programs reports a skip and not a failure.
    void SetUp() override {
        TestRoot::SetUp();
        std::string reason = HostSimulator::unavailableReason();
        if (!reason.empty()) GTEST_SKIP() << reason;
        std::string missing = KerberosRealm::missingTools();
        if (!missing.empty()) GTEST_SKIP() << "the Kerberos KDC programs are not installed: " << missing;
    }
};

TEST_F(HostSimulatorKerberos, ATicketIsAcceptedOnceAndItsReplayAndAnotherServicesTicketAreRefused) {
    KerberosRealm realm;
    std::string why;
    ASSERT_TRUE(realm.start(&why)) << why;
    ASSERT_TRUE(realm.addWithKeytab("alice", realm.path("alice.keytab"), &why)) << why;
    ASSERT_TRUE(realm.addWithKeytab("krbsvrtarvos/sysa.example.com", realm.path("service.keytab"), &why)) << why;
    // This key goes into a keytab of its own that the simulator is never given, so the realm can
    // issue the ticket but the simulator cannot decrypt it.
    ASSERT_TRUE(realm.addWithKeytab("krbsvrtarvos/other.example.com", realm.path("other.keytab"), &why)) << why;
    ASSERT_TRUE(realm.kinit("alice", realm.path("alice.keytab"), &why)) << why;

    HostSimulator simulator;
    ASSERT_TRUE(simulator.start(R"({"host": {"vrm": "0x00050300"}, "services": [{"service": 8}],
        "kerberos": {"keytab": ")" + realm.path("service.keytab") +
                                    R"(", "hostName": "SYSA.example.com", "refusal": [2, 1]}})",
                                &why))
        << why;
    kerb tickets;
    std::vector<uint8_t> ticket(131072);
    // The room on the way in and the ticket's size on the way out, to which the vector is then
    // cut.
    uint32_t length = static_cast<uint32_t>(ticket.size());
    ASSERT_EQ(tickets.getKerberosTicket("sysa.example.com", ticket.data(), &length), 0u);
    ticket.resize(length);

    auto [codes, user] = signOnWith(simulator.port("service-8"), ticket);
    EXPECT_EQ(codes, 0u);
    EXPECT_EQ(user, (std::vector<uint8_t>{0xC1, 0xD3, 0xC9, 0xC3, 0xC5}));  // ALICE
    EXPECT_EQ(signOnWith(simulator.port("service-8"), ticket).first, 0x00020001u);  // replayed
    EXPECT_FALSE(simulator.waitForEvent("check", "replayed ticket").isNull());

    std::vector<uint8_t> other(131072);
    length = static_cast<uint32_t>(other.size());
    ASSERT_EQ(tickets.getKerberosTicket("other.example.com", other.data(), &length), 0u);
    other.resize(length);
    // The reply code is the same as for the replay. Only the simulator's event tells the two
    // reasons apart, so both refusals are checked through their events as well.
    EXPECT_EQ(signOnWith(simulator.port("service-8"), other).first, 0x00020001u) << simulator.errorOutput();
    EXPECT_FALSE(simulator.waitForEvent("check", "Cannot decrypt ticket").isNull());
}

}  // namespace
