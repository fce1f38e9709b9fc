// Arbitrary bytes as the host's reply to an XA request: the exchange reads the head and the data
// only within what the head announces and the buffer holds, and the recover walk copies at most the
// caller's count of xids, each with sound lengths. The first byte chooses the caller's count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "database/xa/xa_exchange.h"
#include "database/xa/xa_fake_transport.h"
#include "database/xa/xa_recover_walk.h"
#include "database/xa/xa_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t count = data[0] % 8 + 1;
    hlx::test::FakeXaConnection connection;
    connection.queue(std::vector<uint8_t>(data + 1, data + size));
    hlx::xa::XaRequest request;
    request.buildRecover(1, count, 0);
    const uint64_t room = (static_cast<uint64_t>(count) + 1) * 280;
    std::vector<uint8_t> reply(room + 1, 0xEE);
    uint64_t length = room;
    int32_t status = 0;
    const uint32_t rc = hlx::xa::sendRecv(hlx::test::FakeXaConnection::kServer, request.bytes(), request.length(),
                                          &status, reply.data(), &length);
    if (length > room || reply[room] != 0xEE) std::abort();
    if (rc != 0 || status < 0) return 0;
    std::vector<hlx_xa_xid> xids(static_cast<size_t>(count) + 1);
    std::memset(xids.data(), 0x5A, xids.size() * sizeof(hlx_xa_xid));
    const int32_t n = hlx::xa::walkRecoverReply(reply.data(), length, xids.data(), count);
    if (n > count || xids[static_cast<size_t>(count)].formatID != 0x5A5A5A5A) std::abort();
    for (int32_t i = 0; i < n; ++i) {
        const hlx_xa_xid& x = xids[static_cast<size_t>(i)];
        if (x.gtrid_length < 0 || x.gtrid_length > 64 || x.bqual_length < 0 || x.bqual_length > 64) std::abort();
    }
    return 0;
}
