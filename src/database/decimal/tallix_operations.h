// The arithmetic operations on decimal numbers. Each takes the result record first, then its
// operands, then the context, and returns the result; the result may be one of the operands.
// Results are exact or correctly rounded to the context and finished by its exponent limits;
// error conditions give a quiet NaN; the conditions go to the context's status (and may trap).
#ifndef HLX_DATABASE_DECIMAL_TALLIX_OPERATIONS_H
#define HLX_DATABASE_DECIMAL_TALLIX_OPERATIONS_H

#include "database/decimal/tallix_context.h"
#include "database/decimal/tallix_number.h"
#include "os/win_types.h"

using TallixNumberC = const TallixNumber;

HLX_EXPORT TallixNumber* TallixAdd(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context);
HLX_EXPORT TallixNumber* TallixSubtract(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context);
HLX_EXPORT TallixNumber* TallixPlus(TallixNumber* result, const TallixNumber* a, TallixContext* context);
HLX_EXPORT TallixNumber* TallixMinus(TallixNumber* result, const TallixNumber* a, TallixContext* context);
HLX_EXPORT TallixNumber* TallixAbs(TallixNumber* result, const TallixNumber* a, TallixContext* context);
HLX_EXPORT TallixNumber* TallixMultiply(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context);
HLX_EXPORT TallixNumber* TallixDivide(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context);
// The truncated integer quotient; Division impossible when it needs more digits than the precision.
HLX_EXPORT TallixNumber* TallixDivideInteger(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context);
// a - b x (truncated quotient), with the sign of a.
HLX_EXPORT TallixNumber* TallixRemainder(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context);
// a - b x (quotient rounded to nearest, a tie to the even quotient).
HLX_EXPORT TallixNumber* TallixRemainderNear(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context);
HLX_EXPORT TallixNumber* TallixMax(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context);
HLX_EXPORT TallixNumber* TallixMin(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context);
// a at the exponent of b.
HLX_EXPORT TallixNumber* TallixQuantize(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context);
// a at the exponent given by the integer value of b.
HLX_EXPORT TallixNumber* TallixRescale(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context);
// a rounded to an integer by the context's rounding mode; sets no flags for finite operands.
HLX_EXPORT TallixNumber* TallixToIntegralValue(TallixNumber* result, const TallixNumber* a, TallixContext* context);
// 1 when both are finite with equal exponents, both NaNs or both infinities; else 0.
HLX_EXPORT TallixNumber* TallixSameQuantum(TallixNumber* result, const TallixNumber* a, const TallixNumber* b);
// a rounded to the context with all trailing zeros removed.
HLX_EXPORT TallixNumber* TallixNormalize(TallixNumber* result, const TallixNumber* a, TallixContext* context);
// a with the trailing zeros of its fraction (all of them for a positive exponent) removed; no status.
HLX_EXPORT TallixNumber* TallixTrim(TallixNumber* number);
HLX_EXPORT TallixNumber* TallixPower(TallixNumber* result, const TallixNumber* a, const TallixNumber* b, TallixContext* context);
HLX_EXPORT TallixNumber* TallixExp(TallixNumber* result, const TallixNumber* a, TallixContext* context);
HLX_EXPORT TallixNumber* TallixLn(TallixNumber* result, const TallixNumber* a, TallixContext* context);
HLX_EXPORT TallixNumber* TallixLog10(TallixNumber* result, const TallixNumber* a, TallixContext* context);
HLX_EXPORT TallixNumber* TallixSquareRoot(TallixNumber* result, const TallixNumber* a, TallixContext* context);

#endif
