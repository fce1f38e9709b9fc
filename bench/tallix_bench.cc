// Decimal arithmetic: the DECFLOAT paths of the database conversion code (text to number, number
// to text, comparison, decimal64 and decimal128 encoding and decoding) and the common operations
// under the 34-digit context, each beside the same work in Python's decimal module, timed once by
// python3 and reported as the counter "python_ns" (nanoseconds per operation), so that the ratio
// shows. Text of up to 37 digits and comparisons of up to 34 digits use no heap.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "database/decimal/tallix_interchange.h"
#include "database/decimal/tallix_operations.h"

namespace {

using hlx::decimal::NumberBuffer;

const char* kLong = "1234567890123456.789012345678901234";
const char* kOther = "-987654321098765432.1098765432109876";

// Nanoseconds per operation of the Python expression, with `a`, `b`, `t` and `c` prepared.
double pythonNanoseconds(const std::string& expression) {
    static std::map<std::string, double> cache;
    if (auto it = cache.find(expression); it != cache.end()) return it->second;
    std::string script = "import decimal,timeit\n"
                         "c=decimal.Context(prec=34,Emax=6144,Emin=-6143,clamp=1)\n"
                         "t='" + std::string(kLong) + "'\n"
                         "a=c.create_decimal(t);b=c.create_decimal('" + kOther + "')\n"
                         "n=200000\nprint(timeit.timeit(lambda:" + expression + ",number=n)/n*1e9)\n";
    std::string command = "python3 -c \"" + script + "\" 2>/dev/null";
    double ns = 0;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%lf", &ns) != 1) ns = 0;
        pclose(pipe);
    }
    cache[expression] = ns;
    return ns;
}

struct Operands {
    TallixContext context;
    NumberBuffer a, b, result;
    Operands() {
        TallixContextDefault(&context, kTallixKind128);
        TallixFromString(a.get(), kLong, &context);
        TallixFromString(b.get(), kOther, &context);
    }
};

void report(benchmark::State& state, const std::string& peer) {
    state.counters["python_ns"] = pythonNanoseconds(peer);
}

void BM_FromString(benchmark::State& state) {
    Operands o;
    for (auto _ : state) benchmark::DoNotOptimize(TallixFromString(o.result.get(), kLong, &o.context));
    report(state, "c.create_decimal(t)");
}
BENCHMARK(BM_FromString);

void BM_ToString(benchmark::State& state) {
    Operands o;
    char text[34 + 15];
    for (auto _ : state) benchmark::DoNotOptimize(TallixToString(o.a.get(), text, &o.context));
    report(state, "str(a)");
}
BENCHMARK(BM_ToString);

void BM_Compare(benchmark::State& state) {
    Operands o;
    for (auto _ : state) benchmark::DoNotOptimize(TallixCompare(o.result.get(), o.a.get(), o.b.get(), &o.context));
    report(state, "c.compare(a,b)");
}
BENCHMARK(BM_Compare);

void BM_Add(benchmark::State& state) {
    Operands o;
    for (auto _ : state) benchmark::DoNotOptimize(TallixAdd(o.result.get(), o.a.get(), o.b.get(), &o.context));
    report(state, "c.add(a,b)");
}
BENCHMARK(BM_Add);

void BM_Multiply(benchmark::State& state) {
    Operands o;
    for (auto _ : state) benchmark::DoNotOptimize(TallixMultiply(o.result.get(), o.a.get(), o.b.get(), &o.context));
    report(state, "c.multiply(a,b)");
}
BENCHMARK(BM_Multiply);

void BM_Divide(benchmark::State& state) {
    Operands o;
    for (auto _ : state) benchmark::DoNotOptimize(TallixDivide(o.result.get(), o.a.get(), o.b.get(), &o.context));
    report(state, "c.divide(a,b)");
}
BENCHMARK(BM_Divide);

void BM_SquareRoot(benchmark::State& state) {
    Operands o;
    for (auto _ : state) benchmark::DoNotOptimize(TallixSquareRoot(o.result.get(), o.a.get(), &o.context));
    report(state, "c.sqrt(a)");
}
BENCHMARK(BM_SquareRoot);

void BM_Exp(benchmark::State& state) {
    Operands o;
    TallixFromString(o.b.get(), "2.5", &o.context);
    for (auto _ : state) benchmark::DoNotOptimize(TallixExp(o.result.get(), o.b.get(), &o.context));
    report(state, "c.exp(decimal.Decimal('2.5'))");
}
BENCHMARK(BM_Exp);

void BM_Decimal128RoundTrip(benchmark::State& state) {
    Operands o;
    TallixDecimal128 encoded;
    for (auto _ : state) {
        Tallix128FromNumber(&encoded, o.a.get(), &o.context);
        benchmark::DoNotOptimize(Tallix128ToNumber(&encoded, o.result.get()));
    }
}
BENCHMARK(BM_Decimal128RoundTrip);

void BM_Decimal64TextRoundTrip(benchmark::State& state) {
    TallixContext context;
    TallixContextDefault(&context, kTallixKind64);
    TallixDecimal64 encoded;
    char text[16 + 15];
    for (auto _ : state) {
        Tallix64FromString(&encoded, "-1234567.890123456", &context);
        benchmark::DoNotOptimize(Tallix64ToString(&encoded, text, &context));
    }
}
BENCHMARK(BM_Decimal64TextRoundTrip);

}  // namespace
