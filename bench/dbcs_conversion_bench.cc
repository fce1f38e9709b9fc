// The double-byte, composite, string and bidirectional conversions beside their peers on the same
// bytes:
// - the composites 37 -> 1208 and 1208 -> 37 on 64 B and 64 KiB beside glibc iconv's IBM037 <-> UTF-8
//   (goal: within 2x);
// - mixedEbcdicToUnicode 930 -> 13488 and unicodeToMixedEbcdic 13488 -> 930 beside iconv's IBM930
//   (goal: at least iconv's speed);
// - PiString::convert of 8- to 32-byte strings from 1 and 8 threads beside convert on a cached
//   converter, which shows what a string conversion pays per call for its converter request and its
//   system object (goal: within 2x);
// - nlHostBidiTransform 420 -> 13488 on 80-character lines beside ICU's ubidi reordering and
//   u_shapeArabic on the same text (reported, no goal).
// The tables are the build's generated ones. After the runs each is printed as a ratio of its peer.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ubidi.h>
#include <unicode/ushape.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "nls/bidi/bidi_code_sets.h"
#include "nls/bidi/nl_host_bidi_transform.h"
#include "nls/convert/nl_convert_providers.h"
#include "nls/convert/pi_nl_converter.h"
#include "platform/pi_string.h"

namespace {

std::string sharedTables() { return std::string(HLX_BINARY_DIR) + "/nltables/Shared"; }

struct Setup {
    Setup() { nlSetPathsProvider({&sharedTables, [] { return std::string(); }}); }
};
const Setup setup;

PiNlConverter* converter(uint32_t source, uint32_t target) {
    return PiNlConverter::getConverter(source, target, 1, nlPadRecords[0], nullptr, kNlOptNoSystemObject);
}

std::vector<uint8_t> viaIconv(const char* from, const char* to, const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out(in.size() * 4 + 16);
    iconv_t cd = iconv_open(to, from);
    char* i = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
    size_t il = in.size();
    char* o = reinterpret_cast<char*>(out.data());
    size_t ol = out.size();
    iconv(cd, &i, &il, &o, &ol);
    iconv(cd, nullptr, nullptr, &o, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

// Text of the size in the CCSID: Latin text for 37 and 1208, Japanese with shift runs for 930 and
// its UCS-2 for 13488 (whole characters and runs only, so the peers convert the same bytes).
std::vector<uint8_t> text(uint32_t ccsid, size_t size) {
    std::u16string pattern;
    if (ccsid == 37 || ccsid == 1208) pattern = u"The quick brown fox jumps over the lazy dog 0123456789. ";
    else pattern = u"ABC \u65E5\u672C\u8A9E\u306E\u6587\u7AE0 123 \u30AB\u30BF\u30AB\u30CA \u6F22\u5B57 ";
    std::vector<uint8_t> unit;
    for (char16_t c : pattern) {
        unit.push_back(static_cast<uint8_t>(c >> 8));
        unit.push_back(static_cast<uint8_t>(c));
    }
    const char* encoding = ccsid == 37 ? "IBM037" : ccsid == 1208 ? "UTF-8" : ccsid == 930 ? "IBM930" : "UTF-16BE";
    const std::vector<uint8_t> piece = viaIconv("UTF-16BE", encoding, unit);
    std::vector<uint8_t> out;
    while (out.size() + piece.size() <= size) out.insert(out.end(), piece.begin(), piece.end());
    if (out.empty()) out = piece;
    return out;
}

const char* iconvName(uint32_t ccsid) {
    switch (ccsid) {
        case 37: return "IBM037";
        case 1208: return "UTF-8";
        case 930: return "IBM930";
        default: return "UTF-16BE";
    }
}

void Convert(benchmark::State& state, uint32_t source, uint32_t target) {
    const auto in = text(source, static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> out(in.size() * 4 + 16);
    PiNlConverter* c = converter(source, target);
    NlConvertResult result{};
    for (auto _ : state) {
        c->convert(in.data(), out.data(), static_cast<uint32_t>(in.size()), static_cast<uint32_t>(out.size()), &result);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void Iconv(benchmark::State& state, uint32_t source, uint32_t target) {
    auto in = text(source, static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> out(in.size() * 4 + 16);
    iconv_t cd = iconv_open(iconvName(target), iconvName(source));
    for (auto _ : state) {
        char* i = reinterpret_cast<char*>(in.data());
        size_t il = in.size();
        char* o = reinterpret_cast<char*>(out.data());
        size_t ol = out.size();
        iconv(cd, &i, &il, &o, &ol);
        iconv(cd, nullptr, nullptr, &o, &ol);
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

BENCHMARK_CAPTURE(Convert, composite_37_1208, 37, 1208)->Arg(64)->Arg(64 << 10);
BENCHMARK_CAPTURE(Iconv, IBM037_UTF8, 37, 1208)->Arg(64)->Arg(64 << 10);
BENCHMARK_CAPTURE(Convert, composite_1208_37, 1208, 37)->Arg(64)->Arg(64 << 10);
BENCHMARK_CAPTURE(Iconv, UTF8_IBM037, 1208, 37)->Arg(64)->Arg(64 << 10);
BENCHMARK_CAPTURE(Convert, mixedEbcdicToUnicode_930_13488, 930, 13488)->Arg(64)->Arg(64 << 10);
BENCHMARK_CAPTURE(Iconv, IBM930_UTF16BE, 930, 13488)->Arg(64)->Arg(64 << 10);
BENCHMARK_CAPTURE(Convert, unicodeToMixedEbcdic_13488_930, 13488, 930)->Arg(64)->Arg(64 << 10);
BENCHMARK_CAPTURE(Iconv, UTF16BE_IBM930, 13488, 930)->Arg(64)->Arg(64 << 10);

// Short strings of 37 to 1252: PiString::convert (a converter request and a system object per call)
// beside convert on the cached converter.
std::vector<PiString> shortStrings() {
    std::vector<PiString> strings;
    for (size_t n = 8; n <= 32; n += 8) {
        const auto bytes = text(37, 64);
        PiString s(reinterpret_cast<const char*>(bytes.data()), n);
        s.codePage = 37;
        strings.push_back(s);
    }
    return strings;
}

void StringConvert(benchmark::State& state) {
    const std::vector<PiString> strings = shortStrings();
    size_t k = 0;
    for (auto _ : state) {
        PiString out = strings[k++ % strings.size()].convert(1252);
        benchmark::DoNotOptimize(out.data());
    }
}

void CachedConvert(benchmark::State& state) {
    const std::vector<PiString> strings = shortStrings();
    PiNlConverter* c = converter(37, 1252);
    uint8_t out[64];
    NlConvertResult result{};
    size_t k = 0;
    for (auto _ : state) {
        const PiString& s = strings[k++ % strings.size()];
        c->convert(reinterpret_cast<const uint8_t*>(s.data()), out, static_cast<uint32_t>(s.size()), sizeof out,
                   &result);
        benchmark::DoNotOptimize(out);
    }
}

BENCHMARK(StringConvert)->Threads(1)->Threads(8);
BENCHMARK(CachedConvert)->Threads(1)->Threads(8);

// An 80-character line of Arabic words, Latin text and digits, as 420 bytes and as UCS-2.
std::u16string arabicLine() {
    const std::u16string words = u"\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 abc 123 ";
    std::u16string line;
    while (line.size() < 80) line += words;
    line.resize(80);
    return line;
}

void HostBidiTransform(benchmark::State& state) {
    std::vector<uint8_t> source;
    for (char16_t c : arabicLine()) source.push_back(hlx::bidi::charToByte(hlx::bidi::TableSet::kHost, 0, c));
    std::vector<uint8_t> target(source.size() * 2);
    for (auto _ : state) {
        uint32_t sourceType = 0, targetType = 0, length = 0, reserved = 0, rc = 0;
        nlHostBidiTransform(420, &sourceType, source.data(), static_cast<uint32_t>(source.size()), 13488, &targetType,
                            static_cast<uint32_t>(target.size()), target.data(), &length, &reserved, &rc);
        benchmark::DoNotOptimize(target.data());
    }
}

void IcuBidiAndShaping(benchmark::State& state) {
    const std::u16string line = arabicLine();
    const auto n = static_cast<int32_t>(line.size());
    std::vector<UChar> in(line.begin(), line.end()), shaped(line.size()), out(line.size());
    UBiDi* bidi = ubidi_openSized(n, 0, nullptr);
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        u_shapeArabic(in.data(), n, shaped.data(), n, U_SHAPE_LETTERS_SHAPE | U_SHAPE_TEXT_DIRECTION_LOGICAL,
                      &status);
        ubidi_setPara(bidi, shaped.data(), n, UBIDI_LTR, nullptr, &status);
        ubidi_writeReordered(bidi, out.data(), n, UBIDI_DO_MIRRORING, &status);
        benchmark::DoNotOptimize(out.data());
    }
    ubidi_close(bidi);
}

BENCHMARK(HostBidiTransform);
BENCHMARK(IcuBidiAndShaping);

}  // namespace

int main(int argc, char** argv) {
    std::vector<hlx::bench::RatioPair> pairs;
    const struct {
        const char* ours;
        const char* peer;
        double goal;
    } routines[] = {
        {"composite_37_1208", "IBM037_UTF8", 2.0},
        {"composite_1208_37", "UTF8_IBM037", 2.0},
        {"mixedEbcdicToUnicode_930_13488", "IBM930_UTF16BE", 1.0},
        {"unicodeToMixedEbcdic_13488_930", "UTF16BE_IBM930", 1.0},
    };
    for (const auto& r : routines) {
        for (const char* size : {"/64", "/65536"}) {
            pairs.push_back({std::string("Convert/") + r.ours + size, std::string("Iconv/") + r.peer + size, r.goal});
        }
    }
    for (const char* threads : {"/threads:1", "/threads:8"}) {
        pairs.push_back({std::string("StringConvert") + threads, std::string("CachedConvert") + threads, 2.0});
    }
    pairs.push_back({"HostBidiTransform", "IcuBidiAndShaping", 0});
    return hlx::bench::runWithRatios(argc, argv, "ratios (time / peer's time on the same work)", std::move(pairs));
}
