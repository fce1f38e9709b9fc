/*
 * Wraps one descriptor of a log file opened for appending. A successful open must come before
 * writes and seeks, which otherwise fail with an invalid handle error.
 */
#include "os/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/last_error.h"
#include "os/win_errors.h"

namespace hlx::os {

uint32_t AppendFile::open(const std::string& path) {
    // The earlier file goes first, so a failed open leaves the object closed.
    close();
    if (path.empty()) return err::kPathNotFound;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno == ELOOP ? err::kAccessDenied : winErrorFromErrno(errno);
    struct stat st {};
    // Checked on the descriptor, not the path, so the file examined is the one that was opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return err::kAccessDenied;
    }
    fd_ = fd;
    return 0;
}

void AppendFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

uint32_t AppendFile::write(const void* data, uint32_t size) {
    if (fd_ < 0) return err::kInvalidHandle;
    const char* bytes = static_cast<const char*>(data);
    uint32_t done = 0;
    // A write may take only part of the data, so the loop goes on from done. After an error, bytes
    // already written stay in the file.
    while (done < size) {
        const ssize_t n = ::write(fd_, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return winErrorFromErrno(errno);
        if (n == 0) return winErrorFromErrno(EIO);
        done += static_cast<uint32_t>(n);
    }
    return 0;
}

uint32_t AppendFile::seek(int64_t distance, uint32_t method, uint64_t* position) {
    if (fd_ < 0) return err::kInvalidHandle;
    // Indexed by method, hence the range check before use.
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (method > 2) return err::kInvalidParameter;
    const off_t at = ::lseek(fd_, static_cast<off_t>(distance), kWhence[method]);
    if (at < 0) return errno == EINVAL ? err::kInvalidParameter : winErrorFromErrno(errno);
    if (position != nullptr) *position = static_cast<uint64_t>(at);
    return 0;
}

}  // namespace hlx::os
