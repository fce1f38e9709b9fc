// The service daemon's command line: the words that the library passes when it starts the daemon
// ("nogui", "nomsg", "noauto", each with or without its trailing blank, in any case), and the usual
// --help, -h and --version. Anything else is refused, so that a mistyped word never starts a daemon
// that silently ignores it.
#pragma once

#include <string>

#include "service_daemon.h"

namespace hlx::daemon {

enum class CommandAction {
    Run,      // start the daemon with the options
    Usage,    // print the usage text, exit 0
    Version,  // print the version, exit 0
    Refuse,   // print the error and the usage hint, exit kExitUsage
};

struct CommandLine {
    CommandAction action = CommandAction::Run;
    DaemonOptions options;
    std::string error;  // with Refuse: what was wrong
};

// Exit code of a refused command line.
inline constexpr int kExitUsage = 2;

CommandLine parseCommandLine(int argc, const char* const* argv);

// The usage text, with the environment variables that the daemon reads.
std::string usageText(const char* program);

}  // namespace hlx::daemon
