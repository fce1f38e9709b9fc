// The walk over a recover reply: the xids copied in host order, other parameters passed over, and
// every length the host could get wrong answered -3 with nothing more written.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "database/xa/xa_recover_walk.h"
#include "platform/byte_order.h"

namespace {

using hlx::platform::put16be;
using hlx::platform::put32be;

// The three words that head one xid in the reply. The 128 data bytes that follow them are filled
// in by xidList.
struct Xid {
    int32_t format;
    int32_t gtrid;
    int32_t bqual;
};

// Appends one parameter: a four-byte LL, a two-byte code point, then the value. The LL is an
// argument and not worked out from the value, so a case can state a false one; the true LL is 6
// plus the value size, 10 for four bytes.
void putParameter(std::vector<uint8_t>& data, uint32_t ll, uint16_t cp, const std::vector<uint8_t>& value) {
    const size_t at = data.size();
    data.resize(at + 6);
    put32be(data.data() + at, ll);
    put16be(data.data() + at + 4, cp);
    data.insert(data.end(), value.begin(), value.end());
}

// Builds the value of an xid list: N in the first four bytes, four zero bytes, then 140 bytes for
// each xid. N is written as given, whatever the number of xids, so the two can disagree. Two xids
// make 288 bytes, the second starting at 148.
std::vector<uint8_t> xidList(int32_t n, const std::vector<Xid>& xids) {
    std::vector<uint8_t> value(8 + 140 * xids.size(), 0);
    put32be(value.data(), static_cast<uint32_t>(n));
    for (size_t i = 0; i < xids.size(); ++i) {
        uint8_t* x = value.data() + 8 + 140 * i;
        put32be(x, static_cast<uint32_t>(xids[i].format));
        put32be(x + 4, static_cast<uint32_t>(xids[i].gtrid));
        put32be(x + 8, static_cast<uint32_t>(xids[i].bqual));
        std::memset(x + 12, 'a' + static_cast<int>(i), 128);
    }
    return value;
}

TEST(XaRecoverWalk, XidsAreCopiedAndOtherParametersPassedOver) {
    std::vector<uint8_t> data;
    putParameter(data, 10, 0x3899, {1, 2, 3, 4});
    const auto list = xidList(2, {{7, 5, 3}, {8, 64, 64}});
    putParameter(data, static_cast<uint32_t>(6 + list.size()), 0x38A1, list);
    hlx_xa_xid xids[3];
    std::memset(xids, 0x55, sizeof xids);
    ASSERT_EQ(hlx::xa::walkRecoverReply(data.data(), data.size(), xids, 3), 2);
    EXPECT_EQ(xids[0].formatID, 7);
    EXPECT_EQ(xids[0].gtrid_length, 5);
    EXPECT_EQ(xids[0].bqual_length, 3);
    // The last of the 128 data bytes: all of them are copied, not just the 5 + 3 that the lengths
    // cover.
    EXPECT_EQ(xids[0].data[127], 'a');
    EXPECT_EQ(xids[1].formatID, 8);
    EXPECT_EQ(xids[1].gtrid_length, 64);
    EXPECT_EQ(xids[1].data[0], 'b');
    // The third slot still holds the 0x55 fill, so nothing is written beyond the two xids
    // returned.
    EXPECT_EQ(xids[2].formatID, 0x55555555);
}

TEST(XaRecoverWalk, LengthsAndCountsFromTheHostAreChecked) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int32_t count;
        int32_t result;
    };
    // llDelta falsifies the LL alone; the bytes stay as they are. With -3 an empty list states 11,
    // which leaves 5 of the 8 bytes that precede the xids; with 1000 one xid states 1154 where 154
    // bytes exist.
    auto list = [](int32_t n, std::vector<Xid> xids, int32_t llDelta = 0) {
        std::vector<uint8_t> d;
        const auto value = xidList(n, xids);
        putParameter(d, static_cast<uint32_t>(6 + value.size() + llDelta), 0x38A1, value);
        return d;
    };
    std::vector<uint8_t> zeroLl;
    putParameter(zeroLl, 0, 0x3899, {0, 0, 0, 0});
    std::vector<uint8_t> fiveLl;
    putParameter(fiveLl, 5, 0x3899, {0, 0, 0, 0});
    std::vector<uint8_t> unknownOnly;
    putParameter(unknownOnly, 7, 0x3899, {9});
    std::vector<Case> cases = {
        {"an LL of 0 (a walk that never moves)", zeroLl, 4, -3},
        {"an LL below 6", fiveLl, 4, -3},
        {"an LL beyond the data", list(1, {{1, 1, 1}}, 1000), 4, -3},
        {"N above the caller's count", list(3, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}), 2, -3},
        {"N above the data", list(3, {{1, 1, 1}}), 4, -3},
        {"a negative N", list(-1, {}), 4, -3},
        {"a gtrid length above 64", list(1, {{1, 65, 0}}), 4, -3},
        {"a negative bqual length", list(1, {{1, 1, -1}}), 4, -3},
        {"a list too short for its N", list(0, {}, -3), 4, -3},
        {"N = 0", list(0, {}), 4, 0},
        {"no xid list", unknownOnly, 4, 0},
        {"N = count", list(2, {{1, 64, 64}, {2, 0, 0}}), 2, 2},
    };
    for (Case& c : cases) {
        // One slot more than the count passed to the walk, as a guard that must keep its fill.
        std::vector<hlx_xa_xid> xids(static_cast<size_t>(c.count) + 1);
        std::memset(xids.data(), 0x55, xids.size() * sizeof(hlx_xa_xid));
        EXPECT_EQ(hlx::xa::walkRecoverReply(c.data.data(), c.data.size(), xids.data(), c.count), c.result) << c.name;
        EXPECT_EQ(xids[static_cast<size_t>(c.count)].formatID, 0x55555555) << c.name << ": written past the array";
        if (c.result < 0) {
            EXPECT_EQ(xids[0].formatID, 0x55555555) << c.name << ": nothing written";
        }
    }
}

}  // namespace
