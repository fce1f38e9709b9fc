// The timer service's list of timers, ordered by deadline, each entry holding its delay relative to
// the deadline of the entry before it (the head: relative to its own time stamp).
//
// Only the head ages: update() takes the time since the head's stamp off the head and carries any
// overdue time into the entries behind it, so that afterwards every due entry at the front has delay
// 0 and the first entry that is not due holds the time left to its deadline. Every operation takes
// the tick it runs at and is meant to follow an update() at that tick. Not thread-safe: the service
// holds its lock around every call.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <vector>

// A timer's callback: (timer ID, the argument given with the timer); its result is ignored.
using PiCoTimerCallback = uint32_t (*)(uint32_t timerId, void* argument);

namespace hlx::platform {

struct TimerEntry {
    uint32_t id = 0;
    int32_t delay = 0;        // ms after the previous entry's deadline; never negative
    uint32_t stamp = 0;       // tick at which the delay was last set or updated
    uint32_t fullDelay = 0;   // the delay the timer was added with (at most kMaxTimerDelay)
    PiCoTimerCallback callback = nullptr;
    void* argument = nullptr;
    bool rearm = false;       // runs again with its full delay each time it has run
};

// The longest delay a timer can have: every delay and every sum of delays in the list is a signed
// 32-bit word, and the time the service sleeps between updates stays far below the tick's wrap.
inline constexpr uint32_t kMaxTimerDelay = 0x7FFFFFFF;

class TimerDeltaList {
public:
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    // Requires !empty().
    const TimerEntry& head() const { return entries_.front(); }

    // Ages the list to tick `now`.
    void update(uint32_t now);

    // Places a timer before the first entry whose deadline is not earlier than its own (so it runs
    // before a timer due at the same time); a fullDelay above kMaxTimerDelay is taken as that.
    void insert(uint32_t id, uint32_t fullDelay, PiCoTimerCallback callback, void* argument, bool rearm,
                uint32_t now);

    // Removes the timer; its delay goes to the entry behind it, whose deadline so stays where it was.
    // False when no timer has that ID.
    bool remove(uint32_t id, uint32_t now);

    // Takes the head off the list (requires !empty()); the entry behind it keeps its delay.
    TimerEntry takeHead();

    // The time until the timer is due (the delays up to it, its own included); nothing when no timer
    // has that ID.
    std::optional<uint32_t> remaining(uint32_t id) const;

    void clear() { entries_.clear(); }

    // The stored delays from the head on.
    std::vector<int32_t> delays() const;

private:
    std::list<TimerEntry> entries_;
};

}  // namespace hlx::platform
