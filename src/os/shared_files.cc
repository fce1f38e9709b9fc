/*
 * Wraps POSIX descriptors and turns their errno values into Windows codes. A reader is opened once
 * and then read in sequence; the identity it took from its open descriptor is what
 * removeFileIfSame later compares with the path. Publishing shares no state with readers: it fills
 * a temporary file, and the rename is the one step that makes the result visible.
 */
#include "os/shared_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "os/last_error.h"
#include "os/win_errors.h"

namespace hlx::os {
namespace {

constexpr uint32_t kErrAccessDenied = 5;
constexpr uint32_t kErrHandleEof = 38;

uint32_t errnoCode() { return winErrorFromErrno(errno); }

// A name beside the path that no other writer picks: the path, the process and a random number.
std::string temporaryName(const std::string& path) {
    // Seeded once per thread, so concurrent publishers need no lock here.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[64];
    std::snprintf(suffix, sizeof(suffix), ".%d.%016llx.tmp", static_cast<int>(getpid()),
                  static_cast<unsigned long long>(random()));
    return path + suffix;
}

// write may accept fewer bytes than asked: with 10 bytes and a first write of 4, the next call
// offers 6 from data + 4. A size of 0 succeeds without a call.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

uint32_t SharedFileReader::open(const std::string& path, bool followLinks) {
    close();
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the type check below
    // then rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) return errno == ELOOP ? kErrAccessDenied : errnoCode();
    // Asks the descriptor, not the path, so type, size and identity belong to the file being read
    // even if another is renamed over the path meanwhile.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return kErrAccessDenied;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(info.st_size);
    identity_ = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return 0;
}

void SharedFileReader::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    identity_ = {};
}

// On failure the bytes already read stay in the buffer and the position has moved on.
uint32_t SharedFileReader::read(void* data, uint32_t size) {
    auto* out = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd_, out, size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errnoCode();
        if (got == 0) return kErrHandleEof;
        out += got;
        size -= static_cast<uint32_t>(got);
    }
    return 0;
}

uint32_t publishFile(const std::string& path, const void* data, size_t size, uint32_t mode) {
    const std::string temporary = temporaryName(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errnoCode();
    uint32_t rc = 0;
    if (fchmod(fd, static_cast<mode_t>(mode)) != 0 || !writeAll(fd, static_cast<const uint8_t*>(data), size)) {
        rc = errnoCode();
    }
    // close can report a delayed write error, so it counts before the rename; an earlier error is
    // kept.
    if (::close(fd) != 0 && rc == 0) rc = errnoCode();
    // rename replaces a link at the path itself, never its target.
    if (rc == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) rc = errnoCode();
    if (rc != 0) ::unlink(temporary.c_str());
    return rc;
}

// lstat describes a link itself, so a link at the path fails the regular-file test.
bool removeFileIfSame(const std::string& path, const FileIdentity& identity) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (static_cast<uint64_t>(info.st_dev) != identity.device || static_cast<uint64_t>(info.st_ino) != identity.inode) {
        return false;
    }
    return ::unlink(path.c_str()) == 0;
}

}  // namespace hlx::os
