// Code-page conversion: PiString::toWide, PiWString::toNarrow and NlTrnWideToMultiByte for texts of
// 16 B, 256 B and 4 KiB in 1252 and 932 (the third argument: 0 a text with a letter beyond ASCII every
// few characters, 1 a mostly-ASCII text), each beside a direct iconv call on the same input in the
// same run, and the decoding of the mostly-ASCII 1252 text beside a memcpy of its output. After the
// runs the ratio of each to its peer is printed (below 1: faster than the peer). The library's calls
// allocate their result (toWide, toNarrow) where iconv writes into a buffer made beforehand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "bench_ratios.h"
#include "os/code_pages.h"
#include "platform/nl_trn.h"
#include "support/iconv_peer.h"
#include "platform/pi_string.h"

namespace {

const char* iconvName(uint32_t codePage) { return codePage == 932 ? "CP932" : "CP1252"; }

// A text of exactly `bytes` bytes in the code page (whole characters), and its wide form.
struct Sample {
    std::string narrow;
    std::u16string wide;
};

const Sample& sample(uint32_t codePage, size_t bytes, int kind) {
    static std::map<std::tuple<uint32_t, size_t, int>, Sample> samples;
    Sample& s = samples[{codePage, bytes, kind}];
    if (!s.narrow.empty()) return s;
    // 1252: Latin text with accented letters; 932: kanji and kana (two bytes) with ASCII. Mostly ASCII:
    // one such character in a sentence.
    std::string unit = codePage == 932 ? std::string("\x93\xFA\x96\x7B\x8C\xEA\x82\xC5 abc ") : "Gr\xFC\xDF" "e caf\xE9 ";
    if (kind == 1) {
        unit = std::string("The host system answered the signon request in time; ") +
               (codePage == 932 ? "\x93\xFA " : "caf\xE9 ");
    }
    while (s.narrow.size() + unit.size() <= bytes) s.narrow += unit;
    while (s.narrow.size() < bytes) s.narrow += 'x';
    const PiString narrow(s.narrow);
    hlx::os::setProcessCodePagesForTest(codePage, 437);
    s.wide = narrow.toWide();
    return s;
}

using hlx::test::Iconv;

const Sample& setUp(benchmark::State& state, uint32_t* codePage, size_t* bytes) {
    *codePage = static_cast<uint32_t>(state.range(0));
    *bytes = static_cast<size_t>(state.range(1));
    const Sample& s = sample(*codePage, *bytes, static_cast<int>(state.range(2)));
    hlx::os::setProcessCodePagesForTest(*codePage, 437);
    return s;
}

void BM_PiStringToWide(benchmark::State& state) {
    uint32_t codePage;
    size_t bytes;
    const PiString text(setUp(state, &codePage, &bytes).narrow);
    for (auto _ : state) {
        PiWString wide = text.toWide();
        benchmark::DoNotOptimize(wide.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_IconvToWide(benchmark::State& state) {
    uint32_t codePage;
    size_t bytes;
    const std::string& text = setUp(state, &codePage, &bytes).narrow;
    Iconv cd("UTF-16LE", iconvName(codePage));
    std::vector<char> out(2 * text.size() + 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cd.convert(text.data(), text.size() + 1, out.data(), out.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_PiWStringToNarrow(benchmark::State& state) {
    uint32_t codePage;
    size_t bytes;
    const PiWString text(setUp(state, &codePage, &bytes).wide);
    for (auto _ : state) {
        PiString narrow = text.toNarrow();
        benchmark::DoNotOptimize(narrow.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_NlTrnWideToMultiByte(benchmark::State& state) {
    uint32_t codePage;
    size_t bytes;
    const std::u16string& text = setUp(state, &codePage, &bytes).wide;
    std::vector<char> out(bytes + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            NlTrnWideToMultiByte(codePage, text.c_str(), static_cast<uint32_t>(out.size()), out.data(), nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_IconvToNarrow(benchmark::State& state) {
    uint32_t codePage;
    size_t bytes;
    const std::u16string& text = setUp(state, &codePage, &bytes).wide;
    Iconv cd(iconvName(codePage), "UTF-16LE");
    std::vector<char> out(bytes + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            cd.convert(reinterpret_cast<const char*>(text.c_str()), 2 * (text.size() + 1), out.data(), out.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The conversion alone, into a buffer made beforehand.
void BM_MultiByteToWideChar(benchmark::State& state) {
    uint32_t codePage;
    size_t bytes;
    const std::string& text = setUp(state, &codePage, &bytes).narrow;
    std::vector<char16_t> out(text.size() + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(hlx::os::multiByteToWideChar(codePage, 0, text.c_str(),
                                                              static_cast<int32_t>(text.size() + 1), out.data(),
                                                              static_cast<int32_t>(out.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The floor of a decoding: copying its output (two bytes a character, the terminator included).
void BM_MemcpyOfTheOutput(benchmark::State& state) {
    uint32_t codePage;
    size_t bytes;
    const std::u16string& wide = setUp(state, &codePage, &bytes).wide;
    std::vector<char16_t> out(wide.size() + 1);
    for (auto _ : state) {
        std::memcpy(out.data(), wide.c_str(), 2 * (wide.size() + 1));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

const std::vector<std::vector<int64_t>> kArgs = {{1252, 932}, {16, 256, 4096}, {0, 1}};
BENCHMARK(BM_PiStringToWide)->ArgsProduct(kArgs);
BENCHMARK(BM_IconvToWide)->ArgsProduct(kArgs);
BENCHMARK(BM_PiWStringToNarrow)->ArgsProduct(kArgs);
BENCHMARK(BM_NlTrnWideToMultiByte)->ArgsProduct(kArgs);
BENCHMARK(BM_IconvToNarrow)->ArgsProduct(kArgs);
BENCHMARK(BM_MultiByteToWideChar)->ArgsProduct({{1252}, {16, 256, 4096}, {1}});
BENCHMARK(BM_MemcpyOfTheOutput)->ArgsProduct({{1252}, {16, 256, 4096}, {1}});

}  // namespace

int main(int argc, char** argv) {
    // Each call's time as a ratio of its iconv peer's on the same input: in 1252 at most half of it.
    std::vector<hlx::bench::RatioPair> pairs;
    const std::pair<const char*, const char*> calls[] = {{"BM_PiStringToWide", "BM_IconvToWide"},
                                                         {"BM_PiWStringToNarrow", "BM_IconvToNarrow"},
                                                         {"BM_NlTrnWideToMultiByte", "BM_IconvToNarrow"}};
    for (const auto& [ours, peer] : calls) {
        for (const char* page : {"1252", "932"}) {
            for (const char* size : {"16", "256", "4096"}) {
                for (const char* kind : {"0", "1"}) {
                    const std::string suffix = std::string("/") + page + "/" + size + "/" + kind;
                    pairs.push_back({ours + suffix, peer + suffix, std::string(page) == "1252" ? 0.5 : 0});
                }
            }
        }
    }
    // Decoding mostly-ASCII text at a quarter of the speed of copying its output or better (toWide
    // also allocates and clears its result).
    for (const char* size : {"16", "256", "4096"}) {
        const std::string suffix = std::string("/1252/") + size + "/1";
        pairs.push_back({"BM_MultiByteToWideChar" + suffix, "BM_MemcpyOfTheOutput" + suffix, 4});
        pairs.push_back({"BM_PiStringToWide" + suffix, "BM_MemcpyOfTheOutput" + suffix, 0});
    }
    return hlx::bench::runWithRatios(argc, argv, "ratio to the peer (time of the call / time of iconv or memcpy on the same input)",
                                     std::move(pairs));
}
