/*
 * Answers questions about a wide path and creates directories by first turning the path into its
 * UTF-8 name. The two queries share one lstat step, so both describe a symbolic link itself and
 * agree on the error codes; the attribute query puts the code in the thread's last error, while
 * the other two functions return it. Creation asks an optional process-wide probe first.
 */
#include "os/file_attributes.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "os/file.h"
#include "os/last_error.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace {

std::atomic<CreateDirectoryProbe> gCreateDirectoryProbe{nullptr};

bool nativeOf(const char16_t* path, std::string* native) {
    *native = pathFromWide(path);
    return !native->empty();
}

// lstat of a wide path; 0 or a Windows code.
uint32_t statOfLink(const char16_t* path, struct stat* st, std::string* native) {
    if (path == nullptr || path[0] == u'\0') return err::kPathNotFound;
    if (!nativeOf(path, native)) return err::kInvalidName;
    // ENOTDIR arises when a leading component is not a directory, so it is reported as a missing
    // path ahead of the general mapping.
    if (lstat(native->c_str(), st) != 0) return errno == ENOTDIR ? err::kPathNotFound : winErrorFromErrno(errno);
    return 0;
}

}  // namespace

uint32_t getFileAttributesW(const char16_t* path) {
    struct stat st {};
    std::string native;
    uint32_t rc = statOfLink(path, &st, &native);
    if (rc != 0) {
        setLastError(rc);
        return kInvalidFileAttributes;
    }
    if (S_ISDIR(st.st_mode)) return kFileAttributeDirectory;
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        // A dangling link makes stat fail and gives 0x400 alone; a link to a directory gives
        // 0x410.
        bool directory = stat(native.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
        return kFileAttributeReparsePoint | (directory ? kFileAttributeDirectory : 0);
    }
    return kFileAttributeNormal;
}

uint32_t getFileOwnerW(const char16_t* path, uint32_t* owner) {
    struct stat st {};
    std::string native;
    uint32_t rc = statOfLink(path, &st, &native);
    if (rc == 0 && owner != nullptr) *owner = st.st_uid;
    return rc;
}

uint32_t createDirectoryW(const char16_t* path, const AccessSpec* spec) {
    if (path == nullptr || path[0] == u'\0') return err::kPathNotFound;
    std::string native;
    if (!nativeOf(path, &native)) return err::kInvalidName;
    // The pointer is loaded once, so a probe removed by another thread after the test cannot turn
    // into a null call.
    if (CreateDirectoryProbe probe = gCreateDirectoryProbe.load(); probe != nullptr) {
        if (uint32_t rc = probe(native); rc != 0) return rc;
    }
    return createDirectory(native, spec);
}

void setCreateDirectoryProbeForTest(CreateDirectoryProbe probe) { gCreateDirectoryProbe.store(probe); }

}  // namespace hlx::os
