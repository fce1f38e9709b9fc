/*
 * Turns the daemon's argument vector into an action with its options, and builds the help text.
 * Each argument is reduced to a bare lower-case word for the comparison with the plain words,
 * while the dashed switches are compared exactly as given. Parsing goes left to right and ends at
 * the first help switch, version switch or unknown argument, so "--help bogus" asks for the usage
 * text but "bogus --help" is refused.
 */
#include "command_line.h"

#include <cctype>
#include <string_view>

namespace hlx::daemon {

namespace {

// The argument without its trailing blanks, in lower case.
std::string normalized(std::string_view argument) {
    while (!argument.empty() && argument.back() == ' ') argument.remove_suffix(1);
    std::string word(argument);
    // The cast to unsigned char matters: tolower is undefined for a negative value other than EOF,
    // which a byte above 0x7F gives where char is signed.
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        // A null entry counts as an empty argument, because building a string_view from a null
        // pointer is undefined.
        const std::string_view given = argv[i] != nullptr ? argv[i] : "";
        const std::string word = normalized(given);
        if (word.empty() || word == "nogui" || word == "nomsg") {
            // No user interface and no messages are shown in any case; blank words come from a
            // command text split at its blanks.
            continue;
        }
        // "NoAuto " arrives here as "noauto", whereas "--HELP" or "--help " matches nothing below
        // and is refused.
        if (word == "noauto") {
            line.options.automaticStart = false;
        } else if (given == "--help" || given == "-h") {
            line.action = CommandAction::Usage;
            return line;
        } else if (given == "--version") {
            line.action = CommandAction::Version;
            return line;
        } else {
            line.action = CommandAction::Refuse;
            // Quotes the argument as typed, so its case and trailing blanks stay visible in the
            // message.
            line.error = "unknown argument '" + std::string(given) + "'";
            return line;
        }
    }
    return line;
}

std::string usageText(const char* program) {
    // A program started with an empty argument vector has a null argv[0], hence the fallback name.
    const std::string name = program != nullptr && program[0] != '\0' ? program : "hlxsvd";
    // The exit codes in this text are written out by hand: the 2 must stay equal to kExitUsage.
    return "Usage: " + name + " [nogui] [nomsg] [noauto]\n"
           "       " + name + " --help | -h | --version\n"
           "\n"
           "The service daemon of the Velmora client: it takes the history-log and trace records that the\n"
           "user's processes hand to it and writes them to the service files. The library starts it when a\n"
           "log is started; one daemon runs per user. SIGTERM or SIGINT stops it.\n"
           "\n"
           "  nogui       show no user interface (none is shown in any case)\n"
           "  nomsg       show no messages (none are shown in any case)\n"
           "  noauto      start no log at start-up (else the logs set to start with the daemon do)\n"
           "  -h, --help  print this text\n"
           "  --version   print the version\n"
           "\n"
           "Environment:\n"
           "  HLX_ROOT            relocates every store, path and runtime object below one directory\n"
           "  XDG_CONFIG_HOME     per-user data: $XDG_CONFIG_HOME/velmora (else ~/.config/velmora, HOME)\n"
           "  XDG_RUNTIME_DIR     runtime objects: $XDG_RUNTIME_DIR/velmora (else /tmp/velmora-<uid>)\n"
           "  HLX_INSTALL_DIR     the install directory (else /opt/velmora)\n"
           "  HLX_ANSI_CODEPAGE   the ANSI code page (else 1252)\n"
           "  HLX_OEM_CODEPAGE    the OEM code page (else 437)\n"
           "  HLX_DEBUG_OUTPUT    1: debugger output to standard error\n"
           "Without HLX_ROOT, machine-wide data is in /var/lib/velmora.\n"
           "\n"
           "Exit codes: 0 stopped, or another daemon of the user runs; 2 a refused command line, or no\n"
           "service environment; 3 no runtime block; 4 no control window or handle inbox.\n";
}

}  // namespace hlx::daemon
