// The other process of the system-configuration save tests: holds a named mutex while a test saves.
//
//   hold <name> <dir>   creates or opens the named PiCoMutex, locks it, creates <dir>/locked, waits
//                       (up to 30 s) until <dir>/release exists, then releases the mutex and exits 0
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/pi_co_mutex.h"

int main(int argc, char** argv) {
    if (argc < 4 || std::string(argv[1]) != "hold") return 2;
    const std::filesystem::path dir = argv[3];
    PiCoMutex mutex;
    if (!mutex.CreateMutex(argv[2])) return 3;
    if (!mutex.TryLockMutex(0)) return 4;
    std::ofstream(dir / "locked") << "locked\n";
    for (int i = 0; i < 3000 && !std::filesystem::exists(dir / "release"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    mutex.ReleaseMutex();
    mutex.CloseMutex();
    return 0;
}
