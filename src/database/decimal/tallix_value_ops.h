// The arithmetic on working values shared by the public operations and the mathematical
// functions. Operands may be special; NaN operands follow the NaN rule. Results are finished under
// the limits given.
#ifndef HLX_DATABASE_DECIMAL_TALLIX_VALUE_OPS_H
#define HLX_DATABASE_DECIMAL_TALLIX_VALUE_OPS_H

#include "database/decimal/tallix_work.h"

namespace hlx::decimal {

Value addValues(const Value& a, const Value& b, bool subtract, const Limits& limits, uint32_t& status);
Value multiplyValues(const Value& a, const Value& b, const Limits& limits, uint32_t& status);
Value divideValues(const Value& a, const Value& b, const Limits& limits, uint32_t& status);
// a at the exponent `target`, rounded by the limits' mode; Invalid operation where it cannot be.
Value quantizeValue(const Value& a, int64_t target, const Limits& limits, uint32_t& status);
// Whether a finite value is an integer; when it is and fits, its value.
bool integerValue(const Value& a, int64_t& integer, bool& fits);

}  // namespace hlx::decimal

#endif
