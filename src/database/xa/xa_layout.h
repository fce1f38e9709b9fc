// The XA datastreams of the host's database server: the request (the 20-byte header, the 20-byte
// template, LL/CP parameters) and the reply as it is read (a 40-byte head, then LL/CP data).
//
// Every number is big-endian, except the correlation identifier of a request, written least
// significant byte first. The builders (xa_request.h), the reply reader (xa_exchange.h), the recover
// walk and the tests all take their offsets from here.
#pragma once

#include <cstdint>

#include "platform/datastream_layout.h"

namespace hlx::xa::layout {

// Header (platform/datastream_layout.h gives the offsets of its fields).
inline constexpr uint32_t kHeaderSize = hlx::datastream::kHeaderSize;
inline constexpr uint16_t kServerOpen = 0xE004;   // the open request
inline constexpr uint16_t kServerOther = 0xE00A;  // every other request
inline constexpr uint16_t kTemplateSize = 20;

// Template, from the start of the datastream.
inline constexpr uint32_t kTemplateFlags = 20;       // u32 0x80000000
inline constexpr uint32_t kTemplateZero = 24;        // u32 0
inline constexpr uint32_t kTemplateOne1 = 28;        // u16 1
inline constexpr uint32_t kTemplateOne2 = 30;        // u16 1
inline constexpr uint32_t kTemplateReserved = 32;    // 6 zero bytes
inline constexpr uint32_t kParameterCount = 38;      // u16
inline constexpr uint32_t kTemplateFlagsValue = 0x80000000u;
inline constexpr uint32_t kParametersAt = 40;        // the first parameter

// The reply head: a header and a template of the same sizes. Only these fields are read.
inline constexpr uint32_t kReplyHeadSize = 40;
inline constexpr uint32_t kReplyTotal = 0;           // u32
inline constexpr uint32_t kReplyErrorClass = 34;     // u16, traced only
inline constexpr uint32_t kReplyErrorCode = 38;      // i16: the XA return code

// Parameter: u32 LL (its 6-byte head included), u16 code point, LL - 6 bytes of value.
inline constexpr uint32_t kParameterHead = 6;
inline constexpr uint16_t kCpRmid = 0x38A0;          // LL 10, i32
inline constexpr uint16_t kCpXidList = 0x38A1;       // reply only (below)
inline constexpr uint16_t kCpXid = 0x38A2;           // LL 146
inline constexpr uint16_t kCpFlags = 0x38A5;         // LL 10, u32
inline constexpr uint16_t kCpCount = 0x38A6;         // LL 10, i32
inline constexpr uint16_t kCpRmto = 0x38A7;          // LL 10, u32
inline constexpr uint16_t kCpRmlk = 0x38A9;          // LL 10, u32
inline constexpr uint16_t kCpStartByte = 0x38AA;     // LL 7, one byte
inline constexpr uint16_t kCpClientLevel = 0x3803;   // LL 18
inline constexpr uint16_t kCpDatabaseName = 0x3826;  // LL 26
inline constexpr uint32_t kU32ParameterSize = 10;
inline constexpr uint32_t kXidParameterSize = 146;
inline constexpr uint32_t kStartByteParameterSize = 7;
inline constexpr uint8_t kStartByteValue = 0xE2;
inline constexpr uint32_t kClientLevelParameterSize = 18;
inline constexpr uint32_t kDatabaseNameParameterSize = 26;
inline constexpr uint16_t kCcsid37 = 37;
inline constexpr uint32_t kDatabaseNameSize = 18;    // EBCDIC, padded with 0x40
inline constexpr uint8_t kClientLevel[10] = {0xE5, 0xF5, 0xD9, 0xF1, 0xD4, 0xF0, 0xF1, 0x40, 0x40, 0x40};

// The xid on the wire: formatID, gtrid_length, bqual_length (i32 each), then 128 data bytes.
inline constexpr uint32_t kXidSize = 140;
inline constexpr uint32_t kXidFormat = 0;
inline constexpr uint32_t kXidGtridLength = 4;
inline constexpr uint32_t kXidBqualLength = 8;
inline constexpr uint32_t kXidData = 12;
inline constexpr uint32_t kXidDataSize = 128;
inline constexpr int32_t kXidPartMax = 64;           // gtrid and bqual each

// The recover reply's 0x38A1 parameter: LL, code point, N (i32 at +6), four bytes not read, then N
// xids of 140 bytes from +14.
inline constexpr uint32_t kXidListCount = 6;
inline constexpr uint32_t kXidListFirst = 14;

// Request identifiers.
inline constexpr uint16_t kRequestCommit = 0x18A1;
inline constexpr uint16_t kRequestEnd = 0x18A3;
inline constexpr uint16_t kRequestForget = 0x18A4;
inline constexpr uint16_t kRequestPrepare = 0x18A6;
inline constexpr uint16_t kRequestRecover = 0x18A7;
inline constexpr uint16_t kRequestRollback = 0x18A8;
inline constexpr uint16_t kRequestStart = 0x18A9;
inline constexpr uint16_t kRequestOpen = 0x1F80;

// Total lengths.
inline constexpr uint32_t kTransactionSize = 206;    // start adds its options
inline constexpr uint32_t kRecoverSize = 70;
inline constexpr uint32_t kOpenSize = 58;            // + 26 with a database name
// The largest request: a start with all three options.
inline constexpr uint32_t kRequestMax = kTransactionSize + 2 * kU32ParameterSize + kStartByteParameterSize;

}  // namespace hlx::xa::layout
