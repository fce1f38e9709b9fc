/*
 * Starts sockets once and remembers the result in gStartupWord, while gStarted tells whether a
 * clean-up is still owed. Clean-up clears only gStarted, so a later wsaStartup returns the kept
 * result and starts nothing.
 */
#include "transport/winsock_state.h"

#include <atomic>
#include <mutex>

#include "os/sockets.h"

namespace {

constexpr uint32_t kNotStarted = 0xBABEFACEu;

std::mutex gLock;
std::atomic<uint32_t> gStartupWord{kNotStarted};
bool gStarted = false;

}  // namespace

uint32_t wsaStartup() {
    uint32_t word = gStartupWord.load(std::memory_order_acquire);
    if (word != kNotStarted) return word;
    std::lock_guard<std::mutex> guard(gLock);
    // Another thread may have finished the start-up while this one waited for the lock.
    word = gStartupWord.load();
    if (word == kNotStarted) {
        word = hlx::os::socketsStartup();
        gStarted = word == 0;
        gStartupWord.store(word, std::memory_order_release);
    }
    return word;
}

uint32_t wsaCleanup() {
    std::lock_guard<std::mutex> guard(gLock);
    if (gStarted) {
        hlx::os::socketsCleanup();
        gStarted = false;
    }
    return 0;
}

bool wsaStarted() {
    std::lock_guard<std::mutex> guard(gLock);
    return gStarted;
}

const char* wsaDescription() { return hlx::os::socketsDescription(); }
