// Captures the trace records of the test's own thread while it lives (the OS wrappers trace their
// failures on the "Comm-System" stream).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/trace_seam.h"

namespace hlx::test {

class TraceCapture {
public:
    TraceCapture() : previous_(hlx::os::setTraceSink(&capture)) { records().clear(); }
    ~TraceCapture() { hlx::os::setTraceSink(previous_); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // The records of that component, in order.
    std::vector<std::string> of(std::string_view component) const {
        std::vector<std::string> found;
        for (const auto& [c, r] : records()) {
            if (c == component) found.push_back(r);
        }
        return found;
    }

private:
    static std::vector<std::pair<std::string, std::string>>& records() {
        static thread_local std::vector<std::pair<std::string, std::string>> all;
        return all;
    }
    static void capture(std::string_view component, std::string_view record) {
        records().emplace_back(std::string(component), std::string(record));
    }
    hlx::os::TraceSink previous_;
};

}  // namespace hlx::test
