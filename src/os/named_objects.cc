#include "os/named_objects.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "os/last_error.h"
#include "os/object_store.h"
#include "os/win_errors.h"

namespace hlx::os {

namespace {

using store::Kind;

template <typename T>
std::unique_ptr<T> failWith(uint32_t code) {
    setLastError(code);
    return nullptr;
}

void* mapHeaderPage(int fd) {
    void* page = fd >= 0 ? mmap(nullptr, store::headerSize(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                         : mmap(nullptr, store::headerSize(), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? nullptr : page;
}

}  // namespace

// ---- NamedMutex ----------------------------------------------------------------------------------

// The mapping of one mutex object in this process. Every handle of the process to the same object
// shares it, and it stays mapped while a thread of the process owns the mutex, even after the last
// handle closed: the C library keeps a robust mutex on its owner's list by its address, and walks that
// list when it locks, unlocks, and when the thread ends.
struct NamedMutex::View {
    void* page = nullptr;
    pthread_mutex_t* mutex = nullptr;
    uint32_t handles = 0;
    // Takes not yet released by the owning thread when that thread is one of this process's (the
    // mutex has one owner at a time, so this is that owner's depth; 0 while another process owns it).
    int64_t owned = 0;
    bool keyed = false;
    std::tuple<dev_t, ino_t, uint64_t> key;
};

namespace {

class MutexViews {
public:
    // The shared view of the object (keyed) or a new one (an unnamed mutex); null on failure.
    NamedMutex::View* acquire(int fd, dev_t device, ino_t inode, uint64_t objectId) {
        std::lock_guard<std::mutex> guard(lock_);
        auto key = std::make_tuple(device, inode, objectId);
        if (fd >= 0) {
            auto it = views_.find(key);
            if (it != views_.end()) {
                ++it->second->handles;
                return it->second;
            }
        }
        void* page = mapHeaderPage(fd);
        if (page == nullptr) return nullptr;
        auto* view = new NamedMutex::View();
        view->page = page;
        view->mutex = reinterpret_cast<pthread_mutex_t*>(static_cast<unsigned char*>(page) + store::kMutexOffset);
        view->handles = 1;
        view->keyed = fd >= 0;
        view->key = key;
        if (view->keyed) views_.emplace(key, view);
        return view;
    }

    void release(NamedMutex::View* view) {
        std::lock_guard<std::mutex> guard(lock_);
        --view->handles;
        dropIfUnused(view);
    }

    // Called by the thread that has just taken the mutex. An abandoned take ends the depth of a
    // previous owner of this process, which ended without releasing.
    void noteTaken(NamedMutex::View* view, bool abandoned) {
        std::lock_guard<std::mutex> guard(lock_);
        view->owned = abandoned ? 1 : view->owned + 1;
    }

    void noteReleased(NamedMutex::View* view) {
        std::lock_guard<std::mutex> guard(lock_);
        if (view->owned > 0) --view->owned;
    }

private:
    void dropIfUnused(NamedMutex::View* view) {
        if (view->handles != 0) return;
        if (view->owned > 0) {
            // Still owned by a thread of this process: kept mapped (a named one stays findable for
            // the next handle, an unnamed one is kept here).
            if (!view->keyed) retained_.push_back(view);
            return;
        }
        if (view->keyed) views_.erase(view->key);
        munmap(view->page, store::headerSize());
        delete view;
    }

    std::mutex lock_;
    std::map<std::tuple<dev_t, ino_t, uint64_t>, NamedMutex::View*> views_;
    std::vector<NamedMutex::View*> retained_;
};

MutexViews& mutexViews() {
    static MutexViews* views = new MutexViews();  // outlives every handle, also at exit
    return *views;
}

uint32_t initialiseMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return rc == 0 ? 0 : winErrorFromErrno(rc);
}

}  // namespace

std::unique_ptr<NamedMutex> NamedMutex::create(std::string_view name, bool initialOwner, bool* existed) {
    std::unique_ptr<NamedMutex> mutex(new NamedMutex());
    if (name.empty()) {
        mutex->view_ = mutexViews().acquire(-1, 0, 0, 0);
        if (mutex->view_ == nullptr) return failWith<NamedMutex>(err::kNotEnoughMemory);
        uint32_t rc = initialiseMutex(mutex->view_->mutex);
        if (rc != 0) return failWith<NamedMutex>(rc);
        if (initialOwner && mutex->wait(0) != kWaitObject0) return failWith<NamedMutex>(err::kGenFailure);
        if (existed != nullptr) *existed = false;
        setLastError(0);
        return mutex;
    }
    return openNamed(name, true, initialOwner, existed);
}

std::unique_ptr<NamedMutex> NamedMutex::open(std::string_view name) { return openNamed(name, false, false, nullptr); }

std::unique_ptr<NamedMutex> NamedMutex::openNamed(std::string_view name, bool create, bool initialOwner,
                                                  bool* existed) {
    std::unique_ptr<NamedMutex> mutex(new NamedMutex());
    // The creator takes an initial ownership before the object is published, so that nobody else can
    // take the mutex first; the view it locks through is the one its handle keeps.
    View* created = nullptr;
    store::NewObject object;
    object.kind = Kind::Mutex;
    object.initialise = [&](int fd, uint64_t objectId) -> uint32_t {
        struct stat st {};
        if (fstat(fd, &st) != 0) return winErrorFromErrno(errno);
        created = mutexViews().acquire(fd, st.st_dev, st.st_ino, objectId);
        if (created == nullptr) return err::kNotEnoughMemory;
        uint32_t rc = initialiseMutex(created->mutex);
        if (rc == 0 && initialOwner) {
            if (pthread_mutex_lock(created->mutex) == 0) {
                mutexViews().noteTaken(created, false);
            } else {
                rc = err::kGenFailure;
            }
        }
        if (rc != 0) {
            mutexViews().release(created);
            created = nullptr;
        }
        return rc;
    };
    object.discard = [&] {
        if (created == nullptr) return;
        if (initialOwner && pthread_mutex_unlock(created->mutex) == 0) mutexViews().noteReleased(created);
        mutexViews().release(created);
        created = nullptr;
    };
    bool found = false;
    mutex->file_ = store::openObject(name, Kind::Mutex, create ? &object : nullptr, &found);
    if (mutex->file_ == nullptr) {
        uint32_t error = getLastError();
        object.discard();
        return failWith<NamedMutex>(error);
    }
    uint32_t lastError = getLastError();
    if (created != nullptr) {
        mutex->view_ = created;
    } else {
        mutex->view_ = mutexViews().acquire(mutex->file_->descriptor(), mutex->file_->device(),
                                            mutex->file_->inode(), mutex->file_->objectId());
        if (mutex->view_ == nullptr) return failWith<NamedMutex>(err::kNotEnoughMemory);
    }
    if (existed != nullptr) *existed = found;
    setLastError(lastError);
    return mutex;
}

NamedMutex::~NamedMutex() {
    if (view_ != nullptr) mutexViews().release(view_);
}

uint32_t NamedMutex::wait(uint32_t timeoutMs) {
    pthread_mutex_t* mutex = view_->mutex;
    int rc;
    if (timeoutMs == 0) {
        rc = pthread_mutex_trylock(mutex);
    } else if (timeoutMs == kInfinite) {
        rc = pthread_mutex_lock(mutex);
    } else {
        timespec deadline = monotonicDeadline(timeoutMs);
        rc = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
    }
    uint32_t result = kWaitObject0;
    if (rc == EOWNERDEAD) {
        // The owner ended while holding it: the caller owns it now, and the mutex is usable again.
        pthread_mutex_consistent(mutex);
        result = kWaitAbandoned;
    } else if (rc == EBUSY || rc == ETIMEDOUT) {
        return kWaitTimeout;
    } else if (rc != 0) {
        setLastError(winErrorFromErrno(rc));
        return kWaitFailed;
    }
    mutexViews().noteTaken(view_, result == kWaitAbandoned);
    return result;
}

bool NamedMutex::release() {
    int rc = pthread_mutex_unlock(view_->mutex);
    if (rc != 0) {
        setLastError(rc == EPERM ? err::kNotOwner : winErrorFromErrno(rc));
        return false;
    }
    mutexViews().noteReleased(view_);
    return true;
}

// ---- NamedEvent ----------------------------------------------------------------------------------

namespace {

long futexWait(uint32_t* word, uint32_t expected, const timespec* absoluteMonotonic) {
    // A shared futex (no FUTEX_PRIVATE_FLAG): the kernel keys it by the file page, so waiters in other
    // processes and other mappings meet on it.
    return syscall(SYS_futex, word, FUTEX_WAIT_BITSET, expected, absoluteMonotonic, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void futexWakeAll(uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0); }

}  // namespace

std::unique_ptr<NamedEvent> NamedEvent::create(std::string_view name, bool manualReset, bool initialState,
                                               bool* existed) {
    if (!name.empty()) return openNamed(name, true, manualReset, initialState, existed);
    std::unique_ptr<NamedEvent> event(new NamedEvent());
    event->page_ = mapHeaderPage(-1);
    if (event->page_ == nullptr) return failWith<NamedEvent>(err::kNotEnoughMemory);
    event->manualReset_ = manualReset;
    event->word_ = static_cast<uint32_t*>(event->page_) + store::kEventWordOffset / 4;
    *event->word_ = initialState ? 1 : 0;
    if (existed != nullptr) *existed = false;
    setLastError(0);
    return event;
}

std::unique_ptr<NamedEvent> NamedEvent::open(std::string_view name) {
    return openNamed(name, false, false, false, nullptr);
}

std::unique_ptr<NamedEvent> NamedEvent::openNamed(std::string_view name, bool create, bool manualReset,
                                                  bool initialState, bool* existed) {
    std::unique_ptr<NamedEvent> event(new NamedEvent());
    store::NewObject object;
    object.kind = Kind::Event;
    object.flags = manualReset ? store::kEventManualReset : 0;
    object.initialise = [&](int fd, uint64_t) -> uint32_t {
        uint32_t state = initialState ? 1 : 0;
        return pwrite(fd, &state, sizeof state, store::kEventWordOffset) == sizeof state ? 0 : winErrorFromErrno(errno);
    };
    bool found = false;
    event->file_ = store::openObject(name, Kind::Event, create ? &object : nullptr, &found);
    if (event->file_ == nullptr) return nullptr;
    uint32_t lastError = getLastError();
    event->manualReset_ = (event->file_->flags() & store::kEventManualReset) != 0;
    event->page_ = mapHeaderPage(event->file_->descriptor());
    if (event->page_ == nullptr) return failWith<NamedEvent>(err::kNotEnoughMemory);
    event->word_ = static_cast<uint32_t*>(event->page_) + store::kEventWordOffset / 4;
    if (existed != nullptr) *existed = found;
    setLastError(lastError);
    return event;
}

NamedEvent::~NamedEvent() {
    if (page_ != nullptr) munmap(page_, store::headerSize());
}

bool NamedEvent::set() {
    std::atomic_ref<uint32_t> state(*word_);
    std::atomic_ref<uint32_t> waiters(word_[1]);
    state.store(1);
    // Paired with the waiter's count-then-check: either it sees the new state, or this sees it waiting.
    if (waiters.load() != 0) futexWakeAll(word_);
    return true;
}

bool NamedEvent::reset() {
    std::atomic_ref<uint32_t>(*word_).store(0);
    return true;
}

uint32_t NamedEvent::wait(uint32_t timeoutMs) {
    std::atomic_ref<uint32_t> state(*word_);
    std::atomic_ref<uint32_t> waiters(word_[1]);
    timespec deadline = monotonicDeadline(timeoutMs == kInfinite ? 0 : timeoutMs);
    bool timedOut = false;
    for (;;) {
        if (manualReset_) {
            if (state.load() == 1) return kWaitObject0;
        } else {
            uint32_t signalled = 1;
            if (state.compare_exchange_strong(signalled, 0)) return kWaitObject0;
        }
        if (timeoutMs == 0 || timedOut) return kWaitTimeout;
        waiters.fetch_add(1);
        long rc = state.load() == 0 ? futexWait(word_, 0, timeoutMs == kInfinite ? nullptr : &deadline) : 0;
        int error = errno;
        waiters.fetch_sub(1);
        if (rc != 0) {
            if (error == ETIMEDOUT) {
                timedOut = true;  // one more look at the state, then the time-out
            } else if (error != EAGAIN && error != EINTR) {
                setLastError(winErrorFromErrno(error));
                return kWaitFailed;
            }
        }
    }
}

// ---- NamedMapping --------------------------------------------------------------------------------

std::unique_ptr<NamedMapping> NamedMapping::create(std::string_view name, uint64_t size, bool* existed) {
    if (size == 0 || size > static_cast<uint64_t>(SIZE_MAX / 2)) return failWith<NamedMapping>(err::kInvalidParameter);
    if (!name.empty()) return openNamed(name, true, size, existed);
    int fd = memfd_create("hlx-mapping", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return failWith<NamedMapping>(winErrorFromErrno(errno));
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return failWith<NamedMapping>(err::kNotEnoughMemory);
    }
    // Its size is fixed, so that a process it is handed to can rely on what it maps.
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    if (existed != nullptr) *existed = false;
    return adopt(fd, 0, size);
}

std::unique_ptr<NamedMapping> NamedMapping::open(std::string_view name) { return openNamed(name, false, 0, nullptr); }

std::unique_ptr<NamedMapping> NamedMapping::openNamed(std::string_view name, bool create, uint64_t size,
                                                      bool* existed) {
    std::unique_ptr<NamedMapping> mapping(new NamedMapping());
    store::NewObject object;
    object.kind = Kind::Mapping;
    object.payloadSize = size;
    bool found = false;
    mapping->file_ = store::openObject(name, Kind::Mapping, create ? &object : nullptr, &found);
    if (mapping->file_ == nullptr) return nullptr;
    uint32_t lastError = getLastError();
    mapping->fd_ = mapping->file_->descriptor();
    mapping->size_ = mapping->file_->payloadSize();
    mapping->offset_ = mapping->file_->payloadOffset();
    void* data = mmap(nullptr, mapping->size_, PROT_READ | PROT_WRITE, MAP_SHARED, mapping->fd_,
                      static_cast<off_t>(mapping->offset_));
    if (data == MAP_FAILED) return failWith<NamedMapping>(winErrorFromErrno(errno));
    mapping->data_ = data;
    if (existed != nullptr) *existed = found;
    setLastError(lastError);
    return mapping;
}

std::unique_ptr<NamedMapping> NamedMapping::adopt(int fd, uint64_t offset, uint64_t size) {
    std::unique_ptr<NamedMapping> mapping(new NamedMapping());
    if (fd < 0) return failWith<NamedMapping>(err::kInvalidHandle);
    mapping->fd_ = fd;
    mapping->ownsFd_ = true;
    struct stat st {};
    uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size == 0 || size > static_cast<uint64_t>(SIZE_MAX / 2) ||
        offset % page != 0 || offset > static_cast<uint64_t>(st.st_size) ||
        size > static_cast<uint64_t>(st.st_size) - offset)
        return failWith<NamedMapping>(err::kInvalidHandle);
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
    if (data == MAP_FAILED) return failWith<NamedMapping>(winErrorFromErrno(errno));
    mapping->data_ = data;
    mapping->size_ = size;
    mapping->offset_ = offset;
    setLastError(0);
    return mapping;
}

bool NamedMapping::protectReadOnly() { return mprotect(data_, static_cast<size_t>(size_), PROT_READ) == 0; }

NamedMapping::~NamedMapping() {
    if (data_ != nullptr) munmap(data_, size_);
    if (ownsFd_ && fd_ >= 0) close(fd_);
}

int NamedMapping::duplicateDescriptor() const {
    if (file_ != nullptr) {
        // A new open file of its own with its own shared lock: the object then lives while either
        // side holds it, and neither side's close can take the other's lock for the last one.
        std::string self = "/proc/self/fd/" + std::to_string(fd_);
        int fd = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            if (flock(fd, LOCK_SH) == 0) return fd;
            close(fd);
        }
    }
    int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) setLastError(winErrorFromErrno(errno));
    return fd;
}

}  // namespace hlx::os
