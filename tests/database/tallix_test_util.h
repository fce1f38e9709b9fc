// Helpers of the decimal tests: numbers from text under a context kind, and their text.
#ifndef HLX_TESTS_DATABASE_TALLIX_TEST_UTIL_H
#define HLX_TESTS_DATABASE_TALLIX_TEST_UTIL_H

#include <cstdlib>
#include <string>
#include <vector>

#include "database/decimal/tallix_number.h"

// The directory of the General Decimal Arithmetic *.decTest files that the build found, and whether
// their absence fails the tests that read them.
#ifndef HLX_DECTEST_REQUIRED
#define HLX_DECTEST_REQUIRED 0
#endif
#ifndef HLX_DECTEST_DIR
#define HLX_DECTEST_DIR ""
#endif

namespace hlx::test {

// HLX_DECTEST_DIR of the environment, else the build's.
inline std::string decTestDirectory() {
    if (const char* env = std::getenv("HLX_DECTEST_DIR"); env && *env) return env;
    return HLX_DECTEST_DIR;
}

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
