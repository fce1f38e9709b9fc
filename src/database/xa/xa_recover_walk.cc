/*
 * Reads the parameters of a recover reply one after another and copies the transaction identifiers
 * it finds into the caller's array. The walk checks each parameter's length against the bytes
 * left, then hands an xid list to a check of the whole list, and only then copies. Other code
 * points are traced and stepped over.
 */
#include "database/xa/xa_recover_walk.h"

#include <cstring>

#include "database/xa/xa_layout.h"
#include "platform/byte_order.h"
#include "service/trace_stream.h"

namespace hlx::xa {

using namespace hlx::xa::layout;
using hlx::platform::get16be;
using hlx::platform::get32be;

namespace {

bool validXid(const uint8_t* xid) {
    // Read as signed, a length with its top bit set becomes negative and fails the test. Both
    // parts are bounded before they are added, so the sum cannot overflow.
    const auto gtrid = static_cast<int32_t>(get32be(xid + kXidGtridLength));
    const auto bqual = static_cast<int32_t>(get32be(xid + kXidBqualLength));
    return gtrid >= 0 && gtrid <= kXidPartMax && bqual >= 0 && bqual <= kXidPartMax &&
           gtrid + bqual <= static_cast<int32_t>(kXidDataSize);
}

// The xid list's N when the parameter at p (ll bytes) is sound for the caller's count, else -1.
int32_t checkedXidCount(const uint8_t* p, uint32_t ll, int32_t count) {
    if (ll < kXidListFirst) return -1;
    const auto n = static_cast<int32_t>(get32be(p + kXidListCount));
    if (n < 0 || n > count) return -1;
    // For N = 3 the list needs 14 + 3 x 140 = 434 bytes. The product is taken in 64 bits: in 32
    // bits, N = 30678338 would wrap round to 24 and pass as a short list.
    if (static_cast<uint64_t>(ll) < kXidListFirst + static_cast<uint64_t>(kXidSize) * static_cast<uint32_t>(n)) {
        return -1;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (!validXid(p + kXidListFirst + static_cast<uint64_t>(kXidSize) * i)) return -1;
    }
    return n;
}

}  // namespace

int32_t walkRecoverReply(const uint8_t* data, uint64_t length, hlx_xa_xid* xids, int32_t count) {
    int32_t result = 0;
    uint64_t at = 0;
    // at never passes length, so the subtraction cannot wrap. A remainder shorter than a parameter
    // head ends the walk without an error.
    while (length - at >= kParameterHead) {
        const uint8_t* p = data + at;
        const uint32_t ll = get32be(p);
        const uint16_t cp = get16be(p + 4);
        // The lower bound also keeps the walk moving: an LL of 0 would leave at where it is for
        // ever.
        if (ll < kParameterHead || ll > length - at) {
            if (dTraceComm.isActive()) dTraceComm << "XA:recover bad ll=" << ll << " cp=" << cp << std::endl;
            return HLXXA_RMERR;
        }
        if (cp == kCpXidList) {
            const int32_t n = checkedXidCount(p, ll, count);
            if (n < 0) {
                if (dTraceComm.isActive()) dTraceComm << "XA:recover bad xid list ll=" << ll << std::endl;
                return HLXXA_RMERR;
            }
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t* xid = p + kXidListFirst + static_cast<uint64_t>(kXidSize) * i;
                xids[i].formatID = static_cast<int32_t>(get32be(xid + kXidFormat));
                xids[i].gtrid_length = static_cast<int32_t>(get32be(xid + kXidGtridLength));
                xids[i].bqual_length = static_cast<int32_t>(get32be(xid + kXidBqualLength));
                // The whole data area is copied whatever the two lengths say; they alone tell how
                // many of its bytes count.
                std::memcpy(xids[i].data, xid + kXidData, kXidDataSize);
                if (dTraceComm.isActive()) {
                    dTraceComm << "XA:recover xid#" << i + 1 << " =" << toHexBytes(xid + kXidData, kXidDataSize)
                               << std::endl;
                }
            }
            // Each list is copied from xids[0] on, so after a second list the result is that
            // list's count, not a sum.
            result = n;
        } else if (dTraceComm.isActive()) {
            dTraceComm << "XA:recover unknown ll=" << ll << " cp=" << cp << std::endl;
        }
        at += ll;
    }
    return result;
}

}  // namespace hlx::xa
