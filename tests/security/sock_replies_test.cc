// The signon client's reply parsing: replies built here by hand from the layout tables, well-formed
// and malformed (short, wrong lengths, unknown code points), the host's return codes, the values the
// accessors give afterwards, and host messages into the message list.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pi_byte_buffer.h"
#include "security/fake_server_link.h"
#include "security/password_substitute.h"
#include "security/sock.h"
#include "service/sv_message.h"
#include "support/code_page_scope.h"
#include "support/hex_bytes.h"
#include "support/shipped_tables.h"
#include "support/test_root.h"

namespace {

using Bytes = std::vector<uint8_t>;
using hlx::test::fromHex;

// Adds the parts in list order behind what out already holds, so a builder can call it repeatedly,
// as hostMessage does for its fields.
void append(Bytes& out, std::initializer_list<Bytes> parts) {
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
}
// Most significant byte first, whatever the machine's own order: 37 becomes 00 00 00 25.
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes be16(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }

// The length LL counts its own four bytes and the two of the code as well as the data: cp(0x1109,
// be16(3)) gives 00 00 00 08 11 09 00 03.
Bytes cp(uint16_t code, const Bytes& data) {
    Bytes out;
    append(out, {be32(static_cast<uint32_t>(data.size() + 6)), be16(code), data});
    return out;
}
// An item whose LL says `ll` whatever data it holds.
Bytes rawCp(uint32_t ll, uint16_t code, const Bytes& data) {
    Bytes out;
    append(out, {be32(ll), be16(code), data});
    return out;
}

// Header, template, code points; the total length counts them all unless `total` says otherwise.
Bytes reply(uint16_t requestId, const Bytes& templ, const Bytes& data, int64_t total = -1, uint8_t byte5 = 0) {
    Bytes out;
    // A negative total means "use the real size": with a 4-byte template and no data that is 24.
    // The parameter is 64 bits wide so that 0xFFFFFFFF can still be passed as a false total.
    const uint32_t length = total >= 0 ? uint32_t(total) : uint32_t(20 + templ.size() + data.size());
    // The header is 20 bytes: total at 0, byte5 at offset 5, template length at 16 and request ID
    // at 18. The template length is the real one even when the total is false.
    append(out, {be32(length), {0, byte5}, be16(0xE009), be32(0), be32(0), be16(uint16_t(templ.size())),
                 be16(requestId), templ, data});
    return out;
}
// The four bytes that open most templates here: rcs(3, 8) gives 00 03 00 08.
Bytes rcs(uint16_t primary, uint16_t secondary) {
    Bytes out;
    append(out, {be16(primary), be16(secondary)});
    return out;
}

// Unlike LL in a code point, this length counts the data alone, so an empty field is four zero
// bytes.
Bytes field(const Bytes& data) {
    Bytes out;
    append(out, {be32(static_cast<uint32_t>(data.size())), data});
    return out;
}
// A host message: CCSID A, CCSID B, severity, seven fields.
Bytes hostMessage(uint32_t ccsidA, uint32_t ccsidB, uint16_t severity, const std::vector<Bytes>& fields) {
    Bytes data;
    append(data, {be32(ccsidA), be32(ccsidB), be16(severity)});
    for (const Bytes& f : fields) append(data, {field(f)});
    return cp(0x112B, data);
}

const Bytes kDate = {0x07, 0xEA, 0x0C, 0x1B, 0x15, 0x1E, 0x00, 0x00};  // year 2026 big-endian, then 6 bytes

// Each test gets a new fixture, hence a new sock_ and link_, but the message list is static in
// SvMessage and outlives them. That is why it is cleared both before and after a test.
class SignonReplies : public hlx::test::TestRoot {
protected:
    void SetUp() override {
        TestRoot::SetUp();
        hlx::test::installShippedTables();
        sock_.setServer(&link_);
        SvMessage::clearMessageList();
    }
    void TearDown() override {
        SvMessage::clearMessageList();
        TestRoot::TearDown();
    }
    // Checks the framing only: a reply with broken code points still passes here and is refused
    // later by the parser it is given to. The check is an EXPECT because a fatal assertion cannot
    // be used in a function that returns a value.
    SignonReply parsed(const Bytes& bytes) {
        SignonReply r;
        EXPECT_EQ(r.fromBytes(bytes), 0u);
        return r;
    }
    // Copies the list under its lock, so tests can examine the messages without holding it.
    static std::vector<SvMessage> listed() {
        SvMessage::lockMessageList();
        std::vector<SvMessage> copy = SvMessage::messageList;
        SvMessage::unlockMessageList();
        return copy;
    }
    static std::string narrow(const PiWString& text) { return text.toNarrow(); }

    hlx::test::CodePageScope codePages_{1252, 437};
    hlx::test::FakeServerLink link_;
    // Declared after link_, so it is destroyed first and the link it points to is still there.
    sock sock_;
};

TEST_F(SignonReplies, HostReturnCodesMap) {
    // A primary code of 0 is success whatever the secondary says (0/77). Secondaries without a
    // meaning of their own fall back to a general code, such as 3/20 to 8007. 2/1 depends on the
    // Kerberos setting: 8001 without it, 8058 with it.
    struct Case {
        uint16_t primary, secondary;
        uint32_t kerberos;
        uint32_t expected;
    } const cases[] = {
        {0, 0, 0, 0},       {0, 77, 0, 0},      {1, 7, 0, 8015},    {1, 8, 0, 8004},    {1, 10, 0, 8006},
        {1, 3, 0, 8006},    {2, 1, 0, 8001},    {2, 1, 1, 8058},    {2, 2, 0, 8011},    {2, 9, 0, 8007},
        {3, 1, 0, 8257},    {3, 6, 0, 8262},    {3, 7, 0, 8264},    {3, 8, 0, 8263},    {3, 9, 0, 8267},
        {3, 11, 0, 8002},   {3, 13, 0, 8003},   {3, 14, 0, 8007},   {3, 19, 0, 8274},   {3, 0, 0, 8007},
        {3, 20, 0, 8007},   {4, 0, 0, 8007},    {5, 4, 0, 8027},    {5, 1, 0, 8026},    {6, 1, 0, 8070},
        {6, 2, 0, 8071},    {6, 3, 0, 8006},    {6, 4, 0, 8006},    {6, 5, 0, 8072},    {6, 6, 0, 8057},
        {6, 12, 0, 8057},   {6, 13, 0, 8058},   {6, 15, 0, 8058},   {6, 16, 0, 8007},   {7, 0, 0, 8007},
        {0xFFFF, 0xFFFF, 0, 8007},
    };
    for (const Case& c : cases) {
        sock_.setKerberos(c.kerberos);
        // Kept in a variable because parseRCs takes a bare pointer, which has to stay valid during
        // the call.
        const Bytes t = rcs(c.primary, c.secondary);
        EXPECT_EQ(sock_.parseRCs(t.data()), c.expected) << c.primary << "/" << c.secondary;
        EXPECT_EQ(sock_.primaryRC(), c.primary);
        EXPECT_EQ(sock_.secondaryRC(), c.secondary);
    }
    // No reset happens inside the loop, so the flag seen here is what the parsed codes left
    // behind.
    EXPECT_TRUE(sock_.isDownlevelRetry());
    sock_.reset();
    EXPECT_FALSE(sock_.isDownlevelRetry());
}

TEST_F(SignonReplies, HostReturnCodeText) {
    // The two codes are written in decimal one after the other, with no separator or padding: 3
    // and 12 give "312". The longest text is 10 digits plus the null, which fits the 12-character
    // buffers.
    struct Case {
        uint16_t primary, secondary;
        const char* text;
    } const cases[] = {{3, 5, "305"}, {3, 12, "312"}, {0, 0, "000"}, {65535, 65535, "6553565535"}};
    for (const Case& c : cases) {
        const Bytes t = rcs(c.primary, c.secondary);
        sock_.parseRCs(t.data());
        char narrowText[12];
        char16_t wideText[12];
        EXPECT_STREQ(sock_.getHostRCText(narrowText), c.text);
        EXPECT_EQ(std::u16string(sock_.getHostRCTextW(wideText)), PiString(c.text).toWide());
    }
}

TEST_F(SignonReplies, MalformedRepliesAreRefusedWhereTheyEnter) {
    // The unaltered reply with a 4-byte template is 24 bytes, so a stated 25 is one too many. The
    // 0x1109 item adds 8, making 32, while its total still says 24. The 21-byte template has a
    // correct total of 41 and is refused for its size alone.
    struct Case {
        const char* name;
        Bytes bytes;
    } const cases[] = {
        {"shorter than a header", Bytes(19, 0)},
        {"total below 20", reply(0x7004, rcs(0, 0), {}, 19)},
        {"total beyond the bytes", reply(0x7004, rcs(0, 0), {}, 25)},
        {"total short of the bytes", reply(0x7004, rcs(0, 0), cp(0x1109, be16(1)), 24)},
        {"template beyond the total", reply(0x7004, Bytes(8, 0), {}, 24)},
        {"template beyond 20", reply(0x7004, Bytes(21, 0), {})},
        {"huge total", reply(0x7004, rcs(0, 0), {}, 0xFFFFFFFF)},
    };
    for (const Case& c : cases) {
        SignonReply r;
        EXPECT_EQ(r.fromBytes(c.bytes), 8006u) << c.name;
    }
}

TEST_F(SignonReplies, ShortestRepliesParse) {
    // Exactly a header and a 4-byte template with codes 0 and 0.
    const SignonReply ok = parsed(reply(0x7004, rcs(0, 0), {}));
    // One reply serves for all these parsers, so the codes alone, with no code points, are enough
    // for success.
    EXPECT_EQ(sock_.parseGetSignonRP(ok), 0u);
    EXPECT_EQ(sock_.parseStartServerRP(ok), 0u);
    EXPECT_EQ(sock_.parseChangePwdRP(ok), 0u);
    EXPECT_EQ(sock_.parseGenProfileTokenRP(ok), 0u);
    EXPECT_EQ(sock_.parseExchangeAttrSignonRP(ok), 0u);
    // The seed exchange and the central server carry their values in the template: one too short
    // to hold them is refused rather than read past.
    EXPECT_EQ(sock_.parseExchangeSeedRP(ok), 8006u);
    EXPECT_EQ(sock_.parseExchangeAttrCentralRP(ok), 8006u);

    // A total of 23 fails every parser.
    const SignonReply short23 = parsed(reply(0x7004, {0, 0, 0}, {}));
    // The 3-byte template agrees with its total, so fromBytes accepts it; the parsers have to
    // notice that two 2-byte codes do not fit.
    for (auto parse : {&sock::parseGetSignonRP, &sock::parseStartServerRP, &sock::parseChangePwdRP,
                       &sock::parseGenProfileTokenRP, &sock::parseExchangeAttrSignonRP, &sock::parseExchangeSeedRP,
                       &sock::parseExchangeAttrCentralRP}) {
        EXPECT_EQ((sock_.*parse)(short23), 8006u);
    }
}

TEST_F(SignonReplies, GetSignonValuesAndAccessors) {
    uint8_t date[8];
    uint16_t failed = 0;
    uint32_t word = 0;
    uint8_t type = 0;
    char text[11];
    EXPECT_EQ(sock_.getCurSignonDate(date), 8402u);
    // No date has arrived yet either, so this also shows that the null pointer is checked before
    // the missing value.
    EXPECT_EQ(sock_.getCurSignonDate(nullptr), 4014u);
    EXPECT_EQ(sock_.getFailedSignons(&failed), 8402u);
    EXPECT_EQ(sock_.getServerCCSID(&word), 8402u);
    EXPECT_EQ(sock_.getLocalizedProfileID(text), 8402u);
    EXPECT_EQ(sock_.getAdminProfileType(&type), 8402u);

    Bytes data;
    // The items cover each kind of value: dates, 1-, 2- and 4-byte numbers, and text. The user ID
    // carries its own CCSID in its first four bytes; the profile IDs have none and are decoded
    // with the server CCSID or a default.
    append(data, {cp(0x1104, fromHex("00000025d8e2c5c3d6c6d9")),  // CCSID 37, "QSECOFR"
                  cp(0x1106, kDate), cp(0x1107, kDate), cp(0x1108, kDate), cp(0x1109, be16(3)),
                  cp(0x110A, be16(5)), cp(0x110E, {9}), cp(0x1110, kDate), cp(0x1111, kDate), cp(0x1112, kDate),
                  cp(0x1114, be32(37)), cp(0x1118, be32(3600)), cp(0x1120, {1}), cp(0x1121, {4}),
                  cp(0x1122, fromHex("d3d6c3c1d3404040")),            // "LOCAL" and blanks
                  cp(0x1123, kDate), cp(0x1124, fromHex("4040")),      // all blanks
                  cp(0x1125, kDate), cp(0x112A, be16(0))});
    const SignonReply r = parsed(reply(0x7004, rcs(0, 0), data));
    EXPECT_EQ(sock_.parseGetSignonRP(r), 0u);

    // The year is turned into the machine's order; the other six bytes stay.
    Bytes expected = kDate;
    const uint16_t year = 2026;
    // Copying a native integer makes the expected bytes right on any machine; a little-endian one
    // gets EA 07 in place of 07 EA.
    std::memcpy(expected.data(), &year, 2);
    for (auto get : {&sock::getCurSignonDate, &sock::getPrevSignonDate, &sock::getPwdExpireDate,
                     &sock::getUserProfileUsageDate, &sock::getFunctionUsageDate, &sock::getFunctionHierarchyDate,
                     &sock::getLocalizedProfileDate, &sock::getCentralizedProfileDate}) {
        // Clears the previous getter's result, so that one which returns 0 without writing
        // anything cannot pass.
        std::memset(date, 0, 8);
        EXPECT_EQ((sock_.*get)(date), 0u);
        EXPECT_EQ(Bytes(date, date + 8), expected);
    }
    EXPECT_EQ(sock_.getFailedSignons(&failed), 0u);
    EXPECT_EQ(failed, 3);
    EXPECT_EQ(sock_.maxSignons(), 5);
    EXPECT_EQ(sock_.getServerCCSID(&word), 0u);
    EXPECT_EQ(word, 37u);
    EXPECT_TRUE(sock_.isCCSIDFromSignon());
    EXPECT_EQ(sock_.tokenExpireTime(), 3600u);
    EXPECT_EQ(sock_.getAdminSysIndicator(&word), 0u);
    // The host sends this indicator as one byte, but the accessor widens it to 32 bits.
    EXPECT_EQ(word, 1u);
    EXPECT_EQ(sock_.getAdminProfileType(&type), 0u);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(sock_.getLocalizedProfileID(text), 0u);
    EXPECT_STREQ(text, "LOCAL");
    // An ID of blanks only is still a received value: the call returns 0 with an empty string, not
    // 8402.
    EXPECT_EQ(sock_.getCentralizedProfileID(text), 0u);
    EXPECT_STREQ(text, "");
    char16_t wide[11];
    EXPECT_EQ(sock_.getLocalizedProfileIDW(wide), 0u);
    EXPECT_EQ(std::u16string(wide), u"LOCAL");
    EXPECT_EQ(sock_.getUserID(text), 0u);
    EXPECT_STREQ(text, "QSECOFR");

    // A reset forgets what the host returned.
    sock_.reset();
    EXPECT_EQ(sock_.getCurSignonDate(date), 8402u);
    EXPECT_EQ(sock_.getServerCCSID(&word), 8402u);
    EXPECT_EQ(sock_.tokenExpireTime(), 3600u);  // kept across a reset
}

TEST_F(SignonReplies, CodePointsOfAFailedReplyAreStillTaken) {
    Bytes data;
    append(data, {cp(0x1106, kDate), cp(0x1109, be16(2))});
    const SignonReply r = parsed(reply(0x7004, rcs(3, 8), data));
    // Codes 3/8 map to 8263, and that result must not stop the walk through the code points: the
    // date and the count of 2 are read back below.
    EXPECT_EQ(sock_.parseGetSignonRP(r), 8263u);
    uint8_t date[8];
    EXPECT_EQ(sock_.getCurSignonDate(date), 0u);
    uint16_t failed = 0;
    EXPECT_EQ(sock_.getFailedSignons(&failed), 0u);
    EXPECT_EQ(failed, 2);
}

TEST_F(SignonReplies, MalformedCodePoints) {
    // A known item must have its exact LL: 0x1109 takes 8, so 9 is refused although its three data
    // bytes agree with it. An LL below 6 cannot cover its own header, and 0 would never move the
    // walk forward. One near 2^32 could wrap a 32-bit end offset and appear to fit. Verify tokens
    // of the right size but wrong content give 8019 instead of 8006.
    struct Case {
        const char* name;
        Bytes data;
        uint32_t expected;
    } const cases[] = {
        {"unknown code point skipped", [] { Bytes d = cp(0x1199, Bytes(6, 0xEE)); append(d, {cp(0x1109, be16(7))}); return d; }(), 0},
        {"known code point of a wrong LL", rawCp(9, 0x1109, {0, 1, 2}), 8006},
        {"date of a wrong LL", cp(0x1106, Bytes(7, 0)), 8006},
        {"LL below 6", rawCp(5, 0x1109, {0, 1}), 8006},
        {"LL of 0", rawCp(0, 0x1199, {0, 1}), 8006},
        {"LL past the data", rawCp(100, 0x1109, {0, 1}), 8006},
        {"LL near 2^32", rawCp(0xFFFFFFFF, 0x1199, {0, 1}), 8006},
        {"trailing bytes too few for an item", {0, 0, 0}, 8006},
        {"user ID without its CCSID", cp(0x1104, {0, 0, 0}), 8006},
        {"host message past the data", rawCp(40, 0x112B, Bytes(10, 0)), 8006},
        {"DES verify token of another length", cp(0x110B, Bytes(9, 0)), 8006},
        {"DES verify token that differs", cp(0x110B, Bytes(8, 0xAB)), 8019},
        {"SHA verify token that differs", cp(0x111A, Bytes(20, 0xAB)), 8019},
    };
    for (const Case& c : cases) {
        // Without this, values taken from an earlier case could still be there for the next.
        sock_.reset();
        const SignonReply r = parsed(reply(0x7004, rcs(0, 0), c.data));
        EXPECT_EQ(sock_.parseGetSignonRP(r), c.expected) << c.name;
    }
    uint16_t failed = 0;
    sock_.reset();
    // Parsed again because the loop checked only the return code and later cases have reset the
    // sock since.
    sock_.parseGetSignonRP(parsed(reply(0x7004, rcs(0, 0), cases[0].data)));
    EXPECT_EQ(sock_.getFailedSignons(&failed), 0u);
    EXPECT_EQ(failed, 7) << "the code point after an unknown one is parsed";
}

TEST_F(SignonReplies, VerifyTokenMustMatchTheSubstitute) {
    PiByteBuffer request;
    request.allocate(1000);
    sock_.setServerPwdLevel(0);
    // Has to come before the replies: building the request is what gives the sock the verify token
    // that the parsers compare with.
    ASSERT_GT(sock_.buildGetSignonRQ(request, u"USER", u"PW"), 0u);
    uint8_t substitute[8], verify[8];
    const uint8_t one[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    // Computes the same token independently, from the same user, password and link seeds; the two
    // agree only if all the inputs do.
    PasswordSubstitute::getSubstitutedPwd("USER", "PW", one, link_.client, link_.server, substitute, verify);
    Bytes token(verify, verify + 8);
    EXPECT_EQ(sock_.parseGetSignonRP(parsed(reply(0x7004, rcs(0, 0), cp(0x110B, token)))), 0u);
    EXPECT_EQ(sock_.parseChangePwdRP(parsed(reply(0x7005, rcs(0, 0), cp(0x110B, token)))), 0u);
    // Changes one bit of the last byte, so a comparison that stopped short of the eighth byte
    // would be noticed. Both parsers must refuse the result.
    token[7] ^= 1;
    EXPECT_EQ(sock_.parseGetSignonRP(parsed(reply(0x7004, rcs(0, 0), cp(0x110B, token)))), 8019u);
    EXPECT_EQ(sock_.parseChangePwdRP(parsed(reply(0x7005, rcs(0, 0), cp(0x110B, token)))), 8019u);
}

TEST_F(SignonReplies, ExchangeAttributesAndSeeds) {
    Bytes data;
    append(data, {cp(0x1101, be32(0x00050300)), cp(0x1102, be16(5)),
                  cp(0x1103, {9, 8, 7, 6, 5, 4, 3, 2}), cp(0x1119, {3}),
                  cp(0x111F, fromHex("00000025f1f2f3f4f5f661d8e4e2c5d961d8e9e2d6e2c9c7d5"))});
    EXPECT_EQ(sock_.parseExchangeAttrSignonRP(parsed(reply(0x7003, rcs(0, 0), data))), 0u);
    uint32_t word = 0;
    EXPECT_EQ(sock_.getServerVRM(&word), 0u);
    EXPECT_EQ(word, 0x00050300u);
    EXPECT_EQ(sock_.serverLevel(), 5u);
    // The server's seed is stored in the link and not in the sock, so this reads it from there.
    EXPECT_EQ(Bytes(link_.server, link_.server + 8), (Bytes{9, 8, 7, 6, 5, 4, 3, 2}));
    EXPECT_EQ(sock_.getServerPwdLevel(&word), 0u);
    EXPECT_EQ(word, 3u);
    EXPECT_EQ(sock_.validatePasswordLevel(), 0u);
    // Parsing takes level 4 as it comes; only validatePasswordLevel() refuses it. Callers need
    // both steps.
    EXPECT_EQ(sock_.parseExchangeAttrSignonRP(parsed(reply(0x7003, rcs(0, 0), cp(0x1119, {4})))), 0u);
    EXPECT_EQ(sock_.validatePasswordLevel(), 8007u);
    // The version item needs four data bytes (LL 10); with two its LL is 8.
    EXPECT_EQ(sock_.parseExchangeAttrSignonRP(parsed(reply(0x7003, rcs(0, 0), cp(0x1101, be16(1))))), 8006u);

    // Seed exchange: the seed in template bytes 4-11, the password level in header byte 5.
    Bytes templ = rcs(0, 0);
    // Makes the template 12 bytes long: two return codes, then the eight bytes of the seed.
    append(templ, {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}});
    sock_.reset();
    // The -1 keeps the true total, 20 + 12 = 32, so that the last argument can set header byte 5
    // to level 2.
    EXPECT_EQ(sock_.parseExchangeSeedRP(parsed(reply(0x7001, templ, {}, -1, 2))), 0u);
    EXPECT_EQ(Bytes(link_.server, link_.server + 8), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(sock_.getServerPwdLevel(&word), 0u);
    EXPECT_EQ(word, 2u);
    // Byte 1 is the low half of the primary code, so the reply now says 1/0 and fails even though
    // seed and level are intact.
    templ[1] = 1;
    EXPECT_EQ(sock_.parseExchangeSeedRP(parsed(reply(0x7001, templ, {}, -1, 2))), 8006u);

    // Kerberos needs a host of version 5 release 2 or later.
    sock_.setKerberos(1);
    // Tests both sides of the limit: 0x00050100 is refused and 0x00050200 itself is accepted.
    sock_.setServerVRM(0x00050100);
    EXPECT_EQ(sock_.checkKerberosLevel(), 8054u);
    sock_.setServerVRM(0x00050200);
    EXPECT_EQ(sock_.checkKerberosLevel(), 0u);
}

TEST_F(SignonReplies, CentralServerCCSID) {
    // With the next line this makes an 18-byte template, within the limit of 20, with the CCSID
    // 273 in bytes 8 to 11.
    Bytes templ = {0, 0, 0, 0, 0, 0, 0, 0};
    append(templ, {be32(273), Bytes(6, 0)});
    EXPECT_EQ(sock_.parseExchangeAttrCentralRP(parsed(reply(0x1301, templ, {}))), 0u);
    uint32_t ccsid = 0;
    EXPECT_EQ(sock_.getServerCCSID(&ccsid), 0u);
    EXPECT_EQ(ccsid, 273u);
    // The sock also remembers where the CCSID came from; one from a signon reply makes this true.
    EXPECT_FALSE(sock_.isCCSIDFromSignon());
    templ[3] = 1;  // a failing return code in bytes 2-3
    EXPECT_EQ(sock_.parseExchangeAttrCentralRP(parsed(reply(0x1301, templ, {}))), 8007u);
}

TEST_F(SignonReplies, StartServerAndProfileToken) {
    const Bytes user = cp(0x1104, fromHex("00000025d8e2c5c3d6c6d9d8e2c5c3d6c6d9"));  // 14 characters, cut at 10
    EXPECT_EQ(sock_.parseStartServerRP(parsed(reply(0x7002, rcs(0, 0), user))), 0u);
    // Room for the ten characters the ID is cut to and a null.
    char text[11];
    EXPECT_EQ(sock_.getUserID(text), 0u);
    EXPECT_STREQ(text, "QSECOFRQSE");

    Bytes token(32);
    // Every byte differs (C0 to DF), so a shifted or shortened copy of the token cannot compare
    // equal.
    for (int i = 0; i < 32; ++i) token[i] = uint8_t(0xC0 + i);
    Bytes data;
    append(data, {cp(0x1115, token), cp(0x1118, be32(900)), cp(0x112A, be16(0))});
    EXPECT_EQ(sock_.parseGenProfileTokenRP(parsed(reply(0x7007, rcs(0, 0), data))), 0u);
    EXPECT_EQ(Bytes(sock_.profileToken(), sock_.profileToken() + 32), token);
    EXPECT_EQ(sock_.tokenExpireTime(), 900u);
    // The token must be exactly 32 bytes and the expiry time, on the next line, exactly four.
    EXPECT_EQ(sock_.parseGenProfileTokenRP(parsed(reply(0x7007, rcs(0, 0), cp(0x1115, Bytes(31, 0))))), 8006u);
    EXPECT_EQ(sock_.parseGenProfileTokenRP(parsed(reply(0x7007, rcs(0, 0), cp(0x1118, be16(1))))), 8006u);
}

TEST_F(SignonReplies, HostMessagesBecomeMessages) {
    const Bytes id = fromHex("c3d7c6f2f2f0f4");                                  // "CPF2204"
    const Bytes text = fromHex("e4a285994097999686899385409596a3408696a495844b");  // "User profile not found."
    const Bytes file = fromHex("d8c3d7c6d4e2c7"), lib = fromHex("d8e2e8e2");     // "QCPFMSG", "QSYS"
    const Bytes second = fromHex("e28583969584409385a58593");                    // "Second level"
    const Bytes subst = {0xDE, 0xAD};

    // Deferred from a get-signon-info reply, whose CCSID (37) tags fields 0 to 3.
    Bytes data;
    // Field 1 is the message ID, 2 the file, 3 the library, 4 the text, 5 the substitution data
    // and 6 the second-level text. The second message leaves field 4 empty to show where the text
    // then comes from.
    append(data, {cp(0x1114, be32(37)), cp(0x112A, be16(2)),
                  hostMessage(37, 37, 30, {{}, id, file, lib, text, subst, second}),
                  hostMessage(37, 37, 35, {{}, {}, {}, {}, {}, text, {}})});
    EXPECT_EQ(sock_.parseGetSignonRP(parsed(reply(0x7004, rcs(0, 0), data))), 0u);
    EXPECT_EQ(sock_.deferredMessageCount(), 2u);
    // Parsing only queues the messages; they reach the list when logDeferredMessages() is called,
    // which also empties the queue.
    EXPECT_TRUE(listed().empty());
    sock_.logDeferredMessages();
    EXPECT_EQ(sock_.deferredMessageCount(), 0u);
    const auto messages = listed();
    ASSERT_EQ(messages.size(), 2u);
    // The ID and " - " are put in front only when there is an ID; the second message below has
    // none and shows its text alone.
    EXPECT_EQ(narrow(messages[0].getText()), "CPF2204 - User profile not found.");
    EXPECT_EQ(messages[0].getClass(), 30u);
    EXPECT_EQ(narrow(messages[0].getFileName()), "QCPFMSG");
    EXPECT_EQ(narrow(messages[0].getLibName()), "QSYS");
    EXPECT_STREQ(messages[0].getExtraText(), "Second level");
    uint32_t length = 0;
    const unsigned char* raw = messages[0].getSubstData(&length);
    // Substitution data is binary and must arrive unconverted, unlike the text fields.
    EXPECT_EQ(Bytes(raw, raw + length), subst);
    EXPECT_EQ(narrow(messages[1].getText()), "User profile not found.");  // field 4 empty: field 5
    EXPECT_EQ(messages[1].getClass(), 0u);                                   // 35 is no severity class

    // A change-password reply logs at once; a message whose fields run past it is dropped whole, and
    // the change the host made still stands.
    SvMessage::clearMessageList();
    Bytes bad = hostMessage(37, 37, 10, {{}, id, {}, {}, text, {}, {}});
    // The whole item is 74 bytes. Cutting three leaves 71, with just one byte of the last field's
    // 4-byte length.
    bad.resize(bad.size() - 3);
    // Makes LL agree with the shortened item, so the walk accepts it and only the field parsing
    // fails. Setting the low byte is enough because 71 is below 256.
    bad[3] = static_cast<uint8_t>(bad.size());
    EXPECT_EQ(sock_.parseChangePwdRP(parsed(reply(0x7005, rcs(0, 0), bad))), 0u);
    EXPECT_TRUE(listed().empty());
    // Calling the logger directly gives 0 as well, so a dropped message is not reported as an
    // error.
    EXPECT_EQ(sock_.logHostMessages(bad), 0u);
    EXPECT_TRUE(listed().empty());
    // A refused change, 3/1, still logs its message while returning 8257.
    EXPECT_EQ(sock_.parseChangePwdRP(parsed(reply(0x7005, rcs(3, 1), hostMessage(0, 0, 99, {{}, {}, {}, {}, {}, {'x'}, {}})))),
              8257u);
    ASSERT_EQ(listed().size(), 1u);
    EXPECT_EQ(listed()[0].getClass(), 99u);
}

TEST_F(SignonReplies, ReceivingThroughTheLink) {
    Bytes data;
    append(data, {cp(0x1109, be16(4))});
    link_.incoming = reply(0x7004, rcs(0, 0), data);
    SignonReply r;
    ASSERT_EQ(sock_.receiveReply(r), 0u);
    EXPECT_EQ(r.templateLength(), 4u);
    // The 0x1109 item: six bytes of LL and code plus two of data.
    EXPECT_EQ(r.dataLength(), 8u);
    EXPECT_EQ(sock_.parseGetSignonRP(r), 0u);

    // Failures of the link give 10054, and a header that cannot be right gives 8006. The reply cut
    // to 26 bytes has its header, its template and only two of the eight data bytes its total of
    // 32 promises. The 0x7FFFFFFF total must be refused from the header, before its size is used
    // to read.
    struct Case {
        const char* name;
        Bytes incoming;
        uint32_t flushError;
        uint32_t expected;
    } const cases[] = {
        {"flush fails", reply(0x7004, rcs(0, 0), {}), 10054, 10054},
        {"connection ends inside the header", Bytes(10, 0), 0, 10054},
        {"connection ends inside the data", [] { Bytes b = reply(0x7004, rcs(0, 0), Bytes(8, 0)); b.resize(26); return b; }(), 0, 10054},
        {"header total below 20", reply(0x7004, {}, {}, 12), 0, 8006},
        {"template beyond 20", reply(0x7004, Bytes(24, 0), {}), 0, 8006},
        {"template beyond the total", reply(0x7004, Bytes(8, 0), {}, 22), 0, 8006},
        {"data beyond the cap", reply(0x7004, rcs(0, 0), {}, 0x7FFFFFFF), 0, 8006},
    };
    for (const Case& c : cases) {
        link_.incoming = c.incoming;
        // The link keeps its read position, so each case has to start again from the first byte.
        link_.readAt = 0;
        link_.flushError = c.flushError;
        SignonReply bad;
        EXPECT_EQ(sock_.receiveReply(bad), c.expected) << c.name;
    }
    // A sock that was never given a server has nothing to read from and must return an error.
    sock unlinked;
    EXPECT_EQ(unlinked.receiveReply(r), 8999u);
}

}  // namespace

namespace {

// Each host-message field converted from its CCSID to the ANSI code page, as Python's codecs do it.
TEST_F(SignonReplies, HostMessageFieldsConvertFromTheirCcsids) {
    const char* script = R"(
import sys
for ccsid in (37, 273, 500, 1140):
    text = "Gr\u00fc\u00dfe [a] {b} |!\u00ac \u00c4\u00d6\u00dc $#@ \u00bd \u00a2 ~^" + ("\u20ac" if ccsid == 1140 else "")
    print(ccsid, ("CPF" + str(ccsid)).encode("cp%03d" % ccsid).hex(), text.encode("cp%03d" % ccsid).hex(),
          ("CPF" + str(ccsid) + " - " + text).encode("cp1252").hex())
)";
    std::string output;
    ASSERT_EQ(hlx::test::runProgram("/usr/bin/python3", {"-c", script}, &output), 0) << output;
    std::istringstream lines(output);
    int rows = 0;
    // The loop ends when no further number can be read; each row is the CCSID followed by three
    // hex strings without spaces.
    for (uint32_t ccsid; lines >> ccsid;) {
        std::string idHex, textHex, expectedHex;
        lines >> idHex >> textHex >> expectedHex;
        SCOPED_TRACE(ccsid);
        ++rows;
        SvMessage::clearMessageList();
        Bytes data;
        // The same CCSID goes into the reply's own item and into the message, because the two tag
        // different fields. The text is sent both as field 4 and as field 6, so both conversions
        // are checked.
        append(data, {cp(0x1114, be32(ccsid)),
                      hostMessage(ccsid, ccsid, 30, {{}, fromHex(idHex), {}, {}, fromHex(textHex), {}, fromHex(textHex)})});
        // A new sock for each row, so that no CCSID or queued message is left from the row before.
        sock s;
        s.setServer(&link_);
        ASSERT_EQ(s.parseGetSignonRP(parsed(reply(0x7004, rcs(0, 0), data))), 0u);
        s.logDeferredMessages();
        const auto messages = listed();
        ASSERT_EQ(messages.size(), 1u);
        const Bytes expected = fromHex(expectedHex);
        EXPECT_EQ(narrow(messages[0].getText()), std::string(expected.begin(), expected.end()));
        const std::string extra = messages[0].getExtraText();
        // Skips "CPF", the digits and " - " to get the text alone: 3 + 2 + 3 = 8 bytes for 37, and
        // 10 for 1140.
        EXPECT_EQ(extra, std::string(expected.begin() + static_cast<long>(3 + std::to_string(ccsid).size() + 3),
                                     expected.end()));
    }
    // Without this check, a script that printed nothing would let the test pass with no conversion
    // compared.
    EXPECT_EQ(rows, 4);
}

}  // namespace
