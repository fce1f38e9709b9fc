// The other process of the named-object tests. One command per run (the store is found through the
// HLX_ROOT it inherits); it prints what it saw and exits 0 when the command did what it should.
//
//   event-pingpong <a> <b>      waits for event a (10 s), then sets event b
//   mutex-take-exit <name>      takes the mutex and exits without releasing it
//   mutex-try <name>            prints the result of a zero-time wait (and releases what it took)
//   mapping-check <name>        checks bytes i == i % 251 of the mapping, then writes 0xA5 at each
//   open <kind> <name>          prints "ok" or "error <code>" (kind: mutex, event, mapping)
//   create-crash <kind> <name>  creates the object (a mutex owned, an event set) and dies by SIGKILL
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "os/last_error.h"
#include "os/named_objects.h"

using namespace hlx::os;

namespace {

int openKind(const std::string& kind, const char* name) {
    bool ok = false;
    if (kind == "mutex") ok = NamedMutex::open(name) != nullptr;
    if (kind == "event") ok = NamedEvent::open(name) != nullptr;
    if (kind == "mapping") ok = NamedMapping::open(name) != nullptr;
    if (ok) {
        std::printf("ok\n");
    } else {
        std::printf("error %u\n", getLastError());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string command = argv[1];
    if (command == "event-pingpong" && argc == 4) {
        auto a = NamedEvent::open(argv[2]);
        auto b = NamedEvent::open(argv[3]);
        if (a == nullptr || b == nullptr) return 10;
        if (a->wait(10000) != kWaitObject0) return 11;
        return b->set() ? 0 : 12;
    }
    if (command == "mutex-take-exit") {
        auto mutex = NamedMutex::open(argv[2]);
        if (mutex == nullptr) return 10;
        return mutex->wait(0) == kWaitObject0 ? 0 : 11;
    }
    if (command == "mutex-try") {
        auto mutex = NamedMutex::open(argv[2]);
        if (mutex == nullptr) return 10;
        uint32_t result = mutex->wait(0);
        std::printf("%u\n", result);
        if (result == kWaitObject0 || result == kWaitAbandoned) mutex->release();
        return 0;
    }
    if (command == "mapping-check") {
        auto mapping = NamedMapping::open(argv[2]);
        if (mapping == nullptr) return 10;
        auto* bytes = static_cast<unsigned char*>(mapping->data());
        for (uint64_t i = 0; i < mapping->size(); ++i) {
            if (bytes[i] != i % 251) return 11;
        }
        std::memset(bytes, 0xA5, mapping->size());
        std::printf("%llu\n", static_cast<unsigned long long>(mapping->size()));
        return 0;
    }
    if (command == "open" && argc == 4) return openKind(argv[2], argv[3]);
    if (command == "create-crash" && argc == 4) {
        std::string kind = argv[2];
        std::unique_ptr<NamedMutex> mutex;
        std::unique_ptr<NamedEvent> event;
        std::unique_ptr<NamedMapping> mapping;
        if (kind == "mutex") mutex = NamedMutex::create(argv[3], true);
        if (kind == "event") event = NamedEvent::create(argv[3], true, true);
        if (kind == "mapping") mapping = NamedMapping::create(argv[3], 4096);
        if (mutex == nullptr && event == nullptr && mapping == nullptr) return 10;
        std::fflush(stdout);
        kill(getpid(), SIGKILL);
        return 11;
    }
    return 2;
}
