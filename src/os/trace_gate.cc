#include "os/trace_gate.h"

#include <bit>
#include <mutex>

namespace hlx::os {

namespace {

// The counter word of a process with no trace-control block yet.
const uint32_t kNoCounter = 0;

std::mutex& gateLock() {
    static std::mutex lock;
    return lock;
}

// The counter as it lies in memory (little-endian), so that the inline test compares raw words.
uint64_t inMemoryOrder(uint32_t counter) {
    if constexpr (std::endian::native == std::endian::big) return __builtin_bswap32(counter);
    return counter;
}

}  // namespace

constinit TraceGate traceGate{{TraceGate::kCommTraceUnsettled}, {&kNoCounter}};

void setTraceGateSink(bool installed) {
    std::lock_guard<std::mutex> guard(gateLock());
    const uint64_t summary = traceGate.summary.load(std::memory_order_relaxed);
    traceGate.summary.store(installed ? summary | TraceGate::kSinkInstalled : summary & ~TraceGate::kSinkInstalled,
                            std::memory_order_release);
}

void setTraceGateCommTrace(const uint32_t* counterWord, uint32_t counter, bool on) {
    std::lock_guard<std::mutex> guard(gateLock());
    // The pointer first: a reader that sees the new summary (acquire) reads the counter it belongs to.
    traceGate.counter.store(counterWord, std::memory_order_relaxed);
    const uint64_t sink = traceGate.summary.load(std::memory_order_relaxed) & TraceGate::kSinkInstalled;
    traceGate.summary.store(sink | inMemoryOrder(counter) | (on ? TraceGate::kCommTraceOn : 0),
                            std::memory_order_release);
}

void unsetTraceGateCommTrace() {
    std::lock_guard<std::mutex> guard(gateLock());
    // The summary first, so that no reader trusts the counter of a block about to be unmapped.
    const uint64_t sink = traceGate.summary.load(std::memory_order_relaxed) & TraceGate::kSinkInstalled;
    traceGate.summary.store(sink | TraceGate::kCommTraceUnsettled, std::memory_order_release);
    traceGate.counter.store(&kNoCounter, std::memory_order_release);
}

}  // namespace hlx::os
