// The signon client's requests against signon_requests_reference.py, which lays each one out with
// Python's struct from the layout tables and takes the substitutes from the independent substitute
// reference; and the rules of the builders that the bytes alone do not show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "entry/library_entry.h"
#include "platform/pi_byte_buffer.h"
#include "security/fake_server_link.h"
#include "security/sock.h"
#include "service/comm_trace_file.h"
#include "service/comm_trace_on.h"
#include "service/trace_file_reader.h"
#include "support/code_page_scope.h"
#include "support/environment_variables.h"
#include "support/hex_bytes.h"
#include "support/kerberos_realm.h"
#include "support/shipped_tables.h"
#include "support/test_root.h"

namespace {

using hlx::test::toHex;

// The reference requests; the Kerberos cases with the given ticket (hex), else a fixed one.
std::map<std::string, std::string> referenceRequests(const std::string& ticketHex = "") {
    // A failing script is recorded here without stopping the test, so the map can come back empty.
    // Callers then fail at the missing name, through their count check or through the exception of
    // at().
    std::string output;
    const std::string script = std::string(HLX_SOURCE_DIR) + "/tests/security/signon_requests_reference.py";
    std::vector<std::string> args = {script};
    if (!ticketHex.empty()) args.insert(args.end(), {"--ticket", ticketHex});
    std::vector<std::string> viaEnv = {"python3"};
    viaEnv.insert(viaEnv.end(), args.begin(), args.end());
    // The interpreter gets just the script and its options. env has to find the interpreter on the
    // PATH, so its list starts with "python3".
    const int rc = access("/usr/bin/python3", X_OK) == 0 ? hlx::test::runProgram("/usr/bin/python3", args, &output)
                                                         : hlx::test::runProgram("/usr/bin/env", viaEnv, &output);
    EXPECT_EQ(rc, 0) << output;
    std::map<std::string, std::string> cases;
    std::istringstream lines(output);
    // The output is read as pairs of words, a case name and then its bytes in hex. Line ends count
    // as ordinary white space, and a name without a value at the end is dropped.
    for (std::string name, hex; lines >> name >> hex;) cases[name] = hex;
    return cases;
}

// User IDs convert through the converter objects, whose 37 table is read from the install tree.
class SignonRequests : public hlx::test::TestRoot {
protected:
    // The members exist before this body runs, and link_ is declared ahead of sock_, so it is also
    // destroyed after it. The large buffer leaves size out of the tests that don't ask about it.
    SignonRequests() {
        sock_.setServer(&link_);
        buffer_.allocate(200000);
    }
    void SetUp() override {
        TestRoot::SetUp();
        hlx::test::installShippedTables();
    }
    // Just the bytes up to length() are shown, not the whole allocation, so a builder that sets a
    // wrong length fails the comparison even when its bytes are right.
    std::string hex() const { return toHex(buffer_.data(), buffer_.length()); }

    // ANSI page 1252 and OEM page 437 are set before the sock is constructed and stay for the
    // whole test, whatever the machine's own settings are.
    hlx::test::CodePageScope codePages_{1252, 437};
    hlx::test::FakeServerLink link_;
    sock sock_;
    PiByteBuffer buffer_;
};

// What the client has learned about a host. The cases fill it by position: password level, server
// level, version, Kerberos. An empty pair of braces means zero for the numbers and no Kerberos.
struct HostState {
    uint32_t pwdLevel = 0;
    uint32_t serverLevel = 0;
    uint32_t vrm = 0;
    bool kerberos = false;

    // A fresh client that believes it talks to this host.
    void applyTo(sock& s) const {
        // The reset comes first, so that the four values set after it are the ones the builder
        // finds. The cases share one sock, and a level left from the previous case would select
        // another layout.
        s.reset();
        s.setServerPwdLevel(pwdLevel);
        s.setServerLevel(serverLevel);
        s.setServerVRM(vrm);
        s.setKerberos(kerberos ? 1 : 0);
    }
};

TEST_F(SignonRequests, MatchTheReferenceLayouts) {
    const auto reference = referenceRequests();
    // Each byte holds its own index, so a token that is shifted, cut or reversed in the request
    // can't match the reference.
    uint8_t token[32];
    for (int i = 0; i < 32; ++i) token[i] = static_cast<uint8_t>(i);
    struct Case {
        const char* name;
        HostState setup;
        std::function<uint32_t(sock&, PiByteBuffer&)> build;
    };
    // 128 characters are 256 bytes in UCS-2, the longest password that is accepted. One character
    // more gives 8257, as a later test shows.
    const std::u16string longPassword(128, u'o'), longNew(128, u'n');
    // The name is the key into the reference output, so both sides have to spell it alike and use
    // the same user, passwords and levels.
    const Case cases[] = {
        {"attr-signon", {}, [](sock& s, PiByteBuffer& b) { return s.buildExchangeAttrSignonRQ(b); }},
        {"attr-central", {}, [](sock& s, PiByteBuffer& b) { return s.buildExchangeAttrCentralRQ(b); }},
        {"seed", {}, [](sock& s, PiByteBuffer& b) { return s.buildExchangeSeedRQ(b, 0xE004); }},
        {"start-des", {1, 0, 0, false},
         [](sock& s, PiByteBuffer& b) { return s.buildStartServerRQ(b, 0xE004, u"qsecofr", u"password"); }},
        {"start-sha", {2, 0, 0, false},
         [](sock& s, PiByteBuffer& b) { return s.buildStartServerRQ(b, 0xE004, u"qsecofr", u"Secret"); }},
        {"signon-old-host", {0, 0, 0x00040200, false},
         [](sock& s, PiByteBuffer& b) { return s.buildGetSignonRQ(b, u"QSECOFR", u"PASSWORD"); }},
        {"signon-v4r3", {1, 1, 0x00040300, false},
         [](sock& s, PiByteBuffer& b) { return s.buildGetSignonRQ(b, u"USER", u"pw"); }},
        {"signon-new-host", {3, 5, 0x00050300, false},
         [](sock& s, PiByteBuffer& b) { return s.buildGetSignonRQ(b, u"abc", u"Secret"); }},
        {"signon-des-long", {0, 0, 0, false},
         [](sock& s, PiByteBuffer& b) { return s.buildGetSignonRQ(b, u"USER", u"ELEVENCHARS"); }},
        {"change-des", {0, 0, 0, false},
         [](sock& s, PiByteBuffer& b) { return s.buildChangePwdRQ(b, u"qsecofr", u"oldpass", u"newpassw10"); }},
        {"change-sha", {3, 5, 0, true},  // no Kerberos form of the change
         [](sock& s, PiByteBuffer& b) {
             return s.buildChangePwdRQ(b, u"user", u"OldPassword", u"a new password of some length");
         }},
        {"change-sha-largest", {2, 5, 0, false},
         [&](sock& s, PiByteBuffer& b) {
             // The request is built in a buffer of 622 bytes instead of the roomy shared one, so a
             // builder that asks for more space than this largest request needs would fail here.
             PiByteBuffer exact;
             exact.allocate(622);
             const uint32_t n = s.buildChangePwdRQ(exact, u"LONGUSER10", longPassword.c_str(), longNew.c_str());
             // The loop compares the shared buffer, so the bytes are copied there, and the length
             // is set to make hex() cover exactly these bytes.
             b.write(exact.data(), exact.length(), 0);
             b.setLength(exact.length());
             return n;
         }},
        {"token-existing", {2, 0, 0, true},
         [&](sock& s, PiByteBuffer& b) { return s.buildGenProfileTokenRQ(b, nullptr, nullptr, 1, 3600, token); }},
        {"token-sha", {2, 5, 0, false},
         [](sock& s, PiByteBuffer& b) { return s.buildGenProfileTokenRQ(b, u"user", u"Secret", 1, 3600, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup.applyTo(sock_);
        const uint32_t length = c.build(sock_, buffer_);
        // The returned length can't stand in for this check: a builder whose ticket fails still
        // returns a length, 21 in the Kerberos tests, and reports the failure only here.
        EXPECT_EQ(sock_.substituteRc(), 0u);
        // This stops the test with the case's name in the trace, before at() would throw for a
        // name that the script did not print.
        ASSERT_EQ(reference.count(c.name), 1u);
        EXPECT_EQ(hex(), reference.at(c.name));
        // Two hex digits stand for one byte, so a 52-byte request has to match 104 digits. This
        // ties the return value to the layout, apart from the buffer's own length.
        EXPECT_EQ(length * 2, reference.at(c.name).size());
    }
}

// The Kerberos forms carry the ticket that the builder fetched itself for the link's host name, laid
// out as the reference lays out that same ticket; a buffer without room for it gives the ticket's
// failure and no code point.
TEST_F(SignonRequests, KerberosRequestsCarryTheTicketTheyFetched) {
    const std::string missing = hlx::test::KerberosRealm::missingTools();
    if (!missing.empty()) GTEST_SKIP() << "the Kerberos KDC programs are not installed: " << missing;
    hlx::test::KerberosRealm realm;
    std::string why;
    // The order matters: the realm has to run before principals can be added, and kinit needs the
    // keytab written for alice. The service principal carries the link's host name, because the
    // builder asks for a ticket to that host.
    ASSERT_TRUE(realm.start(&why)) << why;
    ASSERT_TRUE(realm.addWithKeytab("alice", realm.path("alice.keytab"), &why)) << why;
    ASSERT_TRUE(realm.addWithKeytab("krbsvrtarvos/" + link_.hostName, realm.path("service.keytab"), &why)) << why;
    ASSERT_TRUE(realm.kinit("alice", realm.path("alice.keytab"), &why)) << why;
    struct Case {
        const char* name;
        HostState setup;
        std::function<uint32_t(sock&, PiByteBuffer&)> build;
        // The place differs with the request, 22 or 21, because the fixed part in front of the
        // first code point is not equally long.
        uint32_t ticketAt;  // offset of the ticket's code point
    };
    const Case cases[] = {
        {"start-kerberos", {2, 0, 0, true},
         [](sock& s, PiByteBuffer& b) { return s.buildStartServerRQ(b, 0xE004, u"ignored", u"ignored"); }, 22},
        {"signon-kerberos", {2, 5, 0x00050200, true},
         [](sock& s, PiByteBuffer& b) { return s.buildGetSignonRQ(b, nullptr, nullptr); }, 21},
        {"token-kerberos", {0, 0, 0x00050200, true},
         [](sock& s, PiByteBuffer& b) { return s.buildGenProfileTokenRQ(b, u"u", u"p", 1, 3600, nullptr); }, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup.applyTo(sock_);
        const uint32_t length = c.build(sock_, buffer_);
        ASSERT_EQ(sock_.substituteRc(), 0u);
        // This makes sure that the six bytes of the code point's head and the first byte of the
        // ticket lie inside the request before they are read below.
        ASSERT_GT(length, c.ticketAt + 6);
        const uint8_t* item = buffer_.data() + c.ticketAt;
        // The length is big-endian and counts its own four bytes and the two of the code point. 00
        // 00 01 06 is 262 and so means a ticket of 256 bytes. The casts keep the shift by 24 out
        // of signed arithmetic.
        const uint32_t ll = uint32_t(item[0]) << 24 | uint32_t(item[1]) << 16 | uint32_t(item[2]) << 8 | item[3];
        ASSERT_EQ(item[4], 0x11);
        ASSERT_EQ(item[5], 0x15);
        // A length of 6 would be a head without a ticket, and a smaller one would wrap around in
        // the subtraction below.
        ASSERT_GT(ll, 6u);
        EXPECT_EQ(item[6], 0x60);  // a GSS-API initial token
        // A ticket differs from run to run, so the script runs again for each case with the ticket
        // cut out of the request. All bytes around it are then checked against the reference.
        const auto reference = referenceRequests(toHex(item + 6, ll - 6));
        EXPECT_EQ(hex(), reference.at(c.name));
    }
    PiByteBuffer small;
    small.allocate(64);
    sock_.reset();
    sock_.setKerberos(1);
    // 21 is the ticket offset of the signon-kerberos case above: the request ends just where the
    // ticket's code point would have begun.
    EXPECT_EQ(sock_.buildGetSignonRQ(small, nullptr, nullptr), 21u);
    EXPECT_NE(sock_.substituteRc(), 0u);
}

TEST_F(SignonRequests, DownlevelRetryAsksForClientLevelZeroOnce) {
    const auto reference = referenceRequests();
    SignonReply reply;
    // Primary 1, secondary 10: the host wants the older level.
    const std::vector<uint8_t> bytes = {0, 0, 0, 24, 0, 0, 0xE0, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0x70, 0x03,
                                        0, 1, 0, 10};
    // The reply is 24 bytes long, as its first word says: 20 bytes of head, then the two return
    // codes of two bytes each.
    ASSERT_EQ(reply.fromBytes(bytes), 0u);
    // Parsing returns 8006 and also leaves the retry flag in the sock. The next build reads that
    // flag, so these two calls have to use the same sock in this order.
    EXPECT_EQ(sock_.parseExchangeAttrSignonRP(reply), 8006u);
    EXPECT_EQ(sock_.buildExchangeAttrSignonRQ(buffer_), 52u);
    EXPECT_EQ(hex(), reference.at("attr-signon-downlevel"));
    // The flag is spent by the request that honoured it: the next one asks for level 2 again.
    EXPECT_FALSE(sock_.isDownlevelRetry());
    EXPECT_EQ(sock_.buildExchangeAttrSignonRQ(buffer_), 52u);
    EXPECT_EQ(hex(), reference.at("attr-signon"));
}

TEST_F(SignonRequests, LeadingDigitRule) {
    struct Case {
        const char16_t* in;
        uint32_t pwdLevel;
        std::u16string user, password;
    } const cases[] = {
        {u"1ABC", 0, u"Q1ABC", u"Q1ABC"},
        {u"1234567890", 0, u"1234567890", u"1234567890"},  // ten characters: no room for the Q
        {u"123456789", 0, u"Q123456789", u"Q123456789"},
        {u"ABC", 0, u"ABC", u"ABC"},
        {u"9lives", 1, u"Q9lives", u"Q9lives"},
        {u"9lives", 2, u"Q9lives", u"9lives"},  // SHA-1 passwords are used as they are
        {u"", 0, u"", u""},
        {nullptr, 3, u"", u""},
    };
    for (const Case& c : cases) {
        sock_.setServerPwdLevel(c.pwdLevel);
        // The old text shows whether the output is really replaced. For the empty and the null
        // input the result has to be empty, not "stale".
        PiWString out(u"stale");
        // A Q goes in front when the first character is a digit and the result still fits ten
        // characters: nine digits become ten, while ten digits stay as they are. The password
        // follows the same rule at levels 0 and 1, but not at 2.
        EXPECT_EQ(std::u16string(sock_.modifyOnLeadingNumeric(c.in, out)), c.user);
        EXPECT_EQ(std::u16string(sock_.modifyPwdOnLeadingNumeric(c.in, out)), c.password);
    }
}

TEST_F(SignonRequests, TooSmallBufferGivesNoRequest) {
    PiByteBuffer small;
    // The request takes 52 bytes, so 51 is one byte short. No size below 52 may leave a partial
    // request behind, hence the check that the length is zero.
    for (uint32_t size : {1u, 20u, 51u}) {
        small.allocate(size);
        EXPECT_EQ(sock_.buildExchangeAttrSignonRQ(small), 0u) << size;
        EXPECT_EQ(small.length(), 0u);
    }
    small.allocate(52);
    EXPECT_EQ(sock_.buildExchangeAttrSignonRQ(small), 52u);
    // A buffer that was never allocated counts as one without room: the builder returns 0.
    PiByteBuffer none;
    EXPECT_EQ(sock_.buildGetSignonRQ(none, u"USER", u"PW"), 0u);
}

TEST_F(SignonRequests, FailedSubstituteOrTicketLeavesItsCodeAndNoCodePoint) {
    // A ticket that cannot be had (no credentials in this private realm-less setting): its code, and
    // a request without the ticket.
    {
        hlx::test::EnvironmentVariables environment;
        // Neither file exists, so the Kerberos library finds no tickets and no realm even on a
        // machine where somebody is signed on.
        environment.set("KRB5CCNAME", "FILE:/nonexistent/hlx-no-ccache");
        environment.set("KRB5_CONFIG", "/nonexistent/hlx-no-krb5.conf");
        sock_.setKerberos(1);
        const uint32_t n = sock_.buildGetSignonRQ(buffer_, nullptr, nullptr);
        EXPECT_NE(sock_.substituteRc(), 0u);
        EXPECT_EQ(n, 21u);
    }
    // A new SHA-1 password of more than 256 bytes in UCS-2.
    sock_.setKerberos(0);
    sock_.setServerPwdLevel(2);
    // 129 characters are 258 bytes, one character over the limit that the change-sha-largest case
    // just reaches.
    const std::u16string tooLong(129, u'n');
    sock_.buildChangePwdRQ(buffer_, u"USER", u"old", tooLong.c_str());
    EXPECT_EQ(sock_.substituteRc(), 8257u);
    // Without a connection there are no seeds to compute with.
    sock sockWithoutLink;
    sockWithoutLink.buildGetSignonRQ(buffer_, u"USER", u"PW");
    EXPECT_NE(sockWithoutLink.substituteRc(), 0u);
}

TEST_F(SignonRequests, UserIDOfTheLastRequestIsKept) {
    sock_.buildStartServerRQ(buffer_, 0xE004, u"qsecofr", u"pw");
    // Ten characters of user ID and the terminator.
    char narrow[11] = {};
    char16_t wide[11] = {};
    EXPECT_EQ(sock_.getUserID(narrow), 0u);
    // The ID comes back in upper case although it was given in lower case, so what is kept is the
    // converted form and not the caller's text.
    EXPECT_STREQ(narrow, "QSECOFR");
    EXPECT_EQ(sock_.getUserIDW(wide), 0u);
    EXPECT_EQ(std::u16string(wide), u"QSECOFR");
    EXPECT_EQ(sock_.getUserID(nullptr), 4014u);
}

// Searches a dump for bytes in four spellings. 5A 5B is looked for as 5a5b, 5A5B, "5a 5b" and "5A
// 5B". The length must be at least 1, and the bytes have to stand in one unbroken run to be found.
bool holdsHex(const std::string& haystack, const uint8_t* bytes, size_t length) {
    std::string lower = toHex(bytes, length), upper = lower, spaced, spacedUpper;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (size_t i = 0; i + 1 < lower.size(); i += 2) {
        spaced += lower.substr(i, 2) + " ";
        spacedUpper += upper.substr(i, 2) + " ";
    }
    // The blank after the last pair has to go, or bytes at the end of a dump line would be missed.
    spaced.pop_back();
    spacedUpper.pop_back();
    for (const std::string& form : {lower, upper, spaced, spacedUpper})
        if (haystack.find(form) != std::string::npos) return true;
    return false;
}

class SignonTrace : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        hlx::test::installShippedTables();
    }
    hlx::test::CodePageScope codePages_{1252, 437};
    hlx::test::FakeServerLink link_;
    sock sock_;
};

TEST_F(SignonTrace, NoCredentialReachesTheTrace) {
    sock_.setServer(&link_);
    // This ID is the "7: " that the trace line is expected to start with below.
    sock_.setSysObjID("7");
    sock_.setServerPwdLevel(2);
    PiByteBuffer request, attributes;
    request.allocate(1000);
    attributes.allocate(52);
    std::string dump;
    uint32_t length = 0;
    {
        hlx::test::CommTraceOn on(path("comm.trc"));
        length = sock_.buildGetSignonRQ(request, u"USER", u"PassWord99");
        ASSERT_GT(length, 0u);
        EXPECT_EQ(sock_.sendRequest(request), 0u);
        // Public bytes are dumped.
        ASSERT_EQ(sock_.buildExchangeAttrSignonRQ(attributes), 52u);
        EXPECT_EQ(sock_.sendRequest(attributes), 0u);
        // A reply with a profile token shows its header only.
        const std::vector<uint8_t> reply = {0, 0, 0, 62, 0, 0, 0xE0, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0x70, 0x07,
                                            0, 0, 0, 0, 0, 0, 0, 38, 0x11, 0x15,
                                            0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65,
                                            0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71,
                                            0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79};
        // The 62 bytes are 20 of head, 4 of return codes and a code point of 38, which is a 6-byte
        // head and the 32 token bytes 0x5A to 0x79.
        link_.incoming = reply;
        SignonReply received;
        ASSERT_EQ(sock_.receiveReply(received), 0u);
        EXPECT_EQ(sock_.parseGenProfileTokenRP(received), 0u);
        // The trace is read while it is still on, because the object that holds it ends with this
        // block.
        dump = on.text();
    }
    // These three checks prove that the trace was written and that holdsHex knows its spelling.
    // Without them an empty trace would pass the checks for absent bytes.
    EXPECT_NE(dump.find("7: sock::buildUidPwdRQ cp=uid/pwd"), std::string::npos) << dump;
    EXPECT_NE(dump.find("SEND:" + std::to_string(length)), std::string::npos) << dump;
    EXPECT_TRUE(holdsHex(dump, attributes.data() + 38, 14)) << dump;  // the seed code point
    // User-ID code point: 10 bytes from offset 21; the 20-byte substitute follows its 6-byte head.
    EXPECT_FALSE(holdsHex(dump, request.data() + 21 + 10 + 6, 8)) << dump;
    // The token was stored by the parse above, so this searches for the bytes that arrived in the
    // reply.
    EXPECT_FALSE(holdsHex(dump, sock_.profileToken(), 8)) << dump;
    EXPECT_EQ(dump.find("PassWord99"), std::string::npos);
}

TEST_F(SignonRequests, SendingWithoutALinkFails) {
    ASSERT_GT(sock_.buildGetSignonRQ(buffer_, u"USER", u"PW"), 0u);
    EXPECT_EQ(sock_.sendRequest(buffer_), 0u);
    // With a link, the bytes go out exactly as they were built. The same buffer then gives 8999
    // from a sock that has no link.
    EXPECT_EQ(toHex(link_.sent.data(), link_.sent.size()), hex());
    sock unlinked;
    EXPECT_EQ(unlinked.sendRequest(buffer_), 8999u);
}

}  // namespace
