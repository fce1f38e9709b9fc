// Reads decimal operations from standard input, one per line, and writes each result and status:
//   <operation> <precision> <rounding> <emax> <emin> <clamp> <a> [<b>]
//   -> <scientific text> <engineering text> <status in hex>
// Operands are parsed exactly. The comparison test drives it against Python's decimal module.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "database/decimal/tallix_operations.h"

namespace {

using Binary = TallixNumber* (*)(TallixNumber*, const TallixNumber*, const TallixNumber*, TallixContext*);
using Unary = TallixNumber* (*)(TallixNumber*, const TallixNumber*, TallixContext*);

// Looked up before kUnary, so a name entered in both maps would run as the two-operand operation.
// A new operation needs just an entry here or in kUnary, as main dispatches by name.
const std::map<std::string, Binary> kBinary = {
    {"add", TallixAdd},         {"subtract", TallixSubtract},     {"multiply", TallixMultiply},
    {"divide", TallixDivide},   {"divideint", TallixDivideInteger}, {"remainder", TallixRemainder},
    {"remaindernear", TallixRemainderNear}, {"compare", TallixCompare}, {"max", TallixMax},
    {"min", TallixMin},         {"quantize", TallixQuantize},     {"power", TallixPower},
};
const std::map<std::string, Unary> kUnary = {
    {"exp", TallixExp},   {"ln", TallixLn},       {"log10", TallixLog10},   {"sqrt", TallixSquareRoot},
    {"reduce", TallixNormalize}, {"tointegral", TallixToIntegralValue}, {"plus", TallixPlus},
    {"minus", TallixMinus}, {"abs", TallixAbs},
};

// Precision is the length of the text plus one, more than the digits it can hold, so the operand
// is not rounded: "1.25" has three digits and gets precision 5. The status of this parse stays in
// the local context and does not reach the printed line.
void parseExact(const std::string& text, TallixNumber* number) {
    TallixContext context;
    TallixContextDefault(&context, kTallixKindBase);
    context.traps = 0;
    context.precision = static_cast<int32_t>(text.size() + 1);
    TallixFromString(number, text.c_str(), &context);
}

}  // namespace

int main() {
    std::string line;
    constexpr int32_t kUnits = 1200;
    hlx::decimal::NumberBuffer a(kUnits), b(kUnits), result(kUnits);
    std::string sci(kUnits + 20, '\0'), eng(kUnits + 20, '\0');
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string op, x, y;
        TallixContext context;
        TallixContextDefault(&context, kTallixKindBase);
        // Read through an int because extraction into a uint8_t would take a character: "1" would
        // arrive as 49.
        int clamp = 0;
        in >> op >> context.precision >> context.rounding >> context.emax >> context.emin >> clamp >> x >> y;
        context.clamp = static_cast<uint8_t>(clamp);
        context.traps = 0;
        // A precision field that is not a number is stored as 0 by the failed extraction and is
        // refused here too. The upper limit is 1190, ten below the size given to the buffers.
        if (context.precision < 1 || context.precision > kUnits - 10) {
            std::cout << "bad-line\n";
            continue;
        }
        parseExact(x, a.get());
        if (!y.empty()) parseExact(y, b.get());
        // Converts x again under the line's own context, so that rounding and status of the
        // conversion itself are reported; the exact value in a is not used.
        if (op == "text") {
            TallixFromString(result.get(), x.c_str(), &context);
        } else if (auto it = kBinary.find(op); it != kBinary.end()) {
            it->second(result.get(), a.get(), b.get(), &context);
        } else if (auto jt = kUnary.find(op); jt != kUnary.end()) {
            jt->second(result.get(), a.get(), &context);
        } else {
            std::cout << "bad-line\n";
            continue;
        }
        TallixToString(result.get(), sci.data(), &context);
        TallixToEngString(result.get(), eng.data(), &context);
        // c_str() ends at the terminator the conversion wrote, so the strings keep their full
        // length for the next line. The status belongs to this line alone, since the context is
        // set up afresh each time.
        std::printf("%s %s %x\n", sci.c_str(), eng.c_str(), context.status);
    }
    return 0;
}
