// Where the library reads and writes outside the process.
//
// One environment variable, HLX_ROOT, relocates all of it (tests give each case its own root). Without
// it: machine-wide data in /var/lib/velmora, per-user data in $XDG_CONFIG_HOME/velmora (or
// ~/.config/velmora), runtime objects in $XDG_RUNTIME_DIR/velmora (or /tmp/velmora-<uid>), machine-wide
// runtime data in /run/velmora, the install in /opt/velmora. The places are read anew on every call, so a changed HLX_ROOT takes effect at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hlx::os {

struct Places {
    std::string machineData;  // machine-wide stores (the local-machine hive, shared data)
    std::string userData;     // the current user's stores (the current-user hive, per-user files)
    std::string runtime;      // named objects, daemon sockets, volatile stores; gone after a restart
    std::string machineRuntime;  // machine-wide data that is gone after a restart (volatile keys)
    std::string install;      // the installed product (programs, message catalogues, tables)
};

Places currentPlaces();

// The relocation root, or empty when HLX_ROOT is not set.
std::string hlxRoot();

// Joins two file-path parts with one '/'. (Registry paths keep their backslashes and never come here.)
std::string joinPath(std::string_view base, std::string_view leaf);

// Makes sure that `path` is a directory private to the calling user: creates it (and missing parents)
// with mode 0700, refuses a symbolic link or a directory owned by another user (5), and narrows the mode
// of an own directory that others could enter. Returns 0 or a Windows error code.
uint32_t ensurePrivateDirectory(const std::string& path);

// The same for the runtime and per-user directories of currentPlaces().
uint32_t ensureRuntimeDirectory(std::string* path = nullptr);
uint32_t ensureUserDataDirectory(std::string* path = nullptr);

}  // namespace hlx::os
