#include "os/trace_seam.h"

#include <atomic>

namespace hlx::os {

namespace {
std::atomic<TraceSink> gSink{nullptr};
}

TraceSink setTraceSink(TraceSink sink) { return gSink.exchange(sink); }

bool traceSinkActive() { return gSink.load(std::memory_order_relaxed) != nullptr; }

void deliverTraceRecord(std::string_view component, std::string_view record) {
    TraceSink sink = gSink.load(std::memory_order_acquire);
    if (sink != nullptr) sink(component, record);
}

}  // namespace hlx::os
