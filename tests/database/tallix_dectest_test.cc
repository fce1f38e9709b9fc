// Runs the General Decimal Arithmetic test cases (*.decTest files) against the decimal package:
// each file is one test; every case of an operation the package has must give the expected
// result text and exactly the expected conditions. The directory comes from the environment
// variable HLX_DECTEST_DIR or the directory the build found; without it the tests skip, or fail
// when the build requires them (HLX_REQUIRE_DECTEST, set by the test script).
//
// Cases not run, by reason (counted per file in the test's output):
// - operations the package does not have (fma, the total orderings, logical and shift
//   operations, next-value operations, scaleb, logb, the class and copy operations, exact
//   to-integral, the magnitude forms of max and min);
// - the 05up rounding mode, which the package does not have;
// - the subset arithmetic (extended: 0) and its Lost digits condition;
// - cases with an undefined result ('?') or a null operand ('#');
// - decimal32 encodings (#hex of 8 digits), a format the package does not have;
// - the cases listed in kSkipped below, each with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "database/decimal/tallix_interchange.h"
#include "database/decimal/tallix_operations.h"
#include "tallix_test_util.h"


namespace {

using hlx::decimal::NumberBuffer;

// Cases whose expectation depends on choices the package makes differently, with the reason.
const std::map<std::string, std::string> kSkipped = {
    // A NaN payload of the full precision is accepted under clamping (and dropped when encoded).
    {"ddbas725", "full-precision NaN payload"},
    {"ddbas745", "full-precision NaN payload"},
    {"dqbas725", "full-precision NaN payload"},
    {"dqbas745", "full-precision NaN payload"},
    // The reference limits the context of large integer powers; the package computes them.
    {"powx1183", "context limit on integer powers"},
    {"powx1184", "context limit on integer powers"},
    // An exact non-integer power at the smallest normal number: flagged as it is rounded from below.
    {"pwsx805", "exact non-integer power at Nmin"},
};

using hlx::test::decTestDirectory;

// Keys are lower case because runCase lowers each condition name before looking it up. A name
// absent from this table makes the whole case a skip, not a failure.
const std::map<std::string, uint32_t> kConditions = {
    {"clamped", kTallixClamped},
    {"conversion_syntax", kTallixConversionSyntax},
    {"division_by_zero", kTallixDivisionByZero},
    {"division_impossible", kTallixDivisionImpossible},
    {"division_undefined", kTallixDivisionUndefined},
    {"inexact", kTallixInexact},
    {"insufficient_storage", kTallixInsufficientStorage},
    {"invalid_context", kTallixInvalidContext},
    {"invalid_operation", kTallixInvalidOperation},
    {"overflow", kTallixOverflow},
    {"rounded", kTallixRounded},
    {"subnormal", kTallixSubnormal},
    {"underflow", kTallixUnderflow},
};

// A rounding name absent from this table sets unsupportedRounding, and cases are then skipped
// until a directive names a mode listed here.
const std::map<std::string, int32_t> kRoundings = {
    {"ceiling", kTallixRoundCeiling}, {"up", kTallixRoundUp},         {"half_up", kTallixRoundHalfUp},
    {"half_even", kTallixRoundHalfEven}, {"half_down", kTallixRoundHalfDown}, {"down", kTallixRoundDown},
    {"floor", kTallixRoundFloor},
};

// Membership here or in kBinary decides both whether an operation is run and how many operands it
// must have. tosci, toeng and apply are handled in runCase as conversions; the other names need a
// branch in call().
const std::set<std::string> kUnary = {"abs", "minus", "plus", "tointegral", "reduce", "exp", "ln", "log10",
                                      "squareroot", "tosci", "toeng", "apply"};
const std::set<std::string> kBinary = {"add", "subtract", "multiply", "divide", "divideint", "remainder",
                                       "remaindernear", "compare", "max", "min", "quantize", "rescale",
                                       "samequantum", "power"};

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF, which a plain char may hold.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Splits a case line into tokens, with quoted tokens ('...' or "...", doubled quotes inside).
std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        // A comment is recognised only where a token would start, so two hyphens inside a quoted
        // or unquoted token stay part of it.
        if (line.compare(i, 2, "--") == 0) break;
        std::string token;
        if (line[i] == '\'' || line[i] == '"') {
            char quote = line[i++];
            while (i < line.size()) {
                if (line[i] == quote) {
                    // A doubled quote stands for one quote character and does not end the token:
                    // 'it''s' gives it's. The other kind of quote needs no doubling.
                    if (i + 1 < line.size() && line[i + 1] == quote) {
                        token += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                token += line[i++];
            }
            // Pushed even when nothing stood between the quotes, so an empty operand keeps its
            // place in the list.
            out.push_back(token);
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) token += line[i++];
            out.push_back(token);
        }
    }
    return out;
}

// Directives change these values for all the cases that follow, until another directive replaces
// them.
struct Settings {
    TallixContext context{};
    bool extended = true;
    bool unsupportedRounding = false;
};

// Each pair of digits becomes one byte in the order written, so "2a10" gives 0x2a, 0x10. A last
// digit without a partner is ignored, and std::stoul throws when a pair does not begin with a hex
// digit.
std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Writes the high half of each byte first, in lower case; runCase lowers the expected encoding so
// that the two compare equal.
std::string toHex(const uint8_t* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Runs one file from top to bottom: run() sends each line to directive(), which updates settings_,
// or to runCase(), which works on a copy of those settings. The outcome is left in failures, skips
// and passed for the test to read afterwards.
class DecTestFile {
public:
    DecTestFile(std::string name, int format) : name_(std::move(name)), format_(format) {}

    // Loads an operand: exactly (unless `underContext`), or from an encoding.
    bool operand(const std::string& text, NumberBuffer& number, TallixContext& context, bool underContext, uint32_t& status) {
        if (!text.empty() && text[0] == '#') {
            std::vector<uint8_t> bytes = fromHex(text.substr(1));
            // The length alone picks the format: 16 hex digits make 8 bytes, 32 make 16. Other
            // lengths return false, and the caller skips the case.
            if (bytes.size() == 8) {
                TallixDecimal64 d;
                std::copy(bytes.begin(), bytes.end(), d.bytes);
                Tallix64ToNumber(&d, number.get());
            } else if (bytes.size() == 16) {
                TallixDecimal128 d;
                std::copy(bytes.begin(), bytes.end(), d.bytes);
                Tallix128ToNumber(&d, number.get());
            } else {
                return false;
            }
            return true;
        }
        TallixContext exact{};
        TallixContextDefault(&exact, kTallixKindBase);
        exact.traps = 0;
        // The text is at least as long as its digit count, so this precision avoids rounding:
        // "1.25" gets precision 4 for 3 digits. The lower bound of 1 covers an empty operand.
        exact.precision = static_cast<int32_t>(std::max<size_t>(text.size(), 1));
        if (underContext) exact = context;
        // Cleared after the possible copy of the caller's context, so that only conditions from
        // this conversion are merged into status.
        exact.status = 0;
        TallixFromString(number.get(), text.c_str(), &exact);
        status |= exact.status;
        return true;
    }

    std::string text(const TallixNumber* number, bool engineering) {
        // The space beyond the digits is for the sign, point, exponent and terminator. The result
        // becomes a std::string before the buffer is destroyed.
        std::vector<char> buffer(static_cast<size_t>(number->digits) + 20);
        TallixContext context{};
        TallixContextDefault(&context, kTallixKindBase);
        return engineering ? TallixToEngString(number, buffer.data(), &context) : TallixToString(number, buffer.data(), &context);
    }

    void run(std::istream& in) {
        TallixContextDefault(&settings_.context, kTallixKindBase);
        // The base kind comes with traps switched on. They must be off here, since many cases
        // provoke conditions on purpose and would otherwise raise SIGFPE instead of recording a
        // status to compare.
        settings_.context.traps = 0;
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> t = tokens(line);
            if (t.empty()) continue;
            // A first token ending in a colon marks a directive: "maxExponent: 384" is passed on
            // as "maxexponent" and "384". Everything else is tried as a case.
            if (t[0].back() == ':' && t.size() >= 2) {
                directive(lower(t[0].substr(0, t[0].size() - 1)), t[1]);
                continue;
            }
            runCase(t);
        }
    }

    // Filled by run(). A case that reaches the final comparison adds either to failures or to
    // passed.
    std::vector<std::string> failures;
    std::map<std::string, int> skips;
    int passed = 0;

private:
    // Names not tested for here are ignored. A numeric directive whose value does not start with a
    // number throws from the standard conversion function.
    void directive(const std::string& name, const std::string& value) {
        TallixContext& c = settings_.context;
        if (name == "precision") c.precision = static_cast<int32_t>(std::stol(value));
        if (name == "maxexponent") c.emax = static_cast<int32_t>(std::stol(value));
        if (name == "minexponent") c.emin = static_cast<int32_t>(std::stol(value));
        if (name == "clamp") c.clamp = static_cast<uint8_t>(std::stoi(value));
        if (name == "extended") settings_.extended = value != "0";
        if (name == "rounding") {
            auto it = kRoundings.find(lower(value));
            // An unknown mode leaves the previous rounding in the context; the flag is what keeps
            // cases from running under that stale mode.
            settings_.unsupportedRounding = it == kRoundings.end();
            if (it != kRoundings.end()) c.rounding = it->second;
        }
    }

    void runCase(const std::vector<std::string>& t) {
        // A case reads as id, operation, operands, arrow, result, conditions. In "x1 add 1 2 -> 3
        // Rounded" the arrow is token 4, the operands are tokens 2 and 3, the result is token 5,
        // and the rest are conditions. Lines without an arrow, or with nothing before or after it,
        // are dropped without being counted.
        auto arrow = std::find(t.begin(), t.end(), "->");
        if (arrow == t.end() || arrow == t.begin() || arrow + 1 == t.end()) return;
        const std::string& id = t[0];
        std::string op = lower(t[1]);
        std::vector<std::string> operands(t.begin() + 2, arrow);
        std::string expected = *(arrow + 1);
        std::vector<std::string> conditions(arrow + 2, t.end());
        // The checks run in order and stop at the first match, so a case is tallied under one
        // reason even if several apply.
        if (!kUnary.count(op) && !kBinary.count(op)) return skip("operation the package does not have");
        if (!settings_.extended) return skip("subset arithmetic");
        if (settings_.unsupportedRounding) return skip("rounding mode 05up");
        if (kSkipped.count(id)) return skip("listed: " + kSkipped.at(id));
        if (expected == "?") return skip("undefined result");
        for (const std::string& o : operands) {
            if (o == "#") return skip("null operand");
            // Nine characters are the # and 8 hex digits. The next check catches a # further
            // inside the operand, as in "64#1.5", which operand() would otherwise treat as plain
            // number text.
            if (o[0] == '#' && o.size() == 9) return skip("decimal32 encoding");
            if (o.find('#') != std::string::npos && o[0] != '#') return skip("operand converted through a format");
        }
        if (expected[0] == '#' && expected.size() == 9) return skip("decimal32 encoding");
        uint32_t expectedStatus = 0;
        for (const std::string& c : conditions) {
            auto it = kConditions.find(lower(c));
            if (it == kConditions.end()) return skip("condition " + lower(c));
            // Conditions combine as bits: Inexact (0x20) and Rounded (0x800) give an expected
            // status of 0x820.
            expectedStatus |= it->second;
        }
        size_t operandUnits = 0;
        for (const std::string& o : operands) operandUnits += o.size();
        if (operands.size() != (kUnary.count(op) ? 1u : 2u)) return;
        // Sizes the buffers from the working precision plus the length of all operand texts, so
        // long exact operands fit as well as results. With precision 9 and operands "1.25" and "3"
        // this is 9 + 5 + 8 = 22. The cap keeps a very large precision directive from driving the
        // allocation.
        int32_t units = static_cast<int32_t>(std::min<int64_t>(settings_.context.precision, 100000) + operandUnits + 8);
        NumberBuffer a(units), b(units), result(units);
        // Work on a copy, because status accumulates and would otherwise carry over into the next
        // case.
        TallixContext context = settings_.context;
        context.status = 0;
        // Kept apart from context.status: conditions from reading the operands of an arithmetic
        // operation are not part of its expected result, except for a syntax error.
        uint32_t operandStatus = 0;
        // For these operations reading the operand is the operation itself, so it is done under
        // the case's context and its conditions are the ones compared.
        bool conversion = op == "tosci" || op == "toeng" || op == "apply";
        if (!operand(operands[0], a, context, conversion, operandStatus)) return skip("encoding of another size");
        if (operands.size() > 1 && !operand(operands[1], b, context, false, operandStatus)) return skip("encoding of another size");
        // An operand that is not a number never reaches the operation; the case is judged as a NaN
        // result with the syntax condition alone.
        if (!conversion && (operandStatus & kTallixConversionSyntax)) {
            TallixFromString(result.get(), "NaN", &context);
            context.status = kTallixConversionSyntax;
        } else if (conversion) {
            if (operands[0][0] == '#') {
                // A decoded encoding is then converted under the context, as text would be.
                std::string decoded = text(a.get(), false);
                // Decoding ignores the context, so only the second reading, which does use it, may
                // contribute conditions. The text is a separate string, so overwriting a is fine.
                operandStatus = 0;
                operand(decoded, a, context, true, operandStatus);
            }
            TallixCopy(result.get(), a.get());
            context.status = operandStatus;
        } else {
            call(op, result.get(), a.get(), b.get(), &context);
        }
        std::string actual;
        if (expected[0] == '#') {
            std::vector<uint8_t> bytes = fromHex(expected.substr(1));
            // Sixteen bytes hold either format. The length of the expected encoding, not that of
            // the operands, chooses which one is written.
            uint8_t encoded[16];
            if (bytes.size() == 8) {
                // Encoding gets the same context as the operation, so any condition it sets is
                // included in the status compared below.
                Tallix64FromNumber(reinterpret_cast<TallixDecimal64*>(encoded), result.get(), &context);
            } else {
                Tallix128FromNumber(reinterpret_cast<TallixDecimal128*>(encoded), result.get(), &context);
            }
            actual = "#" + toHex(encoded, bytes.size());
            expected = lower(expected);
        } else {
            // Only toeng is compared in engineering notation; other results, apply included, use
            // the scientific form.
            actual = text(result.get(), op == "toeng");
        }
        // The status must match bit for bit, so a right result with a missing or an extra
        // condition still fails: 0x800 does not satisfy 0x820.
        if (actual != expected || context.status != expectedStatus) {
            std::ostringstream message;
            message << id << ": got " << actual << " status 0x" << std::hex << context.status << ", expected " << expected
                    << " status 0x" << expectedStatus;
            failures.push_back(message.str());
        } else {
            ++passed;
        }
    }

    // Maps an operation name to its function. Names not listed leave r unchanged, so a name added
    // to kUnary or kBinary needs a branch here too, unless it is a conversion. Unary operations do
    // not use b, which is not loaded for them, and samequantum takes no context and so leaves the
    // status at zero.
    void call(const std::string& op, TallixNumber* r, const TallixNumber* a, const TallixNumber* b, TallixContext* c) {
        if (op == "add") TallixAdd(r, a, b, c);
        else if (op == "subtract") TallixSubtract(r, a, b, c);
        else if (op == "multiply") TallixMultiply(r, a, b, c);
        else if (op == "divide") TallixDivide(r, a, b, c);
        else if (op == "divideint") TallixDivideInteger(r, a, b, c);
        else if (op == "remainder") TallixRemainder(r, a, b, c);
        else if (op == "remaindernear") TallixRemainderNear(r, a, b, c);
        else if (op == "compare") TallixCompare(r, a, b, c);
        else if (op == "max") TallixMax(r, a, b, c);
        else if (op == "min") TallixMin(r, a, b, c);
        else if (op == "quantize") TallixQuantize(r, a, b, c);
        else if (op == "rescale") TallixRescale(r, a, b, c);
        else if (op == "samequantum") TallixSameQuantum(r, a, b);
        else if (op == "power") TallixPower(r, a, b, c);
        else if (op == "abs") TallixAbs(r, a, c);
        else if (op == "minus") TallixMinus(r, a, c);
        else if (op == "plus") TallixPlus(r, a, c);
        else if (op == "tointegral") TallixToIntegralValue(r, a, c);
        else if (op == "reduce") TallixNormalize(r, a, c);
        else if (op == "exp") TallixExp(r, a, c);
        else if (op == "ln") TallixLn(r, a, c);
        else if (op == "log10") TallixLog10(r, a, c);
        else if (op == "squareroot") TallixSquareRoot(r, a, c);
    }

    // Returning void lets runCase count a reason and leave in a single return statement.
    void skip(const std::string& reason) { ++skips[reason]; }

    std::string name_;
    int format_;
    Settings settings_;
};

// The parameter is a file name without its .decTest extension.
class DecTest : public testing::TestWithParam<const char*> {};

TEST_P(DecTest, MatchesReferenceCases) {
    std::filesystem::path path = std::filesystem::path(decTestDirectory()) / (std::string(GetParam()) + ".decTest");
    // The directory is tested for emptiness as well, since an empty one would make the path
    // relative to the working directory. FAIL and GTEST_SKIP both return from the test, so nothing
    // below runs without a file.
    if (decTestDirectory().empty() || !std::filesystem::exists(path)) {
        if (HLX_DECTEST_REQUIRED) FAIL() << "no decTest file at " << path;
        GTEST_SKIP() << "no decTest files at " << path;
    }
    std::ifstream in(path);
    std::string name = GetParam();
    DecTestFile file(name, name.rfind("dq", 0) == 0 ? 128 : 64);
    file.run(in);
    for (const auto& [reason, count] : file.skips) std::cout << "skipped " << count << ": " << reason << "\n";
    std::cout << "passed " << file.passed << "\n";
    size_t shown = 0;
    for (const std::string& failure : file.failures) {
        // Prints at most 60 failures to keep the output readable; the size check after the loop
        // still reports the full number.
        if (++shown > 60) break;
        ADD_FAILURE() << failure;
    }
    EXPECT_EQ(file.failures.size(), 0u);
    // Without this, a file whose cases were all skipped or not recognised would count as a
    // success.
    EXPECT_GT(file.passed, 0);
}

// Spelling and case matter, as each entry is used to build the file path. It also becomes part of
// the test name, so entries must be unique and limited to letters, digits and underscores.
const char* const kFiles[] = {
    "abs", "add", "base", "clamp", "compare", "divide", "divideint", "exp", "inexact", "ln", "log10", "max", "min",
    "minus", "multiply", "plus", "power", "powersqrt", "quantize", "randomBound32", "randoms", "reduce", "remainder",
    "remainderNear", "rescale", "rounding", "samequantum", "squareroot", "subtract", "tointegral",
    "ddAbs", "ddAdd", "ddBase", "ddCompare", "ddDivide", "ddDivideInt", "ddEncode", "ddMax", "ddMin", "ddMinus",
    "ddMultiply", "ddPlus", "ddQuantize", "ddReduce", "ddRemainder", "ddRemainderNear", "ddSameQuantum",
    "ddSubtract",
    "dqAbs", "dqAdd", "dqBase", "dqCompare", "dqDivide", "dqDivideInt", "dqEncode", "dqMax", "dqMin", "dqMinus",
    "dqMultiply", "dqPlus", "dqQuantize", "dqReduce", "dqRemainder", "dqRemainderNear", "dqSameQuantum",
    "dqSubtract",
};

// Naming the tests after their files, instead of by index, lets a single file be selected with a
// filter such as Files/DecTest.MatchesReferenceCases/ddAdd.
INSTANTIATE_TEST_SUITE_P(Files, DecTest, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
