/*
 * Checks how HandleTable gives out, looks up and frees 32-bit handles, both on one thread and with
 * threads racing each other. A table is built from a starting slot count and a growth step, and
 * the tests follow the numbers that add returns to see where the search for a free slot goes next.
 * Slot 0 stays empty, so 100 slots hold 99 objects. The table stores plain pointers: the tests
 * delete the objects themselves or keep them on the stack. The last test reads global tables that
 * it does not create.
 */
#include "platform/handle_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "platform/handle_tables.h"

namespace {

struct Item {
    int value = 0;
};

TEST(HandleTable, HandlesRotateAndAFreedOneIsReusedOnlyAfterTheEnd) {
    HandleTable<Item> table(100, 500);
    Item items[8];
    EXPECT_EQ(table.add(&items[0]), 1u);
    EXPECT_EQ(table.add(&items[1]), 2u);
    EXPECT_EQ(table.add(&items[2]), 3u);
    EXPECT_EQ(table.add(&items[3]), 4u);
    EXPECT_EQ(table.add(&items[4]), 5u);
    // The search goes on after the last handle given out, so the freed 2 is passed over and 6
    // comes next. Until the search wraps, a stale 2 finds null instead of somebody else's object.
    table.remove(2);
    EXPECT_EQ(table.get(2), nullptr);
    EXPECT_EQ(table.add(&items[5]), 6u);  // not 2
    EXPECT_EQ(table.get(6), &items[5]);
    EXPECT_EQ(table.get(1), &items[0]);

    // Fill up to the end; then the scan from the start finds 2.
    for (uint32_t expected = 7; expected < 100; ++expected) EXPECT_EQ(table.add(&items[6]), expected);
    EXPECT_EQ(table.add(&items[7]), 2u);
    EXPECT_EQ(table.slotCount(), 100u);
}

TEST(HandleTable, AFullTableGrowsByItsStepAndHandleZeroIsNeverAnObject) {
    HandleTable<Item> table(100, 500);
    Item item;
    for (uint32_t i = 1; i <= 99; ++i) ASSERT_EQ(table.add(&item), i);
    EXPECT_EQ(table.get(0), nullptr);
    // Handles 1 to 99 are taken, so the table grows by 500 to 600 slots and gives out the first
    // new one. The highest valid handle is now 599, which makes 600 the first one out of range.
    EXPECT_EQ(table.add(&item), 100u);
    EXPECT_EQ(table.slotCount(), 600u);
    EXPECT_EQ(table.get(100), &item);
    EXPECT_EQ(table.get(101), nullptr);
    EXPECT_EQ(table.get(600), nullptr);
    EXPECT_EQ(table.get(0xFFFFFFFFu), nullptr);
    table.remove(0xFFFFFFFFu);  // ignored
    EXPECT_EQ(table.take(0xFFFFFFFFu), nullptr);
    for (uint32_t i = 101; i < 600; ++i) ASSERT_EQ(table.add(&item), i);
    EXPECT_EQ(table.add(&item), 600u);  // second growth
    EXPECT_EQ(table.slotCount(), 1100u);
    EXPECT_EQ(table.get(0), nullptr);
}

TEST(HandleTable, RemoveLeavesTheObjectAndTakeHandsItOutOnce) {
    HandleTable<Item> table(100, 500);
    auto* item = new Item{7};
    uint32_t handle = table.add(item);
    table.remove(handle);
    EXPECT_EQ(table.get(handle), nullptr);
    EXPECT_EQ(item->value, 7);  // still the caller's

    handle = table.add(item);
    EXPECT_EQ(table.take(handle), item);
    EXPECT_EQ(table.take(handle), nullptr);
    EXPECT_EQ(table.get(handle), nullptr);
    delete item;
}

TEST(HandleTable, TwoThreadsDeletingOneHandleFreeItOnce) {
    HandleTable<Item> table(100, 500);
    for (int round = 0; round < 200; ++round) {
        uint32_t handle = table.add(new Item);
        std::atomic<int> freed{0};
        std::atomic<bool> go{false};
        auto deleter = [&] {
            while (!go) std::this_thread::yield();
            // take must read and empty the slot in one step, so that just one thread receives the
            // pointer. A get followed by a remove would let both threads delete the same object.
            if (Item* item = table.take(handle)) {
                delete item;
                ++freed;
            }
        };
        std::thread a(deleter), b(deleter);
        // Both threads spin on this flag, so their calls to take overlap as closely as possible.
        go = true;
        a.join();
        b.join();
        ASSERT_EQ(freed.load(), 1);
    }
}

TEST(HandleTable, LookupsStaySoundWhileAnotherThreadGrowsTheTable) {
    HandleTable<Item> table(4, 3);  // small chunks: many growths
    Item fixed{1}, other{2};
    uint32_t handle = table.add(&fixed);
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                ASSERT_EQ(table.get(handle), &fixed);
                uint32_t count = table.slotCount();
                // count is at least 4, so count - 1 cannot be handle 1, which belongs to fixed.
                // The newest slot is either still empty or already holds other.
                Item* last = table.get(count - 1);
                ASSERT_TRUE(last == nullptr || last == &other);
            }
        });
    }
    for (int i = 0; i < 20000; ++i) table.add(&other);
    done = true;
    for (auto& t : readers) t.join();
    // Handles 1 to 20001 and the empty slot 0 need 20002 slots. The first 4 leave 19998, which is
    // 6666 steps of 3.
    EXPECT_EQ(table.slotCount(), 4u + 3u * ((20001u - 3u + 2u) / 3u));
    EXPECT_EQ(table.get(20001), &other);
}

TEST(HandleTable, GrowthThatCannotBeMadeThrowsAndReleasesTheLock) {
    // The single slot is the reserved 0, so the first add already has to grow, and 1 + 0xFFFFFFFF
    // wraps to 0 in 32 bits.
    HandleTable<Item> table(1, 0xFFFFFFFFu);  // the first growth would pass 2^32 slots
    Item item;
    EXPECT_THROW(table.add(&item), std::bad_alloc);
    // A second thread is needed to see the lock: if the throw had left it held, this add would
    // hang instead of throwing.
    std::thread other([&] { EXPECT_THROW(table.add(&item), std::bad_alloc); });  // not blocked
    other.join();
    EXPECT_EQ(table.slotCount(), 1u);
}

TEST(HandleTable, DegenerateSizesStillNeverHandOutZero) {
    // Taken literally, these sizes give no slot and no growth, yet add has to find room for
    // handles 1 and 2.
    HandleTable<Item> table(0, 0);
    Item item;
    EXPECT_EQ(table.add(&item), 1u);
    EXPECT_EQ(table.add(&item), 2u);
    EXPECT_EQ(table.get(0), nullptr);
}

TEST(HandleTables, TheGlobalTablesExistFromLoad) {
    const uint32_t counts[] = {
        sysListHandles.slotCount(),     ipcConnectionHandles.slotCount(), ipcChannelHandles.slotCount(),
        langFindHandles.slotCount(),    messageTextHandles.slotCount(),   traceDataHandles.slotCount(),
        traceAPIHandles.slotCount(),    traceSPIHandles.slotCount(),      serviceFileHandles.slotCount(),
        serviceRecHandles.slotCount(),  errHandles.slotCount(),           securityObjHandles.slotCount(),
    };
    for (uint32_t count : counts) EXPECT_GE(count, 100u);
    EXPECT_EQ(errHandles.get(0), nullptr);
}

}  // namespace
