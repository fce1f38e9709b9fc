// Starts in a session of its own, so that it has no controlling terminal, and reports which UI host
// the setting HLX_UI_HOST chose: "desktop=<0|1>". With the argument "pty" it first makes a new
// pseudo-terminal its controlling terminal, types "2" into it and shows an OK/Cancel message box,
// then also prints "answer=<button>".
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "os/desktop.h"
#include "os/ui_host.h"

int main(int argc, char** argv) {
    if (setsid() < 0) return 2;
    const bool pty = argc > 1 && std::strcmp(argv[1], "pty") == 0;
    int master = -1;
    if (pty) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 3;
        // A session leader without a terminal acquires the first one it opens.
        const int terminal = open(ptsname(master), O_RDWR);
        if (terminal < 0) return 4;
        if (write(master, "2\n", 2) != 2) return 5;
    }
    std::printf("desktop=%d", hlx::os::hasVisibleDesktop() ? 1 : 0);
    if (pty) {
        const int answer = hlx::os::ui::messageBoxA(0, "Continue?", "Probe", hlx::os::ui::kMbOkCancel);
        std::printf(" answer=%d", answer);
    }
    std::printf("\n");
    return 0;
}
