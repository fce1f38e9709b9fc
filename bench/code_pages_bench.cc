// Code-page conversion: PiString::toWide, PiWString::toNarrow and NlTrnWideToMultiByte for texts of
// 16 B, 256 B and 4 KiB in 1252 and 932, each beside a direct iconv call on the same input in the
// same run. After the runs the ratio of each to its iconv peer is printed (below 1: faster than
// iconv). The library's calls allocate their result (toWide, toNarrow) where iconv writes into a
// buffer made beforehand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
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

const Sample& sample(uint32_t codePage, size_t bytes) {
    static std::map<std::pair<uint32_t, size_t>, Sample> samples;
    Sample& s = samples[{codePage, bytes}];
    if (!s.narrow.empty()) return s;
    // 1252: Latin text with accented letters; 932: kanji and kana (two bytes) with ASCII.
    const std::string unit = codePage == 932 ? std::string("\x93\xFA\x96\x7B\x8C\xEA\x82\xC5 abc ") : "Gr\xFC\xDF" "e caf\xE9 ";
    while (s.narrow.size() + unit.size() <= bytes) s.narrow += unit;
    while (s.narrow.size() < bytes) s.narrow += 'x';
    const PiString narrow(s.narrow);
    hlx::os::setProcessCodePagesForTest(codePage, 437);
    s.wide = narrow.toWide();
    return s;
}

using hlx::test::Iconv;

void setUp(benchmark::State& state, uint32_t* codePage, size_t* bytes) {
    *codePage = static_cast<uint32_t>(state.range(0));
    *bytes = static_cast<size_t>(state.range(1));
    hlx::os::setProcessCodePagesForTest(*codePage, 437);
}

void BM_PiStringToWide(benchmark::State& state) {
    uint32_t codePage;
    size_t bytes;
    setUp(state, &codePage, &bytes);
    const PiString text(sample(codePage, bytes).narrow);
    for (auto _ : state) {
        PiWString wide = text.toWide();
        benchmark::DoNotOptimize(wide.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_IconvToWide(benchmark::State& state) {
    uint32_t codePage;
    size_t bytes;
    setUp(state, &codePage, &bytes);
    const std::string& text = sample(codePage, bytes).narrow;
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
    setUp(state, &codePage, &bytes);
    const PiWString text(sample(codePage, bytes).wide);
    for (auto _ : state) {
        PiString narrow = text.toNarrow();
        benchmark::DoNotOptimize(narrow.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_NlTrnWideToMultiByte(benchmark::State& state) {
    uint32_t codePage;
    size_t bytes;
    setUp(state, &codePage, &bytes);
    const std::u16string& text = sample(codePage, bytes).wide;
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
    setUp(state, &codePage, &bytes);
    const std::u16string& text = sample(codePage, bytes).wide;
    Iconv cd(iconvName(codePage), "UTF-16LE");
    std::vector<char> out(bytes + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            cd.convert(reinterpret_cast<const char*>(text.c_str()), 2 * (text.size() + 1), out.data(), out.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

const std::vector<std::vector<int64_t>> kArgs = {{1252, 932}, {16, 256, 4096}};
BENCHMARK(BM_PiStringToWide)->ArgsProduct(kArgs);
BENCHMARK(BM_IconvToWide)->ArgsProduct(kArgs);
BENCHMARK(BM_PiWStringToNarrow)->ArgsProduct(kArgs);
BENCHMARK(BM_NlTrnWideToMultiByte)->ArgsProduct(kArgs);
BENCHMARK(BM_IconvToNarrow)->ArgsProduct(kArgs);

}  // namespace

int main(int argc, char** argv) {
    // Each call's time as a ratio of its iconv peer's on the same input.
    std::vector<hlx::bench::RatioPair> pairs;
    const std::pair<const char*, const char*> calls[] = {{"BM_PiStringToWide", "BM_IconvToWide"},
                                                         {"BM_PiWStringToNarrow", "BM_IconvToNarrow"},
                                                         {"BM_NlTrnWideToMultiByte", "BM_IconvToNarrow"}};
    for (const auto& [ours, peer] : calls) {
        for (const char* page : {"1252", "932"}) {
            for (const char* size : {"16", "256", "4096"}) {
                const std::string suffix = std::string("/") + page + "/" + size;
                pairs.push_back({ours + suffix, peer + suffix});
            }
        }
    }
    return hlx::bench::runWithRatios(argc, argv, "ratio to iconv (time of the call / time of iconv on the same input)",
                                     std::move(pairs));
}
