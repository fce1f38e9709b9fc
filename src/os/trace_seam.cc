#include "os/trace_seam.h"

#include <atomic>
#include <mutex>

#include "os/trace_gate.h"

namespace hlx::os {

namespace {
std::atomic<TraceSink> gSink{nullptr};
}

TraceSink setTraceSink(TraceSink sink) {
    // One change at a time, so that the gate's bit always follows the sink that stays installed.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    TraceSink previous = gSink.exchange(sink);
    setTraceGateSink(sink != nullptr);
    return previous;
}

bool traceSinkActive() { return gSink.load(std::memory_order_relaxed) != nullptr; }

void deliverTraceRecord(std::string_view component, std::string_view record) {
    TraceSink sink = gSink.load(std::memory_order_acquire);
    if (sink != nullptr) sink(component, record);
}

}  // namespace hlx::os
