// The per-user store of named kernel objects (private to named_objects.cc and its helpers).
//
// Every named mutex, event and mapping of one user is a file in one flat directory, "objects" under the
// runtime directory (0700, owner checked on every open, never a symbolic link). The object name is
// percent-encoded into the file name, case kept. An object exists while a handle to it is open: each
// handle holds a shared flock on its own open file, and the last closer (the one that can turn its lock
// exclusive) removes the file. A file that nobody holds (left by a crashed process) is taken as absent
// and removed by the next opener. A new object is built in a private temporary file and published under
// its name with link(), so that a file found under a name is always complete.
//
// Each file begins with one header page (little-endian fields at the offsets below); a mutex or event
// keeps its native synchronisation word in that page, a mapping's payload follows it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace hlx::os::store {

enum class Kind : uint32_t { Mutex = 1, Event = 2, Mapping = 3 };

// Header page layout.
inline constexpr size_t kMagicOffset = 0;          // 8 bytes "HLXOBJ01"
inline constexpr size_t kKindOffset = 8;           // u32: Kind
inline constexpr size_t kFlagsOffset = 12;         // u32: event 1 = manual reset
inline constexpr size_t kPayloadOffsetOffset = 16; // u64: where a mapping's payload begins
inline constexpr size_t kPayloadSizeOffset = 24;   // u64: a mapping's payload size in bytes
inline constexpr size_t kObjectIdOffset = 32;      // u64: random, tells apart files that reuse an inode
inline constexpr size_t kHeaderFieldsSize = 40;
inline constexpr size_t kEventWordOffset = 64;     // native u32 futex word: 1 signalled, 0 not
inline constexpr size_t kEventWaitersOffset = 68;  // native u32: threads about to sleep on the word
inline constexpr size_t kMutexOffset = 128;        // native pthread_mutex_t (robust, recursive, shared)
inline constexpr uint32_t kEventManualReset = 1;

// The size of the header page: a page, at least 4096 bytes (a mapping's payload starts page-aligned).
size_t headerSize();

// The file name for an object name: bytes other than letters, digits, '-', '_', '@' and '.' (and a
// leading '.') become "%XX". A result beyond the file system's name limit (a system name of 255
// characters after "HLXCO::PiSySec@", say) becomes its first 120 characters, '#' and the SHA-256 of
// the whole name in hexadecimal, so that every name has its own object. False for a name of more
// than 1024 bytes (the open then fails with 206) and when no digest can be made.
bool encodeName(std::string_view name, std::string* fileName);

// What a create writes into a new object besides the header fields.
struct NewObject {
    Kind kind = Kind::Mutex;
    uint32_t flags = 0;
    uint64_t payloadSize = 0;  // mappings: bytes after the header page
    // Runs on the complete, locked, not yet published file; returns 0 or a Windows error.
    std::function<uint32_t(int fd, uint64_t objectId)> initialise;
    // Runs when the initialised file loses the race to be published (another process was first).
    std::function<void()> discard;
};

// One handle's hold on a store file: its own open file with a shared lock.
class StoreFile {
public:
    ~StoreFile();  // closes; the last closer removes the file
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;

    int descriptor() const { return fd_; }
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }
    uint32_t flags() const { return flags_; }
    uint64_t payloadOffset() const { return payloadOffset_; }
    uint64_t payloadSize() const { return payloadSize_; }
    uint64_t objectId() const { return objectId_; }

private:
    friend std::unique_ptr<StoreFile> openObject(std::string_view, Kind, const NewObject*, bool*);
    StoreFile() = default;

    int fd_ = -1;
    int dirFd_ = -1;
    std::string fileName_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    uint32_t flags_ = 0;
    uint64_t payloadOffset_ = 0;
    uint64_t payloadSize_ = 0;
    uint64_t objectId_ = 0;
};

// Opens the object `name` of `kind`; when it is absent and `create` is given, creates it. *existed
// tells which happened. Null with the last error on failure: 2 absent (no create), 6 the name holds
// another kind of object, 206 the name is too long, 5 the store or the file is not the caller's.
std::unique_ptr<StoreFile> openObject(std::string_view name, Kind kind, const NewObject* create, bool* existed);

}  // namespace hlx::os::store
