#include "os/access_spec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/last_error.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace {

constexpr mode_t kModeBits = 07777;

// Gives the open directory the owner and mode of the access rule. Only root may give an object to another user.
uint32_t applyToOpenDirectory(int fd, const AccessSpec& spec) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return winErrorFromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return err::kDirectory;
    if (st.st_uid != geteuid() && geteuid() != 0) return err::kAccessDenied;
    if (st.st_uid != spec.owner) {
        if (geteuid() != 0) return err::kAccessDenied;
        if (fchown(fd, spec.owner, static_cast<gid_t>(-1)) != 0) return winErrorFromErrno(errno);
    }
    if (fchmod(fd, static_cast<mode_t>(spec.mode) & kModeBits) != 0) return winErrorFromErrno(errno);
    return 0;
}

int openDirectoryNoFollow(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

uint32_t effectiveUserId() { return geteuid(); }

bool isSuperUser() { return geteuid() == 0; }

uint32_t createDirectory(const std::string& path, const AccessSpec* spec) {
    if (path.empty()) return err::kPathNotFound;
    // Made private first, so that the directory is never more open than its spec, whatever the umask.
    if (mkdir(path.c_str(), 0700) != 0) {
        if (errno == EEXIST) return err::kAlreadyExists;
        if (errno == ENOENT || errno == ENOTDIR) return err::kPathNotFound;
        return winErrorFromErrno(errno);
    }
    if (spec == nullptr) return 0;
    int fd = openDirectoryNoFollow(path);
    if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? err::kAccessDenied : winErrorFromErrno(errno);
    uint32_t rc = applyToOpenDirectory(fd, *spec);
    close(fd);
    return rc;
}

uint32_t applyAccessToDirectory(const std::string& path, const AccessSpec& spec) {
    int fd = openDirectoryNoFollow(path);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR) return err::kDirectory;
        return winErrorFromErrno(errno);
    }
    uint32_t rc = applyToOpenDirectory(fd, spec);
    close(fd);
    return rc;
}

}  // namespace hlx::os
