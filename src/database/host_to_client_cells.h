// The host-to-client conversion cells of the numeric rows (binary integers, scaled binary
// integers, packed and zoned decimal, floating point) and the byte-swap cells that both tables use.
// Each has the `ConversionCell` signature, with the client type fixed by the template argument.
//
// Checked before anything is read or written: the source holds the host value (2, 4 or 8 bytes for
// the integer rows, 4 or 8 for FLOAT, 1 to 63 digits for DECIMAL and NUMERIC), the host scale fits
// the value's digits, and a fixed-size client target (bit, numeric record, integers, floating
// point, host form) has its full size; otherwise 31005 with out-length the size needed and the
// target untouched.
#ifndef HLX_DATABASE_HOST_TO_CLIENT_CELLS_H
#define HLX_DATABASE_HOST_TO_CLIENT_CELLS_H

#include "database/conversion_frame.h"

// Byte swaps of a 2-, 4- or 8-byte value (host form and same-width integer, both directions).
uint32_t swap2Cell(const CellArgs& args);
uint32_t swap4Cell(const CellArgs& args);
uint32_t swap8Cell(const CellArgs& args);

// Family routines; `clientType` is 1 to 19.
uint32_t hostIntegerToClient(uint32_t width, uint32_t clientType, const CellArgs& args);
uint32_t hostScaledIntegerToClient(uint32_t width, uint32_t clientType, const CellArgs& args);
uint32_t hostDecimalToClient(bool zoned, uint32_t clientType, const CellArgs& args);
uint32_t hostFloatToClient(uint32_t clientType, const CellArgs& args);

// The NUMERIC host form (ASCII zoned text) into a host NUMERIC field.
uint32_t zonedHostFormToHost(const CellArgs& args);

// The string, large-object, date-time and decimal-float rows. Host values come from outside, so the
// cells check what they read before they read it: a length prefix and its data must lie within the
// caller's source length (2 or 4 bytes, then the count's bytes, twice the count for the graphic
// rows), the descriptor's offset at most the data's length, a fixed-width text (a date, time or
// timestamp, a DECFLOAT value) as long as its format, a 4-byte locator 4 bytes; otherwise 31005 with
// the target untouched and out-length 0. A caller that passes a source length shorter than its
// value therefore gets 31005. A fixed-size client target shorter than its type gives 31005 and
// out-length the size needed.
//
// `prefix` is the width of the length prefix: 0 for CHAR, BINARY and GRAPHIC, 2 for the varying
// rows, 4 for CLOB and DBCLOB.
uint32_t hostCharToClient(uint32_t prefix, uint32_t clientType, const CellArgs& args);
uint32_t hostGraphicToClient(uint32_t prefix, uint32_t clientType, const CellArgs& args);
// The host form of the varying rows: the caller's source length minus 2 bytes after the prefix.
uint32_t varyingHostFormCell(const CellArgs& args);
uint32_t hostBlobToClient(uint32_t clientType, const CellArgs& args);
uint32_t hostLocatorToClient(uint32_t clientType, const CellArgs& args);
// `row` is kRowDate, kRowTime or kRowTimestamp.
uint32_t hostDateTimeToClient(uint32_t row, uint32_t clientType, const CellArgs& args);
// Date, time and timestamp text into char text through the fixed table; out-length min(source,
// target - 1); a target of 0 bytes gets nothing and 31003.
uint32_t hostDateTimeToCharCell(const CellArgs& args);
uint32_t hostDecFloatToClient(uint32_t clientType, const CellArgs& args);

#endif
