/*
 * Keeps one record per window handle in a shared table and answers the progress bar messages from
 * it. A message creates the record on first use; position changes go through setPosition, which
 * clamps them and notes whether anything moved. The reading functions look a window up without
 * creating a record, and takeProgressMove also clears the note. Each call holds the table's mutex
 * until it returns, so a reader never sees a half-applied message.
 */
#include "os/ui_progress_bar.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "os/leak_check.h"

namespace hlx::os::ui {

namespace {

struct Bar {
    ProgressView view;
    // Set by a change of range or position, not of step; only takeProgressMove clears it.
    bool moved = false;
};

struct BarTable {
    std::mutex lock;
    std::map<Hwnd, Bar> bars;
};

BarTable& table() {
    static BarTable* bars = keepForever(new BarTable());
    return *bars;
}

// Cuts each end to 16 bits: 0 to 100 packs to 0x00640000, and wider ends set through
// kPbmSetRange32 come back truncated.
intptr_t packedRange(const ProgressView& v) {
    return static_cast<intptr_t>((static_cast<uint32_t>(v.low) & 0xFFFF) | ((static_cast<uint32_t>(v.high) & 0xFFFF) << 16));
}

// Takes 64 bits so that a sum beyond int32_t arrives intact and is clamped instead of wrapping.
void setPosition(Bar& bar, int64_t position) {
    const auto kept = static_cast<int32_t>(std::clamp<int64_t>(position, bar.view.low, bar.view.high));
    if (kept != bar.view.position) bar.moved = true;
    bar.view.position = kept;
}

void setRange(Bar& bar, int32_t low, int32_t high) {
    if (low == bar.view.low && high == bar.view.high) return;
    bar.view.low = low;
    bar.view.high = high;
    bar.moved = true;
    // Pulls the old position into the new range: 80 becomes 50 when the range shrinks to 0 to 50.
    setPosition(bar, bar.view.position);
}

}  // namespace

bool isProgressBarMessage(uint32_t message) { return message >= kPbmSetRange && message <= kPbmGetPos; }

intptr_t progressBarMessage(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    BarTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Bar& bar = t.bars[window];
    ProgressView& v = bar.view;
    const int32_t previous = v.position;
    switch (message) {
        case kPbmSetRange: {
            const intptr_t before = packedRange(v);
            const auto packed = static_cast<uint32_t>(lParam);
            setRange(bar, static_cast<int32_t>(packed & 0xFFFF), static_cast<int32_t>(packed >> 16));
            return before;
        }
        case kPbmSetRange32: {
            const intptr_t before = packedRange(v);
            setRange(bar, static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
            return before;
        }
        case kPbmSetPos: setPosition(bar, static_cast<int32_t>(wParam)); return previous;
        case kPbmDeltaPos: setPosition(bar, static_cast<int64_t>(previous) + static_cast<int32_t>(wParam)); return previous;
        case kPbmSetStep: {
            const int32_t before = v.step;
            v.step = static_cast<int32_t>(wParam);
            return before;
        }
        case kPbmStepIt: {
            const int64_t next = static_cast<int64_t>(previous) + v.step;
            // With step 10 and range 0 to 100, 95 gives 105 and restarts at 0, while 90 lands on
            // 100 and stays there until the next step. A negative step that passes the low end is
            // clamped by setPosition.
            setPosition(bar, next > v.high ? v.low : next);
            return previous;
        }
        case kPbmGetRange: {
            auto* range = reinterpret_cast<PbRange*>(lParam);
            if (range != nullptr) *range = {v.low, v.high};
            return wParam != 0 ? v.low : v.high;
        }
        case kPbmGetPos: return v.position;
        default: return 0;
    }
}

void forgetProgressBar(Hwnd window) {
    BarTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.bars.erase(window);
}

ProgressView progressBarState(Hwnd window) {
    BarTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto found = t.bars.find(window);
    return found == t.bars.end() ? ProgressView() : found->second.view;
}

bool takeProgressMove(Hwnd window, ProgressView* state) {
    BarTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto found = t.bars.find(window);
    if (found == t.bars.end()) return false;
    if (state != nullptr) *state = found->second.view;
    return std::exchange(found->second.moved, false);
}

}  // namespace hlx::os::ui
