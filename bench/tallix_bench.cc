// Decimal arithmetic: the DECFLOAT paths of the database conversion code (text to number, number
// to text, comparison, decimal64 and decimal128 encoding and decoding) and the common operations
// under the 34-digit context, each beside the same work in Python's decimal module, timed once by
// python3 and reported as the counter "python_ns" (nanoseconds per operation), so that the ratio
// shows. Text of up to 37 digits and comparisons of up to 34 digits use no heap.
//
// Add, multiply and divide under the 16-digit and the 34-digit contexts are also measured beside
// GCC's _Decimal64 and _Decimal128 on the same operands, called from a C file (decimal_peer.c, built
// where the compiler has the types), and the ratios printed after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench_ratios.h"
#include "database/decimal/tallix_interchange.h"
#include "database/decimal/tallix_operations.h"
#if HLX_HAVE_C_DECIMAL
#include "decimal_peer.h"
#endif

namespace {

using hlx::decimal::NumberBuffer;

const char* kLong = "1234567890123456.789012345678901234";
const char* kOther = "-987654321098765432.1098765432109876";
// The 16-digit operands of the decimal64 context (as in the C peer).
const char* kShort = "1234567890.123456";
const char* kShortOther = "-987654.3210987654";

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
    explicit Operands(int32_t kind = kTallixKind128) {
        TallixContextDefault(&context, kind);
        TallixFromString(a.get(), kind == kTallixKind64 ? kShort : kLong, &context);
        TallixFromString(b.get(), kind == kTallixKind64 ? kShortOther : kOther, &context);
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

using Operation = TallixNumber* (*)(TallixNumber*, const TallixNumber*, const TallixNumber*, TallixContext*);

void operate(benchmark::State& state, int32_t kind, Operation operation) {
    Operands o(kind);
    for (auto _ : state) benchmark::DoNotOptimize(operation(o.result.get(), o.a.get(), o.b.get(), &o.context));
}
void BM_Add64(benchmark::State& state) { operate(state, kTallixKind64, TallixAdd); }
void BM_Multiply64(benchmark::State& state) { operate(state, kTallixKind64, TallixMultiply); }
void BM_Divide64(benchmark::State& state) { operate(state, kTallixKind64, TallixDivide); }
BENCHMARK(BM_Add64);
BENCHMARK(BM_Multiply64);
BENCHMARK(BM_Divide64);

#if HLX_HAVE_C_DECIMAL
void peer(benchmark::State& state, void (*operation)()) {
    for (auto _ : state) operation();
}
void BM_PeerAdd64(benchmark::State& state) { peer(state, decimalPeerAdd64); }
void BM_PeerMultiply64(benchmark::State& state) { peer(state, decimalPeerMultiply64); }
void BM_PeerDivide64(benchmark::State& state) { peer(state, decimalPeerDivide64); }
void BM_PeerAdd128(benchmark::State& state) { peer(state, decimalPeerAdd128); }
void BM_PeerMultiply128(benchmark::State& state) { peer(state, decimalPeerMultiply128); }
void BM_PeerDivide128(benchmark::State& state) { peer(state, decimalPeerDivide128); }
BENCHMARK(BM_PeerAdd64);
BENCHMARK(BM_PeerMultiply64);
BENCHMARK(BM_PeerDivide64);
BENCHMARK(BM_PeerAdd128);
BENCHMARK(BM_PeerMultiply128);
BENCHMARK(BM_PeerDivide128);
#endif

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

int main(int argc, char** argv) {
    return hlx::bench::runWithRatios(argc, argv, "ratio to GCC's _Decimal64 and _Decimal128 (time of the call / time of the peer)",
                                     {{"BM_Add64", "BM_PeerAdd64", 1.5},
                                      {"BM_Multiply64", "BM_PeerMultiply64", 1.5},
                                      {"BM_Divide64", "BM_PeerDivide64", 3},
                                      {"BM_Add", "BM_PeerAdd128", 1.5},
                                      {"BM_Multiply", "BM_PeerMultiply128", 1.5},
                                      {"BM_Divide", "BM_PeerDivide128", 3}});
}
