/*
 * Carries out one request and reply on a server handle. sendRecv takes the lock for the handle and
 * calls exchange, which sends, reads the fixed head, takes the status from it and then deals with
 * the remaining bytes. The locks are the only state shared between calls.
 */
#include "database/xa/xa_exchange.h"

#include <mutex>

#include "database/xa/xa_layout.h"
#include "database/xa/xa_request.h"
#include "database/xa/xa_transport.h"
#include "platform/byte_order.h"
#include "service/call_frame.h"
#include "service/trace_stream.h"

namespace hlx::xa {

using namespace hlx::xa::layout;

namespace {

// Server handles are ids from a counter, so a few live ones fall on different locks.
constexpr uint32_t kLockCount = 64;
// Handles 5 and 69 share a lock, which costs waiting but does not mix up replies.
std::mutex exchangeLocks[kLockCount];

constexpr uint32_t kDropChunk = 4096;

// Receives exactly `count` bytes.
uint32_t receiveExactly(const XaTransport& t, uint32_t server, uint8_t* bytes, uint32_t count) {
    uint32_t got = count;
    const uint32_t rc = t.receive(server, bytes, &got, count);
    if (rc != 0) return rc;
    // A receive that succeeds with fewer bytes counts as a bad reply.
    return got == count ? 0 : kExchangeBadReply;
}

// Reads `rest` bytes and drops them.
uint32_t drop(const XaTransport& t, uint32_t server, uint32_t rest) {
    uint8_t scratch[kDropChunk];
    while (rest > 0) {
        // 10000 bytes are read as 4096, 4096 and 1808.
        const uint32_t chunk = rest < kDropChunk ? rest : kDropChunk;
        const uint32_t rc = receiveExactly(t, server, scratch, chunk);
        if (rc != 0) return rc;
        rest -= chunk;
    }
    return 0;
}

uint32_t exchange(const XaTransport& t, uint32_t server, const uint8_t* request, uint32_t length, int32_t* status,
                  uint8_t* data, uint64_t* dataLength) {
    uint32_t rc = t.send(server, request, length);
    if (rc == 0) rc = t.flush(server);
    if (rc != 0) return rc;
    uint8_t head[kReplyHeadSize];
    nextCorrelationId();  // the reply head counts as a header built
    rc = receiveExactly(t, server, head, kReplyHeadSize);
    if (rc != 0) return rc;
    // Set before the total is checked, so the status may be filled in even when the exchange then
    // fails; callers test the return code first.
    if (status != nullptr) *status = errorReply(head);
    const uint32_t total = hlx::platform::get32be(head + kReplyTotal);
    if (total < kReplyHeadSize) {
        if (dTraceComm.isActive()) dTraceComm << "XA:sendrecv total=" << total << " below the head" << std::endl;
        return kExchangeBadReply;
    }
    // The total includes the head, so 40 means no data; the check above keeps this from wrapping.
    const uint32_t rest = total - kReplyHeadSize;
    // The capacity must be read before *dataLength is cleared, as it is both input and output. A
    // failure then reports 0 bytes.
    const uint64_t room = dataLength != nullptr && data != nullptr ? *dataLength : 0;
    if (dataLength != nullptr) *dataLength = 0;
    if (rest == 0) return 0;
    if (data != nullptr && rest <= room) {
        rc = receiveExactly(t, server, data, rest);
        if (rc == 0 && dataLength != nullptr) *dataLength = rest;
        return rc;
    }
    if (rest > kDropLimit) {
        if (dTraceComm.isActive()) dTraceComm << "XA:sendrecv total=" << total << " beyond the limit" << std::endl;
        return kExchangeBadReply;
    }
    rc = drop(t, server, rest);
    if (rc != 0) return rc;
    // Dropping data nobody asked for is a success; dropping data that was wanted is not.
    return data != nullptr ? kExchangeReplyTooLong : 0;
}

}  // namespace

int32_t errorReply(const uint8_t* head) {
    // The cast restores the sign: 0xFFFD becomes -3.
    const auto code = static_cast<int16_t>(hlx::platform::get16be(head + kReplyErrorCode));
    if (dTraceComm.isActive()) {
        dTraceComm << "XA: errClass=" << hlx::platform::get16be(head + kReplyErrorClass) << " errCode=" << code
                   << std::endl;
    }
    return code;
}

uint32_t sendRecv(uint32_t server, const uint8_t* request, uint32_t length, int32_t* status, uint8_t* data,
                  uint64_t* dataLength) {
    hlx::service::CallFrameRc frame(dTraceComm, "XA:sendrecv");
    return traced(frame, [&] {
        std::lock_guard<std::mutex> inTurn(exchangeLocks[server % kLockCount]);
        return exchange(xaTransport(), server, request, length, status, data, dataLength);
    });
}

}  // namespace hlx::xa
