// The entries of the decimal floating-point type DECFLOAT: a conversion that builds the field
// descriptors itself, the comparison of two decimal-float texts and the normalisation of one.
#ifndef HLX_DATABASE_DECFLOAT_ENTRIES_H
#define HLX_DATABASE_DECFLOAT_ENTRIES_H

#include <cstdint>

#include "database/decimal/tallix_context.h"
#include "os/win_types.h"

// Converts between host DECFLOAT (type 996) and a client type: the to-type 996 goes client to
// host, else the from-type 996 host to client; 31006 when neither side is 996 or both are.
HLX_EXPORT uint32_t ConvertDecFloat(int32_t fromType, int32_t toType, uint32_t sourceLength, uint32_t targetLength,
                                    const uint8_t* source, uint8_t* target, uint32_t* outLength, uint32_t rounding,
                                    uint16_t separator, uint16_t scale);

// -1, 0 or 1 by the decimal comparison of two texts (in the ANSI code page) at 34 digits; a text
// that is not a number compares as 0. A null text is empty.
HLX_EXPORT int32_t DecFloatCompare(const char16_t* left, const char16_t* right);

// Rounds the text to 34 digits (wide flag not 0) or 16 and writes it as scientific text into at
// most capacity / 2 characters, the rest zero characters; a text that fills the buffer is cut
// without a terminator. The code of the rounding's status (DecFloatStatusToRc).
HLX_EXPORT uint32_t DecFloatNormalize(const char16_t* input, char16_t* output, uint32_t wide, uint32_t capacity);

// The return code of the first decimal status flag by precedence; 0 for no status.
uint32_t DecFloatStatusToRc(TallixContext context);

#endif
