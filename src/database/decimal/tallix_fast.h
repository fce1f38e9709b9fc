// Binary-coefficient paths for the common operations on numbers of the interchange formats.
//
// Numbers of up to 34 digits fit a 128-bit integer, so add, subtract and multiply can work on binary
// coefficients instead of digit arrays. These paths handle only what they can finish exactly as the
// general arithmetic does: finite operands of at most 34 stored digits, a context of precision 1 to
// 34 with a known rounding mode, a non-zero result whose exponent needs no subnormal, overflow or
// clamping step. Everything else answers false and is left to the general path, untouched.
#ifndef HLX_DATABASE_DECIMAL_TALLIX_FAST_H
#define HLX_DATABASE_DECIMAL_TALLIX_FAST_H

#include "database/decimal/tallix_context.h"
#include "database/decimal/tallix_number.h"

namespace hlx::decimal {

// a + b (a - b with `subtract`) into result; false when the general path must do it.
bool fastAdd(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, bool subtract,
             TallixContext* context);

// a x b into result; false when the general path must do it.
bool fastMultiply(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context);

}  // namespace hlx::decimal

#endif
