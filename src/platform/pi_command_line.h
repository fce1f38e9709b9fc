// PiCommandLine: a program's arguments split into positional words and switches.
//
// An argument (after the program name) that begins with "/" or "-" is a switch, kept without that
// first character; any other argument is a word.
#pragma once

#include <cstdint>
#include <vector>

#include "os/win_types.h"
#include "platform/pi_string.h"

class HLX_EXPORT PiCommandLine {
public:
    // argv holds argc arguments, the program name first; null arguments are skipped.
    PiCommandLine(int32_t argc, const char* const* argv);
    virtual ~PiCommandLine();

    // Upper-case the words, the switches, or both, in place (PiString::toUpper).
    void upperWords();
    void upperSwitches();
    void upperAll();

    const std::vector<PiString>& words() const { return words_; }
    const std::vector<PiString>& switches() const { return switches_; }

private:
    std::vector<PiString> words_;
    std::vector<PiString> switches_;
};
