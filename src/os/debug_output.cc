/*
 * Hands each text first to the installed sink, if there is one, and then to stderr if the
 * environment asks for it; one does not exclude the other. The sink is shared by all threads and
 * guarded by one mutex.
 */
#include "os/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace hlx::os {

namespace {

std::mutex& captureLock() {
    static std::mutex lock;
    return lock;
}

std::function<void(std::string_view)>& captureSink() {
    static std::function<void(std::string_view)> sink;
    return sink;
}

}  // namespace

void outputDebugString(std::string_view text) {
    {
        std::lock_guard<std::mutex> guard(captureLock());
        // The sink runs with the lock held, so it must not log or replace the sink itself:
        // std::mutex is not re-entrant.
        if (captureSink()) captureSink()(text);
    }
    const char* flag = std::getenv("HLX_DEBUG_OUTPUT");
    // A variable that is set but empty counts as off.
    if (flag != nullptr && flag[0] != '\0') {
        std::string line(text);
        if (line.empty() || line.back() != '\n') line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

void setDebugOutputCapture(std::function<void(std::string_view)> sink) {
    std::lock_guard<std::mutex> guard(captureLock());
    captureSink() = std::move(sink);
}

}  // namespace hlx::os
