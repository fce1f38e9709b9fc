// Named kernel objects shared by every process of one user: mutexes, events and mappings.
//
// The objects live in the user's store under the runtime directory (os/object_store.h): one flat
// namespace for all kinds, names kept as given (case included). An object exists while a handle to it
// is open; a file left by a crashed process does not keep it alive. Opening or creating a name that
// holds another kind of object fails with 6, as on Windows. An empty name makes an unnamed object that
// only its handle reaches. Failures return null (or false, or kWaitFailed) with the Windows last error.
//
// A handle may be used from any thread; closing it (destroying the object) while another thread waits
// on it is the caller's error, as with any Windows handle.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "os/wait.h"  // the wait results and kInfinite

namespace hlx::os {

namespace store {
class StoreFile;
}

// A robust, recursive, process-shared pthread mutex in the object's payload. The owner may take it
// again; each wait that succeeds needs one release. When its owner ends while holding it, the next
// waiter gets it with kWaitAbandoned and the mutex is consistent again.
class NamedMutex {
public:
    // Opens the existing object or creates it; *existed set, and last error 183 when it existed
    // (initialOwner is then ignored). Null with the last error on failure: 6 when the name holds
    // another kind of object, 206 name too long for the file system, 5 access.
    static std::unique_ptr<NamedMutex> create(std::string_view name, bool initialOwner, bool* existed = nullptr);
    // Null with the last error 2 when absent.
    static std::unique_ptr<NamedMutex> open(std::string_view name);
    ~NamedMutex();

    // kWaitObject0, kWaitAbandoned (taken; the previous owner ended without releasing), kWaitTimeout,
    // or kWaitFailed with the last error. A time-out of 0 is a try; kInfinite waits without limit.
    uint32_t wait(uint32_t timeoutMs);
    // False with the last error 288 when the calling thread does not own the mutex.
    bool release();

    struct View;

private:
    NamedMutex() = default;
    static std::unique_ptr<NamedMutex> openNamed(std::string_view name, bool create, bool initialOwner, bool* existed);
    std::unique_ptr<store::StoreFile> file_;
    View* view_ = nullptr;
};

// A manual-reset or auto-reset event: a futex word in shared memory (a shared futex, so that waiters in
// every process that maps it are woken). Setting an auto-reset event releases one waiter.
class NamedEvent {
public:
    static std::unique_ptr<NamedEvent> create(std::string_view name, bool manualReset, bool initialState,
                                              bool* existed = nullptr);
    static std::unique_ptr<NamedEvent> open(std::string_view name);
    ~NamedEvent();

    bool set();
    bool reset();
    // kWaitObject0, kWaitTimeout or kWaitFailed. An auto-reset event is reset by the wait it ends.
    uint32_t wait(uint32_t timeoutMs);

private:
    NamedEvent() = default;
    static std::unique_ptr<NamedEvent> openNamed(std::string_view name, bool create, bool manualReset,
                                                 bool initialState, bool* existed);
    std::unique_ptr<store::StoreFile> file_;
    void* page_ = nullptr;
    uint32_t* word_ = nullptr;  // the state word; the waiter count follows it
    bool manualReset_ = false;
};

// A mapping of the object's payload, read and write. An empty name makes an unnamed mapping
// (memfd_create), shared only by handing its descriptor to another process. A new mapping is zero-filled;
// one that existed keeps its own size.
class NamedMapping {
public:
    // Size 0 gives 87.
    static std::unique_ptr<NamedMapping> create(std::string_view name, uint64_t size, bool* existed = nullptr);
    static std::unique_ptr<NamedMapping> open(std::string_view name);
    // Maps a descriptor received from another process (takes ownership of it): `size` bytes at
    // `offset`, which must lie inside the file. Null with the last error 6 when they do not.
    static std::unique_ptr<NamedMapping> adopt(int fd, uint64_t offset, uint64_t size);
    ~NamedMapping();

    void* data() const { return data_; }
    // Makes this process's view of the mapping read-only; false when it cannot.
    bool protectReadOnly();
    uint64_t size() const { return size_; }
    int descriptor() const { return fd_; }
    // Where the payload begins in descriptor()'s file.
    uint64_t payloadOffset() const { return offset_; }
    // A new descriptor of the same object for another process (close-on-exec; the caller owns it):
    // while it is open the object exists, as with a duplicated handle. -1 with the last error.
    int duplicateDescriptor() const;

private:
    NamedMapping() = default;
    static std::unique_ptr<NamedMapping> openNamed(std::string_view name, bool create, uint64_t size, bool* existed);
    std::unique_ptr<store::StoreFile> file_;
    int fd_ = -1;        // file_'s descriptor, or the own one of an unnamed or adopted mapping
    bool ownsFd_ = false;
    void* data_ = nullptr;
    uint64_t size_ = 0;
    uint64_t offset_ = 0;
};

}  // namespace hlx::os
