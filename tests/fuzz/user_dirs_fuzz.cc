// The user-dirs.dirs reader: any text gives the home directory or an absolute path without trailing
// slashes, and never reads out of bounds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "os/shell_folders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string home = "/home/fuzz";
    std::string found = hlx::os::documentsDirectoryOf(std::string_view(reinterpret_cast<const char*>(data), size), home);
    if (found.empty() || found[0] != '/') std::abort();
    if (found.size() > 1 && found.back() == '/') std::abort();
    if (found.find('\0') != std::string::npos) std::abort();
    return 0;
}
