// The client-to-host conversion cells, one family routine per kind of client source, reached through
// the client-to-host table of the conversion frame. Each takes the host row it writes.
//
// The target of a varying host type starts with its length prefix, and the target length counts the
// data after it; the out-length reports the data without the prefix. Client values are in the
// machine's byte order, host values big-endian.
//
// Char text into TIMESTAMP and DECFLOAT must be zero-ended (the source length is not read there);
// every other text is read only within its source length, and a date or time escape ("{ts '",
// "{d '", "{t '") too short for its form gives 31005 with nothing written.
#ifndef HLX_DATABASE_CLIENT_TO_HOST_CELLS_H
#define HLX_DATABASE_CLIENT_TO_HOST_CELLS_H

#include <cstdint>

#include "database/conversion_frame.h"

// Char text (client type 1) and wide text (type 2) into any row the matrix fills.
uint32_t charTextToHost(uint32_t row, const CellArgs& args);
uint32_t wideTextToHost(uint32_t row, const CellArgs& args);

// Bit, numeric record, integers and floating point (types 3 to 14).
uint32_t numberToHost(uint32_t clientType, uint32_t row, const CellArgs& args);

// Binary data (type 15), and the varying host forms copied behind a new count.
uint32_t binaryToHost(uint32_t row, const CellArgs& args);

// Date, time and timestamp records (types 16 to 18).
uint32_t dateTimeToHost(uint32_t clientType, uint32_t row, const CellArgs& args);

// The 4-byte copy (host form, u32 and i32 into the locators and XML): out-length 4, code 0.
uint32_t copy4Cell(const CellArgs& args);

// The CCSIDs of big-endian UCS-2 graphic fields.
constexpr bool isUnicodeGraphicCcsid(uint16_t ccsid) { return ccsid == 61952 || ccsid == 13488 || ccsid == 1200; }

#endif
