// One XA exchange on a server handle: the request sent and flushed, the 40-byte reply head read, and
// the rest of the reply either read into the caller's buffer or read and dropped, so that the
// connection stays in step for the next exchange. Exchanges on one server handle run one at a time
// (a lock per handle), so that a reply is always read by the call whose request it answers.
#pragma once

#include <cstdint>

namespace hlx::xa {

// Results of an exchange besides 0 and the transport's codes.
inline constexpr uint32_t kExchangeNoMemory = 8;
inline constexpr uint32_t kExchangeReplyTooLong = 111;  // the data did not fit the caller's buffer
inline constexpr uint32_t kExchangeBadReply = 8999;     // a total below 40, or data beyond the limit
// The most reply data read and dropped when nobody wants it (a host that announces more is refused
// without reading on, rather than waited for).
inline constexpr uint32_t kDropLimit = 16u << 20;

// XA:sendrecv. status (may be null) receives the reply's code as soon as the head has arrived.
// data (may be null) receives the reply data; *dataLength (may be null when data is) is its size on
// entry and the count received on return. With data too small: 111, the rest read and dropped.
uint32_t sendRecv(uint32_t server, const uint8_t* request, uint32_t length, int32_t* status, uint8_t* data,
                  uint64_t* dataLength);

// XA:errorReply: the signed 16-bit code at offset 38 of a reply head (the class at 34 is traced).
int32_t errorReply(const uint8_t* head);

}  // namespace hlx::xa
