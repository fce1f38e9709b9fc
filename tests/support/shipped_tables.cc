/*
 * Copies the .tbl files from the build tree's table directory into the current install directory,
 * overwriting older copies. The target depends on the root in force at the call, so the root must
 * be set first.
 */
#include "support/shipped_tables.h"

#include <filesystem>
#include <string>

#include "os/places.h"

namespace fs = std::filesystem;

namespace hlx::test {

int installShippedTables() {
    const fs::path target = fs::path(hlx::os::currentPlaces().install) / "Shared";
    fs::create_directories(target);
    int count = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(std::string(HLX_BINARY_DIR) + "/nltables/Shared")) {
        if (file.path().extension() != ".tbl") continue;
        fs::copy_file(file.path(), target / file.path().filename(), fs::copy_options::overwrite_existing);
        ++count;
    }
    return count;
}

}  // namespace hlx::test
