// The decimal number record and the conversions between numbers and text, comparison and copying.
//
// A number is a coefficient of decimal digits, one per unit, least significant first, times ten to
// the exponent. The record has variable length: the coefficient holds `digits` units, and whoever
// provides a result record gives it room for the precision of the context used (the fixed array
// covers 34 digits, the widest interchange format; `hlx::decimal::NumberBuffer` provides more).
// Every function that produces a number takes the result first and returns it; the result may be
// the same record as an operand.
#ifndef HLX_DATABASE_DECIMAL_TALLIX_NUMBER_H
#define HLX_DATABASE_DECIMAL_TALLIX_NUMBER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "database/decimal/tallix_context.h"
#include "os/win_types.h"

constexpr int32_t kTallixStandardUnits = 34;

enum : uint8_t {
    kTallixNegative = 0x80,
    kTallixInfinity = 0x40,
    kTallixQuietNaN = 0x20,
    kTallixSignalNaN = 0x10,
    kTallixSpecial = 0x70,
};

struct TallixNumber {
    int32_t digits;     // digits of the coefficient, at least 1, no leading zeros
    int32_t exponent;   // power of ten of the coefficient; 0 for a NaN
    uint8_t bits;       // sign and special-value flags
    uint8_t coefficient[kTallixStandardUnits];  // at least `digits` units in fact
};

// Parses a numeric string (the context's decimal-point character in place of the full stop),
// rounding it to the context; text that is no number gives a quiet NaN and Conversion syntax.
HLX_EXPORT TallixNumber* TallixFromString(TallixNumber* result, const char* text, TallixContext* context);

// Scientific and engineering text. The buffer needs the number's digits plus 15 characters; only the
// context's decimal-point character is used; no status.
HLX_EXPORT char* TallixToString(const TallixNumber* number, char* text, const TallixContext* context);
HLX_EXPORT char* TallixToEngString(const TallixNumber* number, char* text, const TallixContext* context);

// -1, 0 or 1 by numerical value, or a quiet NaN when an operand is a NaN.
HLX_EXPORT TallixNumber* TallixCompare(TallixNumber* result, const TallixNumber* left, const TallixNumber* right,
                                       TallixContext* context);

HLX_EXPORT TallixNumber* TallixCopy(TallixNumber* destination, const TallixNumber* source);
HLX_EXPORT TallixNumber* TallixZero(TallixNumber* number);
HLX_EXPORT TallixNumber* TallixFromInt32(TallixNumber* number, int32_t value);
HLX_EXPORT const char* TallixVersion();

namespace hlx::decimal {

// Storage for a number record with room for `units` coefficient digits (at least the standard 34).
class NumberBuffer {
public:
    explicit NumberBuffer(int32_t units = kTallixStandardUnits);
    TallixNumber* get() { return reinterpret_cast<TallixNumber*>(storage_.data()); }
    const TallixNumber* get() const { return reinterpret_cast<const TallixNumber*>(storage_.data()); }

private:
    std::vector<uint64_t> storage_;
};

}  // namespace hlx::decimal

#endif
