// RwGate: many readers at once, or one writer alone; and, with the same object, one-time
// initialisation shared by many threads.
//
// Reader/writer use: readers pay one atomic increment and one decrement while no writer holds the
// gate, and never take a lock. A writer closes the gate, waits for the readers inside to leave, works
// alone, and reopens. Writers must be serialised by the caller (the caches hold their critical section
// from before close() until after reopen()), and a reader inside must not close the same gate.
//
// One-time use: every caller calls beginOnce() and, afterwards, endOnce() once. beginOnce() is true for
// the one caller who must initialise now; it is false only once initialisation has succeeded. When the
// initialising caller reports failure, the waiting callers wake and one of them becomes the next to
// initialise (beginOnce() true); with nobody waiting, the state is as before the first call.
//
// A gate serves one use: construct it with RwGate() for readers and writers (both events are created
// with it), or with RwGate(RwGate::kOneTime) (the wait event is created only when a second caller must
// wait, and closed when the last counted caller leaves).
#pragma once

#include <atomic>
#include <cstdint>

#include "os/win_types.h"

namespace hlx::os {
class Event;
}

class HLX_EXPORT RwGate {
public:
    struct OneTimeUse {};
    static constexpr OneTimeUse kOneTime{};

    RwGate();
    explicit RwGate(OneTimeUse);
    ~RwGate();
    RwGate(const RwGate&) = delete;
    RwGate& operator=(const RwGate&) = delete;

    // Reader entry: returns when the reader is counted in and no writer holds the gate.
    void enter();
    void leave();
    // Writer entry: returns when the gate is closed and no reader is inside.
    void close();
    // Writer exit: opens the gate and releases the waiting readers.
    void reopen();

    bool beginOnce();
    // The initialising caller passes its result, every other caller false.
    void endOnce(bool success);

    // State word: reader/writer use, bit 31 closed and bits 0-19 the readers inside; one-time use, bit 31
    // the wait event exists, bit 30 initialised, bit 29 an initialisation runs, bit 28 the wait event is
    // being made or closed, bits 0-19 the callers between beginOnce() and endOnce().
    uint32_t state() const { return state_.load(std::memory_order_acquire); }
    bool hasWaitEvent() const { return openEvent_.load(std::memory_order_acquire) != nullptr; }
    bool initialised() const { return done_.load(std::memory_order_acquire) != 0; }

private:
    void waitForOpenEvent();
    void signalWaitEvent(bool set);  // sets or resets the open event, when there is one

    std::atomic<uint32_t> state_{0};
    // Manual reset: readers wait on it while the gate is closed; in one-time use, the callers that
    // wait for the initialisation.
    std::atomic<hlx::os::Event*> openEvent_{nullptr};
    // Auto reset: the writer waits on it for the last reader to leave. Not used in one-time use.
    hlx::os::Event* drainedEvent_ = nullptr;
    std::atomic<uint8_t> done_{0};  // one-time use: 1 after a successful initialisation
};
