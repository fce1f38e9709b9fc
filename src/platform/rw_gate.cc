#include "platform/rw_gate.h"

#include <new>

#include "os/clock.h"
#include "os/event.h"
#include "os/wait.h"

namespace {

// Reader/writer use.
constexpr uint32_t kClosed = 0x80000000u;
constexpr uint32_t kCountMask = 0x000FFFFFu;
// One-time use.
constexpr uint32_t kEventReady = 0x80000000u;
constexpr uint32_t kInitialised = 0x40000000u;
constexpr uint32_t kBusy = 0x20000000u;
constexpr uint32_t kEventChange = 0x10000000u;

constexpr auto kAcqRel = std::memory_order_acq_rel;
constexpr auto kAcquire = std::memory_order_acquire;

// Without an event (its creation failed) a waiter polls.
void sleepBriefly() { hlx::os::sleepMilliseconds(1); }

}  // namespace

RwGate::RwGate()
    : openEvent_(new (std::nothrow) hlx::os::Event(true, false)),
      drainedEvent_(new (std::nothrow) hlx::os::Event(false, false)) {}

RwGate::RwGate(OneTimeUse) {}

RwGate::~RwGate() {
    delete openEvent_.load(kAcquire);
    delete drainedEvent_;
}

void RwGate::waitForOpenEvent() {
    hlx::os::Event* event = openEvent_.load(kAcquire);
    if (event != nullptr) {
        event->wait(hlx::os::kInfinite);
    } else {
        sleepBriefly();
    }
}

void RwGate::signalWaitEvent(bool set) {
    hlx::os::Event* event = openEvent_.load(kAcquire);
    if (event == nullptr) return;
    if (set) {
        event->set();
    } else {
        event->reset();
    }
}

void RwGate::enter() {
    for (;;) {
        if ((state_.fetch_add(1, kAcqRel) & kClosed) == 0) return;
        // A writer holds the gate: back out first, so that its drain never counts a waiting reader.
        leave();
        if ((state_.load(kAcquire) & kClosed) != 0) waitForOpenEvent();
    }
}

void RwGate::leave() {
    const uint32_t now = state_.fetch_sub(1, kAcqRel) - 1;
    if ((now & kCountMask) == 0 && (now & kClosed) != 0 && drainedEvent_ != nullptr) drainedEvent_->set();
}

void RwGate::close() {
    if (hlx::os::Event* open = openEvent_.load(kAcquire)) open->reset();
    if (drainedEvent_ != nullptr) drainedEvent_->reset();
    if ((state_.fetch_add(kClosed, kAcqRel) & kCountMask) == 0) return;
    // A signal may be stale (a reader that backed out of an earlier closing and signalled late): the
    // count decides, the event only wakes.
    while ((state_.load(kAcquire) & kCountMask) != 0) {
        if (drainedEvent_ != nullptr) {
            drainedEvent_->wait(hlx::os::kInfinite);
        } else {
            sleepBriefly();
        }
    }
}

void RwGate::reopen() {
    state_.fetch_add(kClosed, kAcqRel);  // clears bit 31
    if (hlx::os::Event* open = openEvent_.load(kAcquire)) open->set();
}

bool RwGate::beginOnce() {
    uint32_t v = state_.fetch_add(1, kAcqRel) + 1;
    for (;;) {
        if ((v & kInitialised) != 0) return false;
        if ((v & kBusy) == 0) {
            // Nobody initialises (the first caller, or the one after a failure): this caller does.
            if (state_.compare_exchange_weak(v, v | kBusy, kAcqRel, kAcquire)) {
                // The wake-up of a failed round is spent: later waiters wait for this round's end.
                if ((v & kEventReady) != 0) signalWaitEvent(false);
                return true;
            }
            continue;
        }
        if ((v & kEventReady) == 0) {
            // The wait event is missing: one caller makes it, the others poll until it is there.
            if ((v & kEventChange) == 0) {
                if (state_.compare_exchange_weak(v, v | kEventChange, kAcqRel, kAcquire)) {
                    openEvent_.store(new (std::nothrow) hlx::os::Event(true, false), std::memory_order_release);
                    v = state_.fetch_add(kEventReady - kEventChange, kAcqRel) + (kEventReady - kEventChange);
                }
                continue;
            }
            sleepBriefly();
            v = state_.load(kAcquire);
            continue;
        }
        waitForOpenEvent();
        v = state_.load(kAcquire);
    }
}

void RwGate::endOnce(bool success) {
    uint32_t v = state_.load(kAcquire);
    if (success) {
        done_.store(1, std::memory_order_release);
        while (!state_.compare_exchange_weak(v, (v | kInitialised) & ~kBusy, kAcqRel, kAcquire)) {
        }
        if ((v & kEventReady) != 0) signalWaitEvent(true);
    } else if ((v & (kInitialised | kBusy)) == kBusy) {
        // Only the initialising caller reports false before the initialisation succeeded: wake the
        // waiters (before the busy bit goes, so that none of them can take over and be woken by this
        // round's signal), then let the next one take over.
        if ((v & kEventReady) != 0) signalWaitEvent(true);
        state_.fetch_and(~kBusy, kAcqRel);
    }
    // Leave; the last counted caller closes the wait event, unless a new caller came in meanwhile.
    v = state_.fetch_sub(1, kAcqRel) - 1;
    while ((v & kCountMask) == 0 && (v & kEventReady) != 0 && (v & kEventChange) == 0) {
        if (state_.compare_exchange_weak(v, (v & ~kEventReady) | kEventChange, kAcqRel, kAcquire)) {
            delete openEvent_.exchange(nullptr, kAcqRel);
            state_.fetch_and(~kEventChange, kAcqRel);
            break;
        }
    }
}
