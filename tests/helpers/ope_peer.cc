// The other process of the ope-layer, window and handle-duplication tests. One command per run (the
// objects are found through the HLX_ROOT it inherits; application name "Velmorix"):
//
//   pool-write <pool> <text>        attaches the pool, allocates a block, writes the text (with its
//                                   NUL) and prints the block's data unit index; the block stays used
//   pool-read <pool> <unit> <size>  attaches the pool, prints the text at that block and frees it
//   poollock-die <pool>             takes the pool's lock and exits holding it
//   receive <rendezvous> <ready>    opens its handle inbox and a window, writes its process ID and
//                                   window id (u32 little-endian each) into the named mapping
//                                   <rendezvous>, sets the named event <ready>, then handles messages:
//                                   0x812C prints the text of the mapping handed over as wParam (and
//                                   closes that handle); a sent message is answered wParam + lParam;
//                                   0x8001 ends it
//   args-to-file <path> [args...]   writes its arguments joined by '|' into <path>
//   exit <code>                     exits with that code
//   sleep                           sleeps for a minute
//   set-event <name>                sets the named event <name> and exits
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/handle_inbox.h"
#include "os/kernel_handles.h"
#include "os/little_endian.h"
#include "os/named_objects.h"
#include "os/window_messages.h"
#include "platform/ope_layer.h"
#include "platform/ope_storage.h"

namespace {

constexpr uint32_t kAddEntry = 0x812C;
constexpr uint32_t kQuit = 0x8001;

int receive(const char* rendezvousName, const char* readyName) {
    if (hlx::os::openHandleInbox() != 0) return 10;
    auto window = hlx::os::Window::create();
    auto rendezvous = hlx::os::NamedMapping::open(rendezvousName);
    auto ready = hlx::os::NamedEvent::open(readyName);
    if (window == nullptr || rendezvous == nullptr || ready == nullptr || rendezvous->size() < 8) return 11;
    auto* slot = static_cast<unsigned char*>(rendezvous->data());
    hlx::os::put32le(slot, static_cast<uint32_t>(getpid()));
    hlx::os::put32le(slot + 4, window->id());
    ready->set();
    bool done = false;
    while (!done) {
        bool handled = window->dispatch(20000, [&](const hlx::os::WindowMessage& m) -> uint32_t {
            if (m.message == kQuit) {
                done = true;
            } else if (m.message == kAddEntry) {
                auto& handles = hlx::os::KernelHandles::process();
                auto mapping = handles.get<hlx::os::NamedMapping>(m.wParam);
                if (mapping == nullptr) {
                    std::printf("no mapping %u\n", m.wParam);
                } else {
                    std::printf("%.*s\n", static_cast<int>(strnlen(static_cast<char*>(mapping->data()), mapping->size())),
                                static_cast<char*>(mapping->data()));
                    handles.close(m.wParam);
                }
            }
            return m.wParam + m.lParam;
        });
        if (!handled) return 12;
    }
    return 0;
}

int run(const opeProcessInfo& self, int argc, char** argv) {
    std::string command = argv[1];
    if (command == "pool-write" && argc == 4) {
        opePool pool;
        if (opeAttachPool(self, argv[2], &pool) != 0) return 10;
        opeSharedStorage storage;
        void* address = nullptr;
        size_t length = std::strlen(argv[3]) + 1;
        if (opeGetPoolStorage(self, pool, static_cast<uint32_t>(length), &storage, &address) != 0) return 11;
        std::memcpy(address, argv[3], length);
        std::printf("%llu\n", static_cast<unsigned long long>(storage.location));
        return opeDetachPool(self, &pool) == 0 ? 0 : 12;
    }
    if (command == "pool-read" && argc == 5) {
        opePool pool;
        if (opeAttachPool(self, argv[2], &pool) != 0) return 10;
        opeSharedStorage storage;
        storage.location = std::strtoull(argv[3], nullptr, 10);
        storage.size = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
        void* address = nullptr;
        if (opeConvertHandle(self, &pool, storage, &address) != 0) return 11;
        std::printf("%.*s\n", static_cast<int>(strnlen(static_cast<char*>(address), storage.size)), static_cast<char*>(address));
        if (opeFreePoolStorage(self, pool, &storage) != 0) return 12;
        return opeDetachPool(self, &pool) == 0 ? 0 : 13;
    }
    if (command == "poollock-die" && argc == 3) {
        auto lock = hlx::os::NamedMutex::open(std::string("@ope@poollock@Velmorix@") + argv[2]);
        if (lock == nullptr) return 10;
        return lock->wait(0) == hlx::os::kWaitObject0 ? 0 : 11;
    }
    if (command == "receive" && argc == 4) return receive(argv[2], argv[3]);
    if (command == "args-to-file" && argc >= 3) {
        FILE* out = std::fopen(argv[2], "w");
        if (out == nullptr) return 10;
        for (int i = 3; i < argc; ++i) std::fprintf(out, "%s%s", i > 3 ? "|" : "", argv[i]);
        std::fclose(out);
        return 0;
    }
    if (command == "exit" && argc == 3) return std::atoi(argv[2]);
    if (command == "sleep") {
        sleep(60);
        return 0;
    }
    if (command == "set-event" && argc == 3) {
        auto event = hlx::os::NamedEvent::open(argv[2]);
        return event != nullptr && event->set() ? 0 : 10;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    opeProcessInfo self;
    if (opeInitProcess(&self, "Velmorix") != 0) return 3;
    int rc = run(self, argc, argv);
    opeTermProcess(self);
    return rc;
}
