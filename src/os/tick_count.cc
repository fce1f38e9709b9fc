/*
 * Reports elapsed milliseconds as a wrapping 32-bit count, from the monotonic clock or from an
 * installed replacement source.
 */
#include "os/tick_count.h"

#include <time.h>

#include <atomic>

#include "os/clock.h"

namespace hlx::os {

namespace {

std::atomic<TickSource> tickSource{nullptr};

}  // namespace

uint32_t getTickCount() {
    if (const TickSource source = tickSource.load(std::memory_order_acquire)) return source();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Computed in 64 bits first; the cast below keeps the low half, so 2^32 + 5 ms gives 5.
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

TickSource setTickCountForTesting(TickSource source) {
    return tickSource.exchange(source, std::memory_order_acq_rel);
}

}  // namespace hlx::os
