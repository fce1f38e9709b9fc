#include "transport/winsock_state.h"

#include <mutex>

#include "os/sockets.h"

namespace {

std::mutex gLock;
bool gTried = false;
uint32_t gStartupResult = 0;
bool gStarted = false;

}  // namespace

uint32_t wsaStartup() {
    std::lock_guard<std::mutex> guard(gLock);
    if (!gTried) {
        gTried = true;
        gStartupResult = hlx::os::socketsStartup();
        gStarted = gStartupResult == 0;
    }
    return gStartupResult;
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
