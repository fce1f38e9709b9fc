// hlxsvd: the service daemon program. Its command line is daemon/command_line.h; SIGTERM and SIGINT
// end it as the stop-daemon message does.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "command_line.h"
#include "service_daemon.h"

namespace {

// Only stores to an atomic flag, since little else is allowed in a signal handler; the loop in
// run() sees it after at most one poll wait, and the shutdown happens there.
void onSignal(int) { hlx::daemon::ServiceDaemon::requestStop(); }

}  // namespace

int main(int argc, char** argv) {
    const hlx::daemon::CommandLine line = hlx::daemon::parseCommandLine(argc, argv);
    switch (line.action) {
    case hlx::daemon::CommandAction::Usage:
        std::fputs(hlx::daemon::usageText(argv[0]).c_str(), stdout);
        return 0;
    case hlx::daemon::CommandAction::Version:
        std::printf("hlxsvd %s\n", HLX_VERSION);
        return 0;
    case hlx::daemon::CommandAction::Refuse:
        std::fprintf(stderr, "hlxsvd: %s\nTry 'hlxsvd --help' for the arguments it takes.\n", line.error.c_str());
        return hlx::daemon::kExitUsage;
    case hlx::daemon::CommandAction::Run:
        break;
    }
    struct sigaction action;
    // Zeroing leaves sa_flags at 0, thus without SA_RESTART.
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Installed before the daemon starts: a signal during start-up is remembered in the flag, and
    // run() then shuts down in order without entering its loop.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    hlx::daemon::ServiceDaemon daemon(line.options);
    return daemon.run();
}
