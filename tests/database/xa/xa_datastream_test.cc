// The XA requests against xa_requests_reference.py (laid out with Python's struct from the layout
// tables), the correlation counter, and the reading of replies: the code of the head, the data into
// the caller's buffer or dropped, and the lengths that a host must not send.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "database/xa/xa_exchange.h"
#include "database/xa/xa_layout.h"
#include "database/xa/xa_request.h"
#include "database/xa/xa_fake_transport.h"
#include "platform/byte_order.h"
#include "support/hex_bytes.h"
#include "support/test_root.h"

namespace {

using hlx::test::fromHex;
using hlx::test::toHex;
using hlx::xa::XaOpenOptions;
using hlx::xa::XaRequest;
namespace layout = hlx::xa::layout;

// Builds requests with XaRequest and compares them byte for byte with hex printed by a Python
// script, then passes queued replies through sendRecv and checks the code, the data length and how
// much was read. references() runs the script afresh for each caller and returns a map from case
// name to hex, which holds request images as well as reply heads. The request tests need no
// connection; the exchange tests share a fixture whose connection_ member keeps the fake transport
// installed for the length of one test.
std::map<std::string, std::string> references() {
    std::string output;
    const std::string script = std::string(HLX_SOURCE_DIR) + "/tests/database/xa/xa_requests_reference.py";
    // When /usr/bin/python3 is not executable, env looks python3 up on the PATH. A non-zero exit
    // code fails the calling test and prints the script's output.
    const int rc = access("/usr/bin/python3", X_OK) == 0
                       ? hlx::test::runProgram("/usr/bin/python3", {script}, &output)
                       : hlx::test::runProgram("/usr/bin/env", {"python3", script}, &output);
    EXPECT_EQ(rc, 0) << output;
    std::map<std::string, std::string> cases;
    std::istringstream lines(output);
    // Names and hex are split at white space, so the hex of a case has to be one unbroken word.
    for (std::string name, hex; lines >> name >> hex;) cases[name] = hex;
    return cases;
}

// data holds the 5 bytes "gtrid" and directly after them the 3 bytes "bql"; only the two lengths
// mark the border. The reference hex is compared with requests built from this xid, so a change
// here needs the same change in the script.
hlx_xa_xid referenceXid() {
    hlx_xa_xid xid{};
    xid.formatID = 0x1234;
    xid.gtrid_length = 5;
    xid.bqual_length = 3;
    std::memcpy(xid.data, "gtridbql", 8);
    return xid;
}

// The request's bytes with the correlation identifier zeroed, as the reference writes it.
std::string withoutCorrelation(const XaRequest& request) {
    std::vector<uint8_t> bytes(request.bytes(), request.bytes() + request.length());
    // Bytes 12 to 15 hold a counter that differs from request to request, so they could never
    // equal fixed hex. The size check keeps the memset inside a request shorter than 16 bytes.
    if (bytes.size() >= 16) std::memset(bytes.data() + 12, 0, 4);
    return toHex(bytes.data(), bytes.size());
}

TEST(XaRequests, EveryFormMatchesThePythonReference) {
    const auto ref = references();
    ASSERT_FALSE(ref.empty());
    const hlx_xa_xid xid = referenceXid();
    hlx_xa_open_options given{};
    given.mask = HLXXA_OPT_RMTO | HLXXA_OPT_RMLK | HLXXA_OPT_START_BYTE;  // 0x16
    given.rmto = 30;
    given.rmlk = 60;
    const XaOpenOptions options = XaOpenOptions::from(&given);
    const XaOpenOptions none;
    // The start with options is 233 - 206 = 27 bytes longer than the one without: two values of 4
    // bytes, one of 1 byte, and 18 bytes of framing for the three parameters.
    struct Case {
        const char* name;
        std::function<void(XaRequest&)> build;
        uint32_t length;
    } cases[] = {
        {"commit", [&](XaRequest& r) { r.buildTransaction(layout::kRequestCommit, xid, 7, 0, &none); }, 206},
        {"rollback", [&](XaRequest& r) { r.buildTransaction(layout::kRequestRollback, xid, 7, 0x20000000, &none); },
         206},
        {"start_0x16", [&](XaRequest& r) { r.buildTransaction(layout::kRequestStart, xid, 9, 0x00200000, &options); },
         233},
        {"start_none", [&](XaRequest& r) { r.buildTransaction(layout::kRequestStart, xid, 9, 0, &none); }, 206},
        {"open_empty", [&](XaRequest& r) { r.buildOpen(""); }, 58},
        {"open_sample", [&](XaRequest& r) { r.buildOpen("sample"); }, 84},
        {"recover", [&](XaRequest& r) { r.buildRecover(7, 10, 0x01000000); }, 70},
    };
    for (const Case& c : cases) {
        XaRequest request;
        c.build(request);
        EXPECT_EQ(request.length(), c.length) << c.name;
        // at() throws for a name the script did not print, so a case missing there fails the test
        // instead of being compared with an empty string.
        EXPECT_EQ(withoutCorrelation(request), ref.at(c.name)) << c.name;
    }
}

// The commit is handed a filled set of options and still has the 206 bytes and the three
// parameters of the form without them: the builder looks at the request kind before it adds any.
TEST(XaRequests, OnlyTheStartRequestCarriesTheOptions) {
    hlx_xa_open_options given{};
    given.mask = 0x1F;
    given.rmto = 1;
    given.rmlk = 2;
    const XaOpenOptions options = XaOpenOptions::from(&given);
    XaRequest request;
    request.buildTransaction(layout::kRequestCommit, referenceXid(), 7, 0, &options);
    EXPECT_EQ(request.length(), 206u);
    EXPECT_EQ(hlx::platform::get16be(request.bytes() + layout::kParameterCount), 3);
}

// The identifier is read little-endian here, while the parameter count is read big-endian. The
// difference of exactly 1 holds only while nothing else in the process builds a request between a
// and b.
TEST(XaRequests, TheCorrelationIdentifierCountsUpLowByteFirst) {
    XaRequest a, b;
    a.buildRecover(1, 1, 0);
    b.buildRecover(1, 1, 0);
    const uint32_t first = hlx::platform::get32le(a.bytes() + 12);
    EXPECT_EQ(hlx::platform::get32le(b.bytes() + 12), first + 1);
    EXPECT_GE(first, 1u);
}

TEST(XaRequests, TheRequestNameTableFollowsTheIdentifiers) {
    EXPECT_STREQ(hlx::xa::requestName(layout::kRequestCommit), "xa_commit");
    EXPECT_STREQ(hlx::xa::requestName(layout::kRequestStart), "xa_start");
    EXPECT_STREQ(hlx::xa::requestName(layout::kRequestForget), "xa_forget");
    EXPECT_STREQ(hlx::xa::requestName(layout::kRequestRecover), "xa_recover");
}

class XaExchange : public hlx::test::TestRoot {
  protected:
    // Sends one commit and reads its reply. `length` works both ways: the room in `data` on entry,
    // the bytes stored on return. With both left null, reply data is read and dropped.
    uint32_t exchange(int32_t* status, uint8_t* data = nullptr, uint64_t* length = nullptr) {
        XaRequest request;
        request.buildTransaction(layout::kRequestCommit, referenceXid(), 7, 0, nullptr);
        return hlx::xa::sendRecv(hlx::test::FakeXaConnection::kServer, request.bytes(), request.length(), status,
                                 data, length);
    }
    // A reply head with the total and the code, and `dataLength` bytes of data after it.
    static std::vector<uint8_t> reply(uint32_t total, int16_t code, uint32_t dataLength = 0) {
        // `total` is written as given and need not match the bytes that follow, which is how the
        // tests make false lengths. Total and code are big-endian at offsets 0 and 38; code -7
        // becomes FF F9. Data bytes are 0xAB, so they stand out from zeroed buffers.
        std::vector<uint8_t> bytes(40 + dataLength, 0xAB);
        std::memset(bytes.data(), 0, 40);
        hlx::platform::put32be(bytes.data(), total);
        hlx::platform::put16be(bytes.data() + 38, static_cast<uint16_t>(code));
        return bytes;
    }
    hlx::test::FakeXaConnection connection_;
};

TEST_F(XaExchange, TheReferenceHeadsGiveTheirCodes) {
    const auto ref = references();
    const std::pair<const char*, int32_t> cases[] = {
        {"reply_100", 100}, {"reply_rmerr", -3}, {"reply_rmfail", -7}, {"reply_empty", 0}};
    for (const auto& [name, code] : cases) {
        connection_.queue(fromHex(ref.at(name)));
        // 12345 is none of the expected codes, so a status that was never written shows up, also
        // in the case that expects 0.
        int32_t status = 12345;
        uint8_t data[16];
        uint64_t length = sizeof data;
        EXPECT_EQ(exchange(&status, data, &length), 0u) << name;
        EXPECT_EQ(status, code) << name;
        EXPECT_EQ(length, 0u) << name;
    }
    // The fake connection gathers the bytes of all sends, so four exchanges leave four whole
    // commits of 206 bytes, 824 in all.
    EXPECT_EQ(connection_.sent().size(), 4u * 206u);
}

TEST_F(XaExchange, ReplyDataIsReadIntoTheBufferOrDroppedSoTheNextReplyStaysInStep) {
    struct Case {
        const char* name;
        uint32_t dataLength;
        bool buffer;
        uint64_t room;
        uint32_t rc;
        uint64_t reported;
    } cases[] = {
        {"fits", 20, true, 20, 0, 20},
        {"room to spare", 20, true, 64, 0, 20},
        {"too long for the buffer", 50, true, 20, 111, 0},
        {"nobody wants it", 5000, false, 0, 0, 0},
    };
    // Both replies are queued before the first exchange. If that exchange left data unread or took
    // a byte too many, the second would start at the wrong place and not find its code 100. This
    // also covers the refused case: 50 data bytes for a room of 20 give 111 and length 0, yet all
    // 50 are taken off the connection.
    for (const Case& c : cases) {
        connection_.queue(reply(40 + c.dataLength, 0, c.dataLength));
        connection_.queue(reply(40, 100));
        // The one byte beyond the room is a guard: it is never offered to the exchange and must
        // still be 0 afterwards.
        std::vector<uint8_t> data(c.room + 1, 0);
        uint64_t length = c.room;
        int32_t status = 0;
        EXPECT_EQ(exchange(&status, c.buffer ? data.data() : nullptr, c.buffer ? &length : nullptr), c.rc) << c.name;
        if (c.buffer) {
            EXPECT_EQ(length, c.reported) << c.name;
        }
        // The last stored byte is checked only on success, since a reported length of 0 would make
        // the index wrap round.
        if (c.rc == 0 && c.buffer) {
            EXPECT_EQ(data[c.reported - 1], 0xAB) << c.name;
        }
        if (c.buffer) {
            EXPECT_EQ(data[c.room], 0) << c.name << ": written past the buffer";
        }
        // The following reply is read whole and on its own.
        EXPECT_EQ(exchange(&status), 0u) << c.name;
        EXPECT_EQ(status, 100) << c.name;
        EXPECT_EQ(connection_.unread(), 0u) << c.name;
    }
}

TEST_F(XaExchange, LengthsAHostMustNotSendAreRefusedWithoutReadingOn) {
    const std::pair<const char*, uint32_t> totals[] = {
        {"zero", 0}, {"below the head", 39}, {"huge", 0xFFFFFFF0u}, {"beyond the drop limit", 40 + (17u << 20)}};
    for (const auto& [name, total] : totals) {
        connection_.queue(reply(total, -7));
        // Each case queues a bare head of 40 bytes, whatever its total claims. One more receive
        // means that the head was read and the length refused before any data was asked for, and
        // that nothing is left over for the next case.
        const uint32_t before = connection_.receives();
        int32_t status = 0;
        EXPECT_EQ(exchange(&status), hlx::xa::kExchangeBadReply) << name;
        EXPECT_EQ(status, -7) << name << ": the code is set once the head has arrived";
        EXPECT_EQ(connection_.receives(), before + 1) << name;
    }
}

// Only 25 of the 40 head bytes arrive. The transport's own code comes back unchanged, and status
// keeps its 99 because a code is taken only from a complete head.
TEST_F(XaExchange, AHeadCutShortIsTheTransportsFailure) {
    std::vector<uint8_t> head = reply(40, 0);
    head.resize(25);
    connection_.queue(head);
    int32_t status = 99;
    EXPECT_EQ(exchange(&status), hlx::test::FakeXaConnection::kClosed);
    EXPECT_EQ(status, 99);
}

}  // namespace
