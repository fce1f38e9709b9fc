// The conversion-table file, as stored and as held in memory.
//
// Every file begins with a 32-bit length word, least-significant byte first, that counts every byte
// of the file, itself included. The rest of the host's part is big-endian as the host sends it. The
// form follows from the source CCSID's catalogue record: kind 0 (single-byte) the single-byte form,
// any other kind the double-byte form.
//
// Single-byte form: length (4), the parameter's code point (2, big-endian), then the map: one entry
// per source byte 0x00 to 0xFF, 1 byte each for a single-byte target, 2 (big-endian UCS-2) for a
// Unicode target. 262 or 518 bytes.
//
// Double-byte form: a 1280-byte header made by the client, then the host's parameter (its length
// word at 1280 in client order, its code point at 1284, the double-byte array from 1286, one 2-byte
// big-endian entry per (lead, trail) pair of the source record in range order). The header's offsets
// are below; the bytes not named are zero.
#pragma once

#include <cstdint>

namespace hlx::nls::table {

inline constexpr uint32_t kLengthWord = 0;
inline constexpr uint32_t kCodePoint = 4;
inline constexpr uint32_t kSbcsMap = 6;
inline constexpr uint32_t kSbcsToSbcsSize = kSbcsMap + 256;       // 262
inline constexpr uint32_t kSbcsToUcs2Size = kSbcsMap + 2 * 256;   // 518

inline constexpr uint32_t kHdrSourcePad = 64;        // u16, client order
inline constexpr uint32_t kHdrSourceSubstitute = 66;
inline constexpr uint32_t kHdrSourceSubstitute2 = 68;
inline constexpr uint32_t kHdrTrailCount = 70;       // the row length of the double-byte array
inline constexpr uint32_t kHdrLeadCount = 72;
inline constexpr uint32_t kHdrTargetPad = 96;
inline constexpr uint32_t kHdrTargetSubstitute = 98;
inline constexpr uint32_t kHdrTargetSubstitute2 = 100;
inline constexpr uint32_t kHdrOffsets = 128;         // five u32, client order: 256, 128, 768, 1024, 640
inline constexpr uint32_t kHdrOffsetValues[5] = {256, 128, 768, 1024, 640};
inline constexpr uint32_t kHdrRelatedTable = 250;    // the related single-byte table, whole
inline constexpr uint32_t kHdrRelatedRoom = 518;     // up to the lead index map
inline constexpr uint32_t kHdrSbcsMap = 256;         // = related table + 6
inline constexpr uint32_t kHdrLeadIndex = 768;
inline constexpr uint32_t kHdrTrailIndex = 1024;
inline constexpr uint32_t kHdrSize = 1280;
inline constexpr uint32_t kDbcsParamLength = 1280;   // u32, client order: the host parameter's length
inline constexpr uint32_t kDbcsCodePoint = 1284;     // u16, big-endian
inline constexpr uint32_t kDbcsArray = 1286;

// The largest length word a file may carry.
inline constexpr uint32_t kMaxTableLength = 150000;

}  // namespace hlx::nls::table
