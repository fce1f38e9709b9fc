// Pieces shared by the host-to-client cells: the size of the fixed-size client types, stores in
// the machine's byte order, and the reading of big-endian host values.
#ifndef HLX_DATABASE_CELL_SUPPORT_H
#define HLX_DATABASE_CELL_SUPPORT_H

#include <cstdint>
#include <cstring>

#include "database/conversion_frame.h"
#include "database/numeric_forms.h"

namespace hlx::database {

// The largest host scale that a conversion accepts: the digits of the widest host decimal.
constexpr uint32_t kMaxHostScale = kMaxHostDecimalDigits;

// Bytes of a fixed-size client type (the host form excluded: its size is the row's), 0 for text,
// binary and the date-time records.
constexpr uint32_t fixedClientSize(uint32_t clientType) {
    switch (clientType) {
    case kCBit: case kCU8: case kCI8: return 1;
    case kCU16: case kCI16: return 2;
    case kCU32: case kCI32: case kCFloat: return 4;
    case kCI64: case kCU64: case kCDouble: return 8;
    case kCNumeric: return kNumericRecordSize;
    default: return 0;
    }
}

template <typename T>
void storeClient(uint8_t* target, T value) {
    std::memcpy(target, &value, sizeof value);
}

// A big-endian two's-complement integer of 2, 4 or 8 bytes, sign-extended.
inline int64_t readHostInteger(const uint8_t* source, uint32_t width) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < width; ++i) value = (value << 8) | source[i];
    if (width < 8 && (value >> (8 * width - 1)) != 0) value |= ~uint64_t{0} << (8 * width);
    return static_cast<int64_t>(value);
}

// Copies min(n, t) bytes of the host value into a binary target; out-length n.
inline uint32_t copyRaw(const uint8_t* source, uint32_t n, uint8_t* target, uint32_t t, uint32_t* outLength,
                        uint32_t cutCode) {
    std::memcpy(target, source, n < t ? n : t);
    *outLength = n;
    return n > t ? cutCode : 0;
}

// The text-to-integer routine of client types 5 to 12.
uint32_t textToClientInteger(uint32_t clientType, const char* text, uint8_t* target);

// Refuses a target shorter than its fixed-size client type: 31005 and out-length the size needed.
inline bool targetTooShort(uint32_t clientType, uint32_t targetLength, uint32_t* outLength) {
    uint32_t size = fixedClientSize(clientType);
    if (size == 0 || targetLength >= size) return false;
    *outLength = size;
    return true;
}

}  // namespace hlx::database

#endif
