/*
 * Keeps timers as a chain of differences: a timer's remaining time is the sum of the delays from
 * the head up to it. Adding or removing an entry therefore corrects just the one behind it, and
 * later deadlines stay where they were. The sums hold only when update() has aged the head to the
 * same tick first.
 */
#include "platform/timer_delta_list.h"

#include <algorithm>

#include "os/tick_count.h"

namespace hlx::platform {

namespace {

// Delays are kept between 0 and kMaxTimerDelay, so the sums below fit 64 bits with room to spare and
// a stored value fits the signed 32-bit word.
int32_t storedDelay(int64_t delay) {
    return static_cast<int32_t>(std::clamp<int64_t>(delay, 0, kMaxTimerDelay));
}

}  // namespace

void TimerDeltaList::update(uint32_t now) {
    if (entries_.empty()) return;
    auto it = entries_.begin();
    // With delays 5, 3, 10 and 7 ms elapsed, d runs -2, then 1: the list becomes 0, 1, 10 and the
    // loop stops before the third entry.
    int64_t d = int64_t{it->delay} - int64_t{hlx::os::tickElapsed(it->stamp, now)};
    it->stamp = now;
    it->delay = storedDelay(d);
    // Time by which an entry is overdue is carried to the one behind it.
    while (d <= 0 && ++it != entries_.end()) {
        d = int64_t{it->delay} + d;
        it->stamp = now;
        it->delay = storedDelay(d);
    }
}

void TimerDeltaList::insert(uint32_t id, uint32_t fullDelay, PiCoTimerCallback callback, void* argument,
                            bool rearm, uint32_t now) {
    const int64_t full = std::min(fullDelay, kMaxTimerDelay);
    int64_t acc = 0;
    auto it = entries_.begin();
    // Into delays 5, 10 a timer of 8 ms stops at the second entry with acc 5; it is stored as 3
    // and the second entry drops to 7.
    while (it != entries_.end() && acc + it->delay < full) {
        acc += it->delay;
        ++it;
    }
    TimerEntry entry;
    entry.id = id;
    entry.delay = storedDelay(full - acc);
    entry.stamp = now;
    entry.fullDelay = static_cast<uint32_t>(full);
    entry.callback = callback;
    entry.argument = argument;
    entry.rearm = rearm;
    if (it != entries_.end()) {
        it->delay = storedDelay(int64_t{it->delay} - entry.delay);
        it->stamp = now;
    }
    entries_.insert(it, entry);
}

bool TimerDeltaList::remove(uint32_t id, uint32_t now) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [id](const TimerEntry& e) { return e.id == id; });
    if (it == entries_.end()) return false;
    auto next = std::next(it);
    if (next != entries_.end()) {
        next->delay = storedDelay(int64_t{next->delay} + it->delay);
        next->stamp = now;
    }
    entries_.erase(it);
    return true;
}

TimerEntry TimerDeltaList::takeHead() {
    // Copied out first, since pop_front() destroys the element.
    TimerEntry head = entries_.front();
    entries_.pop_front();
    return head;
}

std::optional<uint32_t> TimerDeltaList::remaining(uint32_t id) const {
    int64_t sum = 0;
    for (const TimerEntry& e : entries_) {
        sum += e.delay;
        if (e.id == id) return static_cast<uint32_t>(sum);
    }
    return std::nullopt;
}

std::vector<int32_t> TimerDeltaList::delays() const {
    std::vector<int32_t> out;
    out.reserve(entries_.size());
    for (const TimerEntry& e : entries_) out.push_back(e.delay);
    return out;
}

}  // namespace hlx::platform
