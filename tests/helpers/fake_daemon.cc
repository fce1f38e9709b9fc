// A program that stands where the service daemon is looked for but never gets ready: it writes its
// arguments, one a line, to $HLX_ROOT/fake-daemon-args, then ends at once, or with FAKE_DAEMON_HANG set
// waits until it is ended.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* root = std::getenv("HLX_ROOT");
    if (root == nullptr) return 2;
    {
        std::ofstream out(std::string(root) + "/fake-daemon-args");
        for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    }
    if (std::getenv("FAKE_DAEMON_HANG") != nullptr) {
        for (;;) pause();
    }
    return 1;
}
