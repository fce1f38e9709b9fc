/*
 * Exercises a timer queue that stores each delay relative to the entry before it, so a timer's
 * remaining time is the sum of the delays up to and including its own. The tests build lists at a
 * chosen tick, age them with update(), and compare the stored delays, the remaining times and the
 * order in which entries leave the head. Before a timer is inserted or removed, the list is aged
 * to that same tick, so the stored delays are current when they are split or merged.
 */
#include "platform/timer_delta_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using hlx::platform::kMaxTimerDelay;
using hlx::platform::TimerDeltaList;

uint32_t noop(uint32_t, void*) { return 0; }

// Takes the list by value because reading the order empties it; the caller's object is not the one
// being drained.
std::vector<uint32_t> ids(TimerDeltaList list) {
    std::vector<uint32_t> out;
    while (!list.empty()) out.push_back(list.takeHead().id);
    return out;
}

// Adds timers of the given delays at tick `now`, each after an update, as the service does; IDs from 1.
TimerDeltaList listOf(const std::vector<uint32_t>& delays, uint32_t now) {
    TimerDeltaList list;
    uint32_t id = 1;
    for (uint32_t delay : delays) {
        list.update(now);
        list.insert(id++, delay, &noop, nullptr, false, now);
    }
    return list;
}

TEST(TimerDeltaList, KeepsEachDelayRelativeToTheEntryBefore) {
    struct Case {
        std::vector<uint32_t> added;
        std::vector<int32_t> delays;
        std::vector<uint32_t> order;
    };
    // In the first row 300 stands alone, then 100 goes in front and cuts it to 200, then 200 goes
    // between them and cuts it to 100. That gives 100, 100, 100 in the order 2, 3, 1. An equal
    // deadline goes in front of the existing one, with a delay of 0 left for the older entry.
    const Case cases[] = {
        {{300, 100, 200}, {100, 100, 100}, {2, 3, 1}},
        {{100, 100}, {100, 0}, {2, 1}},  // the later of two equal deadlines runs first
        {{0, 50, 0}, {0, 0, 50}, {3, 1, 2}},
        {{10, 20, 30}, {10, 10, 10}, {1, 2, 3}},
        {{30, 20, 10}, {10, 10, 10}, {3, 2, 1}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        TimerDeltaList list = listOf(c.added, 5000);
        EXPECT_EQ(list.delays(), c.delays);
        EXPECT_EQ(ids(list), c.order);
    }
}

TEST(TimerDeltaList, AgingTakesTheElapsedTimeFromTheHeadAndCarriesWhatIsOverdue) {
    struct Case {
        uint32_t elapsed;
        std::vector<int32_t> delays;
        uint32_t remainingOfLast;
    };
    // Timers of 100, 200 and 300 ms, aged by `elapsed`.
    const Case cases[] = {
        {0, {100, 100, 100}, 300},
        {40, {60, 100, 100}, 260},
        {100, {0, 100, 100}, 200},
        {150, {0, 50, 100}, 150},
        {250, {0, 0, 50}, 50},
        {300, {0, 0, 0}, 0},
        {10000, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        TimerDeltaList list = listOf({100, 200, 300}, 1000);
        // At 150 ms the first entry uses up 100 and the other 50 come off the second, giving 0,
        // 50, 100. Time left over after the last entry is dropped, so 10000 ms leaves zeros and no
        // negative delays.
        list.update(1000 + c.elapsed);
        EXPECT_EQ(list.delays(), c.delays) << c.elapsed;
        EXPECT_EQ(list.remaining(3), c.remainingOfLast) << c.elapsed;
        // Aging twice at one tick changes nothing.
        list.update(1000 + c.elapsed);
        EXPECT_EQ(list.delays(), c.delays) << c.elapsed;
    }
}

TEST(TimerDeltaList, AgingInStepsGivesTheSameDeadlinesAsAgingAtOnce) {
    TimerDeltaList stepped = listOf({100, 250, 400}, 0);
    // Steps of 7 miss the deadline at 100: at tick 98 the head has 2 ms left, and the step to 105
    // must carry 5 ms on to the next entry. The loop ends at 294, so the update after it adds the
    // last 6 ms.
    for (uint32_t now = 7; now <= 300; now += 7) stepped.update(now);
    stepped.update(300);
    TimerDeltaList once = listOf({100, 250, 400}, 0);
    once.update(300);
    EXPECT_EQ(stepped.delays(), once.delays());
    EXPECT_EQ(stepped.remaining(3), 100u);
}

TEST(TimerDeltaList, RemainingSumsTheDelaysUpToTheTimer) {
    TimerDeltaList list = listOf({100, 250}, 0);
    EXPECT_EQ(list.remaining(1), 100u);
    EXPECT_EQ(list.remaining(2), 250u);
    // An unknown ID gives no value, which sets it apart from an overdue timer, whose remaining
    // time is 0.
    EXPECT_FALSE(list.remaining(3).has_value());
    list.update(30);
    EXPECT_EQ(list.remaining(2), 220u);
}

TEST(TimerDeltaList, RemovingATimerLeavesTheOthersDeadlines) {
    struct Case {
        uint32_t removed;
        std::vector<int32_t> delays;
    };
    // Timers 1, 2, 3 of 100, 250 and 400 ms, aged by 40 ms.
    const Case cases[] = {
        {1, {210, 150}},
        {2, {60, 300}},
        {3, {60, 150}},
    };
    for (const Case& c : cases) {
        TimerDeltaList list = listOf({100, 250, 400}, 0);
        list.update(40);
        // After 40 ms the delays are 60, 150, 150. Removing an entry adds its delay to the one
        // behind it: without timer 1 the next becomes 210, and without timer 2 the last becomes
        // 300. Removing the last entry alters no other delay.
        EXPECT_TRUE(list.remove(c.removed, 40));
        list.update(40);
        EXPECT_EQ(list.delays(), c.delays) << c.removed;
        EXPECT_FALSE(list.remove(c.removed, 40));
        EXPECT_FALSE(list.remaining(c.removed).has_value());
    }
}

TEST(TimerDeltaList, AgesAcrossTheWrapOfTheTick) {
    const uint32_t start = 0xFFFFFF00u;
    TimerDeltaList list = listOf({0x80, 0x200}, start);
    // Unsigned subtraction still gives an elapsed time of 0x100 across the wrap. The first timer
    // takes 0x80 of it, and the rest cuts the second delay from 0x180 to 0x100.
    list.update(start + 0x100);  // 0x00000000
    EXPECT_EQ(list.delays(), (std::vector<int32_t>{0, 0x100}));
    list.update(0x00000090u);
    EXPECT_EQ(list.remaining(2), 0x70u);
    // At this tick timer 1 is overdue and timer 2 has 0x70 left, so a delay of 0x10 belongs
    // between them.
    list.insert(3, 0x10, &noop, nullptr, false, 0x00000090u);
    EXPECT_EQ(ids(list), (std::vector<uint32_t>{1, 3, 2}));
}

TEST(TimerDeltaList, DelaysAreBoundedSoThatSumsStayInRange) {
    TimerDeltaList list = listOf({0xFFFFFFFFu, kMaxTimerDelay, 0x80000000u, 1}, 0);
    EXPECT_EQ(list.head().fullDelay, 1u);
    // The first three delays are all held to kMaxTimerDelay, so their deadlines are equal and the
    // later ones stand in front, with timer 1 last. The timer of 1 ms heads the list and takes its
    // 1 from the entry behind it.
    EXPECT_EQ(list.delays(), (std::vector<int32_t>{1, int32_t(kMaxTimerDelay - 1), 0, 0}));
    EXPECT_EQ(list.remaining(1), kMaxTimerDelay);
    // One update by the full maximum brings all four to zero, so the subtraction works at the
    // upper end of the range too.
    list.update(kMaxTimerDelay);
    EXPECT_EQ(list.delays(), (std::vector<int32_t>{0, 0, 0, 0}));
}

}  // namespace
