// Adding and cancelling a timer in the timer service's delta list holding n timers, beside a
// std::multimap keyed by absolute deadline (the usual timer queue) on the same work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "platform/timer_delta_list.h"

namespace {

uint32_t noop(uint32_t, void*) { return 0; }

std::vector<uint32_t> delays(size_t n) {
    std::mt19937 random(42);
    std::uniform_int_distribution<uint32_t> pick(1, 60000);
    std::vector<uint32_t> out(n);
    for (uint32_t& d : out) d = pick(random);
    return out;
}

void BM_DeltaListAddCancel(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    hlx::platform::TimerDeltaList list;
    uint32_t id = 1;
    for (uint32_t d : delays(n)) list.insert(id++, d, &noop, nullptr, false, 0);
    const std::vector<uint32_t> added = delays(1024);
    size_t i = 0;
    uint32_t now = 0;
    for (auto _ : state) {
        list.update(now);
        list.insert(id, added[i++ & 1023], &noop, nullptr, false, now);
        list.remove(id, now);
        ++id;
    }
}

void BM_MultimapAddCancel(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::multimap<uint64_t, uint32_t> queue;
    uint32_t id = 1;
    for (uint32_t d : delays(n)) queue.emplace(d, id++);
    const std::vector<uint32_t> added = delays(1024);
    size_t i = 0;
    for (auto _ : state) {
        auto it = queue.emplace(added[i++ & 1023], id++);
        queue.erase(it);
    }
}

}  // namespace

BENCHMARK(BM_DeltaListAddCancel)->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(BM_MultimapAddCancel)->Arg(1)->Arg(16)->Arg(256);
