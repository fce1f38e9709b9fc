/*
 * Wraps one file descriptor and reports failures as Windows error codes, with 0 for success. Both
 * ways of opening drop the current file first and pass the new descriptor through the same checks
 * before the object adopts it. Reads and writes carry their own offset, so they neither use nor
 * move a shared file position. The path helpers convert between UTF-16 and UTF-8.
 */
#include "os/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/code_pages.h"
#include "os/last_error.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace {

// Call it straight after the failing call, before anything else can change errno.
uint32_t errnoCode() { return winErrorFromErrno(errno); }

}  // namespace

// Opening for writing refuses a symbolic link as the last path component and a file owned by
// another user; opening for reading accepts both.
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
    // Existing content is kept, as O_TRUNC is absent; mode 0600 matters only when the file is
    // created.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return errnoCode();
    return finishOpen(fd, true, true);
}

// Takes over fd: it ends up either stored in the object or closed.
uint32_t File::finishOpen(int fd, bool writable, bool checkOwner) {
    struct stat st {};
    uint32_t rc = 0;
    // Examines the open descriptor, not the path, so the file checked is the file used.
    if (fstat(fd, &st) != 0) {
        rc = errnoCode();
    } else if (!S_ISREG(st.st_mode) || (checkOwner && st.st_uid != geteuid())) {
        rc = err::kAccessDenied;
    } else {
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) rc = errnoCode();
    }
    // rc already holds the error, so close may change errno freely.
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
        // The file ended early: 20 bytes asked at offset 90 of a 100-byte file store 10, then
        // return this error.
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

// An error also gives 0, just like an empty file.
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

// Blocks until the lock is granted, starting again when a signal interrupts it. flock is advisory:
// it holds back only those who also call it.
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
    // The upper bound keeps the length within int32_t for the cast below.
    if (path.empty() || path.size() > 0x3FFFFFFF) return std::string();
    auto units = static_cast<int32_t>(path.size());
    // The first call only measures, the second fills. With an explicit length no terminator is
    // counted: the single unit U+00E9 needs 2 bytes.
    int32_t needed = wideCharToMultiByte(kCpUtf8, 0, path.data(), units, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::string();
    std::string out(static_cast<size_t>(needed), '\0');
    int32_t written = wideCharToMultiByte(kCpUtf8, 0, path.data(), units, out.data(), needed, nullptr, nullptr);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

// The reverse, in the same two passes: bytes C3 A9 become one unit. A failed conversion gives an
// empty string.
std::u16string wideFromPath(std::string_view path) {
    if (path.empty() || path.size() > 0x3FFFFFFF) return std::u16string();
    auto bytes = static_cast<int32_t>(path.size());
    int32_t needed = multiByteToWideChar(kCpUtf8, 0, path.data(), bytes, nullptr, 0);
    if (needed <= 0) return std::u16string();
    std::u16string out(static_cast<size_t>(needed), u'\0');
    int32_t written = multiByteToWideChar(kCpUtf8, 0, path.data(), bytes, out.data(), needed);
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

}  // namespace hlx::os
