// Helpers of the decimal tests: numbers from text under a context kind, and their text.
#ifndef HLX_TESTS_DATABASE_TALLIX_TEST_UTIL_H
#define HLX_TESTS_DATABASE_TALLIX_TEST_UTIL_H

#include <string>
#include <vector>

#include "database/decimal/tallix_number.h"

namespace hlx::test {

inline TallixContext contextOf(int32_t kind, int32_t rounding = -1) {
    TallixContext context;
    TallixContextDefault(&context, kind);
    if (rounding >= 0) context.rounding = rounding;
    return context;
}

// The number of the text, parsed exactly (wide limits, no traps).
inline decimal::NumberBuffer exactNumber(const std::string& text) {
    TallixContext context = contextOf(kTallixKindBase);
    context.traps = 0;
    context.precision = static_cast<int32_t>(text.size() + 1);
    decimal::NumberBuffer number(context.precision);
    TallixFromString(number.get(), text.c_str(), &context);
    return number;
}

inline std::string textOf(const TallixNumber* number, char point = '.', bool engineering = false) {
    std::vector<char> buffer(static_cast<size_t>(number->digits) + 16);
    TallixContext context = contextOf(kTallixKindBase);
    context.decimalPoint = point;
    return engineering ? TallixToEngString(number, buffer.data(), &context) : TallixToString(number, buffer.data(), &context);
}

}  // namespace hlx::test

#endif
