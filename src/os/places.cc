/*
 * Works out from the environment where data lives, and creates and checks the directories that
 * must belong to the caller alone. currentPlaces builds the whole set of paths on each call and
 * keeps no state. The runtime and user-data functions take one path from that set to
 * ensurePrivateDirectory, which recurses up to an existing parent and creates directories on the
 * way back down.
 */
#include "os/places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "os/last_error.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace {

// A variable set to the empty string counts as unset.
std::string envOr(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? std::string(value) : fallback;
}

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? std::string(home) : std::string("/");
}

// Checks one existing directory: a real directory, owned by the caller, closed to others.
uint32_t checkPrivate(const std::string& path) {
    struct stat st {};
    // lstat describes a link itself, so a link to a directory is refused rather than followed.
    if (lstat(path.c_str(), &st) != 0) return winErrorFromErrno(errno);
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) return err::kAccessDenied;
    if (st.st_uid != geteuid()) return err::kAccessDenied;
    // Mode 0755 & 077 leaves 055, so the mode is narrowed to 0700; for 0700 the result is 0 and
    // nothing changes.
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return winErrorFromErrno(errno);
    return 0;
}

}  // namespace

std::string hlxRoot() { return envOr("HLX_ROOT", ""); }

Places currentPlaces() {
    Places places;
    std::string root = hlxRoot();
    if (!root.empty()) {
        places.machineData = joinPath(root, "machine");
        places.userData = joinPath(root, "user");
        places.runtime = joinPath(root, "run");
        places.machineRuntime = joinPath(root, "machine-run");
        places.install = joinPath(root, "install");
        return places;
    }
    places.machineData = "/var/lib/velmora";
    places.userData = joinPath(envOr("XDG_CONFIG_HOME", joinPath(homeDirectory(), ".config")), "velmora");
    std::string runtimeBase = envOr("XDG_RUNTIME_DIR", "");
    places.runtime = runtimeBase.empty() ? "/tmp/velmora-" + std::to_string(geteuid())
                                         : joinPath(runtimeBase, "velmora");
    places.machineRuntime = "/run/velmora";
    places.install = envOr("HLX_INSTALL_DIR", "/opt/velmora");
    return places;
}

// "/a/" and "/b" give "/a/b"; an empty base gives the leaf without its leading slashes, so "" and
// "/b" give "b".
std::string joinPath(std::string_view base, std::string_view leaf) {
    std::string out(base);
    while (!leaf.empty() && leaf.front() == '/') leaf.remove_prefix(1);
    if (out.empty()) return std::string(leaf);
    if (out.back() != '/' && !leaf.empty()) out.push_back('/');
    out.append(leaf);
    return out;
}

uint32_t ensurePrivateDirectory(const std::string& path) {
    if (path.empty() || path.front() != '/') return err::kInvalidParameter;
    if (mkdir(path.c_str(), 0700) == 0) return checkPrivate(path);
    if (errno == EEXIST) return checkPrivate(path);
    if (errno != ENOENT) return winErrorFromErrno(errno);
    // Create the missing parents; only the leaf must be private (a parent may be a shared place such
    // as /tmp, which is checked by the kernel's own rules).
    std::string::size_type slash = path.find_last_of('/');
    // A slash at 0 means that the parent is the root, where the recursion has to end.
    if (slash == 0 || slash == std::string::npos) return winErrorFromErrno(ENOENT);
    std::string parent = path.substr(0, slash);
    struct stat st {};
    if (lstat(parent.c_str(), &st) != 0) {
        uint32_t rc = ensurePrivateDirectory(parent);
        if (rc != 0) return rc;
    }
    // Another process may have created the directory since the first attempt, so EEXIST is
    // accepted and checkPrivate decides.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return winErrorFromErrno(errno);
    return checkPrivate(path);
}

uint32_t ensureRuntimeDirectory(std::string* path) {
    Places places = currentPlaces();
    // Set before the check, so the caller gets the path even on failure.
    if (path != nullptr) *path = places.runtime;
    return ensurePrivateDirectory(places.runtime);
}

uint32_t ensureUserDataDirectory(std::string* path) {
    Places places = currentPlaces();
    if (path != nullptr) *path = places.userData;
    return ensurePrivateDirectory(places.userData);
}

}  // namespace hlx::os
