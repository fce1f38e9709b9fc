// Applies an access spec to a directory and exits with the Windows code of the result.
//
//   apply_directory_access <path> <octal mode> [<uid>]
//
// With a uid (when started by root) the program first becomes that user, so that the refusal of
// another user's directory can be tested.
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/access_spec.h"

int main(int argc, char** argv) {
    if (argc < 3) return 100;
    if (argc > 3) {
        auto id = static_cast<uid_t>(std::strtoul(argv[3], nullptr, 10));
        if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0) return 101;
    }
    hlx::os::AccessSpec spec;
    spec.owner = hlx::os::effectiveUserId();
    spec.mode = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 8));
    uint32_t rc = hlx::os::applyAccessToDirectory(argv[1], spec);
    return rc > 99 ? 99 : static_cast<int>(rc);
}
