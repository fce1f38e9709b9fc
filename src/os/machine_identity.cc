/*
 * Finds a text that identifies this machine, making one when there is none. machineIdentity picks
 * the places and machineIdentityFrom tries them in order: first the machine-id file, then the
 * secret file. readOrMakeSecret checks the directory, opens the secret and, if it is absent, has
 * publishSecret create it before opening it again. Even the process that made a secret reads it
 * back from the published file, so racing processes agree on one value.
 */
#include "os/machine_identity.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/last_error.h"
#include "os/places.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace {

constexpr size_t kIdDigits = 32;      // /etc/machine-id: 128 bits
constexpr size_t kSecretBytes = 32;   // the secret: 256 bits, stored as 64 digits and a newline
constexpr size_t kSecretDigits = 2 * kSecretBytes;

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// `length` lower-case hexadecimal digits, then at most one newline, and not all zeros.
bool validDigits(const char* text, size_t size, size_t length) {
    // text[length] is read only when size says that byte was filled. For a length of 32, sizes 32
    // and 33 can pass; a "\r\n" ending makes 34 and fails.
    if (size != length && !(size == length + 1 && text[length] == '\n')) return false;
    bool nonZero = false;
    for (size_t i = 0; i < length; ++i) {
        if (!isLowerHex(text[i])) return false;
        nonZero = nonZero || text[i] != '0';
    }
    return nonZero;
}

// Reads at most `capacity` bytes of an open file into `buffer`; the count, or -1.
ssize_t readAll(int fd, char* buffer, size_t capacity) {
    size_t total = 0;
    while (total < capacity) {
        ssize_t got = read(fd, buffer + total, capacity - total);
        // A read may be cut short or interrupted, so the loop goes on until the buffer is full or
        // the file ends.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        total += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(total);
}

// The machine-id file's digits, when it holds a valid id.
bool readMachineId(const std::string& path, std::string* identity) {
    if (path.empty()) return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // One spare byte is for the newline and one shows up a longer file: 34 bytes read means too
    // much text, and validDigits refuses it.
    char buffer[kIdDigits + 2];
    ssize_t got = readAll(fd, buffer, sizeof buffer);
    close(fd);
    if (got < 0 || !validDigits(buffer, static_cast<size_t>(got), kIdDigits)) return false;
    identity->assign(buffer, kIdDigits);
    return true;
}

// The directory that holds the secret: made 0755 when missing; a symbolic link, a non-directory or a
// directory that others may write is refused (another user could plant a secret of his own there).
uint32_t secretDirectoryOwner(const std::string& dir, uid_t* owner) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT) return winErrorFromErrno(errno);
        // EEXIST means another process made the directory after the first lstat. The second lstat
        // looks at what is really there, so the checks below apply to a new directory as well.
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return winErrorFromErrno(errno);
        if (lstat(dir.c_str(), &st) != 0) return winErrorFromErrno(errno);
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) return err::kAccessDenied;
    // 022 is the write bit of group and of others; a mode of 0755 passes and 0775 is refused.
    if ((st.st_mode & 022) != 0) return err::kAccessDenied;
    *owner = st.st_uid;
    return 0;
}

// Reads the secret from an open descriptor after checking what it is.
uint32_t readSecret(int fd, uid_t directoryOwner, std::string* identity) {
    struct stat st {};
    // Asks about the open descriptor and not the path, so the file checked is the very file read,
    // even if the name is pointed elsewhere meanwhile.
    if (fstat(fd, &st) != 0) return winErrorFromErrno(errno);
    if (!S_ISREG(st.st_mode) || (st.st_mode & 022) != 0) return err::kAccessDenied;
    if (st.st_uid != directoryOwner && st.st_uid != 0) return err::kAccessDenied;
    char buffer[kSecretDigits + 2];
    ssize_t got = readAll(fd, buffer, sizeof buffer);
    uint32_t rc = 0;
    if (got < 0) {
        rc = winErrorFromErrno(errno);
    } else if (!validDigits(buffer, static_cast<size_t>(got), kSecretDigits)) {
        rc = err::kInvalidData;
    } else {
        identity->assign(buffer, kSecretDigits);
    }
    // Wiped on each outcome, as even a refused file may have left secret digits on the stack.
    // explicit_bzero is used because a plain memset of a dying buffer may be optimised away.
    explicit_bzero(buffer, sizeof buffer);
    return rc;
}

// Writes a new secret under a temporary name and links it into place. 0 when it was published or
// another process published one first (EEXIST); the caller then reads what is there.
uint32_t publishSecret(const std::string& dir, const std::string& path) {
    uint8_t random[kSecretBytes];
    uint32_t rc = randomBytes(random, sizeof random);
    if (rc != 0) return rc;
    static const char kDigits[] = "0123456789abcdef";
    char text[kSecretDigits + 1];
    for (size_t i = 0; i < kSecretBytes; ++i) {
        // High half first: the byte 0x3A becomes "3a".
        text[2 * i] = kDigits[random[i] >> 4];
        text[2 * i + 1] = kDigits[random[i] & 0xF];
    }
    text[kSecretDigits] = '\n';
    explicit_bzero(random, sizeof random);

    uint8_t tag[8];
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        rc = randomBytes(tag, sizeof tag);
        if (rc != 0) break;
        temporary = joinPath(dir, ".scrambler-secret.");
        for (uint8_t b : tag) {
            temporary.push_back(kDigits[b >> 4]);
            temporary.push_back(kDigits[b & 0xF]);
        }
        // O_EXCL makes sure that the file is new and ours. If the name is taken, another random
        // tag is tried, up to eight times; other errors end the loop at once.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            rc = winErrorFromErrno(errno);
            break;
        }
    }
    if (fd < 0) {
        explicit_bzero(text, sizeof text);
        return rc != 0 ? rc : err::kAccessDenied;
    }
    size_t written = 0;
    while (written < sizeof text) {
        ssize_t put = write(fd, text + written, sizeof text - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        written += static_cast<size_t>(put);
    }
    explicit_bzero(text, sizeof text);
    // The data is flushed before the file gets its final name, so that name does not appear for a
    // secret that failed to reach the disk.
    bool complete = written == sizeof text && fsync(fd) == 0;
    close(fd);
    rc = 0;
    if (!complete) {
        // link, unlike rename, does not replace an existing file, so the first secret published
        // stays. EEXIST therefore counts as success.
        rc = err::kGenFailure;
    } else if (link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        rc = winErrorFromErrno(errno);
    }
    // The published name is a second link to the same file, so removing the temporary name leaves
    // the secret in place. After a failure this clears up the partial file.
    unlink(temporary.c_str());
    return rc;
}

uint32_t readOrMakeSecret(const std::string& dir, std::string* identity) {
    uid_t owner = 0;
    uint32_t rc = secretDirectoryOwner(dir, &owner);
    if (rc != 0) return rc;
    std::string path = joinPath(dir, kMachineSecretName);
    // The first round may find nothing and publish; the second reads what was published, by this
    // process or another. Only ENOENT leads to publishing: a secret that exists but is refused is
    // never replaced.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            rc = readSecret(fd, owner, identity);
            close(fd);
            return rc;
        }
        // O_NOFOLLOW makes open fail with ELOOP when the secret's name is a symbolic link.
        if (errno != ENOENT) return errno == ELOOP ? err::kAccessDenied : winErrorFromErrno(errno);
        rc = publishSecret(dir, path);
        if (rc != 0) return rc;
    }
    return err::kGenFailure;
}

}  // namespace

uint32_t machineIdentityFrom(const std::string& machineIdFile, const std::string& secretDirectory,
                             std::string* identity) {
    if (identity == nullptr) return err::kInvalidParameter;
    // An id file that is missing, unreadable or malformed is not an error; the secret is used
    // instead. The text is 32 digits from the id file and 64 from the secret.
    if (readMachineId(machineIdFile, identity)) return 0;
    if (secretDirectory.empty()) return err::kFileNotFound;
    return readOrMakeSecret(secretDirectory, identity);
}

uint32_t machineIdentity(std::string* identity) {
    Places places = currentPlaces();
    // The empty name makes readMachineId give up at once, which leaves only the secret.
    std::string idFile = hlxRoot().empty() ? std::string(kMachineIdFile) : std::string();
    return machineIdentityFrom(idFile, places.machineData, identity);
}

uint32_t randomBytes(void* buffer, size_t length) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t filled = 0;
    while (filled < length) {
        // getrandom may give fewer bytes than asked for, or be interrupted, so the loop fills the
        // rest. After an error the buffer may be partly filled and must not be used.
        ssize_t got = getrandom(out + filled, length - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return winErrorFromErrno(errno);
        filled += static_cast<size_t>(got);
    }
    return 0;
}

}  // namespace hlx::os
