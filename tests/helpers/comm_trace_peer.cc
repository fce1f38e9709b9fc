// Loads the library given as the first argument (its attach reads the communications trace settings),
// writes its own live trace options to <dir>/ready, waits for <dir>/go, then writes its options again to
// <dir>/after and unloads. Each file holds one line: "on=<n> wrap=<n> ssl=<n> rows=<set rows> path=<path>".
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using GetOptions = uint32_t (*)(uint8_t*, uint32_t*, uint8_t*, uint8_t*, const uint32_t*);
using GetFilePath = uint32_t (*)(char16_t*);

std::string optionsLine(GetOptions getOptions, GetFilePath getFilePath) {
    uint8_t on = 0xFF, ssl = 0xFF, filter[40] = {};
    uint32_t wrap = 0;
    uint32_t rc = getOptions(&on, &wrap, &ssl, filter, nullptr);
    std::string line = "rc=" + std::to_string(rc) + " on=" + std::to_string(on) + " wrap=" + std::to_string(wrap) +
                       " ssl=" + std::to_string(ssl) + " rows=";
    for (int row = 0; row < 40; ++row) {
        if (filter[row] != 0) line += std::to_string(row) + ",";
    }
    char16_t path[520] = {};
    getFilePath(path);
    line += " path=";
    for (char16_t* p = path; *p != 0; ++p) line += static_cast<char>(*p < 0x80 ? *p : '?');
    return line;
}

bool writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary);
        out << text << "\n";
        if (!out) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return 3;
    auto getOptions = reinterpret_cast<GetOptions>(dlsym(library, "_Z19getCommTraceOptionsPhPjS_S_PKj"));
    auto getFilePath = reinterpret_cast<GetFilePath>(dlsym(library, "_Z20getCommTraceFilePathPDs"));
    if (getOptions == nullptr || getFilePath == nullptr) return 4;
    std::filesystem::path dir(argv[2]);
    if (!writeFile(dir / "ready", optionsLine(getOptions, getFilePath))) return 5;
    // The test changes the options from its own process, then lets this one go on (bounded wait).
    for (int i = 0; i < 2000 && !std::filesystem::exists(dir / "go"); ++i) usleep(10000);
    if (!writeFile(dir / "after", optionsLine(getOptions, getFilePath))) return 6;
    dlclose(library);
    return 0;
}
