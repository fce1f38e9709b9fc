// HandleTable::get from several threads while one more thread adds and removes handles, beside a
// std::shared_mutex + std::vector table doing the same work (lookups under a shared lock, additions and
// removals under the exclusive lock).
#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "platform/handle_table.h"

namespace {

struct Item {
    int value = 0;
};

constexpr uint32_t kLiveHandles = 64;  // looked up by the readers, never removed
Item gItems[kLiveHandles];
Item gChurnItem;

// The baseline: the same rotating slot search over a vector that grows in place.
class SharedMutexTable {
public:
    SharedMutexTable() : slots_(100, nullptr) {}
    uint32_t add(Item* item) {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        uint32_t n = static_cast<uint32_t>(slots_.size());
        for (uint32_t i = last_ + 1; i < n; ++i) {
            if (slots_[i] == nullptr) return store(i, item);
        }
        for (uint32_t i = 1; i <= last_; ++i) {
            if (slots_[i] == nullptr) return store(i, item);
        }
        slots_.resize(n + 500, nullptr);
        return store(n, item);
    }
    Item* get(uint32_t handle) {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        return handle < slots_.size() ? slots_[handle] : nullptr;
    }
    void remove(uint32_t handle) {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        if (handle < slots_.size()) slots_[handle] = nullptr;
    }

private:
    uint32_t store(uint32_t index, Item* item) {
        slots_[index] = item;
        last_ = index;
        return index;
    }
    std::shared_mutex mutex_;
    std::vector<Item*> slots_;
    uint32_t last_ = 0;
};

// Adds and removes one handle after the other on its own thread until stopped.
template <class Table>
class Churner {
public:
    explicit Churner(Table& table) : thread_([this, &table] {
        while (!stop_.load(std::memory_order_relaxed)) table.remove(table.add(&gChurnItem));
    }) {}
    ~Churner() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

template <class Table>
Table& tableWithLiveHandles() {
    static Table* table = [] {
        auto* t = new Table(100, 500);
        for (Item& item : gItems) t->add(&item);
        return t;
    }();
    return *table;
}

template <>
SharedMutexTable& tableWithLiveHandles<SharedMutexTable>() {
    static SharedMutexTable* table = [] {
        auto* t = new SharedMutexTable;
        for (Item& item : gItems) t->add(&item);
        return t;
    }();
    return *table;
}

template <class Table>
void lookups(benchmark::State& state) {
    Table& table = tableWithLiveHandles<Table>();
    static Churner<Table>* churner = nullptr;
    if (state.thread_index() == 0) churner = new Churner<Table>(table);
    uint32_t handle = 1 + static_cast<uint32_t>(state.thread_index()) % kLiveHandles;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.get(handle));
        handle = handle == kLiveHandles ? 1 : handle + 1;
    }
    if (state.thread_index() == 0) {
        delete churner;
        churner = nullptr;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_HandleTableGet(benchmark::State& state) { lookups<HandleTable<Item>>(state); }
void BM_SharedMutexVectorGet(benchmark::State& state) { lookups<SharedMutexTable>(state); }

BENCHMARK(BM_HandleTableGet)->Threads(1)->Threads(4)->Threads(15)->UseRealTime();
BENCHMARK(BM_SharedMutexVectorGet)->Threads(1)->Threads(4)->Threads(15)->UseRealTime();

}  // namespace
