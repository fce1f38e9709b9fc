// Registers the directories of the conversion-table files with the converter core at load: the common
// writable directory (where tables are read and saved) and the install directory (whose "Shared"
// folder holds the shipped copies).
#include <string>

#include "config/product_paths.h"
#include "nls/convert/nl_convert_providers.h"
#include "os/places.h"
#include "platform/init_order.h"

namespace {

std::string commonWritablePath() {
    // The writable-path calls write at most 260 characters of the form (and their terminator).
    char buffer[1024] = {};
    getCommonWritablePath(buffer, nullptr);
    return buffer;
}

std::string installPath() {
    char buffer[1024] = {};
    uint32_t size = sizeof(buffer);
    if (getProductInstallPath(buffer, &size) == 0 && buffer[0] != '\0') return buffer;
    // No recorded install path: the install tree of the places, where the build installs the tables.
    return hlx::os::currentPlaces().install;
}

struct Binding {
    Binding() { nlSetPathsProvider({&commonWritablePath, &installPath}); }
};

__attribute__((init_priority(hlx::init::kNlsCaches))) Binding gBinding;

}  // namespace
