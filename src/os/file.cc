#include "os/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/last_error.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace {

uint32_t errnoCode() { return winErrorFromErrno(errno); }

}  // namespace

uint32_t File::openExisting(const std::string& path, bool writable) {
    close();
    // O_NONBLOCK keeps a FIFO from blocking the open; the file must turn out regular anyway.
    int flags = (writable ? O_RDWR | O_NOFOLLOW : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) return errnoCode();
    return finishOpen(fd, writable, writable);
}

uint32_t File::openOrCreate(const std::string& path) {
    close();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return errnoCode();
    return finishOpen(fd, true, true);
}

uint32_t File::finishOpen(int fd, bool writable, bool checkOwner) {
    struct stat st {};
    uint32_t rc = 0;
    if (fstat(fd, &st) != 0) {
        rc = errnoCode();
    } else if (!S_ISREG(st.st_mode) || (checkOwner && st.st_uid != geteuid())) {
        rc = err::kAccessDenied;
    } else {
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) rc = errnoCode();
    }
    if (rc != 0) {
        ::close(fd);
        return rc;
    }
    fd_ = fd;
    writable_ = writable;
    return 0;
}

void File::close() {
    if (fd_ >= 0) ::close(fd_);  // a failing close leaves nothing to undo
    fd_ = -1;
    writable_ = false;
}

uint32_t File::readAt(uint64_t offset, void* data, uint32_t size) const {
    if (fd_ < 0) return err::kInvalidHandle;
    auto* out = static_cast<char*>(data);
    uint32_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errnoCode();
        }
        if (n == 0) return err::kHandleEof;
        done += static_cast<uint32_t>(n);
    }
    return 0;
}

uint32_t File::writeAt(uint64_t offset, const void* data, uint32_t size) {
    if (fd_ < 0) return err::kInvalidHandle;
    if (!writable_) return err::kAccessDenied;
    const auto* in = static_cast<const char*>(data);
    uint32_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd_, in + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errnoCode();
        }
        done += static_cast<uint32_t>(n);
    }
    return 0;
}

uint64_t File::size() const {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

uint32_t File::truncate(uint64_t size) {
    if (fd_ < 0) return err::kInvalidHandle;
    if (!writable_) return err::kAccessDenied;
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? 0 : errnoCode();
}

uint32_t File::lockExclusive() {
    if (fd_ < 0) return err::kInvalidHandle;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) return errnoCode();
    }
    return 0;
}

void File::unlock() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

std::string pathFromWide(std::u16string_view path) {
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        uint32_t c = path[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (path[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace hlx::os
