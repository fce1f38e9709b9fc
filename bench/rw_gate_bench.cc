// RwGate::enter/leave against std::shared_mutex on the same work, from 1, 4 and 15 threads, with and
// without a writer that closes the gate every millisecond.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <shared_mutex>
#include <thread>

#include "platform/rw_gate.h"

namespace {

RwGate gGate;
std::shared_mutex gMutex;
int gShared[16];  // what the readers read and the writer changes

// A writer that closes every millisecond while a benchmark with a writer runs.
class Writer {
public:
    template <typename Lock, typename Unlock>
    void start(Lock lock, Unlock unlock) {
        stop_ = false;
        thread_ = std::thread([this, lock, unlock] {
            while (!stop_.load(std::memory_order_relaxed)) {
                lock();
                for (int& v : gShared) ++v;
                unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

Writer gWriter;

int readShared() {
    int sum = 0;
    for (int v : gShared) sum += v;
    return sum;
}

void BM_RwGate(benchmark::State& state) {
    const bool withWriter = state.range(0) != 0;
    if (state.thread_index() == 0 && withWriter) gWriter.start([] { gGate.close(); }, [] { gGate.reopen(); });
    for (auto _ : state) {
        gGate.enter();
        benchmark::DoNotOptimize(readShared());
        gGate.leave();
    }
    if (state.thread_index() == 0 && withWriter) gWriter.stop();
}

void BM_SharedMutex(benchmark::State& state) {
    const bool withWriter = state.range(0) != 0;
    if (state.thread_index() == 0 && withWriter) gWriter.start([] { gMutex.lock(); }, [] { gMutex.unlock(); });
    for (auto _ : state) {
        gMutex.lock_shared();
        benchmark::DoNotOptimize(readShared());
        gMutex.unlock_shared();
    }
    if (state.thread_index() == 0 && withWriter) gWriter.stop();
}

BENCHMARK(BM_RwGate)->ArgName("writer")->Arg(0)->Arg(1)->Threads(1)->Threads(4)->Threads(15)->UseRealTime();
BENCHMARK(BM_SharedMutex)->ArgName("writer")->Arg(0)->Arg(1)->Threads(1)->Threads(4)->Threads(15)->UseRealTime();

}  // namespace
