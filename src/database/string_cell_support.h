// Pieces shared by the cells of the string, large-object and decimal-float rows: the checked view of
// a host value behind its length prefix, the numeric character set, hexadecimal text targets, and
// the client values parsed from ASCII text.
#ifndef HLX_DATABASE_STRING_CELL_SUPPORT_H
#define HLX_DATABASE_STRING_CELL_SUPPORT_H

#include <cstdint>

#include "database/conversion_frame.h"

namespace hlx::database {

// The data of a host value, within the caller's source.
struct HostData {
    const uint8_t* bytes;
    uint32_t length;
};

// The refusal of a source that does not hold what it claims: out-length 0, 31005.
uint32_t refuseSource(const CellArgs& args);

// The data behind a prefix of 0, 2 or 4 bytes (big-endian count of `unit`-byte characters): 0, or
// 31005 through refuseSource when the prefix or its data lies beyond the source length.
uint32_t readHostData(const CellArgs& args, uint32_t prefix, uint32_t unit, HostData* data);

// Tab, blank, "+", ",", "-", ".", "0" to "9", "E" and "e".
bool inNumericCharacterSet(const char* text, uint32_t length);

// Bytes of the date, time and timestamp records (types 16, 17, 18), 0 for other types.
uint32_t clientRecordSize(uint32_t clientType);

// Hexadecimal text of m bytes into char text (wide false) or wide text. A text that does not fit
// with its zero is cut, ended inside the target, and answered 31003 with out-length 2m (char) or
// 4m (wide); a whole text gives 0 and the same out-length.
uint32_t hexTextTarget(bool wide, const uint8_t* bytes, uint32_t m, const CellArgs& args);

// A client value of type 4 to 14 or 16 to 18 from the ASCII text of a host value (`length` bytes,
// zero-ended), with the host descriptor's date or time format. The numeric record checks the
// numeric character set, and so do float and double when `checkFloatText`.
uint32_t textToClientValue(uint32_t clientType, const char* text, uint32_t length, bool checkFloatText,
                           const CellArgs& args);

}  // namespace hlx::database

#endif
