// The other process of the security object's mutex tests. One command per run (the mutex is found
// through the HLX_ROOT it inherits):
//
//   hold <system> <held> <release>   takes the security object's mutex of <system> (waiting as long
//                                    as another holds it), sets the named event <held>, waits for the
//                                    named event <release> and unlocks; exits 0
//   die <system> <held>              takes the mutex, sets <held> and exits holding it
#include <unistd.h>

#include <cstring>

#include "os/named_objects.h"
#include "os/wait.h"
#include "security/pi_sy_sec.h"

namespace {

int hold(const char* system, const char* heldName, const char* releaseName) {
    auto held = hlx::os::NamedEvent::open(heldName);
    auto release = hlx::os::NamedEvent::open(releaseName);
    if (held == nullptr || release == nullptr) return 2;
    PiSySec security;
    if (security.setSystemName(system) != 0 || !security.hasMutex()) return 3;
    if (security.lock() != 1) return 4;
    held->set();
    if (release->wait(30000) != hlx::os::kWaitObject0) return 5;
    security.unlock();
    return 0;
}

int die(const char* system, const char* heldName) {
    auto held = hlx::os::NamedEvent::open(heldName);
    if (held == nullptr) return 2;
    auto* security = new PiSySec();  // never destroyed: the process ends holding the mutex
    if (security->setSystemName(system) != 0 || security->lock() != 1) return 3;
    held->set();
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "hold") == 0) return hold(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "die") == 0) return die(argv[2], argv[3]);
    return 9;
}
