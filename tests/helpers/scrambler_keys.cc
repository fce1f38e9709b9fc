// Prints this process's scrambler keys in hexadecimal and where they came from:
//   "<key 1> <key 2> machine" or "... process"
// into the file named by the first argument, or to standard output for "-". With "threads", sixteen
// threads ask for the keys at the same first moment and it prints "same" when all saw the same keys.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/password_scrambler.h"

namespace {

int raceForTheKeys() {
    constexpr int kThreads = 16;
    std::atomic<bool> go{false};
    std::vector<std::vector<uint8_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load(std::memory_order_acquire)) {
            }
            const uint8_t* key1 = PasswordScrambler::getKey1();
            const uint8_t* key2 = PasswordScrambler::getKey2();
            seen[t].assign(key1, key1 + 8);
            seen[t].insert(seen[t].end(), key2, key2 + 8);
        });
    }
    go.store(true, std::memory_order_release);
    for (std::thread& thread : threads) thread.join();
    for (const auto& keys : seen) {
        if (keys != seen[0]) {
            std::printf("differ\n");
            return 0;
        }
    }
    std::printf("same\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    if (std::strcmp(argv[1], "threads") == 0) return raceForTheKeys();
    FILE* out = std::strcmp(argv[1], "-") == 0 ? stdout : std::fopen(argv[1], "w");
    if (out == nullptr) return 3;
    const uint8_t* keys[2] = {PasswordScrambler::getKey1(), PasswordScrambler::getKey2()};
    for (const uint8_t* key : keys) {
        for (int i = 0; i < 8; ++i) std::fprintf(out, "%02x", key[i]);
        std::fputc(' ', out);
    }
    std::fprintf(out, "%s\n", hlx::security::scramblerKeysFromMachine() ? "machine" : "process");
    return std::fclose(out) == 0 ? 0 : 4;
}
