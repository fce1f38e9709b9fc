/*
 * Creates files under fresh unique names, copies regular files into them, and renames or removes
 * files. A copy is read whole into memory, written to a new file, flushed with fsync and only
 * then, in copyFilePrivate, renamed over the target. When a write or that rename fails, the new
 * file is unlinked, so that no partial copy stays behind.
 */
#include "os/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "os/last_error.h"
#include "os/win_errors.h"

namespace hlx::os {
namespace {

constexpr size_t kMaxCopy = 64u * 1024 * 1024;

uint32_t readRegularFile(const std::string& source, std::vector<char>* bytes) {
    // O_NOFOLLOW makes open fail with ELOOP when the last path component is a link, which is
    // reported as access denied.
    const int fd = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? err::kAccessDenied : winErrorFromErrno(errno);
    struct stat st {};
    uint32_t rc = 0;
    // fstat looks at the open descriptor, so the checks apply to the very file that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxCopy) {
        rc = err::kAccessDenied;
    }
    char chunk[8192];
    while (rc == 0) {
        const ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) rc = winErrorFromErrno(errno);
        if (n <= 0) break;
        bytes->insert(bytes->end(), chunk, chunk + n);
        // The file may grow after fstat, so the limit is checked again; at most one chunk beyond
        // it is held.
        if (bytes->size() > kMaxCopy) rc = err::kAccessDenied;
    }
    ::close(fd);
    return rc;
}

uint32_t writeAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno; treating it as EIO keeps the loop from spinning.
        if (n <= 0) return winErrorFromErrno(n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0 ? 0 : winErrorFromErrno(errno);
}

}  // namespace

uint32_t createUniqueFile(const std::string& directory, std::string_view prefix, std::string_view suffix,
                          const void* data, size_t size, std::string* path) {
    // The X's are replaced in place, and the suffix length tells mkostemps where they end: 4 for
    // ".tmp".
    std::string name = directory + "/" + std::string(prefix) + "XXXXXX" + std::string(suffix);
    // mkostemps: O_CREAT | O_EXCL, mode 0600, a final component that is never a followed link.
    const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) return winErrorFromErrno(errno);
    uint32_t rc = writeAll(fd, static_cast<const char*>(data), size);
    ::close(fd);
    if (rc != 0) {
        ::unlink(name.c_str());
        return rc;
    }
    *path = std::move(name);
    return 0;
}

uint32_t copyToUniqueFile(const std::string& source, const std::string& directory, std::string_view prefix,
                          std::string_view suffix, std::string* path) {
    std::vector<char> bytes;
    const uint32_t rc = readRegularFile(source, &bytes);
    if (rc != 0) return rc;
    return createUniqueFile(directory, prefix, suffix, bytes.data(), bytes.size(), path);
}

uint32_t copyFilePrivate(const std::string& source, const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary;
    // The temporary sits beside the target because rename cannot cross file systems: for "/a/b" it
    // is "/a/.b." plus six characters.
    uint32_t rc = copyToUniqueFile(source, directory, "." + leaf + ".", "", &temporary);
    if (rc != 0) return rc;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        rc = winErrorFromErrno(errno);
        ::unlink(temporary.c_str());
    }
    return rc;
}

uint32_t replaceFileWith(const std::string& source, const std::string& target) {
    return ::rename(source.c_str(), target.c_str()) == 0 ? 0 : winErrorFromErrno(errno);
}

// A name that is already gone counts as success.
uint32_t removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : winErrorFromErrno(errno);
}

}  // namespace hlx::os
