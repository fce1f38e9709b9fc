// The decimal-arithmetic context: precision, exponent limits, rounding mode, trap and status flags,
// the clamp rule of the interchange formats and the decimal-point character of text.
//
// Status flags are sticky: operations OR their conditions into `status` and never clear it. A flag
// that is also in `traps` raises SIGFPE after the result and the status have been stored.
#ifndef HLX_DATABASE_DECIMAL_TALLIX_CONTEXT_H
#define HLX_DATABASE_DECIMAL_TALLIX_CONTEXT_H

#include <cstdint>

#include "os/win_types.h"

struct TallixContext {
    int32_t precision;   // significant digits of results, at least 1
    int32_t emax;        // largest adjusted exponent of a result
    int32_t emin;        // smallest adjusted exponent of a normal result
    int32_t rounding;    // one of the kTallixRound values
    uint32_t traps;      // flags that raise SIGFPE when set
    uint32_t status;     // flags collected since the caller last cleared them
    uint8_t clamp;       // 1: exponents limited to emax - precision + 1
    char decimalPoint;   // separates integer and fraction digits in text
};

enum : int32_t {
    kTallixRoundCeiling = 0,
    kTallixRoundUp = 1,
    kTallixRoundHalfUp = 2,
    kTallixRoundHalfEven = 3,
    kTallixRoundHalfDown = 4,
    kTallixRoundDown = 5,
    kTallixRoundFloor = 6,
    // Toward zero, except that a last kept digit of 0 or 5 rounds away from zero.
    kTallixRound05Up = 7,
};

enum : uint32_t {
    kTallixConversionSyntax = 0x1,
    kTallixDivisionByZero = 0x2,
    kTallixDivisionImpossible = 0x4,
    kTallixDivisionUndefined = 0x8,
    kTallixInsufficientStorage = 0x10,
    kTallixInexact = 0x20,
    kTallixInvalidContext = 0x40,
    kTallixInvalidOperation = 0x80,
    kTallixOverflow = 0x200,
    kTallixClamped = 0x400,
    kTallixRounded = 0x800,
    kTallixSubnormal = 0x1000,
    kTallixUnderflow = 0x2000,
    // The conditions whose result is a quiet NaN.
    kTallixErrors = 0xDD,
    // The base context's traps: the errors, Division by zero, Overflow and Underflow.
    kTallixDefaultTraps = 0x22DF,
};

// Context kinds: 0 the base context, 32, 64 and 128 the interchange formats' contexts.
enum : int32_t { kTallixKindBase = 0, kTallixKind32 = 32, kTallixKind64 = 64, kTallixKind128 = 128 };

// Fills the context for the kind; any other kind leaves the base context and sets (and traps)
// Invalid operation.
HLX_EXPORT TallixContext* TallixContextDefault(TallixContext* context, int32_t kind);

// ORs the flags into status and raises SIGFPE when one of them is trapped.
HLX_EXPORT TallixContext* TallixContextSetStatus(TallixContext* context, uint32_t flags);

// The text of the status field: the flag's text for exactly one known flag, "No status" for none,
// "Multiple status" otherwise.
HLX_EXPORT const char* TallixContextStatusToString(const TallixContext* context);

// Sets the flag whose text matches exactly; "No status" changes nothing; any other text gives null.
HLX_EXPORT TallixContext* TallixContextSetStatusFromString(TallixContext* context, const char* text);

#endif
