#include "os/object_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include <openssl/evp.h>

#include "os/last_error.h"
#include "os/little_endian.h"
#include "os/places.h"
#include "os/win_errors.h"

namespace hlx::os::store {

namespace {

constexpr char kMagic[8] = {'H', 'L', 'X', 'O', 'B', 'J', '0', '1'};
// Rounds of open/create before giving up; each round loses only to another process that changed the
// name in between, so this is never reached in practice.
constexpr int kMaxRounds = 64;
// The longest object name: beyond every name the library builds (the longest, a security object's
// lock, is "HLXCO::PiSySec@" and a system name of 255 characters, at most 780 bytes in UTF-8).
constexpr size_t kMaxObjectName = 1024;
// The encoded characters that a name too long for the file system keeps before its digest.
constexpr size_t kDigestNamePrefix = 120;

bool keptAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '@' || c == '.';
}

uint32_t fail(uint32_t code) {
    setLastError(code);
    return code;
}

void closeQuietly(int fd) {
    if (fd >= 0) close(fd);
}

int lockFile(int fd, int operation) {
    int rc;
    do {
        rc = flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// Opens the store directory and checks it: a directory of the caller's, closed to everyone else.
int openStoreDirectory(uint32_t* error) {
    std::string runtime;
    uint32_t rc = ensureRuntimeDirectory(&runtime);
    std::string path = joinPath(runtime, "objects");
    if (rc == 0) rc = ensurePrivateDirectory(path);
    if (rc != 0) {
        *error = rc;
        return -1;
    }
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = winErrorFromErrno(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        close(fd);
        *error = err::kAccessDenied;
        return -1;
    }
    return fd;
}

// True while `name` in the directory is still the file that `st` describes.
bool stillLinked(int dirFd, const std::string& name, const struct stat& st) {
    struct stat now {};
    return fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
           now.st_ino == st.st_ino;
}

// Reads and checks the header of an existing object; 0 or a Windows error (6 for another kind).
uint32_t readHeader(int fd, const struct stat& st, Kind kind, uint32_t* flags, uint64_t* payloadOffset,
                    uint64_t* payloadSize, uint64_t* objectId) {
    unsigned char fields[kHeaderFieldsSize];
    if (pread(fd, fields, sizeof fields, 0) != static_cast<ssize_t>(sizeof fields)) return err::kInvalidHandle;
    if (std::memcmp(fields + kMagicOffset, kMagic, sizeof kMagic) != 0) return err::kInvalidHandle;
    if (get32le(fields + kKindOffset) != static_cast<uint32_t>(kind)) return err::kInvalidHandle;
    *flags = get32le(fields + kFlagsOffset);
    *payloadOffset = get64le(fields + kPayloadOffsetOffset);
    *payloadSize = get64le(fields + kPayloadSizeOffset);
    *objectId = get64le(fields + kObjectIdOffset);
    uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    if (fileSize < headerSize()) return err::kInvalidHandle;
    if (kind == Kind::Mapping) {
        // The payload is mapped from these numbers: they must lie inside the file.
        if (*payloadOffset != headerSize() || *payloadSize == 0 || *payloadSize > fileSize - *payloadOffset)
            return err::kInvalidHandle;
    }
    return 0;
}

uint64_t newObjectId() {
    uint64_t id = 0;
    if (getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) {
        static std::atomic<uint64_t> fallback{0};
        id = (static_cast<uint64_t>(getpid()) << 32) ^ fallback.fetch_add(1) ^ static_cast<uint64_t>(time(nullptr));
    }
    return id;
}

std::string temporaryName() {
    static std::atomic<uint64_t> counter{0};
    return ".new-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

// Builds the object in a temporary file and publishes it under `fileName`. Returns the open, locked
// descriptor (>= 0), -1 with *error set on failure, or -2 when another process published first.
int createObject(int dirFd, const std::string& fileName, const NewObject& create, uint32_t* error) {
    std::string temp;
    int fd = -1;
    for (int i = 0; i < kMaxRounds && fd < 0; ++i) {
        temp = temporaryName();
        fd = openat(dirFd, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *error = winErrorFromErrno(errno);
        return -1;
    }
    uint64_t total = headerSize() + create.payloadSize;
    unsigned char fields[kHeaderFieldsSize] = {};
    std::memcpy(fields + kMagicOffset, kMagic, sizeof kMagic);
    put32le(fields + kKindOffset, static_cast<uint32_t>(create.kind));
    put32le(fields + kFlagsOffset, create.flags);
    put64le(fields + kPayloadOffsetOffset, create.kind == Kind::Mapping ? headerSize() : 0);
    put64le(fields + kPayloadSizeOffset, create.payloadSize);
    uint64_t objectId = newObjectId();
    put64le(fields + kObjectIdOffset, objectId);
    uint32_t rc = 0;
    if (total < create.payloadSize || total > static_cast<uint64_t>(INT64_MAX)) {
        rc = err::kNotEnoughMemory;
    } else if (ftruncate(fd, static_cast<off_t>(total)) != 0) {
        rc = errno == EFBIG || errno == EINVAL ? err::kNotEnoughMemory : winErrorFromErrno(errno);
    } else if (pwrite(fd, fields, sizeof fields, 0) != static_cast<ssize_t>(sizeof fields)) {
        rc = winErrorFromErrno(errno);
    } else if (lockFile(fd, LOCK_SH) != 0) {
        rc = winErrorFromErrno(errno);
    } else if (create.initialise) {
        rc = create.initialise(fd, objectId);
    }
    if (rc == 0 && linkat(dirFd, temp.c_str(), dirFd, fileName.c_str(), 0) == 0) {
        unlinkat(dirFd, temp.c_str(), 0);
        return fd;
    }
    int linkErrno = errno;
    unlinkat(dirFd, temp.c_str(), 0);
    close(fd);
    if (rc != 0) {
        *error = rc;
        return -1;
    }
    if (create.discard) create.discard();
    if (linkErrno == EEXIST) return -2;
    *error = winErrorFromErrno(linkErrno);
    return -1;
}

}  // namespace

size_t headerSize() {
    static const size_t size = [] {
        long page = sysconf(_SC_PAGESIZE);
        return page > 4096 ? static_cast<size_t>(page) : size_t{4096};
    }();
    return size;
}

bool encodeName(std::string_view name, std::string* fileName) {
    static const char kHex[] = "0123456789ABCDEF";
    fileName->clear();
    if (name.size() > kMaxObjectName) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (keptAsIs(c) && !(i == 0 && c == '.')) {
            fileName->push_back(static_cast<char>(c));
        } else {
            fileName->push_back('%');
            fileName->push_back(kHex[c >> 4]);
            fileName->push_back(kHex[c & 15]);
        }
    }
    if (fileName->size() <= NAME_MAX) return true;
    // Too long for the file system: the start of the encoded name (cut before a "%XX") and the
    // SHA-256 of the whole name after a '#', which the encoding above never writes.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(name.data(), name.size(), digest, &digestLength, EVP_sha256(), nullptr) != 1) return false;
    size_t keep = kDigestNamePrefix;
    while (keep > 0 && (*fileName)[keep - 1] == '%') --keep;
    if (keep >= 2 && (*fileName)[keep - 2] == '%') keep -= 2;
    fileName->resize(keep);
    fileName->push_back('#');
    for (unsigned int i = 0; i < digestLength; ++i) {
        fileName->push_back(kHex[digest[i] >> 4]);
        fileName->push_back(kHex[digest[i] & 15]);
    }
    return true;
}

StoreFile::~StoreFile() {
    if (fd_ >= 0) {
        // Turning the shared lock exclusive succeeds only when no other handle holds the file.
        struct stat st {};
        st.st_dev = device_;
        st.st_ino = inode_;
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0 && stillLinked(dirFd_, fileName_, st))
            unlinkat(dirFd_, fileName_.c_str(), 0);
        close(fd_);
    }
    closeQuietly(dirFd_);
}

std::unique_ptr<StoreFile> openObject(std::string_view name, Kind kind, const NewObject* create, bool* existed) {
    std::string fileName;
    if (name.empty()) {
        fail(err::kInvalidName);
        return nullptr;
    }
    if (!encodeName(name, &fileName)) {
        fail(err::kFilenameExcedRange);
        return nullptr;
    }
    uint32_t error = 0;
    int dirFd = openStoreDirectory(&error);
    if (dirFd < 0) {
        fail(error);
        return nullptr;
    }
    for (int round = 0; round < kMaxRounds; ++round) {
        int fd = openat(dirFd, fileName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        bool found = fd >= 0;
        if (!found) {
            if (errno != ENOENT) {
                error = errno == ELOOP ? err::kAccessDenied : winErrorFromErrno(errno);
                break;
            }
            if (create == nullptr) {
                error = err::kFileNotFound;
                break;
            }
            fd = createObject(dirFd, fileName, *create, &error);
            if (fd == -1) break;
            if (fd == -2) continue;  // another process published the name first: open theirs
        }
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
            close(fd);
            error = err::kAccessDenied;
            break;
        }
        if (found) {
            if (lockFile(fd, LOCK_EX | LOCK_NB) == 0) {
                // Nobody holds it: left by a process that ended without closing (or just removed by
                // its last closer). Taken as absent: removed, and the name looked up again.
                if (stillLinked(dirFd, fileName, st)) unlinkat(dirFd, fileName.c_str(), 0);
                close(fd);
                continue;
            }
            if (errno != EWOULDBLOCK || lockFile(fd, LOCK_SH) != 0) {
                error = winErrorFromErrno(errno);
                close(fd);
                break;
            }
            if (!stillLinked(dirFd, fileName, st)) {  // its last closer removed it meanwhile
                close(fd);
                continue;
            }
        }
        auto file = std::unique_ptr<StoreFile>(new StoreFile());
        file->fd_ = fd;
        file->dirFd_ = dirFd;
        file->fileName_ = fileName;
        file->device_ = st.st_dev;
        file->inode_ = st.st_ino;
        error = readHeader(fd, st, kind, &file->flags_, &file->payloadOffset_, &file->payloadSize_,
                           &file->objectId_);
        if (error != 0) {
            // Not ours to remove: close without the last-closer step.
            file->fileName_.clear();
            file->dirFd_ = -1;
            close(dirFd);
            fail(error);
            return nullptr;
        }
        if (existed != nullptr) *existed = found;
        setLastError(found && create != nullptr ? err::kAlreadyExists : 0);
        return file;
    }
    if (error == 0) error = err::kBusy;
    close(dirFd);
    fail(error);
    return nullptr;
}

}  // namespace hlx::os::store
