// Prints this process's scrambler keys in hexadecimal and where they came from:
//   "<key 1> <key 2> machine" or "... process"
// into the file named by the first argument, or to standard output for "-".
#include <cstdio>
#include <cstring>

#include "security/password_scrambler.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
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
