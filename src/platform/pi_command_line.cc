/*
 * Sorts arguments into two lists, each in command-line order; the order between a word and a
 * switch is not kept.
 */
#include "platform/pi_command_line.h"

PiCommandLine::PiCommandLine(int32_t argc, const char* const* argv) {
    if (argv == nullptr) return;
    for (int32_t i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument == nullptr) continue;
        // Only one character is stripped: "--x" is kept as "-x", a lone "-" as an empty switch. An
        // empty argument is a word.
        if (argument[0] == '/' || argument[0] == '-') {
            switches_.emplace_back(argument + 1);
        } else {
            words_.emplace_back(argument);
        }
    }
}

PiCommandLine::~PiCommandLine() = default;

void PiCommandLine::upperWords() {
    for (PiString& word : words_) word.toUpper();
}

void PiCommandLine::upperSwitches() {
    for (PiString& option : switches_) option.toUpper();
}

void PiCommandLine::upperAll() {
    upperWords();
    upperSwitches();
}
