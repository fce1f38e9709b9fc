// hlxsvd: the service daemon program. Arguments (each may come with a trailing blank): "nogui" and
// "nomsg" (it shows neither a user interface nor messages in any case), "noauto" (no log starts at
// start-up). SIGTERM and SIGINT end it as the stop-daemon message does.
#include <csignal>
#include <cstring>
#include <string>

#include "service_daemon.h"

namespace {

void onSignal(int) { hlx::daemon::ServiceDaemon::requestStop(); }

}  // namespace

int main(int argc, char** argv) {
    hlx::daemon::DaemonOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        while (!argument.empty() && argument.back() == ' ') argument.pop_back();
        if (argument == "noauto") options.automaticStart = false;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    hlx::daemon::ServiceDaemon daemon(options);
    return daemon.run();
}
