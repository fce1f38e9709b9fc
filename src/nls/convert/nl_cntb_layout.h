// The datastreams of the conversion-table download from the host's central server: the table request
// and its reply, and the exchange-attributes request sent first on a connection.
//
// All numbers are big-endian except the request's correlation identifier, which goes least significant
// byte first. Every datastream starts with the 20-byte header of platform/datastream_layout.h; the
// offsets below count from the start of the datastream, those of the reply's data from the end of its
// header (data offset = offset - 20).
#pragma once

#include <cstdint>

namespace hlx::nls::cntb {

inline constexpr uint16_t kServerId = 0xE000;          // the central server
inline constexpr uint16_t kTableRequestId = 0x1201;    // request and reply
inline constexpr uint16_t kExchangeRequestId = 0x1301;

// The table request: header, a 14-byte template, one parameter with the source code points.
inline constexpr uint16_t kRequestTemplateLength = 14;
inline constexpr uint32_t kRequestReserved = 20;       // u16 0
inline constexpr uint32_t kRequestSourceCcsid = 22;    // u32
inline constexpr uint32_t kRequestTargetCcsid = 26;    // u32
inline constexpr uint32_t kRequestFlag = 30;           // u16: 1
inline constexpr uint32_t kRequestParameterCount = 32; // u16: 1
inline constexpr uint32_t kRequestParameterLength = 34;// u32: code points + 6
inline constexpr uint32_t kRequestCodePoint = 38;      // u16
inline constexpr uint32_t kRequestCodePoints = 40;     // the source code points
inline constexpr uint16_t kCodePointTable = 0x0004;

// The reply's data (after its header).
inline constexpr uint32_t kReplyPrimaryRc = 2;         // i16
inline constexpr uint32_t kReplySecondaryRc = 4;       // i16
inline constexpr uint32_t kReplyParameter = 8;         // the table parameter, when data length > template
// Within the table parameter: its length (counting itself), the code point, the mapped values.
inline constexpr uint32_t kParameterLength = 0;        // u32: big-endian as received, client order once saved
inline constexpr uint32_t kParameterCodePoint = 4;     // u16
inline constexpr uint32_t kParameterValues = 6;

// The exchange-attributes request (38 bytes) and the most of its reply that is kept.
inline constexpr uint32_t kExchangeSize = 38;
inline constexpr uint16_t kExchangeTemplateLength = 18;
inline constexpr uint32_t kExchangeClientCcsid = 24;   // u32
inline constexpr uint32_t kExchangeLevel = 28;         // u16: 3
inline constexpr uint32_t kExchangeFlag = 30;          // u8: 1, then seven bytes 0
inline constexpr uint32_t kExchangeDefaultCcsid = 437;
inline constexpr uint32_t kExchangeReplyMax = 90;

}  // namespace hlx::nls::cntb
