/*
 * Passes usage count changes to one replaceable recorder and drops them while none is set.
 */
#include "service/service_usage_counts.h"

#include <atomic>

namespace hlx::service {

namespace {

std::atomic<UsageCountRecorder> gRecorder{nullptr};

}  // namespace

UsageCountRecorder setUsageCountRecorder(UsageCountRecorder recorder) {
    return gRecorder.exchange(recorder, std::memory_order_acq_rel);
}

void changeUsageCount(uint32_t logIndex, bool raise) {
    // Loaded once, so a concurrent swap to null cannot fall between test and call.
    UsageCountRecorder recorder = gRecorder.load(std::memory_order_acquire);
    if (recorder != nullptr) recorder(logIndex, raise);
}

}  // namespace hlx::service
