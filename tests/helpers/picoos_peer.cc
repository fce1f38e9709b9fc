// The other process of the OS-wrapper tests. One command per run (named objects are found through the
// HLX_ROOT it inherits); it prints what it saw.
//
//   mutex-lock-exit <name>       creates or opens the named PiCoMutex, locks it and exits holding it
//   mutex-try <name>             prints "taken" or "busy" for TryLockMutex(0) (and releases what it took)
//   memory-read <name>           opens the block for writing (mode 1), prints its last error and its
//                                first text, then writes "peer" at offset 64
//   memory-create <name> <size>  creates the block (mode 2), prints its last error and created flag
//   process-exists <id>          exits 10 when PiCoProcess::exists says the process exists, else 11
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pi_co_mutex.h"
#include "platform/pi_co_process.h"
#include "platform/pi_co_shared_memory.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string command = argv[1];
    const char* name = argv[2];
    if (command == "mutex-lock-exit") {
        PiCoMutex mutex;
        if (!mutex.CreateMutex(name)) return 3;
        mutex.LockMutex();
        std::_Exit(0);  // ends holding the mutex
    }
    if (command == "mutex-try") {
        PiCoMutex mutex;
        if (!mutex.CreateMutex(name)) return 3;
        bool taken = mutex.TryLockMutex(0);
        std::printf("%s\n", taken ? "taken" : "busy");
        if (taken) mutex.ReleaseMutex();
        mutex.CloseMutex();
        return 0;
    }
    if (command == "memory-read") {
        PiCoSharedMemory memory(PiCoSharedMemory::kOpenForWriting, name, 0);
        char* view = static_cast<char*>(memory.view());
        std::printf("%u %s\n", memory.lastError(), view != nullptr ? view : "(none)");
        if (view != nullptr) std::memcpy(view + 64, "peer", 5);
        return 0;
    }
    if (command == "memory-create" && argc >= 4) {
        PiCoSharedMemory memory(PiCoSharedMemory::kCreate, name, static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
        std::printf("%u %d\n", memory.lastError(), memory.created() ? 1 : 0);
        return 0;
    }
    if (command == "process-exists") {
        return PiCoProcess(static_cast<uint32_t>(std::strtoul(name, nullptr, 10))).exists() ? 10 : 11;
    }
    return 2;
}
