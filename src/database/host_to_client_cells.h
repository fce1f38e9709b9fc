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

#endif
