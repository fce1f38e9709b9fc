#include "os/file_attributes.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "os/code_pages.h"
#include "os/last_error.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace {

std::atomic<CreateDirectoryProbe> gCreateDirectoryProbe{nullptr};

// lstat of a wide path; 0 or a Windows code.
uint32_t statOfLink(const char16_t* path, struct stat* st, std::string* native) {
    if (path == nullptr || path[0] == u'\0') return err::kPathNotFound;
    if (!nativePath(path, native)) return err::kInvalidName;
    if (lstat(native->c_str(), st) != 0) return errno == ENOTDIR ? err::kPathNotFound : winErrorFromErrno(errno);
    return 0;
}

}  // namespace

bool nativePath(std::u16string_view path, std::string* native) {
    native->clear();
    if (path.empty()) return true;
    if (path.find(u'\0') != std::u16string_view::npos || path.size() > 0x7FFFFFFF / 3) return false;
    int32_t length = static_cast<int32_t>(path.size());
    int32_t bytes = wideCharToMultiByte(kCpUtf8, kWcErrInvalidChars, path.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    native->resize(static_cast<size_t>(bytes));
    return wideCharToMultiByte(kCpUtf8, kWcErrInvalidChars, path.data(), length, native->data(), bytes, nullptr,
                               nullptr) == bytes;
}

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
    if (!nativePath(path, &native)) return err::kInvalidName;
    if (CreateDirectoryProbe probe = gCreateDirectoryProbe.load(); probe != nullptr) {
        if (uint32_t rc = probe(native); rc != 0) return rc;
    }
    return createDirectory(native, spec);
}

void setCreateDirectoryProbeForTest(CreateDirectoryProbe probe) { gCreateDirectoryProbe.store(probe); }

}  // namespace hlx::os
