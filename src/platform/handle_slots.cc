/*
 * Maps small integer handles to object pointers in a table that grows by chunks. A directory lists
 * the chunks; growth adds a chunk and, when the directory is full, publishes a larger copy of it.
 * Slots never move and replaced directories are kept until destruction, so get and remove work
 * without the mutex while add, under the mutex, grows the table. Growth publishes the directory
 * before the size, and readers load them in the opposite order.
 */
#include "platform/handle_slots.h"

#include <algorithm>
#include <new>

namespace hlx::platform {

namespace {

// Holds the table's mutex for one scope (also when growth throws).
class Locked {
public:
    explicit Locked(PiCoMutex& mutex) : mutex_(mutex) { mutex_.LockMutex(); }
    ~Locked() { mutex_.ReleaseMutex(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    PiCoMutex& mutex_;
};

}  // namespace

HandleSlots::HandleSlots(uint32_t initialSlots, uint32_t growBy)
    : initialSlots_(std::max<uint32_t>(initialSlots, 1)), growBy_(std::max<uint32_t>(growBy, 1)) {
    directories_.push_back(std::make_unique<Directory>(4));
    Directory* directory = directories_.back().get();
    // Value-initialisation makes every slot null, which is the mark of a free slot.
    directory->chunks[0] = new Slot[initialSlots_]();
    chunkCount_ = 1;
    directory_.store(directory, std::memory_order_release);
    size_.store(initialSlots_, std::memory_order_release);
    lock_.CreateMutex(nullptr);
}

HandleSlots::~HandleSlots() {
    lock_.CloseMutex();
    Directory* directory = directory_.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < chunkCount_; ++i) delete[] directory->chunks[i];
}

// The first chunk has its own size, the later ones growBy_ slots each. With 8 initial slots and
// growth by 4, handle 13 is 5 beyond the first chunk: chunk 2, slot 1. The handle must be below
// the size.
HandleSlots::Slot* HandleSlots::slot(const Directory& directory, uint32_t handle) const {
    if (handle < initialSlots_) return &directory.chunks[0][handle];
    uint32_t beyond = handle - initialSlots_;
    return &directory.chunks[1 + beyond / growBy_][beyond % growBy_];
}

void HandleSlots::grow() {
    uint32_t size = size_.load(std::memory_order_relaxed);
    if (size > UINT32_MAX - growBy_) throw std::bad_alloc();
    Directory* directory = directory_.load(std::memory_order_relaxed);
    if (chunkCount_ == directory->capacity) {
        if (directory->capacity > UINT32_MAX / 2) throw std::bad_alloc();
        auto larger = std::make_unique<Directory>(directory->capacity * 2);
        std::copy(directory->chunks.get(), directory->chunks.get() + chunkCount_, larger->chunks.get());
        directories_.reserve(directories_.size() + 1);
        directory = larger.get();
        directories_.push_back(std::move(larger));
    }
    // Writing into the published directory is harmless here, as no reader uses this entry before
    // the new size is out. If the allocation throws, the count, size and published directory are
    // unchanged.
    directory->chunks[chunkCount_] = new Slot[growBy_]();
    ++chunkCount_;
    directory_.store(directory, std::memory_order_release);
    // Stored last: a reader that accepts a handle by this size then also loads a directory
    // containing its chunk.
    size_.store(size + growBy_, std::memory_order_release);
}

uint32_t HandleSlots::add(void* object) {
    Locked locked(lock_);
    const Directory* directory = directory_.load(std::memory_order_relaxed);
    uint32_t size = size_.load(std::memory_order_relaxed);
    auto isFree = [&](uint32_t index) { return slot(*directory, index)->load(std::memory_order_relaxed) == nullptr; };
    uint32_t found = 0;
    // Searches from behind the last handle given out, then wraps round to 1, which delays the
    // reuse of a freed handle. Slot 0 is never handed out, so 0 can mean that nothing was found.
    for (uint32_t i = lastIndex_ + 1; i < size && found == 0; ++i) {
        if (isFree(i)) found = i;
    }
    for (uint32_t i = 1; i <= lastIndex_ && found == 0; ++i) {
        if (isFree(i)) found = i;
    }
    if (found == 0) {
        grow();
        directory = directory_.load(std::memory_order_relaxed);
        // The old size is the index of the first slot in the new chunk.
        found = size;
    }
    slot(*directory, found)->store(object, std::memory_order_release);
    lastIndex_ = found;
    return found;
}

void* HandleSlots::get(uint32_t handle) const {
    if (handle >= size_.load(std::memory_order_acquire)) return nullptr;
    const Directory* directory = directory_.load(std::memory_order_acquire);
    return slot(*directory, handle)->load(std::memory_order_acquire);
}

void HandleSlots::remove(uint32_t handle) {
    if (handle >= size_.load(std::memory_order_acquire)) return;
    const Directory* directory = directory_.load(std::memory_order_acquire);
    slot(*directory, handle)->store(nullptr, std::memory_order_release);
}

void* HandleSlots::take(uint32_t handle) {
    Locked locked(lock_);
    if (handle >= size_.load(std::memory_order_acquire)) return nullptr;
    const Directory* directory = directory_.load(std::memory_order_acquire);
    // The exchange reads and clears in one step, so of several threads taking the same handle just
    // one receives the object.
    return slot(*directory, handle)->exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace hlx::platform
