// Loads the library given as the first argument twice and unloads it twice, printing each step and
// what the library's own hooks did (their debugger-output texts), in order.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int gPipe[2];

// Reads whatever the library wrote to stderr since the last call and prints its hook lines.
void drain() {
    char buffer[4096];
    ssize_t n = read(gPipe[0], buffer, sizeof buffer - 1);
    if (n <= 0) return;
    buffer[n] = '\0';
    std::string text(buffer);
    if (text.find("hlxcore: process attach") != std::string::npos) std::printf("attach\n");
    if (text.find("hlxcore: process detach") != std::string::npos) std::printf("detach\n");
    if (text.find("load failed") != std::string::npos) std::printf("failed\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    setenv("HLX_DEBUG_OUTPUT", "1", 1);
    if (pipe2(gPipe, O_NONBLOCK) != 0) return 3;
    dup2(gPipe[1], 2);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("load 1\n");
    void* first = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (first == nullptr) return 4;
    drain();
    std::printf("load 2\n");
    void* second = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (second == nullptr) return 5;
    drain();
    std::printf("unload 2\n");
    dlclose(second);
    drain();
    std::printf("unload 1\n");
    dlclose(first);
    drain();
    return 0;
}
