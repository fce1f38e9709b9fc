// The decimal64 and decimal128 interchange formats (densely packed decimal coefficient) and their
// conversions to numbers and text.
//
// Both forms are held most significant byte first (byte 0 holds the sign and the top of the
// combination field) on every machine: the byte order of the host's decimal-float fields, which
// callers copy without swapping. Decoding accepts every bit pattern.
#ifndef HLX_DATABASE_DECIMAL_TALLIX_INTERCHANGE_H
#define HLX_DATABASE_DECIMAL_TALLIX_INTERCHANGE_H

#include <cstdint>

#include "database/decimal/tallix_context.h"
#include "database/decimal/tallix_number.h"
#include "os/win_types.h"

struct TallixDecimal64 {
    uint8_t bytes[8];
};

struct TallixDecimal128 {
    uint8_t bytes[16];
};

// Encodes the number, first rounding it to the format by the context's rounding mode when it has
// too many digits or an exponent out of the format's range; the conditions (Clamped, and those of
// the rounding) go to the context.
HLX_EXPORT TallixDecimal64* Tallix64FromNumber(TallixDecimal64* target, const TallixNumber* number, TallixContext* context);
HLX_EXPORT TallixDecimal128* Tallix128FromNumber(TallixDecimal128* target, const TallixNumber* number, TallixContext* context);

// Decodes into a number with room for 16 or 34 digits; no status.
HLX_EXPORT TallixNumber* Tallix64ToNumber(const TallixDecimal64* source, TallixNumber* number);
HLX_EXPORT TallixNumber* Tallix128ToNumber(const TallixDecimal128* source, TallixNumber* number);

// Scientific and engineering text with the context's decimal-point character; the buffer needs
// 16 + 15 or 34 + 15 characters.
HLX_EXPORT char* Tallix64ToString(const TallixDecimal64* source, char* text, const TallixContext* context);
HLX_EXPORT char* Tallix128ToString(const TallixDecimal128* source, char* text, const TallixContext* context);
HLX_EXPORT char* Tallix64ToEngString(const TallixDecimal64* source, char* text, const TallixContext* context);
HLX_EXPORT char* Tallix128ToEngString(const TallixDecimal128* source, char* text, const TallixContext* context);

// Parses the text at the format's precision and range (the context's rounding mode and decimal-point
// character) and encodes it; the conditions of both steps go to the context.
HLX_EXPORT TallixDecimal64* Tallix64FromString(TallixDecimal64* target, const char* text, TallixContext* context);
HLX_EXPORT TallixDecimal128* Tallix128FromString(TallixDecimal128* target, const char* text, TallixContext* context);

#endif
