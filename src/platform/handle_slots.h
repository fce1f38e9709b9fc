// The slot storage behind every HandleTable: object pointers by 32-bit handle, handed out in a
// rotating order, in chunks that never move.
//
// add() runs under the table's mutex; get() and remove() take no lock and stay safe while add() grows
// the storage, because a chunk, once made, stays where it is until the table is destroyed (growth adds
// a chunk of the growth step and publishes it after it is filled in). take() gets and empties a slot in
// one step, so that of two threads deleting through one handle only one receives the object.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pi_co_mutex.h"

namespace hlx::platform {

class HandleSlots {
public:
    // initialSlots null slots (at least 1: slot 0 is never handed out); growBy slots per growth (at
    // least 1). Creates the unnamed mutex; without it add() runs unlocked (PiCoMutex's no-op rule).
    HandleSlots(uint32_t initialSlots, uint32_t growBy);
    ~HandleSlots();
    HandleSlots(const HandleSlots&) = delete;
    HandleSlots& operator=(const HandleSlots&) = delete;

    // Stores the pointer in the first empty slot after the one handed out last, else in the first empty
    // slot from 1 up to it, else in the first slot of a new chunk. Returns the slot's index (never 0).
    // Throws std::bad_alloc when the storage cannot grow (also past 2^32 slots).
    uint32_t add(void* object);
    // The pointer in the slot; null for 0, an empty slot or a handle beyond the slots.
    void* get(uint32_t handle) const;
    // Empties the slot; a handle beyond the slots is ignored.
    void remove(uint32_t handle);
    // Empties the slot and returns what it held (null when it was empty or the handle is beyond it).
    void* take(uint32_t handle);

    uint32_t size() const { return size_.load(std::memory_order_acquire); }
    uint32_t lastIndex() const { return lastIndex_; }

private:
    using Slot = std::atomic<void*>;
    // The chunks of the table, in order; replaced by a larger copy when full. Old copies stay until
    // the table is destroyed, since a reader may still be looking at one.
    struct Directory {
        explicit Directory(uint32_t capacity) : chunks(new Slot*[capacity]()), capacity(capacity) {}
        std::unique_ptr<Slot*[]> chunks;
        uint32_t capacity;
    };

    Slot* slot(const Directory& directory, uint32_t handle) const;
    void grow();

    const uint32_t initialSlots_;
    const uint32_t growBy_;
    uint32_t lastIndex_ = 0;           // under the mutex
    uint32_t chunkCount_ = 0;          // under the mutex
    std::atomic<uint32_t> size_{0};    // published after its chunk
    std::atomic<Directory*> directory_{nullptr};
    std::vector<std::unique_ptr<Directory>> directories_;  // every directory made, the current last
    PiCoMutex lock_;
};

}  // namespace hlx::platform
