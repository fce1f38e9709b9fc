// The other process of the named-lock tests. One command per run (the lock is found through the
// HLX_ROOT it inherits):
//
//   hold <lock> <held> <release>   takes the named lock <lock> (waiting as long as another holds it),
//                                  sets the named event <held>, waits for the named event <release>
//                                  and unlocks; exits 0, or 1 when the lock was not obtained
//   die <lock>                     takes the named lock and exits holding it
#include <unistd.h>

#include <cstring>

#include "os/named_objects.h"
#include "os/wait.h"
#include "platform/pi_named_lock.h"

namespace {

int hold(const char* name, const char* heldName, const char* releaseName) {
    auto held = hlx::os::NamedEvent::open(heldName);
    auto release = hlx::os::NamedEvent::open(releaseName);
    if (held == nullptr || release == nullptr) return 2;
    PiNamedLock* lock = nullptr;
    PiNamedLock::create(&lock, name);
    if (PiNamedLock::lock(lock) == 0) return 1;
    held->set();
    if (release->wait(30000) != hlx::os::kWaitObject0) return 3;
    int result = PiNamedLock::unlock(lock) != 0 ? 0 : 4;
    PiNamedLock::destroy(lock);
    return result;
}

int die(const char* name) {
    PiNamedLock* lock = nullptr;
    PiNamedLock::create(&lock, name);
    if (PiNamedLock::lock(lock) == 0) return 1;
    _exit(0);  // no unlock, no close, no destructors
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "hold") == 0) return hold(argv[2], argv[3], argv[4]);
    if (argc == 3 && std::strcmp(argv[1], "die") == 0) return die(argv[2]);
    return 9;
}
