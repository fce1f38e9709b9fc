/*
 * Collects posted messages and timers for all windows in one shared structure and hands them to
 * window handlers from pumpMessages. postMessage and setTimer add entries under the lock and wake
 * waiting pumps. A pump picks out what belongs to its dialog's windows, releases the lock and
 * sends it, or sleeps until a post, a due timer or its deadline. Only one batch is delivered per
 * call, so a host has to call it repeatedly while the dialog is shown.
 */
#include "os/ui_message_loop.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "os/last_error.h"
#include "os/leak_check.h"
#include "os/ui_windows.h"
#include "os/win_errors.h"

namespace hlx::os::ui {

namespace {

using Clock = std::chrono::steady_clock;

struct Posted {
    Hwnd window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

struct Timer {
    std::chrono::milliseconds interval;
    Clock::time_point due;
};

struct Loop {
    std::mutex lock;
    std::condition_variable posted;
    std::deque<Posted> queue;
    std::map<std::pair<Hwnd, uint32_t>, Timer> timers;
};

Loop& loop() {
    static Loop* l = keepForever(new Loop());
    return *l;
}

// The set's address travels as the callback's integer parameter; returning kTrue keeps the
// enumeration going.
BOOL collect(Hwnd window, intptr_t set) {
    reinterpret_cast<std::set<Hwnd>*>(set)->insert(window);
    return kTrue;
}

std::set<Hwnd> windowsOf(Hwnd dialog) {
    std::set<Hwnd> windows;
    if (isWindow(dialog)) windows.insert(dialog);
    enumChildWindows(dialog, collect, reinterpret_cast<intptr_t>(&windows));
    return windows;
}

// Takes what is ready for these windows (lock held); drops the entries of dead windows on the way.
std::vector<Posted> takeReady(Loop& l, const std::set<Hwnd>& windows, Clock::time_point now) {
    std::vector<Posted> ready;
    for (auto it = l.queue.begin(); it != l.queue.end();) {
        // Messages for other windows stay queued in order, for the pump of their own dialog.
        if (windows.count(it->window) != 0) {
            ready.push_back(*it);
            it = l.queue.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = l.timers.begin(); it != l.timers.end();) {
        const Hwnd window = it->first.first;
        if (windows.count(window) != 0 && it->second.due <= now) {
            ready.push_back({window, kWmTimer, it->first.second, 0});
            // The next tick counts from now, not from the missed time, so a late pump gives one
            // message rather than a burst. A 10 ms timer due at 100 and pumped at 135 is next due
            // at 145.
            it->second.due = now + it->second.interval;
        }
        ++it;
    }
    return ready;
}

Clock::time_point nextDue(Loop& l, const std::set<Hwnd>& windows) {
    // The maximum means no timer, and lets a caller's std::min fall back to its own deadline.
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [key, timer] : l.timers) {
        if (windows.count(key.first) != 0) next = std::min(next, timer.due);
    }
    return next;
}

}  // namespace

bool postMessage(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!isWindow(window)) {
        setLastError(err::kInvalidWindowHandle);
        return false;
    }
    Loop& l = loop();
    {
        std::lock_guard<std::mutex> guard(l.lock);
        l.queue.push_back({window, message, wParam, lParam});
    }
    // Pumps of several dialogs may wait on this one condition; waking just one could pick a pump
    // that has no use for the message.
    l.posted.notify_all();
    return true;
}

uint32_t setTimer(Hwnd window, uint32_t id, uint32_t elapseMilliseconds) {
    if (id == 0) {
        setLastError(err::kInvalidParameter);
        return 0;
    }
    if (!isWindow(window)) {
        setLastError(err::kInvalidWindowHandle);
        return 0;
    }
    const std::chrono::milliseconds interval(std::max<uint32_t>(elapseMilliseconds, 10));
    Loop& l = loop();
    {
        std::lock_guard<std::mutex> guard(l.lock);
        l.timers[{window, id}] = {interval, Clock::now() + interval};
    }
    // A sleeping pump computed its wake-up time without this timer, so it must wake and work it
    // out again.
    l.posted.notify_all();
    return id;
}

bool killTimer(Hwnd window, uint32_t id) {
    Loop& l = loop();
    std::lock_guard<std::mutex> guard(l.lock);
    return l.timers.erase({window, id}) != 0;
}

uint32_t pumpMessages(Hwnd dialog, uint32_t waitMilliseconds) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
    Loop& l = loop();
    for (;;) {
        // Gathered anew each round, since windows may come or go while the pump sleeps.
        const std::set<Hwnd> windows = windowsOf(dialog);
        std::vector<Posted> ready;
        {
            std::unique_lock<std::mutex> guard(l.lock);
            // A dead window's timers stop with it.
            for (auto it = l.timers.begin(); it != l.timers.end();) {
                it = isWindow(it->first.first) ? std::next(it) : l.timers.erase(it);
            }
            ready = takeReady(l, windows, Clock::now());
            if (ready.empty()) {
                const Clock::time_point now = Clock::now();
                if (windows.empty() || now >= deadline) return 0;
                // Waking proves nothing by itself: it may be spurious or meant for another dialog,
                // so the loop checks everything again.
                l.posted.wait_until(guard, std::min(deadline, nextDue(l, windows)));
                continue;
            }
        }
        // The lock is released by now. Handlers may post or set timers, which take the same
        // non-recursive mutex and would deadlock under it.
        uint32_t delivered = 0;
        for (const Posted& p : ready) {
            // An earlier handler in this batch may have destroyed the window.
            if (!isWindow(p.window)) continue;
            if (p.message == kWmTimer) {
                std::lock_guard<std::mutex> guard(l.lock);
                if (l.timers.count({p.window, static_cast<uint32_t>(p.wParam)}) == 0) continue;  // killed meanwhile
            }
            sendMessage(p.window, p.message, p.wParam, p.lParam);
            ++delivered;
        }
        // This can be 0 before the wait is over, when everything in the batch was skipped.
        return delivered;
    }
}

uint32_t nextTimerDue(Hwnd dialog) {
    const std::set<Hwnd> windows = windowsOf(dialog);
    Loop& l = loop();
    std::lock_guard<std::mutex> guard(l.lock);
    const Clock::time_point next = nextDue(l, windows);
    if (next == Clock::time_point::max()) return UINT32_MAX;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    // Part milliseconds are cut off, so 0.6 ms left gives 0. The cap at UINT32_MAX - 1 keeps a
    // distant timer distinct from having none.
    return left <= 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(left, UINT32_MAX - 1));
}

}  // namespace hlx::os::ui
