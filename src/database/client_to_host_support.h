// Pieces shared by the client-to-host cells: the length prefix of each character-like row, the
// count stored in it, the pad codes of the converter, and the writing of a short ASCII text (a
// number, a date) into a host character or graphic field.
#ifndef HLX_DATABASE_CLIENT_TO_HOST_SUPPORT_H
#define HLX_DATABASE_CLIENT_TO_HOST_SUPPORT_H

#include <algorithm>
#include <cstdint>

#include "database/conversion_frame.h"

namespace hlx::database {

// Bytes of the length prefix in front of a row's data: 0 for the fixed fields, 4 for BLOB, CLOB and
// DBCLOB, 2 for the other varying rows.
constexpr uint32_t hostPrefixOf(uint32_t row) {
    switch (row) {
    case kRowVarchar: case kRowLongVarchar: case kRowVargraphic: case kRowLongVargraphic:
    case kRowDatalink: case kRowRowid: case kRowVarbinary: return 2;
    case kRowBlob: case kRowClob: case kRowDbclob: return 4;
    default: return 0;
    }
}

constexpr bool isGraphicHostRow(uint32_t row) {
    return row == kRowGraphic || row == kRowVargraphic || row == kRowLongVargraphic || row == kRowDbclob;
}

// A big-endian count or integer of `prefix` bytes, 0 to 8 (nothing for a prefix of 0).
inline void putHostCount(uint8_t* target, uint32_t prefix, uint64_t count) {
    for (uint32_t i = 0; i < prefix; ++i) target[i] = static_cast<uint8_t>(count >> (8 * (prefix - 1 - i)));
}

// A fixed-size host field shorter than its value: true, with out-length the size needed (the cell
// answers 31005).
inline bool hostFieldTooShort(const CellArgs& args, uint32_t needed) {
    if (args.targetLength >= needed) return false;
    *args.outLength = needed;
    return true;
}

// The options of a call that passed none.
inline const ConvertOptions& optionsOf(const CellArgs& args) {
    static const ConvertOptions kNone{};
    return args.options != nullptr ? *args.options : kNone;
}

// The predefined pad record of a character field: 4 (EBCDIC blank), 3 for CCSID 1208; of a graphic
// field 7 (UCS-2 blank) for the Unicode CCSIDs, else 6; 0 without the pad flag.
uint32_t hostPadCode(const CellArgs& args, bool graphic);

// A short ASCII text written as host text into a character-like row (table text, blank-filled fixed
// fields, 31011 when cut) or as big-endian UCS-2 into a graphic row (31002 and counts 0 without a
// Unicode CCSID). Out-length the text length (twice it for graphic rows).
uint32_t asciiTextToHostRow(const char* text, uint32_t length, uint32_t row, const CellArgs& args);

// The char-text cell of a numeric, date-time or DECFLOAT row, for a text of `length` bytes (the
// other client sources end in it).
uint32_t charTextToHostValue(uint32_t row, const char* text, uint32_t length, const CellArgs& args);

}  // namespace hlx::database

#endif
