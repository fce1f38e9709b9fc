// hlxinstall: the install step of the client's secure-sockets components. It records where the
// security toolkit lies and marks the secure-sockets components installed (config/toolkit_install.h),
// in the machine's registry (under $HLX_ROOT when that is set).
//
//   hlxinstall -prefix DIR [-version V] [-defaultpw -] [-fips on|off]
//
// DIR is the install directory: "InstallPath" DIR, "LibPath" DIR/lib (the toolkit's two libraries),
// "BinPath" DIR/bin. -defaultpw - reads the all-users default key-database password from the first
// line of standard input (never from the command line, which every local user can read); without it
// none is written.
// -fips writes the all-users FIPS mode setting (on: secure connections need OpenSSL's FIPS provider);
// without it the setting is left as it is.
// The exit code is 0, or 1 for bad arguments or a failed registry write.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "config/security_settings.h"
#include "config/toolkit_install.h"

int main(int argc, char** argv) {
    hlx::config::ToolkitInstall install;
    install.version = "7.0";
    const char* fips = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "-prefix") == 0) {
            install.installPath = argv[i + 1];
        } else if (std::strcmp(argv[i], "-version") == 0) {
            install.version = argv[i + 1];
        } else if (std::strcmp(argv[i], "-defaultpw") == 0 && std::strcmp(argv[i + 1], "-") == 0) {
            std::getline(std::cin, install.defaultKeyDbPassword);
        } else if (std::strcmp(argv[i], "-fips") == 0 &&
                   (std::strcmp(argv[i + 1], "on") == 0 || std::strcmp(argv[i + 1], "off") == 0)) {
            fips = argv[i + 1];
        } else {
            std::fprintf(stderr, "hlxinstall: unknown argument %s\n", argv[i]);
            return 1;
        }
    }
    if (install.installPath.empty() || argc % 2 == 0) {
        std::fprintf(stderr, "usage: hlxinstall -prefix DIR [-version V] [-defaultpw -] [-fips on|off]\n");
        return 1;
    }
    install.libPath = install.installPath + "/lib";
    install.binPath = install.installPath + "/bin";
    const uint32_t rc = hlx::config::writeToolkitInstall(install);
    std::fill(install.defaultKeyDbPassword.begin(), install.defaultKeyDbPassword.end(), '\0');
    if (rc != 0) {
        std::fprintf(stderr, "hlxinstall: the registry refused the install data (code %u)\n", rc);
        return 1;
    }
    if (fips != nullptr) {
        if (const uint32_t fipsRc = SecuritySettings().setFIPSMode(std::strcmp(fips, "on") == 0)) {
            std::fprintf(stderr, "hlxinstall: the registry refused the FIPS mode setting (code %u)\n", fipsRc);
            return 1;
        }
    }
    return 0;
}
