// The layout of a service file (History.hst, DtTrace.dtl, EpTrace.ept), shared by its writer and reader.
//
// Every number is an unsigned 32-bit little-endian word and every offset a byte position from the start
// of the file (0: no such record). A 40-byte file header is followed by variable-length records that
// form a doubly linked list from the oldest to the newest record. Format 1 ("HLXSV1") records have a
// 105-byte header; the earlier format 0 ("HLXSV") has 53-byte record headers and is only read.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/byte_order.h"

namespace hlx::service::svfile {

// File header.
inline constexpr uint32_t kHeaderSize = 40;
inline constexpr uint32_t kHeaderLengthAt = 0;   // always 40
inline constexpr uint32_t kOldestAt = 4;         // oldest record; 40 in an empty file
inline constexpr uint32_t kNewestAt = 8;         // newest record; 0 in an empty file
inline constexpr uint32_t kWritePosAt = 12;      // where the next record goes
inline constexpr uint32_t kWrappedAt = 16;       // 1 while the write position lies before the oldest
inline constexpr uint32_t kGapAt = 20;           // free bytes from the write position to the oldest
inline constexpr uint32_t kCountAt = 24;         // records in the list
inline constexpr uint32_t kLargestDataAt = 28;   // largest data length written since the last reset
inline constexpr uint32_t kSignatureAt = 32;     // 8 bytes
inline constexpr uint32_t kSignatureSize = 8;
inline constexpr char kSignature1[kSignatureSize] = {'H', 'L', 'X', 'S', 'V', '1', 0, 0};
inline constexpr char kSignature0[kSignatureSize] = {'H', 'L', 'X', 'S', 'V', 0, 0, 0};
inline constexpr uint32_t kSignaturePrefixSize = 5;  // "HLXSV" begins every service file

// Record header, format 1 (packed: the text fields put the words at odd offsets).
inline constexpr uint32_t kRecordHeaderSize1 = 105;
inline constexpr uint32_t kRecLengthAt = 0;  // header plus data
inline constexpr uint32_t kRecPrevAt = 4;    // next older record
inline constexpr uint32_t kRecNextAt = 8;    // next newer record
inline constexpr uint32_t kRec1ProductAt = 12;
inline constexpr uint32_t kRec1ComponentAt = 45;
inline constexpr uint32_t kRec1ServiceTypeAt = 78;
inline constexpr uint32_t kRec1SecondsAt = 85;
inline constexpr uint32_t kRec1MicrosAt = 89;
inline constexpr uint32_t kRec1ProcessAt = 93;
inline constexpr uint32_t kRec1ThreadAt = 97;
inline constexpr uint32_t kRec1EntryTypeAt = 101;
inline constexpr uint32_t kRec1ProductSize = 33;
inline constexpr uint32_t kRec1ComponentSize = 33;
inline constexpr uint32_t kRec1ServiceTypeSize = 7;

// Record header, format 0 (read only; no process, thread or entry type).
inline constexpr uint32_t kRecordHeaderSize0 = 53;
inline constexpr uint32_t kRec0ProductAt = 12;
inline constexpr uint32_t kRec0ComponentAt = 23;
inline constexpr uint32_t kRec0ServiceTypeAt = 34;
inline constexpr uint32_t kRec0SecondsAt = 41;
inline constexpr uint32_t kRec0MicrosAt = 45;
inline constexpr uint32_t kRec0ProductSize = 11;
inline constexpr uint32_t kRec0ComponentSize = 11;
inline constexpr uint32_t kRec0ServiceTypeSize = 7;

inline constexpr uint32_t kMaxRecordHeaderSize = kRecordHeaderSize1;

using hlx::platform::get32le;
using hlx::platform::put32le;

// The 40-byte file header as numbers.
struct FileHeader {
    uint32_t headerLength = kHeaderSize;
    uint32_t oldest = kHeaderSize;
    uint32_t newest = 0;
    uint32_t writePos = kHeaderSize;
    uint32_t wrapped = 0;
    uint32_t gap = 0;
    uint32_t count = 0;
    uint32_t largestData = 0;
    char signature[kSignatureSize] = {'H', 'L', 'X', 'S', 'V', '1', 0, 0};

    // The header of a new file: 40, 40, 0, 40, 0, 0, 0, 0, "HLXSV1".
    static FileHeader fresh() { return FileHeader{}; }

    void decode(const uint8_t* b) {
        headerLength = get32le(b + kHeaderLengthAt);
        oldest = get32le(b + kOldestAt);
        newest = get32le(b + kNewestAt);
        writePos = get32le(b + kWritePosAt);
        wrapped = get32le(b + kWrappedAt);
        gap = get32le(b + kGapAt);
        count = get32le(b + kCountAt);
        largestData = get32le(b + kLargestDataAt);
        std::memcpy(signature, b + kSignatureAt, kSignatureSize);
    }

    void encode(uint8_t* b) const {
        put32le(b + kHeaderLengthAt, headerLength);
        put32le(b + kOldestAt, oldest);
        put32le(b + kNewestAt, newest);
        put32le(b + kWritePosAt, writePos);
        put32le(b + kWrappedAt, wrapped);
        put32le(b + kGapAt, gap);
        put32le(b + kCountAt, count);
        put32le(b + kLargestDataAt, largestData);
        std::memcpy(b + kSignatureAt, signature, kSignatureSize);
    }
};

}  // namespace hlx::service::svfile
