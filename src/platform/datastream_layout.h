// The layouts shared by every host datastream: the 20-byte header and the length/code-point item.
//
// All numbers are big-endian. A datastream is the header, a template of the request or reply, then
// variable data, often length/code-point items.
#pragma once

#include <cstdint>

namespace hlx::datastream {

// The header.
inline constexpr uint32_t kHeaderSize = 20;
inline constexpr uint32_t kTotalLength = 0;     // u32: the whole datastream, this header included
inline constexpr uint32_t kHeaderId = 4;        // u16
inline constexpr uint32_t kServerId = 6;        // u16
inline constexpr uint32_t kInstance = 8;        // u32
inline constexpr uint32_t kCorrelationId = 12;  // u32: matches a reply to its request
inline constexpr uint32_t kTemplateLength = 16; // u16: bytes of the template after the header
inline constexpr uint32_t kRequestId = 18;      // u16: request or reply identifier

// The length/code-point item: LL counts the whole item, LL included.
inline constexpr uint32_t kItemLength = 0;      // u32 LL
inline constexpr uint32_t kItemCodePoint = 4;   // u16 CP
inline constexpr uint32_t kItemHeaderSize = 6;
inline constexpr uint32_t kItemCcsid = 6;       // u32, in items of text converted from UTF-16 only
inline constexpr uint32_t kItemCcsidSize = 4;

}  // namespace hlx::datastream
