// The host-lookup and byte-order calls and their A and W forms, against Python's socket module where
// it gives the same answer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "comm/host_lookup.h"
#include "hlx/hlxco.h"
#include "support/code_page_scope.h"
#include "support/hex_bytes.h"
#include "support/test_root.h"

namespace {

// Each conversion is run in its plain, A and W forms, and the results are checked against Python's
// answers or against fixed bytes. Numbers are compared as bytes in memory, which makes the checks
// independent of the machine's byte order. The W forms count their sizes in bytes, not characters,
// and several tests probe the exact limit. The fixed code pages decide which wide characters can
// be converted at all.
class HostLookups : public hlx::test::TestRoot {
  protected:
    hlx::test::CodePageScope codePages_{1252, 437};
};

// Runs one expression in a new python3 process and returns what it prints. A missing interpreter
// shows up as a failed exit code check.
std::string python(const std::string& expression) {
    std::string output;
    EXPECT_EQ(hlx::test::runProgram("/usr/bin/env", {"python3", "-c", "import socket; print(" + expression + ")"},
                                    &output),
              0);
    // Removes the trailing line end. If nothing but line ends was printed, the search gives npos,
    // npos + 1 is 0, and the whole text is erased.
    output.erase(output.find_last_not_of("\r\n") + 1);
    return output;
}

TEST_F(HostLookups, DottedTextsConvertLikeInetAton) {
    for (const char* text : {"10.1.2.3", "192.168.255.1", "0.0.0.0", "127.0.0.1"}) {
        SCOPED_TRACE(text);
        const std::string reference = python(std::string("socket.inet_aton('") + text + "').hex()");
        const uint32_t plain = hlxCO_ipAddrtoul(text);
        EXPECT_EQ(hlx::test::toHex(reinterpret_cast<const uint8_t*>(&plain), 4), reference);
        EXPECT_EQ(hlxCO_ipAddrtoulA(text), plain);
        const std::u16string wide(text, text + std::strlen(text));
        EXPECT_EQ(hlxCO_ipAddrtoulW(wide.c_str()), plain);

        // The longest dotted text has 15 characters, so 16 bytes hold it with its terminator. The
        // returned length leaves the terminator out.
        char back[16] = {};
        EXPECT_EQ(hlxCO_ultoipAddr(plain, back), std::strlen(text));
        EXPECT_STREQ(back, text);
        EXPECT_EQ(hlxCO_ultoipAddrA(plain, back), std::strlen(text));
        EXPECT_STREQ(back, text);
    }
    EXPECT_EQ(hlxCO_ipAddrtoul(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(hlxCO_ipAddrtoul("no address"), 0xFFFFFFFFu);
    EXPECT_EQ(hlxCO_ipAddrtoulA(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(hlxCO_ipAddrtoulW(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(hlxCO_ipAddrtoulW(u"10.1.2.\u20AC"), 0xFFFFFFFFu);  // not in the code page
    EXPECT_EQ(hlxCO_ultoipAddr(0x0302010A, nullptr), 0u);
}

TEST_F(HostLookups, TheWideDottedTextWritesAtMost32Bytes) {
    char16_t wide[40];
    // The filler makes any unit the call did not write recognisable afterwards.
    std::memset(wide, 0xEE, sizeof wide);
    // The W form returns bytes without the terminator: 8 characters give 16, and the 15 of the
    // longest address give 30.
    EXPECT_EQ(hlxCO_ultoipAddrW(hlxCO_ipAddrtoul("10.1.2.3"), wide), 16u);
    EXPECT_EQ(std::u16string(wide), u"10.1.2.3");
    std::memset(wide, 0xEE, sizeof wide);
    EXPECT_EQ(hlxCO_ultoipAddrW(hlxCO_ipAddrtoul("255.255.255.255"), wide), 30u);
    EXPECT_EQ(std::u16string(wide), u"255.255.255.255");
    // Fifteen characters and the terminator fill units 0 to 15, which is 32 bytes. Unit 16 must
    // still hold the filler.
    EXPECT_EQ(wide[16], 0xEEEE);
}

TEST_F(HostLookups, ByteOrderAndTheLocalHostName) {
    const uint32_t value = hlxCO_htonl(0x0A010203);
    EXPECT_EQ(hlx::test::toHex(reinterpret_cast<const uint8_t*>(&value), 4), "0a010203");
    EXPECT_EQ(hlxCO_ntohl(value), 0x0A010203u);
    // 449 is 0x01C1, so in network order the high byte 01 comes first.
    const uint16_t port = hlxCO_htons(449);
    EXPECT_EQ(hlx::test::toHex(reinterpret_cast<const uint8_t*>(&port), 2), "01c1");
    EXPECT_EQ(hlxCO_ntohs(port), 449u);

    const std::string reference = python("socket.gethostname()");
    char name[256];
    ASSERT_EQ(hlxCO_GetHostName(name, sizeof name), 0u);
    EXPECT_EQ(std::string(name), reference);
    ASSERT_EQ(hlxCO_GetHostNameA(name, sizeof name), 0u);
    EXPECT_EQ(std::string(name), reference);
    char16_t wide[256];
    ASSERT_EQ(hlxCO_GetHostNameW(wide, sizeof wide), 0u);
    EXPECT_EQ(std::u16string(wide), std::u16string(reference.begin(), reference.end()));
    // Two bytes for each character and two for the terminator. One byte less must be refused with
    // 111.
    const uint32_t needed = static_cast<uint32_t>(2 * (reference.size() + 1));
    EXPECT_EQ(hlxCO_GetHostNameW(wide, needed - 1), 111u);
}

TEST_F(HostLookups, TheSystemsNameResolvesAndAWideResultMustFit) {
    uint32_t h = 0;
    ASSERT_EQ(hlxCO_CreateSystem("127.100.10.1", &h), 0u);  // 12 characters
    char text[64] = {};
    ASSERT_EQ(hlxCO_GetHostByName(h, text, sizeof text), 0u);
    EXPECT_STREQ(text, "127.100.10.1");
    ASSERT_EQ(hlxCO_GetHostByNameA(h, text, sizeof text), 0u);
    EXPECT_STREQ(text, "127.100.10.1");
    char16_t wide[32] = {};
    EXPECT_EQ(hlxCO_GetHostByNameW(h, wide, 10), 111u);
    // 24 bytes hold the 12 characters but not the terminator; 26 is the smallest size that works.
    EXPECT_EQ(hlxCO_GetHostByNameW(h, wide, 24), 111u);
    ASSERT_EQ(hlxCO_GetHostByNameW(h, wide, 26), 0u);
    EXPECT_EQ(std::u16string(wide), u"127.100.10.1");
    // The address override plays no part in the name's lookup.
    ASSERT_EQ(hlxCO_SetIPAddress(h, "127.0.0.9"), 0u);
    ASSERT_EQ(hlxCO_GetHostByName(h, text, sizeof text), 0u);
    EXPECT_STREQ(text, "127.100.10.1");

    uint32_t provider = 0;
    EXPECT_EQ(hlxCO_GetCommProvider(h, &provider), 0u);
    EXPECT_EQ(provider, 10u);
    // A number well away from the one handle created here stands for an unknown system.
    EXPECT_EQ(hlxCO_GetCommProvider(h + 5555, &provider), 4010u);
    EXPECT_EQ(hlxCO_GetHostByName(h + 5555, text, sizeof text), 4010u);
    EXPECT_EQ(hlxCO_DeleteSystem(h), 0u);
}

TEST_F(HostLookups, NumericAddressesAreRecognisedInWideText) {
    struct Case {
        const char16_t* text;
        bool numeric;
    } cases[] = {{u"10.1.2.3", true}, {u"::1", true}, {u"fe80::1", true}};
    for (const Case& c : cases) {
        // The call answers 0 for a numeric address, so the result is compared with 0 before it is
        // matched with the flag.
        EXPECT_EQ(tcpIsIPAddressW(c.text) == 0, c.numeric);
    }
    // Null and empty texts are refused as bad parameters with 87, while a host name only has to
    // give something other than 0.
    EXPECT_EQ(tcpIsIPAddressW(nullptr), 87u);
    EXPECT_EQ(tcpIsIPAddressW(u""), 87u);
    EXPECT_NE(tcpIsIPAddressW(u"host.invalid"), 0u);
}

}  // namespace
