// The pad record of a conversion: what fills a target beyond the converted text.
//
// Eight bytes, compared as eight bytes: the pad code, the pad length (0 none, 1 or 2) and three pad
// bytes, those beyond the length 0. Codes 0 and 2 to 7 are predefined (the table below, exported as
// data and indexed by pad code by the database conversion cells); code 1 marks a custom record.
#pragma once

#include <cstdint>

#include "os/win_types.h"

struct NlPadRecord {
    uint32_t padCode;
    uint8_t padLength;
    uint8_t padBytes[3];
};

inline bool operator==(const NlPadRecord& a, const NlPadRecord& b) {
    return a.padCode == b.padCode && a.padLength == b.padLength && a.padBytes[0] == b.padBytes[0] &&
           a.padBytes[1] == b.padBytes[1] && a.padBytes[2] == b.padBytes[2];
}

inline constexpr uint32_t kNlPadCustom = 1;
inline constexpr uint32_t kNlPadEbcdicBlank = 4;
inline constexpr uint32_t kNlPadUcs2BlankBigEndian = 7;

// 0 none, 1 custom placeholder, 2 00, 3 20, 4 40, 5 20 00, 6 40 40, 7 00 20.
extern HLX_EXPORT const NlPadRecord nlPadRecords[8];

// With no bytes or length 0 the record of code 0; else the first of codes 2 to 7 with this length and
// these bytes; else a custom record (code 1) of the given length (at most 3) and bytes.
HLX_EXPORT NlPadRecord nlPadRecordFor(const uint8_t* padBytes, uint32_t padLength);
