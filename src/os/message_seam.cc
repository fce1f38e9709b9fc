/*
 * Keeps one process-wide sink in an atomic pointer and calls it directly on the reporting thread.
 */
#include "os/message_seam.h"

#include <atomic>

namespace hlx::os {

namespace {
std::atomic<MessageSink> gSink{nullptr};
}

MessageSink setMessageSink(MessageSink sink) { return gSink.exchange(sink); }

void reportFailureMessage(const FailureMessage& message) {
    // Read once, so a sink removed after the test cannot become a null call.
    MessageSink sink = gSink.load(std::memory_order_acquire);
    if (sink != nullptr) sink(message);
}

}  // namespace hlx::os
