// Writes install settings named on the command line and prints the code of each, one per line, so
// that tests can write them as another user.
//
//   install_settings_probe when <n> | last-checked <text> | next-day <n> ...
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/pi_install_settings.h"

int main(int argc, char** argv) {
    PiInstallSettings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        uint32_t rc = 87;
        auto number = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        if (std::strcmp(argv[i], "when") == 0) rc = settings.setWhen(number);
        if (std::strcmp(argv[i], "last-checked") == 0) rc = settings.setLastChecked(argv[i + 1]);
        if (std::strcmp(argv[i], "next-day") == 0) rc = settings.setNextCheckDay(number);
        std::printf("%u\n", rc);
    }
    return 0;
}
