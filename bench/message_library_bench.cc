// Message texts: parsing a catalogue, reading a text by number (wide, and narrow through the ANSI code
// page beside glibc iconv doing the same conversion), and loading a library whose parse is shared.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/code_pages.h"
#include "os/message_catalogue.h"
#include "os/message_library.h"

namespace {

// Texts are numbered 1000 to 2999. The lookups below wrap with the same constant, so they ask only
// for numbers the catalogue holds.
constexpr uint32_t kTexts = 2000;

std::string catalogueText() {
    std::string content = "version 1\n";
    for (uint32_t i = 0; i < kTexts; ++i) {
        // For i = 0 the line starts 1000 = "HLX1000 - The operation. The two escaped bytes are é
        // in UTF-8, so the texts are not pure ASCII and conversion has a character to map.
        content += std::to_string(1000 + i) + " = \"HLX" + std::to_string(1000 + i) +
                   " - The operation on system %1 failed with return code %2 (caf\xC3\xA9).\"\n";
    }
    return content;
}

// A catalogue in a temporary language directory, loaded once for the whole program.
struct Fixture {
    std::string directory;
    std::string library;
    hlx::os::MessageLibrary handle = 0;
    Fixture() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/hlxbench-XXXXXX";
        directory = mkdtemp(pattern);
        std::filesystem::create_directories(directory + "/MRI2924");
        std::ofstream(directory + "/MRI2924/hlxcomsg.cat") << catalogueText();
        // The path differs from the file just written in directory case and extension, so the load
        // relies on the loader mapping one to the other.
        library = directory + "/mri2924/hlxcomsg.dll";
        handle = hlx::os::loadMessageLibrary(library);
    }
    ~Fixture() {
        hlx::os::freeMessageLibrary(handle);
        std::filesystem::remove_all(directory);
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_ParseCatalogue(benchmark::State& state) {
    std::string content = catalogueText();
    for (auto _ : state) {
        // A fresh catalogue for each pass keeps entries from an earlier parse out of this one; its
        // destruction is timed too.
        hlx::os::MessageCatalogue catalogue;
        benchmark::DoNotOptimize(hlx::os::parseMessageCatalogue(content, &catalogue, nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_ParseCatalogue);

void BM_LoadStringW(benchmark::State& state) {
    char16_t buffer[1000];
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hlx::os::loadStringW(fixture().handle, 1000 + (i++ % kTexts), buffer, 1000));
    }
}
BENCHMARK(BM_LoadStringW);

void BM_LoadStringA(benchmark::State& state) {
    hlx::os::setProcessCodePagesForTest(1252, 437);
    char buffer[1000];
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hlx::os::loadStringA(fixture().handle, 1000 + (i++ % kTexts), buffer, 1000));
    }
    // Keeps the 1252 and 437 set above from staying in force for benchmarks that run later.
    hlx::os::setProcessCodePagesForTest(0, 0);
}
BENCHMARK(BM_LoadStringA);

// The peer of BM_LoadStringA: the same text through glibc iconv to CP1252, without the lookup.
void BM_IconvSameText(benchmark::State& state) {
    char16_t wide[1000];
    int32_t units = hlx::os::loadStringW(fixture().handle, 1000, wide, 1000);
    iconv_t cd = iconv_open("CP1252", "UTF-16LE");
    char buffer[1000];
    for (auto _ : state) {
        // iconv advances both pointers and lowers both counts, so all four are set again on each
        // pass; otherwise the second pass would convert nothing. Lengths are in bytes, hence two
        // per UTF-16 unit, and one output byte is held back for the terminator.
        char* in = reinterpret_cast<char*>(wide);
        size_t inLeft = static_cast<size_t>(units) * 2;
        char* out = buffer;
        size_t outLeft = sizeof buffer - 1;
        iconv(cd, &in, &inLeft, &out, &outLeft);
        *out = '\0';
        benchmark::DoNotOptimize(buffer);
    }
    iconv_close(cd);
}
BENCHMARK(BM_IconvSameText);

void BM_LoadAndFreeSharedLibrary(benchmark::State& state) {
    for (auto _ : state) {
        // The fixture's own handle stays open meanwhile, so the free below never gives up the last
        // one.
        hlx::os::MessageLibrary handle = hlx::os::loadMessageLibrary(fixture().library);
        benchmark::DoNotOptimize(handle);
        hlx::os::freeMessageLibrary(handle);
    }
}
BENCHMARK(BM_LoadAndFreeSharedLibrary);

}  // namespace
